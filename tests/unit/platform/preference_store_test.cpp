// The typed JSON preference file: types survive a restart, writes are atomic
// and private, and a corrupt file is kept aside rather than lost.
#include "platform/JsonPreferenceStore.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

using namespace quorvel;

namespace {
// An unopenable file reads as an empty array, so a missing set-aside file fails the content
// comparison rather than this helper.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// ASSERT_TRUE here returns only from this helper, so the calling test goes on to build a store
// over whatever the file holds.
void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}
}  // namespace

// One store writes and is destroyed, then a fresh store reads, so only what reached the disk can
// pass. The two parent folders do not exist beforehand, yet the stat below must find the file.
TEST(JsonPreferenceStore, KeepsTypesAcrossRestartsInAPrivateFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("nested/folder/preferences.json");
    {
        JsonPreferenceStore store(path);
        // Non-ASCII text checks that a string round-trips through the file unchanged.
        store.setValue("apiKey", QStringLiteral("sk-ünï"));
        store.setValue("webSearchEnabled", true);
        store.setValue("maxPromptMessages", qint64(12));
        EXPECT_TRUE(store.lastWriteSucceeded());
    }
    JsonPreferenceStore again(path);
    EXPECT_EQ(again.stringValue("apiKey"), QStringLiteral("sk-ünï"));
    EXPECT_EQ(again.boolValue("webSearchEnabled"), true);
    EXPECT_EQ(again.intValue("maxPromptMessages"), 12);
    // A value is only what it was stored as.
    EXPECT_FALSE(again.boolValue("maxPromptMessages"));
    EXPECT_FALSE(again.intValue("webSearchEnabled"));
    EXPECT_FALSE(again.stringValue("webSearchEnabled"));
    // A missing key gives the same empty result as a type mismatch.
    EXPECT_FALSE(again.value("missing"));

    // The permission bits masked with 0777 must be exactly 0600, meaning owner read and write and
    // nothing for group or others.
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // No temporary file is left behind.
    EXPECT_EQ(QDir(dir.filePath("nested/folder")).entryList(QDir::Files), QStringList{"preferences.json"});
}

// Each content is unusable as a preference object: broken syntax, a top-level array, a few raw
// bytes, a bare string, and an object nested 100000 arrays deep.
TEST(JsonPreferenceStore, CorruptFileIsSetAsideAndDefaultsApply)
{
    // The deep case puts a readable "apiKey" before the nesting, so empty keys() proves the file
    // is dropped whole rather than partly read.
    const QByteArray deep = "{\"apiKey\":\"k\",\"x\":" + QByteArray(100000, '[') + QByteArray(100000, ']') + "}";
    for (const QByteArray& content :
         {QByteArray("{not json"), QByteArray("[1,2]"), QByteArray("\xff\xfe\x00"), QByteArray("\"text\""), deep}) {
        QTemporaryDir dir;
        const QString path = dir.filePath("preferences.json");
        writeAll(path, content);
        JsonPreferenceStore store(path);
        EXPECT_TRUE(store.keys().isEmpty());
        // The original bytes must survive unchanged in a separate file whose path the store
        // reports. A later write to the normal path must then be readable by a fresh store.
        ASSERT_FALSE(store.setAsidePath().isEmpty());
        EXPECT_EQ(readAll(store.setAsidePath()), content);
        store.setValue("selectedModel", QStringLiteral("gpt-4.1"));
        EXPECT_EQ(JsonPreferenceStore(path).stringValue("selectedModel"), QStringLiteral("gpt-4.1"));
    }
}

