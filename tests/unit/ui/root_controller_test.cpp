// The root view's start-up key step and the API-key prompt.
#include "RootController.h"
#include "config/AppConfig.h"
#include "demo/DemoService.h"
#include "platform/JsonPreferenceStore.h"
#include "support/FakeNetworkPathSource.h"
#include "support/Wait.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using namespace quorvel;

namespace {
struct Fixture {
    QTemporaryDir dir;
    JsonPreferenceStore store{dir.filePath("p.json")};
    demo::DemoService service;
    std::unique_ptr<AppConfig> config;

    Fixture()
    {
        service.start();
        config = std::make_unique<AppConfig>(store, std::make_unique<test::FakeNetworkPathSource>());
        config->setApiHost(QString::fromStdString(service.baseUrl()));
    }
    void settle()
    {
        test::waitUntil([&] { return config->fetchesInFlight() == 0; });
    }
};
}  // namespace

TEST(RootController, NoStoredKeyShowsThePromptAndSendsNothing)
{
    Fixture f;
    RootController root(*f.config, f.store);
    root.runStartup();
    EXPECT_TRUE(root.showAPIKeyPrompt());
    EXPECT_TRUE(root.needsAPIKey());
    EXPECT_TRUE(f.service.requests().empty());
}

TEST(RootController, StoredKeyIsRestoredAndFetchesTheCatalogue)
{
    Fixture f;
    f.store.setValue("apiKey", QStringLiteral("sk-stored"));
    RootController root(*f.config, f.store);
    root.runStartup();
    EXPECT_FALSE(root.showAPIKeyPrompt());
    EXPECT_EQ(f.config->apiKey(), "sk-stored");
    f.settle();
    EXPECT_EQ(f.service.requests().size(), 1u);
    EXPECT_EQ(f.config->availableModels().size(), int(demo::DemoService::modelIds().size()));
}

TEST(RootController, SaveTrimsStoresAndStartsTheFetchButIgnoresBlankInput)
{
    Fixture f;
    RootController root(*f.config, f.store);
    root.setApiKeyInput(" \n\t ");
    root.saveApiKey();
    EXPECT_FALSE(f.store.value("apiKey"));
    EXPECT_TRUE(f.config->needsAPIKey());

    root.setApiKeyInput("  sk-new \n");
    root.saveApiKey();
    EXPECT_EQ(f.store.stringValue("apiKey"), QStringLiteral("sk-new"));
    EXPECT_EQ(f.config->apiKey(), "sk-new");
    EXPECT_EQ(root.apiKeyInput(), "  sk-new \n");  // the field is not cleared
    f.settle();
    ASSERT_EQ(f.service.requests().size(), 1u);
}
