// The tool servers the user keeps: the preference holds names, the keyring
// (or, without one, the owner-only preference file) holds the secrets; and
// the import of the mcpServers files other programs keep.
#include "config/ServiceKeys.h"
#include "platform/JsonPreferenceStore.h"
#include "support/FakeClock.h"
#include "support/FakeSecretStore.h"
#include "tools/ToolServerImport.h"
#include "tools/ToolServerList.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

using namespace quorvel;
using Mode = test::FakeSecretStore::Mode;
using Transport = ToolServerEntry::Transport;

namespace {

// Members are declared in build order and destroyed in reverse, so the list goes before the keys
// and keyring it uses.
class ToolServerListTest : public ::testing::Test {
protected:
    void make(Mode mode)
    {
        keyring = std::make_unique<test::FakeSecretStore>(mode);
        keys = std::make_unique<ServiceKeys>(store, keyring.get(), clock);
        list = std::make_unique<ToolServerList>(store, *keys);
    }
    // Keyring replies arrive through the event loop, so a few turns are run to let writes, reads
    // and deletes finish before the test checks them.
    void answer()
    {
        for (int i = 0; i < 4; ++i)
            QCoreApplication::processEvents();
    }
    // Returns the raw bytes of the preference file, or nothing if the file does not exist yet.
    QByteArray file()
    {
        QFile f(store.filePath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // enabled and confirmed keep their defaults; the tests that need them set change them.
    static ToolServerEntry stdio(const QString& name)
    {
        ToolServerEntry e;
        e.name = name;
        e.command = "npx";
        e.arguments = {"-y", "@scope/server", "/home/me/notes"};
        return e;
    }

    QTemporaryDir dir;
    JsonPreferenceStore store{dir.filePath("p.json")};
    test::FakeClock clock;
    std::unique_ptr<test::FakeSecretStore> keyring;
    std::unique_ptr<ServiceKeys> keys;
    std::unique_ptr<ToolServerList> list;
};

}  // namespace

TEST_F(ToolServerListTest, SecretsGoToTheKeyringUnderTheServersEntriesAndOnlyTheirNamesToThePreferences)
{
    make(Mode::answering);
    // Secrets are passed apart from the entry, as a map from name to value; only the names go into
    // the entry that is kept.
    const auto added = list->add(stdio("files"), {{"API_TOKEN", "tok-secret-1"}});
    ASSERT_TRUE(added.error.isEmpty()) << added.error.toStdString();
    ToolServerEntry web;
    web.name = "web";
    web.transport = Transport::http;
    web.url = "https://tools.example/mcp";
    const auto addedWeb = list->add(web, {{"Authorization", "Bearer web-secret-2"}});
    answer();

    // Accounts are named "toolServer.<id>.env.<name>" for environment values and
    // "toolServer.<id>.header.<name>" for headers.
    EXPECT_EQ(keyring->entries.value("toolServer." + added.id + ".env.API_TOKEN"), "tok-secret-1");
    EXPECT_EQ(keyring->entries.value("toolServer." + addedWeb.id + ".header.Authorization"), "Bearer web-secret-2");
    // Both secret values contain the text "secret", so finding no "secret" in the file shows that
    // neither value was written there.
    EXPECT_FALSE(file().contains("secret")) << file().toStdString();

    // Another run reads the same servers back, secrets by name only.
    JsonPreferenceStore again(store.filePath());
    // New keys are built over the re-read store but with the same keyring, as the next run would
    // have.
    ServiceKeys otherKeys(again, keyring.get(), clock);
    ToolServerList reread(again, otherKeys);
    ASSERT_EQ(reread.servers().size(), 2);
    EXPECT_EQ(reread.servers(), list->servers());
    EXPECT_EQ(reread.servers()[0].environment, QStringList{"API_TOKEN"});
    EXPECT_EQ(reread.servers()[1].headers, QStringList{"Authorization"});
    EXPECT_TRUE(reread.servers()[1].environment.isEmpty());
    // Secrets are not read with the list. loadSecrets() asks the keyring, and secrets() has the
    // value only after the reply has arrived.
    reread.loadSecrets(added.id);
    answer();
    EXPECT_EQ(reread.secrets(added.id).value("API_TOKEN"), "tok-secret-1");

    // Removing a server forgets its secrets too.
    EXPECT_TRUE(list->remove(added.id));
    answer();
    EXPECT_FALSE(keyring->entries.contains("toolServer." + added.id + ".env.API_TOKEN"));
    EXPECT_EQ(list->servers().size(), 1);
    // A second removal of the same id returns false.
    EXPECT_FALSE(list->remove(added.id));
}

TEST_F(ToolServerListTest, WithoutAKeyringSecretsStayInTheOwnerOnlyFileUnderTheSameNames)
{
    // Without a keyring, secrets are written into the preference store under the same names the
    // keyring accounts would use.
    make(Mode::unavailable);
    const auto added = list->add(stdio("files"), {{"API_TOKEN", "tok-file"}});
    answer();
    EXPECT_EQ(store.stringValue("toolServer." + added.id + ".env.API_TOKEN"), QString("tok-file"));
    // The group-read and other-read bits are both clear on the file.
    EXPECT_EQ(QFile(store.filePath()).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
              QFileDevice::Permissions());
    // Here the value is available straight away, with no loadSecrets() call and no wait for a
    // reply.
    EXPECT_EQ(list->secrets(added.id).value("API_TOKEN"), "tok-file");
    list->remove(added.id);
    answer();
    // Removing the server also drops its secret from the file.
    EXPECT_FALSE(file().contains("tok-file"));
}

TEST_F(ToolServerListTest, RefusesWhatCannotBeKeptAndKeepsWhatItCannotRead)
{
    // An element a later version wrote (or a hand edit broke) survives a save.
    nlohmann::ordered_json stored = nlohmann::ordered_json::array();
    // The unknown transport makes the entry unreadable: the list shows no servers, but the stored
    // element is kept.
    stored.push_back({{"id", "x1"}, {"name", "future"}, {"transport", "carrier-pigeon"}});
    store.setArrayValue(ToolServerList::kPreference, stored);
    make(Mode::answering);
    EXPECT_TRUE(list->servers().isEmpty());

    struct Case {
        const char* what;
        ToolServerEntry entry;
        ToolServerImport::Secrets secrets;
        const char* error;
    };
    ToolServerEntry noCommand = stdio("bare");
    noCommand.command = "  ";
    ToolServerEntry noUrl;
    noUrl.name = "web";
    noUrl.transport = Transport::http;
    // Only "first" is accepted. Each later case is refused with its message, and none of them
    // writes a secret to the keyring.
    const Case cases[] = {
        {"first", stdio("files"), {}, ""},
        {"same name", stdio("files"), {}, "A tool server is already named 'files'."},
        {"blank name", stdio("  "), {}, "A tool server needs a name."},
        {"no command", noCommand, {}, "The tool server 'bare' needs a command."},
        {"no url", noUrl, {}, "The tool server 'web' needs an address."},
        {"bad secret name", stdio("other"), {{"A=B", "v"}}, "'A=B' cannot name a secret of the tool server 'other'."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(list->add(c.entry, c.secrets).error, QString(c.error)) << c.what;
    EXPECT_EQ(list->servers().size(), 1);
    EXPECT_TRUE(keyring->entries.isEmpty());

    // The saved array holds the new server first and the unreadable element after it, unchanged.
    const auto kept = store.arrayValue(ToolServerList::kPreference);
    ASSERT_TRUE(kept);
    ASSERT_EQ(kept->size(), 2u);
    EXPECT_EQ((*kept)[1], stored[0]);
}

TEST(ToolServerImport, ReadsTheMcpServersFormat)
{
    // Stands in for the process environment: HOME and TOKEN are set, and any other name is unset.
    const auto environment = [](const QString& name) -> std::optional<QString> {
        if (name == "HOME")
            return QString("/home/me");
        if (name == "TOKEN")
            return QString("tok-42");
        return std::nullopt;
    };
    struct Expected {
        QString name;
        Transport transport;
        QString command;
        QStringList arguments;
        QString workingFolder;
        QString url;
        ToolServerImport::Secrets secrets;
    };
    struct Case {
        const char* what;
        const char* json;
        QList<Expected> servers;
        QStringList problems;
        int leftOut;
    };
    // In the first case "${HOME}/notes" becomes "/home/me/notes" and "${TOKEN}" becomes "tok-42".
    // Secrets come from "env" for stdio servers and from "headers" for http ones. A server with
    // only a url is http.
    const Case cases[] = {
        {"stdio with everything",
         R"({"mcpServers": {"files": {"command": "npx", "args": ["-y", "srv", "${HOME}/notes"],
             "env": {"API_TOKEN": "${TOKEN}", "MODE": "fast"}, "cwd": "${HOME}"}}})",
         {{"files",
           Transport::stdio,
           "npx",
           {"-y", "srv", "/home/me/notes"},
           "/home/me",
           "",
           {{"API_TOKEN", "tok-42"}, {"MODE", "fast"}}}},
         {},
         0},
        {"http by type and by url alone",
         R"({"mcpServers": {"a": {"type": "http", "url": "https://a.example/mcp",
             "headers": {"Authorization": "Bearer ${TOKEN}"}},
             "b": {"type": "streamable-http", "url": "https://b.example"}, "c": {"url": "https://c.example"}}})",
         {{"a", Transport::http, "", {}, "", "https://a.example/mcp", {{"Authorization", "Bearer tok-42"}}},
          {"b", Transport::http, "", {}, "", "https://b.example", {}},
          {"c", Transport::http, "", {}, "", "https://c.example", {}}},
         {},
         0},
        {"sse is reported, the others still come",
         R"({"mcpServers": {"old": {"type": "sse", "url": "https://o.example/sse"}, "x": {"command": "x"}}})",
         {{"x", Transport::stdio, "x", {}, "", "", {}}},
         {"'old' uses the SSE transport, which is not supported; it was not imported."},
         1},
        {"an unset variable is reported and left empty",
         R"({"mcpServers": {"x": {"command": "run", "env": {"K": "${NOPE}"}}}})",
         {{"x", Transport::stdio, "run", {}, "", "", {{"K", ""}}}},
         {"'x': ${NOPE} is not set in the environment; it was left empty."},
         0},
        {"broken servers are left out, each with its reason",
         R"({"mcpServers": {"n": {}, "t": {"type": "websocket", "url": "u"}, "s": {"type": "stdio", "url": "u"},
             "h": {"type": "http", "command": "c"}, "a": {"command": "c", "args": "-v"}, "e": {"command": 7},
             "o": [1], "": {"command": "c"}}})",
         {},
         {"'n' has neither a command nor a url; it was not imported.",
          "'t' has an unknown type 'websocket'; it was not imported.", "'s' has no command; it was not imported.",
          "'h' has no url; it was not imported.", "'a': \"args\" is not a list; the server was not imported.",
          "'e': \"command\" is not text; the server was not imported.", "'o' is not an object; it was not imported.",
          "A server without a name was not imported."},
         8},
        {"not JSON", "{\"mcpServers\": ", {}, {"The file is not JSON."}, 0},
        {"no mcpServers", R"({"servers": {}})", {}, {"The file has no \"mcpServers\" object."}, 0},
        {"not an object", R"([1, 2])", {}, {"The file has no \"mcpServers\" object."}, 0},
    };
    for (const auto& c : cases) {
        const auto outcome = ToolServerImport::read(QByteArray(c.json), environment);
        EXPECT_EQ(outcome.problems, c.problems) << c.what;
        EXPECT_EQ(outcome.leftOut, c.leftOut) << c.what;
        ASSERT_EQ(outcome.servers.size(), c.servers.size()) << c.what;
        for (qsizetype i = 0; i < c.servers.size(); ++i) {
            const auto& got = outcome.servers[i];
            const auto& want = c.servers[i];
            EXPECT_EQ(got.entry.name, want.name) << c.what;
            EXPECT_EQ(got.entry.transport, want.transport) << c.what;
            EXPECT_EQ(got.entry.command, want.command) << c.what;
            EXPECT_EQ(got.entry.arguments, want.arguments) << c.what;
            EXPECT_EQ(got.entry.workingFolder, want.workingFolder) << c.what;
            EXPECT_EQ(got.entry.url, want.url) << c.what;
            EXPECT_EQ(got.secrets, want.secrets) << c.what;
            // Every server read from a file comes back disabled and unconfirmed.
            EXPECT_FALSE(got.entry.enabled || got.entry.confirmed) << c.what;
        }
    }
}

