// The configuration object: catalogue, remembered model, the model-list fetch
// over real loopback HTTP, and the title model.
#include "config/AppConfig.h"
#include "demo/DemoService.h"
#include "platform/JsonPreferenceStore.h"
#include "support/FakeNetworkPathSource.h"
#include "support/SelfSignedServer.h"
#include "support/Wait.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>

#include <thread>

using namespace quorvel;

namespace {

QStringList ids(const QList<ModelType>& models)
{
    QStringList out;
    // Ids come out in the order the models are listed.
    for (const auto& m : models)
        out << m.id;
    return out;
}

// A loopback server that answers GET /v1/models with a fixed status and body
// (and a Location, for a redirect).
class CannedModelService {
public:
    // Serves on its own thread from any free loopback port; the constructor returns only after the
    // server reports it is running, so a fetch cannot arrive before listening starts.
    CannedModelService(int status, std::string body, std::string location = {})
    {
        // The client keeps connections for its next request beyond the
        // configuration that used them: one request per connection lets
        // stop() go at once instead of waiting out the keep-alive time.
        m_server.set_keep_alive_max_count(1);
        // The handler runs on the server's thread, which is why the request count is atomic; the
        // stored header is read by the test only after waiting for the fetch.
        m_server.Get("/v1/models", [this, status, body, location](const httplib::Request& req, httplib::Response& res) {
            ++m_requests;
            m_lastAuthorization = req.get_header_value("Authorization");
            res.status = status;
            if (!location.empty())
                res.set_header("Location", location);
            res.set_content(body, "application/json");
        });
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        while (!m_server.is_running())
            std::this_thread::yield();
    }
    ~CannedModelService()
    {
        // stop() makes listen_after_bind return, so the join that follows can complete.
        m_server.stop();
        m_thread.join();
    }
    // Base URL with scheme, in the form the tests pass as the API host.
    QString host() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }
    int port() const { return m_port; }
    int requests() const { return m_requests; }
    std::string lastAuthorization() const { return m_lastAuthorization; }

private:
    httplib::Server m_server;
    std::thread m_thread;
    int m_port = 0;
    std::atomic<int> m_requests{0};
    std::string m_lastAuthorization;
};

class AppConfigTest : public ::testing::Test {
protected:
    std::unique_ptr<AppConfig> make()
    {
        // Every config built here shares the fixture's store file, so values written by the test
        // or by an earlier config are seen by the next one.
        return std::make_unique<AppConfig>(store, std::make_unique<test::FakeNetworkPathSource>());
    }
    void fetchWith(AppConfig& config, const QString& host, const QString& key = "k")
    {
        // Setting host and key is enough to start a fetch; waiting for no fetch in flight means
        // the reply has been applied or dropped.
        config.setApiHost(host);
        config.setApiKey(key);
        ASSERT_TRUE(test::waitUntil([&] { return config.fetchesInFlight() == 0; }));
    }

    QTemporaryDir dir;
    // Declared after dir, so the temporary directory exists when its path is built; members
    // initialise in declaration order.
    JsonPreferenceStore store{dir.filePath("preferences.json")};
};

}  // namespace

TEST_F(AppConfigTest, FirstLaunchUsesBuiltInCatalogueAndRemembersFirstModel)
{
    auto config = make();
    EXPECT_TRUE(config->isInitialized());
    EXPECT_EQ(ids(config->availableModels()), (QStringList{"gpt-4.1", "gpt-4.1-mini", "o4-mini"}));
    EXPECT_EQ(config->currentModelId(), "gpt-4.1");
    // The first catalogue model is written to the store at construction.
    EXPECT_EQ(store.stringValue("selectedModel"), QStringLiteral("gpt-4.1"));
    EXPECT_TRUE(config->needsAPIKey());
    EXPECT_EQ(config->apiKey(), "YOUR_API_KEY");
    EXPECT_EQ(config->titleModel()->id, "gpt-4.1-mini");
    EXPECT_EQ(config->fetchesInFlight(), 0);
}