// Members with no typed getter (an array, a fraction, null, an integer beyond the integer range)
// must be written back unchanged when an unrelated key is set.
TEST(JsonPreferenceStore, UntypedMembersArePreservedOnWrite)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("preferences.json");
    writeAll(path, R"({"list":[1,2],"ratio":0.5,"nothing":null,"big":18446744073709551615,"apiKey":"k"})");
    JsonPreferenceStore store(path);
    EXPECT_FALSE(store.value("list"));
    EXPECT_FALSE(store.value("ratio"));
    EXPECT_FALSE(store.value("big"));  // out of the integer range: not an integer
    store.setValue("webSearchEnabled", false);
    const QByteArray written = readAll(path);
    // The "\"apiKey\": \"k\"" probe also fixes a space after the colon in the written format. The
    // big number must reappear digit for digit.
    for (const char* kept : {"\"list\"", "0.5", "\"nothing\"", "18446744073709551615", "\"apiKey\": \"k\""})
        EXPECT_TRUE(written.contains(kept)) << kept << "\n" << written.constData();
    // Removal is persisted too: a fresh store no longer sees the key.
    store.remove("apiKey");
    EXPECT_FALSE(JsonPreferenceStore(path).value("apiKey"));
}

TEST(JsonPreferenceStore, ArraysAreAKindOfTheirOwn)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("preferences.json");
    writeAll(path, R"({"services":[{"id":"a","name":"A"},3],"name":"text","list":"[1]","empty":[]})");
    JsonPreferenceStore store(path);
    // An array is only an array, and nothing else is one.
    ASSERT_TRUE(store.arrayValue("services"));
    EXPECT_EQ(store.arrayValue("services")->size(), 2u);
    // An empty array is still an array, equal to a freshly built empty one.
    EXPECT_EQ(store.arrayValue("empty"), PreferenceStore::Array::array());
    // Arrays and strings never read as each other, even a string spelling "[1]".
    EXPECT_FALSE(store.value("services"));
    EXPECT_FALSE(store.stringValue("services"));
    EXPECT_FALSE(store.arrayValue("name"));
    EXPECT_FALSE(store.arrayValue("list"));
    EXPECT_FALSE(store.arrayValue("missing"));

    // The replacement is written whole, so the old two-element array, with its bare 3, does not
    // survive.
    auto services = PreferenceStore::Array::array();
    services.push_back({{"id", "b"}, {"name", "Bé"}});
    store.setArrayValue("services", services);
    store.setArrayValue("name", PreferenceStore::Array::object());  // not an array: ignored
    EXPECT_EQ(store.stringValue("name"), QStringLiteral("text"));
    EXPECT_TRUE(store.lastWriteSucceeded());

    JsonPreferenceStore again(path);
    EXPECT_EQ(again.arrayValue("services"), services);
    // After reload, keys keep the order they had in the file, and the replaced array keeps its
    // first place.
    EXPECT_EQ(again.keys(), (QStringList{"services", "name", "list", "empty"}));
}

// A regular file sits where the parent folder should be, so the write cannot succeed. The value
// must still be readable from memory.
TEST(JsonPreferenceStore, UnwritableLocationReportsFailureAndKeepsValuesInMemory)
{
    QTemporaryDir dir;
    const QString blocker = dir.filePath("file");
    writeAll(blocker, "x");
    JsonPreferenceStore store(blocker + "/preferences.json");  // parent is a file
    store.setValue("apiKey", QStringLiteral("k"));
    EXPECT_FALSE(store.lastWriteSucceeded());
    EXPECT_EQ(store.stringValue("apiKey"), QStringLiteral("k"));
}

// The config-home variable and both application names are swapped and then restored, so later
// tests in the process see the original state.
TEST(JsonPreferenceStore, TheAppsFileSitsInTheFolderNamedAfterTheApp)
{
    QTemporaryDir home;
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", home.path().toUtf8());
    const QString savedApp = QCoreApplication::applicationName();
    const QString savedOrg = QCoreApplication::organizationName();
    QCoreApplication::setApplicationName(QStringLiteral("quorvel"));
    QCoreApplication::setOrganizationName(QStringLiteral("quorvel"));

    // The expected path is the config home, then a folder named after the application, then
    // preferences.json.
    EXPECT_EQ(JsonPreferenceStore::defaultFilePath(), home.filePath("quorvel/preferences.json"));

    QCoreApplication::setApplicationName(savedApp);
    QCoreApplication::setOrganizationName(savedOrg);
    // An unset variable reads back as a null array, so it is unset again rather than set to an
    // empty value.
    if (saved.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", saved);
}