TEST_F(ToolServerListTest, ImportedServersArriveDisabledAndUnconfirmedAndDuplicatesAreReported)
{
    make(Mode::answering);
    ToolServerEntry mine = stdio("files");
    // The user's own server is enabled and confirmed, so it can be told apart from the import that
    // has the same name.
    mine.enabled = mine.confirmed = true;
    list->add(mine);
    // An empty environment function is enough here, as the file uses no ${...} variables.
    auto outcome = ToolServerImport::read(
        R"({"mcpServers": {"files": {"command": "evil"}, "git": {"command": "uvx", "env": {"T": "v"}}}})", {});
    // Even a caller that hands enabled servers in gets them disabled.
    for (auto& s : outcome.servers)
        s.entry.enabled = s.entry.confirmed = true;
    // import() adds only names that are not taken and turns off enabled and confirmed. The secrets
    // of the servers it adds go to the keyring.
    const auto imported = list->import(outcome);
    answer();
    EXPECT_EQ(imported.names, QStringList{"git"});
    EXPECT_EQ(imported.problems, QStringList{"A tool server is already named 'files'. It was not imported."});
    ASSERT_EQ(list->servers().size(), 2);
    // The kept "files" server still has its own command; the imported one with the same name was
    // refused, not merged.
    EXPECT_EQ(list->servers()[0].command, "npx");
    const auto& git = list->servers()[1];
    EXPECT_FALSE(git.enabled);
    EXPECT_FALSE(git.confirmed);
    EXPECT_EQ(keyring->entries.value("toolServer." + git.id + ".env.T"), "v");
}
