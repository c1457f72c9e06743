// Several services: their addresses, their list in the preference file (and
// the first start that makes it), the edits the settings make, the run's own
// service, and model lists fetched per service over loopback.
#include "client/OpenAI.h"
#include "config/AppConfig.h"
#include "config/ServiceAddress.h"
#include "config/ServiceList.h"
#include "config/ServiceListModel.h"
#include "config/ServiceSettings.h"
#include "demo/DemoService.h"
#include "platform/JsonPreferenceStore.h"
#include "support/FakeNetworkPathSource.h"
#include "support/Wait.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

using namespace quorvel;

namespace {

QStringList namesOf(const QList<Service>& services)
{
    QStringList out;
    for (const auto& s : services)
        out << s.name;
    return out;
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

std::optional<std::string> authorizationOf(const demo::DemoService::RecordedRequest& r)
{
    for (const auto& [name, value] : r.headers)
        if (name == "Authorization")
            return value;
    return std::nullopt;
}

}  // namespace

TEST(ServiceAddress, ReadsBaseUrlsAndSaysWhatIsWrong)
{
    struct Good {
        const char* text;
        const char* scheme;
        const char* host;
        int port;
        const char* basePath;
    };
    const Good good[] = {
        {"http://127.0.0.1:11434/v1", "http", "127.0.0.1", 11434, "/v1"},
        {"https://api.openai.com/v1/", "https", "api.openai.com", 443, "/v1"},
        {" HTTP://LocalHost:1234/v1 ", "http", "localhost", 1234, "/v1"},
        {"http://[::1]:8080/v1", "http", "::1", 8080, "/v1"},
        {"http://gateway.example", "http", "gateway.example", 80, ""},
        {"https://gateway.example/openai/v1", "https", "gateway.example", 443, "/openai/v1"},
    };
    for (const auto& g : good) {
        SCOPED_TRACE(g.text);
        const auto address = ServiceAddress::parse(g.text);
        ASSERT_TRUE(address);
        EXPECT_EQ(address->scheme, g.scheme);
        EXPECT_EQ(address->host, g.host);
        EXPECT_EQ(address->port, g.port);
        EXPECT_EQ(address->basePath, g.basePath);
        EXPECT_FALSE(ServiceAddress::problem(g.text));
    }
    EXPECT_EQ(ServiceAddress::parse("http://127.0.0.1:11434/v1")->endpoint("/models"),
              "http://127.0.0.1:11434/v1/models");
    EXPECT_EQ(ServiceAddress::parse("https://api.openai.com:443/v1")->endpoint("/models"),
              "https://api.openai.com/v1/models");

    const QString noScheme = "The address needs a scheme: http:// or https://.";
    const QString noHost = "The address needs a host, such as localhost.";
    const QString badPort = "The port must be a number from 1 to 65535.";
    const QString invalid = "This is not a valid address.";
    const std::pair<const char*, QString> bad[] = {
        {"", "Enter the service's address, such as http://localhost:11434/v1."},
        {"localhost:11434/v1", noScheme},
        {"127.0.0.1/v1", noScheme},
        {"ftp://files.example/v1", "The address must start with http:// or https://."},
        {"http:///v1", noHost},
        {"http://:8080/v1", noHost},
        {"http://localhost:0/v1", badPort},
        {"http://localhost:65536/v1", badPort},
        {"http://localhost:99999999999/v1", badPort},
        {"http://localhost:80a/v1", badPort},
        {"http://localhost:/v1", badPort},
        {"http://user:secret@localhost/v1", invalid},
        {"http://localhost/v1?key=1", invalid},
        {"http://bad host/v1", invalid},
        {"http://[::1/v1", invalid},
    };
    for (const auto& [text, sentence] : bad) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(ServiceAddress::parse(text));
        EXPECT_EQ(ServiceAddress::problem(text).value_or("(none)"), sentence);
    }
}