TEST_F(AppConfigTest, RememberedModelOnlyTheServiceOffersSurvivesUntilTheListArrives)
{
    store.setValue("selectedModel", QStringLiteral("demo-reasoner"));
    auto config = make();
    // An id absent from the built-in catalogue is not made current, yet the store keeps it, so it
    // can win once a fetched list contains it.
    EXPECT_EQ(config->currentModelId(), "gpt-4.1");
    EXPECT_EQ(store.stringValue("selectedModel"), QStringLiteral("demo-reasoner"));

    demo::DemoService service;
    ASSERT_TRUE(service.start());
    fetchWith(*config, QString::fromStdString(service.baseUrl()));
    EXPECT_EQ(config->currentModelId(), "demo-reasoner");
    EXPECT_EQ(ids(config->availableModels()).size(), int(demo::DemoService::modelIds().size()));
}

TEST_F(AppConfigTest, StoredKeyFetchesOnceWithBearerHeaderAtHostWrittenWithScheme)
{
    demo::DemoService service;
    ASSERT_TRUE(service.start());
    auto config = make();
    fetchWith(*config, QString::fromStdString(service.baseUrl()), "sk-test");
    const auto requests = service.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].path, "/v1/models");
    std::string auth;
    for (const auto& [name, value] : requests[0].headers)
        if (name == "Authorization")
            auth = value;
    EXPECT_EQ(auth, "Bearer sk-test");
    // Fetched entries: a catalogue id keeps its entry; others by their id,
    // not taking images.
    const ModelType first = config->availableModels().first();
    EXPECT_EQ(first.id, "gpt-4.1");
    EXPECT_EQ(first.displayName, "GPT-4.1");
    EXPECT_TRUE(first.isMultimodal);
    const ModelType last = config->availableModels().last();
    EXPECT_EQ(last.id, "demo-reasoner");
    EXPECT_EQ(last.displayName, last.id);
    EXPECT_FALSE(last.isMultimodal);
    EXPECT_EQ(last.iconName, "openai-icon");
}

TEST_F(AppConfigTest, SentinelOrEmptyKeySendsNothing)
{
    CannedModelService service(200, R"({"data":[{"id":"x"}]})");
    auto config = make();
    config->setApiHost(service.host());
    // Neither the sentinel nor an empty key starts a fetch, and an explicit refresh with an empty
    // key starts none either.
    config->setApiKey("YOUR_API_KEY");
    config->setApiKey("");
    config->refreshModels();
    EXPECT_EQ(config->fetchesInFlight(), 0);
    EXPECT_EQ(service.requests(), 0);
}

TEST_F(AppConfigTest, FailedFetchesLeaveCatalogueAndModelAlone)
{
    // In order: an error status, a server error with a valid body, non-JSON, no data field, a
    // top-level array, entries without a usable id, and an empty body.
    const std::pair<int, std::string> answers[] = {
        {401,
         R"({"error":{"message":"bad key","type":"invalid_request_error","param":null,"code":"invalid_api_key"}})"},
        {500, R"({"data":[{"id":"x"}]})"},
        {200, "not json"},
        {200, R"({"object":"list"})"},
        {200, R"([{"id":"x"}])"},
        {200, R"({"data":[{"id":""},{"name":"x"}]})"},
        {200, ""},
    };
    for (const auto& [status, body] : answers) {
        CannedModelService service(status, body);
        auto config = make();
        // The spy exists before the fetch, so any emission during it is counted.
        QSignalSpy changed(config.get(), &AppConfig::availableModelsChanged);
        fetchWith(*config, service.host());
        EXPECT_EQ(service.requests(), 1) << body;
        EXPECT_EQ(ids(config->availableModels()), (QStringList{"gpt-4.1", "gpt-4.1-mini", "o4-mini"})) << body;
        EXPECT_EQ(config->currentModelId(), "gpt-4.1");
        EXPECT_EQ(changed.count(), 0);
    }
}

