// quorvel: the chat client.
#include "RootController.h"
#include "UiRegistration.h"
#include "config/AppConfig.h"
#include "conversation/ChatViewModel.h"
#include "demo/DemoService.h"
#include "platform/JsonPreferenceStore.h"
#include "platform/Platform.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <iostream>

Q_IMPORT_QML_PLUGIN(QuorvelPlugin)

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("quorvel"));
    // The desktop entry and the icon it names, for the window and the taskbar.
    QGuiApplication::setDesktopFileName(QStringLiteral("com.quorvel.Quorvel"));
    app.setWindowIcon(QIcon(QStringLiteral(":/quorvel/quorvel.svg")));
    QGuiApplication::setOrganizationName(QStringLiteral("quorvel"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Quorvel, a chat client for language models"));
    parser.addHelpOption();
    QCommandLineOption demo(QStringLiteral("demo"), QStringLiteral("Use the built-in local demo service."));
    QCommandLineOption apiHost(QStringLiteral("api-host"),
                               QStringLiteral("The service host (may carry scheme and port)."), QStringLiteral("URL"));
    QCommandLineOption faviconHost(QStringLiteral("favicon-host"),
                                   QStringLiteral("The favicon image service (may carry scheme and port)."),
                                   QStringLiteral("URL"));
    QCommandLineOption dark(QStringLiteral("dark"), QStringLiteral("Force the dark look."));
    QCommandLineOption light(QStringLiteral("light"), QStringLiteral("Force the light look."));
    QCommandLineOption screenshot(QStringLiteral("screenshot"),
                                  QStringLiteral("Save a picture of the window to FILE after a moment, then quit."),
                                  QStringLiteral("FILE"));
    QCommandLineOption send(QStringLiteral("send"), QStringLiteral("Send TEXT as the first message once shown."),
                            QStringLiteral("TEXT"));
    parser.addOptions({demo, apiHost, faviconHost, dark, light, screenshot, send});
    parser.process(app);

    std::unique_ptr<quorvel::demo::DemoService> demoService;
    if (parser.isSet(demo)) {
        demoService = std::make_unique<quorvel::demo::DemoService>();
        if (!demoService->start()) {
            std::cerr << "quorvel: the demo service could not listen on 127.0.0.1\n";
            return 1;
        }
        // The demo keeps its own preferences; the user's key and choices stay untouched.
        const QDir dir = QFileInfo(quorvel::JsonPreferenceStore::defaultFilePath()).dir();
        auto store =
            std::make_shared<quorvel::JsonPreferenceStore>(dir.filePath(QStringLiteral("demo-preferences.json")));
        store->setValue(quorvel::AppConfig::kApiKeyKey, QStringLiteral("demo-key"));
        quorvel::Platform::installPreferences(store);
    }

    quorvel::AppConfig& config = quorvel::AppConfig::shared();
    if (demoService)
        config.setApiHost(QString::fromStdString(demoService->baseUrl()));
    else if (parser.isSet(apiHost))
        config.setApiHost(parser.value(apiHost));
    // The demo serves icons itself, so favicons show offline.
    if (parser.isSet(faviconHost))
        config.setFaviconHost(parser.value(faviconHost));
    else if (demoService)
        config.setFaviconHost(QString::fromStdString(demoService->baseUrl()));

    QQuickStyle::setStyle(QStringLiteral("Basic"));
    quorvel::registerCoreSingletons();
    QQmlApplicationEngine engine;
    // Types of one folder of the module use those of another; Qt 6.4 does not
    // look in the module's resource folder by default.
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    engine.rootContext()->setContextProperty(QStringLiteral("forcedScheme"), parser.isSet(dark) ? QStringLiteral("dark")
                                                                             : parser.isSet(light)
                                                                                 ? QStringLiteral("light")
                                                                                 : QString());
    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Quorvel/qml/Main.qml")));
    if (engine.rootObjects().isEmpty())
        return 1;
    if (parser.isSet(send)) {
        const QString text = parser.value(send);
        QTimer::singleShot(300, &app, [&engine, text] {
            if (auto* root = engine.rootObjects().value(0))
                if (auto* controller = root->findChild<quorvel::RootController*>())
                    if (controller->viewModel())
                        controller->viewModel()->sendMessage(text);
        });
    }
    if (parser.isSet(screenshot)) {
        auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());
        const QString path = parser.value(screenshot);
        QTimer::singleShot(qEnvironmentVariableIntValue("QUORVEL_SCREENSHOT_DELAY_MS") > 0
                               ? qEnvironmentVariableIntValue("QUORVEL_SCREENSHOT_DELAY_MS")
                               : 2000,
                           &app, [window, path] {
                               const bool saved = window && window->grabWindow().save(path);
                               QCoreApplication::exit(saved ? 0 : 1);
                           });
    }
    return app.exec();
}
