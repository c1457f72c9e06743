#pragma once

// A conversation controller wired to an in-process demo service over
// loopback, with its own preference file and real clock: what the
// integration tests drive.
#include "config/AppConfig.h"
#include "config/SettingsManager.h"
#include "conversation/ChatViewModel.h"
#include "demo/DemoService.h"
#include "platform/BackgroundActivity.h"
#include "platform/Haptics.h"
#include "platform/JsonPreferenceStore.h"
#include "platform/SystemClock.h"
#include "streaming/ThinkingSummaryService.h"
#include "support/FakeNetworkPathSource.h"
#include "support/Wait.h"

#include <QTemporaryDir>

#include <memory>

namespace quorvel::test {

struct DemoControllerEnvironment {
    DemoControllerEnvironment() = default;
    explicit DemoControllerEnvironment(demo::DemoService::Options options) : service(std::move(options)) {}

    demo::DemoService service;
    QTemporaryDir dir;
    JsonPreferenceStore store{dir.filePath("p.json")};
    SystemClock clock;
    Haptics haptics;
    BackgroundActivity background;
    std::unique_ptr<AppConfig> config;
    std::unique_ptr<SettingsManager> settings;
    std::unique_ptr<ThinkingSummaryService> summary;

    // Starts the service and sets up the configuration with key, after its
    // model list has arrived. False when the service could not start.
    bool start(const QString& key = QStringLiteral("sk-test"))
    {
        return service.start() && connect(QString::fromStdString(service.baseUrl()), key);
    }

    // The same against another service at baseUrl (this one left unstarted).
    bool connect(const QString& baseUrl, const QString& key)
    {
        config = std::make_unique<AppConfig>(store, std::make_unique<FakeNetworkPathSource>());
        config->setApiHost(baseUrl);
        config->setApiKey(key);
        settings = std::make_unique<SettingsManager>(store);
        summary = std::make_unique<ThinkingSummaryService>(clock);
        return waitUntil([&] { return config->fetchesInFlight() == 0; });
    }

    std::unique_ptr<ChatViewModel> makeController()
    {
        return std::make_unique<ChatViewModel>(ChatViewModel::Environment{
            config.get(), settings.get(), &clock, &haptics, &background, &store, summary.get()});
    }
};

}  // namespace quorvel::test