TEST_F(AppConfigTest, UnreachableServiceIsSilent)
{
    auto config = make();
    fetchWith(*config, "http://127.0.0.1:9");  // discard port: nothing listens
    // Three is the size of the built-in catalogue.
    EXPECT_EQ(config->availableModels().size(), 3);
}

TEST_F(AppConfigTest, ASilentServiceTimesOutAndTheCatalogueStays)
{
    QTcpServer silent;  // takes connections, never answers
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    auto config = make();
    // 300 keeps the test short while the silent server holds the connection open.
    config->setModelListTimeoutMs(300);
    config->setApiHost(QStringLiteral("http://127.0.0.1:%1").arg(silent.serverPort()));
    std::optional<AppConfig::ModelListOutcome> outcome;
    // testService reports through the callback, with config as context, instead of applying a
    // list; in-flight fetches still drop back to zero afterwards.
    config->testService(config->currentServiceId(), config.get(),
                        [&](const AppConfig::ModelListOutcome& o) { outcome = o; });
    ASSERT_TRUE(test::waitUntil([&] { return outcome.has_value(); }, 10000));
    ASSERT_TRUE(outcome->error && outcome->error->urlError());
    EXPECT_EQ(outcome->error->urlError()->code, URLError::timedOut);
    EXPECT_EQ(config->fetchesInFlight(), 0);
    EXPECT_EQ(config->availableModels().size(), 3);
}

TEST_F(AppConfigTest, TheKeyNeverFollowsARedirectToAnotherHost)
{
    CannedModelService elsewhere(200, R"({"data":[{"id":"x"}]})");
    CannedModelService service(302, "", "http://localhost:" + std::to_string(elsewhere.port()) + "/v1/models");
    auto config = make();
    fetchWith(*config, service.host(), "sk-secret");
    EXPECT_EQ(service.lastAuthorization(), "Bearer sk-secret");
    ASSERT_EQ(elsewhere.requests(), 1);
    EXPECT_EQ(elsewhere.lastAuthorization(), "");
    EXPECT_EQ(ids(config->availableModels()), QStringList{"x"});
}

TEST_F(AppConfigTest, AnUntrustedCertificateFetchesNothing)
{
    test::SelfSignedServer server;
    ASSERT_TRUE(server.start()) << "the certificate fixture tests/fixtures/tls is missing";
    auto config = make();
    // Over https the certificate check comes before any request, so the key in fetchWith is never
    // sent.
    fetchWith(*config, QStringLiteral("https://127.0.0.1:%1").arg(server.port()), "sk-must-not-leak");
    EXPECT_GE(server.handshakes, 1);
    EXPECT_TRUE(server.received.isEmpty()) << "nothing is sent over a connection that did not verify";
    EXPECT_EQ(config->availableModels().size(), 3);
}

TEST(AppConfigModelList, ParsingRules)
{
    // Entries with an empty or missing id are skipped while the rest are kept.
    EXPECT_EQ(ids(AppConfig::parseModelList(R"({"data":[{"id":"a"},{"id":""},{"object":"model"},{"id":"b"}]})")),
              (QStringList{"a", "b"}));
    // One entry that is not an object empties the whole list.
    EXPECT_TRUE(AppConfig::parseModelList(R"({"data":[{"id":"a"},3]})").isEmpty());
    // data must be an array; an object there yields nothing.
    EXPECT_TRUE(AppConfig::parseModelList(R"({"data":{"id":"a"}})").isEmpty());
    // An id that is not a string is skipped like a missing one.
    EXPECT_EQ(ids(AppConfig::parseModelList(R"({"data":[{"id":"b"},{"id":"a"},{"id":"b"},{"id":7}]})")),
              (QStringList{"b", "a", "b"}));  // service order, duplicates kept
    // Bytes that are not valid UTF-8 JSON yield an empty list.
    EXPECT_TRUE(AppConfig::parseModelList("\xff\xfe").isEmpty());
    // 100000 levels of nesting inside one entry still yield an empty list.
    const QByteArray deep = R"({"data":[{"id":"a","x":)" + QByteArray(100000, '[') + QByteArray(100000, ']') + "}]}";
    EXPECT_TRUE(AppConfig::parseModelList(deep).isEmpty());
}

