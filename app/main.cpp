// quorvel: the chat client.
#include "RootController.h"
#include "UiRegistration.h"
#include "config/AppConfig.h"
#include "config/ServiceKeys.h"
#include "config/SettingsManager.h"
#include "conversation/ChatHistoryKeeper.h"
#include "common/TextCursorBlink.h"
#include "conversation/ChatViewModel.h"
#include "demo/DemoService.h"
#include "history/HistoryLocation.h"
#include "platform/JsonPreferenceStore.h"
#include "platform/Platform.h"
#include "platform/UnavailableSecretStore.h"
#include "tools/ToolServerHub.h"
#include "tools/ToolServerList.h"
#include "window/WindowPlacement.h"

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
                               QStringLiteral("The service for this run: a bare host (scheme and port allowed) gets /v1, "
                                              "an address with a path is used as written."),
                               QStringLiteral("URL"));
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
    QCommandLineOption open(QStringLiteral("open"), QStringLiteral("Show VIEW once the window is up (settings)."),
                            QStringLiteral("VIEW"));
    parser.addOptions({demo, apiHost, faviconHost, dark, light, screenshot, send, open});
    parser.process(app);

    std::unique_ptr<quorvel::demo::DemoService> demoService;
    if (parser.isSet(demo)) {
        demoService = std::make_unique<quorvel::demo::DemoService>();
        if (!demoService->start()) {
            std::cerr << "quorvel: the demo service could not listen on 127.0.0.1\n";
            return 1;
        }
        // The demo keeps its own preferences and never sees the keyring: the
        // user's services, keys and choices stay untouched.
        const QDir dir = QFileInfo(quorvel::JsonPreferenceStore::defaultFilePath()).dir();
        auto store =
            std::make_shared<quorvel::JsonPreferenceStore>(dir.filePath(QStringLiteral("demo-preferences.json")));
        quorvel::Platform::installPreferences(store);
        quorvel::Platform::installSecretStore(std::make_shared<quorvel::UnavailableSecretStore>());
    }

    quorvel::AppConfig& config = quorvel::AppConfig::shared();
    if (demoService) {
        // The demo service is the only one offered, for this run only.
        quorvel::Service service;
        // The same id in every run: saved demo conversations go on with it.
        service.id = quorvel::AppConfig::runServiceId(QStringLiteral("demo"));
        service.name = QStringLiteral("Demo");
        service.url = QString::fromStdString(demoService->baseUrl()) + QStringLiteral("/v1");
        service.protocol = quorvel::ServiceProtocol::responses;
        config.useRunService(service, true, QStringLiteral("demo-key"));
    } else if (parser.isSet(apiHost)) {
        // A service for this run, as QUORVEL_API_HOST makes: a key typed for
        // it is kept for its address.
        config.setApiHost(parser.value(apiHost));
    }
    // The demo serves icons itself, so favicons show offline.
    if (parser.isSet(faviconHost))
        config.setFaviconHost(parser.value(faviconHost));
    else if (demoService)
        config.setFaviconHost(QString::fromStdString(demoService->baseUrl()));

    // The saved conversations (the demo keeps its own file, as it keeps its
    // own preferences). Made before the engine, so it outlives the
    // controller and makes its last writes after it.
    quorvel::ChatHistoryKeeper history(quorvel::SettingsManager::shared(),
                                       quorvel::HistoryLocation::databasePath(demoService != nullptr));
    QObject::connect(&history, &quorvel::ChatHistoryKeeper::noticeChanged, &history, [&history] {
        if (!history.notice().isEmpty())
            std::cerr << "quorvel: " << history.notice().toStdString() << std::endl;
    });
    // A normal quit makes every write asked for.
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &history, [&history] { history.finishWrites(); });

    // The tool servers the user keeps (the demo's own, with its own
    // preferences), their secrets where the keys of the services are kept.
    // They start after the first frame; quitting ends them in order (input
    // closed, SIGTERM to each group 2 s later, then SIGKILL) and waits for
    // that, never longer, once the window is gone.
    quorvel::ServiceKeys toolSecrets(quorvel::Platform::preferences(), &quorvel::Platform::secretStore(),
                                     quorvel::Platform::clock());
    quorvel::ToolServerList toolServerList(quorvel::Platform::preferences(), toolSecrets);
    quorvel::ToolServerHub toolServers(toolServerList, toolSecrets, quorvel::Platform::clock());

    QQuickStyle::setStyle(QStringLiteral("Basic"));
    quorvel::TextCursorBlink::takeOverFromQt();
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
    if (auto* controller = engine.rootObjects().first()->findChild<quorvel::RootController*>())
        history.attach(controller->viewModel());
    // The window opens where it was left (on a screen still there). A picture
    // taken with --screenshot is of the window at its first size and leaves
    // the remembered one alone.
    if (auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().first())) {
        if (!parser.isSet(screenshot)) {
            quorvel::WindowPlacement::restore(*window, quorvel::Platform::preferences());
            quorvel::WindowPlacement::keep(*window, quorvel::Platform::preferences());
        }
        window->show();
        // Queued to this thread: the servers are forked from the main thread,
        // whose end is what their parent-death signal follows.
        QObject::connect(
            window, &QQuickWindow::frameSwapped, &toolServers, [&toolServers] { toolServers.start(); },
            static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::SingleShotConnection));
    }
    // A window that is never drawn (hidden at start) does not keep them off.
    QTimer::singleShot(std::chrono::seconds(10), &toolServers, [&toolServers] { toolServers.start(); });
    if (parser.isSet(open)) {
        if (parser.value(open) != QLatin1String("settings")) {
            std::cerr << "quorvel: --open takes \"settings\"\n";
            return 2;
        }
        QTimer::singleShot(300, &app, [&engine] {
            if (auto* root = engine.rootObjects().value(0))
                if (auto* container = root->findChild<QObject*>(QStringLiteral("chatContainer")))
                    QMetaObject::invokeMethod(container, "openSettings");
        });
    }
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
    const int code = app.exec();
    // By now the window's place is kept; a server slow to end must not leave
    // it on screen looking stuck.
    for (QWindow* window : QGuiApplication::topLevelWindows())
        window->hide();
    toolServers.shutDown(std::chrono::seconds(5));
    return code;
}
