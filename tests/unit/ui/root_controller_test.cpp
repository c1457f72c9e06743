// The root view's start-up key step and the API-key prompt.
#include "RootController.h"
#include "config/AppConfig.h"
#include "demo/DemoService.h"
#include "platform/JsonPreferenceStore.h"
#include "support/FakeClock.h"
#include "support/FakeNetworkPathSource.h"
#include "support/FakeSecretStore.h"
#include "support/Wait.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using namespace quorvel;

namespace {
// The members are built in the order they are declared, so dir must stay above store: the
// preference file path comes from the temporary folder. The demo service is started before its
// base URL is read and given to the config as the API host.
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
    // Catalogue fetches run asynchronously, so request counts and model lists are only read after
    // this returns with no fetch left in flight.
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
    // With no key, runStartup sends nothing at all: the demo service has recorded no request.
    EXPECT_TRUE(f.service.requests().empty());
}

TEST(RootController, StoredKeyIsRestoredAndFetchesTheCatalogue)
{
    Fixture f;
    // A key under the bare "apiKey" name is picked up at start-up, so no prompt shows and exactly
    // one catalogue fetch follows.
    f.store.setValue("apiKey", QStringLiteral("sk-stored"));
    RootController root(*f.config, f.store);
    root.runStartup();
    EXPECT_FALSE(root.showAPIKeyPrompt());
    EXPECT_EQ(f.config->apiKey(), "sk-stored");
    f.settle();
    EXPECT_EQ(f.service.requests().size(), 1u);
    EXPECT_EQ(f.config->availableModels().size(), int(demo::DemoService::modelIds().size()));
}

// Whitespace-only input is dropped. The real key is trimmed ("  sk-new \n" becomes "sk-new") and
// stored per service, while the input field keeps the raw text.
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
    // Kept for the address the run names, never as the default service's.
    EXPECT_EQ(f.store.stringValue("apiKey." + f.config->currentServiceId()), QStringLiteral("sk-new"));
    EXPECT_FALSE(f.store.value("apiKey"));
    EXPECT_EQ(f.config->apiKey(), "sk-new");
    EXPECT_EQ(root.apiKeyInput(), "  sk-new \n");  // the field is not cleared
    f.settle();
    ASSERT_EQ(f.service.requests().size(), 1u);
}

TEST(RootController, AServiceWithoutAKeyThatIsRefusedAsksForItsKey)
{
    Fixture f;
    Service local;
    local.name = "Local";
    local.url = QString::fromStdString(f.service.baseUrl()) + "/v1";
    local.needsKey = false;
    ASSERT_FALSE(f.config->addService(local));
    ASSERT_TRUE(f.config->setCurrentService(local.id));
    RootController root(*f.config, f.store);
    root.runStartup();
    // At first the prompt stays hidden because the service claims no key. It shows only after the
    // service refuses the list, and saving a key then flips needsKey to true for that service.
    EXPECT_FALSE(root.showAPIKeyPrompt());  // it needs none, so far as anyone knows
    f.settle();
    // The demo service refuses the list without a key: the prompt asks for this one's.
    EXPECT_TRUE(root.showAPIKeyPrompt());
    EXPECT_EQ(root.apiKeyServiceId(), local.id);
    EXPECT_EQ(root.apiKeyPromptMessage(), "Enter your API key for Local to start chatting.");
    root.setApiKeyInput(" sk-local ");
    root.saveApiKey();
    EXPECT_EQ(f.config->serviceKey(local.id), QStringLiteral("sk-local"));
    EXPECT_TRUE(f.config->service(local.id)->needsKey);
    EXPECT_EQ(f.store.stringValue("apiKey." + local.id), QStringLiteral("sk-local"));
    EXPECT_FALSE(f.store.value("apiKey"));  // the other service's key is its own
}

TEST(RootController, ThePromptWaitsForTheKeyringsAnswerOrItsTimeLimit)
{
    // Each mode is checked on its own config. In held mode the keyring answers only when told to;
    // in silent mode it never answers, so only the fake clock passing kKeyringTimeout ends the
    // wait.
    for (const auto mode : {test::FakeSecretStore::Mode::held, test::FakeSecretStore::Mode::silent}) {
        QTemporaryDir dir;
        JsonPreferenceStore store(dir.filePath("p.json"));
        test::FakeSecretStore keyring(mode);
        test::FakeClock clock;
        AppConfig config(store, std::make_unique<test::FakeNetworkPathSource>(), &keyring, clock);
        RootController root(config, store);
        root.runStartup();
        // The prompt is held back while the keyring question is still open.
        EXPECT_FALSE(root.showAPIKeyPrompt());
        if (mode == test::FakeSecretStore::Mode::held)
            keyring.answerHeld();  // nothing there
        else
            clock.advance(ServiceKeys::kKeyringTimeout);
        EXPECT_TRUE(root.showAPIKeyPrompt());
        // One service: the prompt names none.
        EXPECT_EQ(root.apiKeyServiceName(), "");
    }
}