TEST(ServiceAddress, OneRuleForBareHostsAndAddressesWithAPath)
{
    // The command line's host (and QUORVEL_API_HOST, and the tool's) and the
    // settings: a path is the base as written, a bare host gets /v1. The
    // settings want a scheme, so a host without one is left for their check.
    struct Case {
        const char* written;
        const char* fromHostSetting;
        const char* inTheSettings;
    };
    const Case cases[] = {
        {"api.example.com", "https://api.example.com/v1", "api.example.com"},
        {"localhost:9000", "https://localhost:9000/v1", "localhost:9000"},
        {"http://127.0.0.1:8080", "http://127.0.0.1:8080/v1", "http://127.0.0.1:8080/v1"},
        {"http://127.0.0.1:8080/", "http://127.0.0.1:8080/v1", "http://127.0.0.1:8080/v1"},
        {"http://127.0.0.1:8080/v1", "http://127.0.0.1:8080/v1", "http://127.0.0.1:8080/v1"},
        {" http://127.0.0.1:8080/v1/ ", "http://127.0.0.1:8080/v1", "http://127.0.0.1:8080/v1"},
        {"https://gateway.example/openai", "https://gateway.example/openai", "https://gateway.example/openai"},
        {"https://gateway.example/openai/v1//", "https://gateway.example/openai/v1",
         "https://gateway.example/openai/v1"},
        {"http://[::1]:8080", "http://[::1]:8080/v1", "http://[::1]:8080/v1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.written);
        EXPECT_EQ(ServiceAddress::fromHostSetting(c.written, "/v1"), c.fromHostSetting);
        EXPECT_EQ(ServiceAddress::withDefaultPath(c.written), c.inTheSettings);
        const auto address = ServiceAddress::parse(c.fromHostSetting);
        ASSERT_TRUE(address);
        EXPECT_EQ(address->endpoint("/models"), QString(c.fromHostSetting) + "/models");
    }

    // Added in the settings (or by the tool) the same way; an address kept
    // from before is left as it was when only the name changes.
    QTemporaryDir dir;
    const QString path = dir.filePath("p.json");
    writeAll(path, R"({"services":[{"id":"b1","name":"Bare","url":"http://10.0.0.3:8080","protocol":"auto"}]})");
    JsonPreferenceStore store(path);
    ServiceList list(store);
    list.load("api.example.com");
    Service local;
    local.name = "Local";
    local.url = "http://localhost:11434/";
    ASSERT_FALSE(list.add(local));
    EXPECT_EQ(list.find(local.id)->url, "http://localhost:11434/v1");
    Service bare = *list.find("b1");
    bare.name = "Renamed";
    ASSERT_FALSE(list.update(bare));
    EXPECT_EQ(list.find("b1")->url, "http://10.0.0.3:8080");
    bare.url = "http://10.0.0.4:8080";
    ASSERT_FALSE(list.update(bare));
    EXPECT_EQ(list.find("b1")->url, "http://10.0.0.4:8080/v1");
}

TEST(ServiceList, TheFirstStartMakesTheSingleServiceOfBefore)
{
    // Whatever the file holds, an existing user keeps talking to the same
    // host with the same key; unusable records are dropped, not guessed at.
    struct Case {
        const char* name;
        QByteArray file;
        QStringList names;  // what is offered afterwards
        bool migrated;
    };
    const QByteArray local =
        R"({"id":"l1","name":"Local","url":"http://127.0.0.1:8080/v1","protocol":"chat-completions","needsKey":false})";
    const Case cases[] = {
        {"no file", {}, {"api.example.com"}, true},
        {"a key of before", R"({"apiKey":"sk-old","selectedModel":"o4-mini"})", {"api.example.com"}, true},
        {"services of the wrong type", R"({"services":"Local","apiKey":"sk-old"})", {"api.example.com"}, true},
        {"no usable record",
         R"({"services":[3,{"id":"x"},{"id":"y","name":"Y","url":"u","protocol":"carrier pigeon"}]})",
         {"api.example.com"},
         true},
        {"usable records kept, the rest dropped",
         "{\"services\":[" + local +
             R"(,{"id":"l1","name":"Again","url":"http://a/v1","protocol":"auto"},)"
             R"({"id":"l2","name":"LOCAL","url":"http://b/v1","protocol":"auto"},)"
             R"({"id":"r1","name":"Remote","url":"https://r.example/v1","protocol":"auto","imageModels":["llava",5]}],)"
             R"("currentServiceId":"gone"})",
         {"Local", "Remote"},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath("p.json");
        if (!c.file.isEmpty())
            writeAll(path, c.file);
        JsonPreferenceStore store(path);
        ServiceList list(store);
        list.load("api.example.com");
        EXPECT_EQ(namesOf(list.offered()), c.names);
        EXPECT_EQ(list.current().id, list.saved().first().id);
        if (c.migrated) {
            const Service& s = list.current();
            EXPECT_EQ(s.url, "https://api.example.com/v1");
            EXPECT_EQ(s.protocol, ServiceProtocol::responses);
            EXPECT_TRUE(s.needsKey);
            EXPECT_EQ(s.keyPreferenceName(), "apiKey");
            // Saved at once, with the key left where it was.
            EXPECT_EQ(store.arrayValue("services")->size(), 1u);
            EXPECT_EQ(store.stringValue("currentServiceId"), s.id);
            if (c.file.contains("sk-old")) {
                EXPECT_EQ(store.stringValue("apiKey"), QStringLiteral("sk-old"));
            }
        } else {
            // A list that was read is not written back.
            EXPECT_EQ(readAll(path), c.file);
            EXPECT_EQ(list.find("r1")->imageModelIds, QStringList{"llava"});
            EXPECT_EQ(list.find("l1")->keyPreferenceName(), "apiKey.l1");
        }
    }
}

TEST(ServiceList, EditsAreCheckedAndKept)
{
    QTemporaryDir dir;
    JsonPreferenceStore store(dir.filePath("p.json"));
    ServiceList list(store);
    list.load("api.example.com");

    Service ollama;
    ollama.name = "  Ollama ";
    ollama.url = "http://localhost:11434/v1/";
    ollama.needsKey = false;
    EXPECT_FALSE(list.add(ollama));
    EXPECT_FALSE(ollama.id.isEmpty());
    EXPECT_EQ(list.find(ollama.id)->name, "Ollama");
    EXPECT_EQ(list.find(ollama.id)->url, "http://localhost:11434/v1");

    Service refused;
    refused.name = "OLLAMA";
    refused.url = "http://localhost:1234/v1";
    EXPECT_EQ(list.add(refused).value_or(""), "Another service already has this name.");
    refused.name = " ";
    EXPECT_EQ(list.add(refused).value_or(""), "Enter a name for the service.");
    refused.name = "LM Studio";
    refused.url = "http://localhost:70000/v1";
    EXPECT_EQ(list.add(refused).value_or(""), "The port must be a number from 1 to 65535.");
    EXPECT_EQ(list.saved().size(), 2);

    // What an automatic service was found to speak is forgotten with its address.
    list.setResolvedProtocol(ollama.id, ServiceProtocol::chatCompletions);
    EXPECT_EQ(list.find(ollama.id)->effectiveProtocol(), ServiceProtocol::chatCompletions);
    EXPECT_FALSE(list.find(ollama.id)->offersWebSearch());
    Service moved = *list.find(ollama.id);
    moved.url = "no scheme";
    EXPECT_TRUE(list.update(moved));
    EXPECT_EQ(list.find(ollama.id)->url, "http://localhost:11434/v1");
    moved.url = "http://10.0.0.2:11434/v1";
    EXPECT_FALSE(list.update(moved));
    EXPECT_FALSE(list.find(ollama.id)->resolvedProtocol);

    ASSERT_TRUE(list.setCurrent(ollama.id, true));
    ServiceList reread(store);
    reread.load("api.example.com");
    EXPECT_EQ(namesOf(reread.offered()), (QStringList{"api.example.com", "Ollama"}));
    EXPECT_EQ(reread.current().url, "http://10.0.0.2:11434/v1");

    // Removing the current one makes another current; the last one stays.
    EXPECT_FALSE(list.remove(ollama.id));
    EXPECT_EQ(list.current().name, "api.example.com");
    EXPECT_EQ(list.remove(list.current().id).value_or(""), "At least one service is needed.");
    EXPECT_EQ(store.stringValue("currentServiceId"), list.current().id);
}

class ServicesTest : public ::testing::Test {
protected:
    std::unique_ptr<AppConfig> make()
    {
        return std::make_unique<AppConfig>(store, std::make_unique<test::FakeNetworkPathSource>());
    }
    QString addService(AppConfig& config, const QString& name, const QString& url, bool needsKey,
                       ServiceProtocol protocol = ServiceProtocol::responses)
    {
        Service s;
        s.name = name;
        s.url = url;
        s.needsKey = needsKey;
        s.protocol = protocol;
        EXPECT_FALSE(config.addService(s));
        return s.id;
    }
    void settle(AppConfig& config)
    {
        ASSERT_TRUE(test::waitUntil([&] { return config.fetchesInFlight() == 0; }));
    }

    QTemporaryDir dir;
    JsonPreferenceStore store{dir.filePath("p.json")};
};

TEST_F(ServicesTest, AServiceWithoutAKeySendsNoneAndItsListIsFetchedAtStart)
{
    demo::DemoService service;
    ASSERT_TRUE(service.start());
    QString id;
    {
        auto config = make();
        id = addService(*config, "Local", QString::fromStdString(service.baseUrl()) + "/v1", false);
        ASSERT_TRUE(config->setCurrentService(id));
        // Its fetch is on the wire already: let it end before counting.
        settle(*config);
    }
    service.clearRequests();
    // The next start finds it current, with no key to wait for.
    auto config = make();
    QSignalSpy asked(config.get(), &AppConfig::keyRequired);
    EXPECT_FALSE(config->needsAPIKey());
    config->restoreKeys();
    settle(*config);
    ASSERT_EQ(service.requests().size(), 1u);
    EXPECT_EQ(service.requests()[0].path, "/v1/models");
    EXPECT_FALSE(authorizationOf(service.requests()[0]));
    EXPECT_FALSE(config->makeClient()->configuration().token);
    // The demo wants a key after all: its refusal asks for one for this service.
    ASSERT_EQ(asked.count(), 1);
    EXPECT_EQ(asked.first().first().toString(), id);
}

TEST_F(ServicesTest, EachServiceHasItsOwnKeyAndCatalogue)
{
    demo::DemoService first;
    demo::DemoService second;
    ASSERT_TRUE(first.start() && second.start());
    auto config = make();
    const QString a = addService(*config, "First", QString::fromStdString(first.baseUrl()) + "/v1", true);
    const QString b = addService(*config, "Second", QString::fromStdString(second.baseUrl()) + "/v1", true,
                                 ServiceProtocol::automatic);
    config->storeServiceKey(a, " sk-first\n");
    config->storeServiceKey(b, "sk-second");
    // Without a keyring the keys are in the owner's file, each under its own name.
    EXPECT_EQ(store.stringValue("apiKey." + a), QStringLiteral("sk-first"));
    EXPECT_EQ(store.stringValue("apiKey." + b), QStringLiteral("sk-second"));
    EXPECT_EQ(config->keyLocation(a), ServiceKeys::Location::file);

    config->setModelAcceptsImages(b, "demo-reasoner", true);
    ASSERT_TRUE(config->setCurrentService(a));
    settle(*config);
    ASSERT_TRUE(config->setCurrentService(b));
    settle(*config);
    EXPECT_EQ(config->apiKey(), "sk-second");
    EXPECT_EQ(config->makeClient(a)->configuration().token, QStringLiteral("sk-first"));
    EXPECT_EQ(config->makeClient(b)->configuration().protocol, ServiceProtocol::automatic);
    for (const auto& [demo, key] : {std::pair{&first, "Bearer sk-first"}, std::pair{&second, "Bearer sk-second"}}) {
        ASSERT_FALSE(demo->requests().empty());
        for (const auto& r : demo->requests())
            EXPECT_EQ(authorizationOf(r).value_or(""), key);
    }
    // A catalogue id keeps its entry; another takes images only once marked.
    const auto models = config->modelsOf(b);
    ASSERT_EQ(models.size(), int(demo::DemoService::modelIds().size()));
    EXPECT_EQ(models.first().displayName, "GPT-4.1");
    EXPECT_TRUE(models.last().isMultimodal);
    EXPECT_FALSE(config->modelsOf(a).last().isMultimodal);
}

TEST_F(ServicesTest, TheCommandLinesHostIsAServiceForTheRunWithAKeyOfItsOwn)
{
    store.setValue("apiKey", QStringLiteral("sk-stored"));
    auto config = make();
    config->restoreKeys(false);
    const QString saved = config->currentServiceId();

    config->setApiHost("http://127.0.0.1:9/");
    const QString run = config->currentServiceId();
    EXPECT_NE(run, saved);
    EXPECT_EQ(config->apiHost(), "http://127.0.0.1:9/v1");
    EXPECT_EQ(config->currentService().protocol, ServiceProtocol::responses);
    EXPECT_EQ(namesOf(config->services()), (QStringList{"127.0.0.1", "api.openai.com"}));
    EXPECT_FALSE(config->isSavedService(run));
    EXPECT_TRUE(config->isCommandLineService(run));
    // Until it has a key of its own it uses the one of the service it stands in for.
    EXPECT_EQ(config->apiKey(), "sk-stored");
    EXPECT_EQ(config->keyLocation(run), ServiceKeys::Location::none);

    // A key entered for it is kept for it, under its own entry: the stored
    // service's key and everything else stay as they were.
    const auto servicesBefore = store.arrayValue("services");
    config->storeServiceKey(run, "sk-local");
    EXPECT_EQ(config->apiKey(), "sk-local");
    EXPECT_EQ(config->serviceKey(saved), QStringLiteral("sk-stored"));
    EXPECT_EQ(store.stringValue("apiKey"), QStringLiteral("sk-stored"));
    EXPECT_EQ(store.stringValue("apiKey." + run), QStringLiteral("sk-local"));
    EXPECT_EQ(config->keyLocation(run), ServiceKeys::Location::file);
    EXPECT_EQ(store.arrayValue("services"), servicesBefore);
    EXPECT_EQ(store.stringValue("currentServiceId"), saved);
    // Using the stored service sends its own key.
    ASSERT_TRUE(config->setCurrentService(saved, false));
    EXPECT_EQ(config->makeClient()->configuration().token, QStringLiteral("sk-stored"));

    // The next run at the same address finds its key; another address has
    // none of its own.
    {
        auto again = make();
        again->setApiHost("http://127.0.0.1:9/v1");
        again->restoreKeys(false);
        EXPECT_EQ(again->currentServiceId(), run);
        EXPECT_EQ(again->apiKey(), "sk-local");
        auto other = make();
        other->setApiHost("http://127.0.0.1:10");
        other->restoreKeys(false);
        EXPECT_NE(other->currentServiceId(), run);
        EXPECT_EQ(other->apiKey(), "sk-stored");
    }

    // The demo's own service hides the others and keeps its key in memory.
    Service demoService;
    demoService.id = "demo";
    demoService.name = "Demo";
    demoService.url = "http://127.0.0.1:9/v1";
    config->useRunService(demoService, true, QStringLiteral("demo-key"));
    EXPECT_EQ(namesOf(config->services()), QStringList{"Demo"});
    EXPECT_EQ(config->apiKey(), "demo-key");
    EXPECT_FALSE(config->isCommandLineService("demo"));
    config->storeServiceKey("demo", "demo-typed");
    EXPECT_EQ(config->apiKey(), "demo-typed");
    EXPECT_FALSE(store.value("apiKey.demo"));
}

TEST_F(ServicesTest, KeepingTheCommandLinesServiceSavesItWithTheKeyTypedForIt)
{
    store.setValue("apiKey", QStringLiteral("sk-cloud"));
    QString run;
    {
        auto config = make();
        const QString cloud = config->currentServiceId();
        // A saved service already has the name the kept one would get.
        addService(*config, "127.0.0.1", "http://127.0.0.1:7/v1", false);
        config->setApiHost("http://127.0.0.1:9");
        config->restoreKeys(false);
        run = config->currentServiceId();
        config->storeServiceKey(run, "sk-local");

        ServiceSettings settings(*config);
        ServiceListModel& list = *settings.services();
        const auto role = [&](const QString& id, int r) { return list.data(list.index(list.indexOf(id)), r); };
        EXPECT_TRUE(role(run, ServiceListModel::FromCommandLineRole).toBool());
        EXPECT_FALSE(role(cloud, ServiceListModel::FromCommandLineRole).toBool());
        EXPECT_EQ(role(run, ServiceListModel::KeyStatusRole).toString(), "file");

        EXPECT_EQ(settings.keepService(cloud), "This service no longer exists.");
        EXPECT_EQ(settings.keepService(run), "");
        EXPECT_TRUE(config->isSavedService(run));
        EXPECT_FALSE(role(run, ServiceListModel::FromCommandLineRole).toBool());
        EXPECT_EQ(namesOf(config->services()), (QStringList{"api.openai.com", "127.0.0.1", "127.0.0.1 2"}));
        EXPECT_EQ(config->currentServiceId(), run);
        EXPECT_EQ(config->apiKey(), "sk-local");
        EXPECT_EQ(settings.keepService(run), "This service no longer exists.");
        // Chosen for this run only: the next start begins where the user left it.
        EXPECT_EQ(store.stringValue("currentServiceId"), cloud);
    }
    // The next start lists it with its key, and the same --api-host uses it.
    auto next = make();
    next->restoreKeys(false);
    EXPECT_EQ(next->service(run)->url, "http://127.0.0.1:9/v1");
    EXPECT_EQ(next->serviceKey(run), QStringLiteral("sk-local"));
    EXPECT_EQ(next->apiKey(), "sk-cloud");
    next->setApiHost("http://127.0.0.1:9/v1/");
    EXPECT_EQ(next->currentServiceId(), run);
    EXPECT_TRUE(next->isSavedService(run));
    EXPECT_EQ(next->services().size(), 3);
    EXPECT_EQ(next->apiKey(), "sk-local");
}
