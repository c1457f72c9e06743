// quorvel-tool render: draws a Markdown file the way an assistant answer is
// drawn in a message, with the app's own views, offscreen, into a PNG.
#include "tool/ToolCommand.h"

#include "math/MathTypesetter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

Q_IMPORT_QML_PLUGIN(QuorvelPlugin)

namespace quorvel::tool {
namespace {

// The answer sits on the chat background with the message view's side padding.
const char* kPage = R"QML(
import QtQuick
import Quorvel

Rectangle {
    id: page
    property alias content: answer.content
    property alias isDarkMode: answer.isDarkMode
    property alias isStreaming: answer.isStreaming
    color: isDarkMode ? "#121212" : "white"
    implicitHeight: answer.implicitHeight + 32

    LaTeXMarkdownView {
        id: answer
        x: 16
        y: 16
        width: page.width - 32
        horizontalPadding: 0
    }
}
)QML";

int run(const QStringList& argsIn)
{
    QStringList args = argsIn;
    bool missing = false;
    const auto widthText = takeOption(args, "--width", &missing);
    if (missing)
        return usageError("render: --width needs a number of pixels");
    int width = 390;
    if (widthText) {
        bool ok = false;
        width = widthText->toInt(&ok);
        if (!ok || width < 64 || width > 8192)
            return usageError("render: --width takes a number of pixels from 64 to 8192");
    }
    const bool dark = takeFlag(args, "--dark");
    const bool streaming = takeFlag(args, "--streaming");
    if (args.size() != 2 || args.first().startsWith(QLatin1String("--")))
        return usageError("render: expected [--width PX] [--dark] [--streaming] IN.md OUT.png");

    QFile in(args.at(0));
    if (!in.open(QIODevice::ReadOnly))
        return failure("Cannot read " + args.at(0).toStdString() + ": " + in.errorString().toStdString());
    const QString markdown = QString::fromUtf8(in.readAll());

    // The software renderer draws the same on every machine and needs no GPU.
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QQuickStyle::setStyle(QStringLiteral("Basic"));

    QQmlEngine engine;
    // Qt 6.4 does not look for modules in the resource root by itself.
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine);
    component.setData(kPage, QUrl(QStringLiteral("qrc:/quorvel-tool/RenderPage.qml")));
    if (component.isError())
        return failure("The answer view could not be made: " + component.errorString().toStdString());
    std::unique_ptr<QObject> object(component.createWithInitialProperties(
        {{"content", markdown}, {"isDarkMode", dark}, {"isStreaming", streaming}}));
    auto* page = qobject_cast<QQuickItem*>(object.get());
    if (!page)
        return failure("The answer view could not be made: " + component.errorString().toStdString());

    QQuickWindow window;
    window.setColor(dark ? QColor(0x12, 0x12, 0x12) : QColor(Qt::white));
    page->setParentItem(window.contentItem());
    page->setWidth(width);
    window.resize(width, std::max(1, int(std::ceil(page->implicitHeight()))));
    window.show();

    // Formulas are typeset off the main thread; their images change the
    // layout, so wait until nothing is pending and the height has settled.
    MathTypesetter& math = MathTypesetter::shared();
    QElapsedTimer clock;
    clock.start();
    qreal lastHeight = -1;
    int stableRounds = 0;
    while (stableRounds < 3 && clock.elapsed() < 60000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        math.waitForIdle(30000);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        const qreal height = page->implicitHeight();
        window.resize(width, std::max(1, int(std::ceil(height))));
        stableRounds = (height == lastHeight && math.pendingCount() == 0) ? stableRounds + 1 : 0;
        lastHeight = height;
    }
    page->setHeight(lastHeight);
    QCoreApplication::processEvents();

    const QImage image = window.grabWindow();
    if (image.isNull())
        return failure("The window could not be drawn offscreen");
    if (!image.save(args.at(1), "PNG"))
        return failure("Cannot write " + args.at(1).toStdString());
    // The typesetter's worker thread outlives the application object and
    // blocks the static destructors at exit; nothing is left to clean up.
    std::fflush(stdout);
    std::_Exit(kSuccess);
}

}  // namespace

QUORVEL_TOOL_COMMAND(render, "render", "render [--width PX] [--dark] [--streaming] IN.md OUT.png", run);

}  // namespace quorvel::tool