TEST_F(AppConfigTest, ApplyingAListPicksTheCurrentModel)
{
    auto config = make();
    // Remembered id in the list wins.
    store.setValue("selectedModel", QStringLiteral("b"));
    // The remembered id is read from the store when a list is applied, not at construction.
    config->applyFetchedModels(AppConfig::parseModelList(R"({"data":[{"id":"a"},{"id":"b"}]})"));
    EXPECT_EQ(config->currentModelId(), "b");

    // Remembered id missing, current model present: current stays, and is remembered.
    store.setValue("selectedModel", QStringLiteral("gone"));
    // Here the current model is "b" from the step above, while the store names an id the list
    // lacks.
    config->applyFetchedModels(AppConfig::parseModelList(R"({"data":[{"id":"a"},{"id":"b"}]})"));
    EXPECT_EQ(config->currentModelId(), "b");
    EXPECT_EQ(store.stringValue("selectedModel"), QStringLiteral("b"));

    // Neither: the first entry, written back.
    config->applyFetchedModels(AppConfig::parseModelList(R"({"data":[{"id":"c"},{"id":"d"}]})"));
    EXPECT_EQ(config->currentModelId(), "c");
    EXPECT_EQ(store.stringValue("selectedModel"), QStringLiteral("c"));
}

TEST_F(AppConfigTest, TitleModelPrefersMiniThenFirstFetched)
{
    auto config = make();
    // Neither fetched id is the mini model, so the first entry is chosen.
    config->applyFetchedModels(AppConfig::parseModelList(R"({"data":[{"id":"x"},{"id":"y"}]})"));
    EXPECT_EQ(config->titleModel()->id, "x");
    // The mini model wins even as the second entry.
    config->applyFetchedModels(AppConfig::parseModelList(R"({"data":[{"id":"x"},{"id":"gpt-4.1-mini"}]})"));
    EXPECT_EQ(config->titleModel()->id, "gpt-4.1-mini");
}

TEST_F(AppConfigTest, ModelsAddress)
{
    auto config = make();
    config->setApiHost("api.example.com");
    // A bare host gets https and the /v1/models path.
    EXPECT_EQ(config->modelsAddress(), "https://api.example.com/v1/models");
    config->setApiHost("http://127.0.0.1:8080");
    EXPECT_EQ(config->modelsAddress(), "http://127.0.0.1:8080/v1/models");
    config->setApiHost("http://127.0.0.1:8080/v1");
    // A host already ending in /v1 does not get the segment twice.
    EXPECT_EQ(config->modelsAddress(), "http://127.0.0.1:8080/v1/models");
    config->setApiHost("bad host with spaces");
    // A host that does not parse as an address gives an empty string.
    EXPECT_EQ(config->modelsAddress(), "");
}

TEST_F(AppConfigTest, ConfigurationGoneBeforeTheAnswerAppliesNothing)
{
    CannedModelService service(200, R"({"data":[{"id":"x"}]})");
    auto config = make();
    config->setApiHost(service.host());
    config->setApiKey("k");
    // Destroyed right after the fetch starts, while the server may not have answered yet.
    config.reset();
    test::waitUntil([&] { return service.requests() == 1; }, 2000);
    // Delivers any reply already queued for the destroyed config.
    QCoreApplication::processEvents();
    // Had the list with "x" been applied, "x" would have replaced the first catalogue model in the
    // store.
    EXPECT_EQ(store.stringValue("selectedModel"), QStringLiteral("gpt-4.1"));
}
