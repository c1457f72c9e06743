#pragma once

// A conversation controller wired to an in-process demo service over
// loopback, like the integration tests' environment, with the network path
// source at hand and, for tests that move time themselves, a fake clock.
#include "config/AppConfig.h"
#include "config/SettingsManager.h"
#include "conversation/ChatViewModel.h"
#include "demo/DemoService.h"
#include "platform/BackgroundActivity.h"
#include "platform/Haptics.h"
#include "platform/JsonPreferenceStore.h"
#include "platform/SystemClock.h"
#include "streaming/ThinkingSummaryService.h"
#include "support/FakeClock.h"
#include "support/FakeNetworkPathSource.h"
#include "support/Wait.h"

#include <QTemporaryDir>

#include <memory>

namespace quorvel::test {

struct FaultEnvironment {
    enum class Time { real, fake };

    explicit FaultEnvironment(demo::DemoService::Options options = {}, Time time = Time::real)
        : service(std::move(options))
    {
        if (time == Time::fake)
            clock = &fakeClock;
    }

    demo::DemoService service;
    QTemporaryDir dir;
    JsonPreferenceStore store{dir.filePath("p.json")};
    SystemClock systemClock;
    FakeClock fakeClock;
    Clock* clock = &systemClock;
    Haptics haptics;
    BackgroundActivity background;
    FakeNetworkPathSource* path = nullptr;  // owned by the configuration's monitor
    std::unique_ptr<AppConfig> config;
    std::unique_ptr<SettingsManager> settings;
    std::unique_ptr<ThinkingSummaryService> summary;

    // Starts the service and sets up the configuration with key, after its
    // model list has arrived. False when the service could not start.
    bool start(const QString& key = QStringLiteral("sk-test"))
    {
        if (!service.start())
            return false;
        auto source = std::make_unique<FakeNetworkPathSource>();
        path = source.get();
        config = std::make_unique<AppConfig>(store, std::move(source));
        config->setApiHost(QString::fromStdString(service.baseUrl()));
        config->setApiKey(key);
        settings = std::make_unique<SettingsManager>(store);
        summary = std::make_unique<ThinkingSummaryService>(*clock);
        return waitUntil([&] { return config->fetchesInFlight() == 0; });
    }

    std::unique_ptr<ChatViewModel> makeController()
    {
        return std::make_unique<ChatViewModel>(ChatViewModel::Environment{config.get(), settings.get(), clock, &haptics,
                                                                          &background, &store, summary.get()});
    }
};

}  // namespace quorvel::test
