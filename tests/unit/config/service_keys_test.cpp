// The keys of the services in the keyring, or in the preference file where
// no keyring answers; a key leaves the file only once the keyring has it.
// The keyring is a fake one and time is a fake clock.
#include "config/AppConfig.h"
#include "config/ServiceKeys.h"
#include "config/ServiceListModel.h"
#include "config/ServiceSettings.h"
#include "platform/JsonPreferenceStore.h"
#include "support/FakeClock.h"
#include "support/FakeNetworkPathSource.h"
#include "support/FakeSecretStore.h"
#include "support/QtPrinters.h"
#include "support/Wait.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

using namespace quorvel;
using Location = ServiceKeys::Location;
using Mode = test::FakeSecretStore::Mode;

namespace {

class KeysTest : public ::testing::Test {
protected:
    void make(Mode mode)
    {
        keyring = std::make_unique<test::FakeSecretStore>(mode);
        keys = std::make_unique<ServiceKeys>(store, keyring.get(), clock);
    }
    // Lets queued keyring answers arrive.
    void answer()
    {
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
    bool fileHolds(const QString& text)
    {
        QFile f(store.filePath());
        return f.open(QIODevice::ReadOnly) && f.readAll().contains(text.toUtf8());
    }

    QTemporaryDir dir;
    JsonPreferenceStore store{dir.filePath("p.json")};
    test::FakeClock clock;
    std::unique_ptr<test::FakeSecretStore> keyring;
    std::unique_ptr<ServiceKeys> keys;
};

}  // namespace

TEST_F(KeysTest, AKeyInTheFileIsUsableAtOnceAndLeavesTheFileOnlyOnceTheKeyringHasIt)
{
    store.setValue("apiKey", QStringLiteral("sk-old"));
    make(Mode::held);
    keys->load("s1", "apiKey");
    EXPECT_EQ(keys->key("s1"), QStringLiteral("sk-old"));
    EXPECT_EQ(keys->location("s1"), Location::file);
    ASSERT_EQ(keyring->heldCount(), 1);
    EXPECT_TRUE(fileHolds("sk-old"));  // not before the keyring confirmed

    keyring->answerHeld();
    EXPECT_EQ(keyring->entries.value("s1"), "sk-old");
    EXPECT_FALSE(store.value("apiKey"));
    EXPECT_FALSE(fileHolds("sk-old"));
    EXPECT_EQ(keys->location("s1"), Location::keyring);
    EXPECT_EQ(keys->keyringAvailable(), true);
}

TEST_F(KeysTest, WithoutAKeyringKeysStayInThePrivateFile)
{
    store.setValue("apiKey", QStringLiteral("sk-old"));
    make(Mode::unavailable);
    keys->load("s1", "apiKey");
    answer();
    EXPECT_EQ(keys->location("s1"), Location::file);
    EXPECT_EQ(store.stringValue("apiKey"), QStringLiteral("sk-old"));
    EXPECT_EQ(keys->keyringAvailable(), false);

    keys->store("s2", "apiKey.s2", "sk-new");
    EXPECT_EQ(keys->key("s2"), QStringLiteral("sk-new"));  // usable while the keyring is asked
    answer();
    EXPECT_EQ(store.stringValue("apiKey.s2"), QStringLiteral("sk-new"));
    EXPECT_EQ(keys->location("s2"), Location::file);
    EXPECT_EQ(keys->pendingRequests(), 0);
}

TEST_F(KeysTest, ASilentKeyringIsGivenUpOnAfterFiveSecondsAndALateConfirmationStillMovesTheKey)
{
    make(Mode::held);
    keys->store("s1", "apiKey.s1", "sk-new");
    clock.advance(ServiceKeys::kKeyringTimeout - std::chrono::milliseconds(1));
    EXPECT_FALSE(store.value("apiKey.s1"));  // held in memory meanwhile
    EXPECT_EQ(keys->key("s1"), QStringLiteral("sk-new"));
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(store.stringValue("apiKey.s1"), QStringLiteral("sk-new"));
    EXPECT_EQ(keys->location("s1"), Location::file);
    EXPECT_EQ(keys->keyringAvailable(), false);
    EXPECT_EQ(keys->pendingRequests(), 0);

    keyring->answerHeld();
    EXPECT_EQ(keyring->entries.value("s1"), "sk-new");
    EXPECT_FALSE(store.value("apiKey.s1"));
    EXPECT_EQ(keys->location("s1"), Location::keyring);
}

TEST_F(KeysTest, KeysAreReadFromTheKeyringAndAnswersToOutdatedRequestsAreIgnored)
{
    make(Mode::held);
    keyring->entries.insert("s1", "sk-kept");
    keyring->entries.insert("s2", "sk-forgotten");
    keys->load("s1", "apiKey.s1");
    keys->load("s2", "apiKey.s2");
    EXPECT_TRUE(keys->isLooking("s1"));
    EXPECT_FALSE(keys->key("s1"));
    // Removed while the keyring was being asked: its answer brings nothing back.
    keys->remove("s2", "apiKey.s2");
    keyring->answerHeld();
    EXPECT_FALSE(keys->isLooking("s1"));
    EXPECT_EQ(keys->key("s1"), QStringLiteral("sk-kept"));
    EXPECT_EQ(keys->location("s1"), Location::keyring);
    EXPECT_FALSE(keys->key("s2"));
    EXPECT_FALSE(keyring->entries.contains("s2"));

    // A keyring that stays silent leaves the service without a key, not waiting.
    keys->load("s3", "apiKey.s3");
    clock.advance(ServiceKeys::kKeyringTimeout);
    EXPECT_FALSE(keys->isLooking("s3"));
    EXPECT_FALSE(keys->key("s3"));
}

TEST_F(KeysTest, TheStartUpNeverWaitsAndTheKeyArrivesWhenItArrives)
{
    keyring = std::make_unique<test::FakeSecretStore>(Mode::held);
    AppConfig config(store, std::make_unique<test::FakeNetworkPathSource>(), keyring.get(), clock);
    const QString id = config.currentServiceId();
    keyring->entries.insert(id, "sk-from-keyring");
    // Through the run's own service, which borrows the saved one's key (and
    // keeps the model list fetch on this machine).
    config.setApiHost("http://127.0.0.1:9");
    QSignalSpy keyChanged(&config, &AppConfig::apiKeyChanged);
    QSignalSpy connection(&config, &AppConfig::serviceConnectionChanged);
    config.restoreKeys(false);
    EXPECT_TRUE(config.needsAPIKey());
    EXPECT_TRUE(config.isLookingForKey(config.currentServiceId()));
    keyring->answerHeld();
    EXPECT_FALSE(config.needsAPIKey());
    EXPECT_EQ(config.apiKey(), "sk-from-keyring");
    EXPECT_GE(keyChanged.count(), 1);
    EXPECT_EQ(connection.count(), 2);  // both services' clients made before are out of date
    EXPECT_EQ(config.keyLocation(id), Location::keyring);
    EXPECT_FALSE(store.value("apiKey"));
}

TEST_F(KeysTest, ACancelledKeyringPromptLeavesTheKeyUsableInThePrivateFileAndTheSettingsSaySo)
{
    // A desktop with no keyring yet asks for a new keyring's password when
    // the first key is written; the user cancels, at once or after the
    // keyring's time limit has passed.
    for (const bool late : {false, true}) {
        SCOPED_TRACE(late ? "cancelled after the limit" : "cancelled at once");
        QTemporaryDir home;
        JsonPreferenceStore prefs(home.filePath("p.json"));
        test::FakeSecretStore desktop(Mode::held);
        AppConfig config(prefs, std::make_unique<test::FakeNetworkPathSource>(), &desktop, clock);
        ServiceSettings settings(config);
        Service local;
        local.name = "Local";
        local.url = "http://127.0.0.1:9/v1";
        local.needsKey = true;
        ASSERT_FALSE(config.addService(local));
        ASSERT_TRUE(config.setCurrentService(local.id));
        // The keyring is there: it answers the start's look-ups, holding no key yet.
        config.restoreKeys(false);
        desktop.answerHeld();

        config.storeServiceKey(local.id, "sk-first");
        EXPECT_EQ(config.serviceKey(local.id), QStringLiteral("sk-first")) << "usable while the prompt shows";
        ASSERT_EQ(desktop.heldCount(), 1);
        if (late)
            clock.advance(ServiceKeys::kKeyringTimeout);
        desktop.cancelHeld();

        EXPECT_EQ(config.serviceKey(local.id), QStringLiteral("sk-first"));
        EXPECT_EQ(config.keyLocation(local.id), Location::file);
        EXPECT_FALSE(desktop.entries.contains(local.id));
        EXPECT_EQ(prefs.stringValue(local.keyPreferenceName()), QStringLiteral("sk-first"));
        const auto everyone = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                              QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther |
                              QFile::ExeOther;
        EXPECT_EQ(QFile::permissions(prefs.filePath()) & everyone, QFile::ReadOwner | QFile::WriteOwner)
            << "readable by its owner only";
        const ServiceListModel& list = *settings.services();
        const QModelIndex row = list.index(list.indexOf(local.id));
        EXPECT_EQ(list.data(row, ServiceListModel::KeyStatusRole).toString(), "file");
        EXPECT_EQ(list.data(row, ServiceListModel::KeyNoteRole).toString(), ServiceListModel::kNotTakenNote);
        EXPECT_EQ(settings.keyringNote(), "") << "a keyring is there; it did not take this key";
        EXPECT_EQ(config.keys().pendingRequests(), 0);

        // The next start finds the key in the file at once, offers it to the
        // keyring again, and keeps it where it is when declined again.
        AppConfig again(prefs, std::make_unique<test::FakeNetworkPathSource>(), &desktop, clock);
        again.restoreKeys(false);
        EXPECT_EQ(again.serviceKey(local.id), QStringLiteral("sk-first"));
        desktop.cancelHeld();
        EXPECT_EQ(again.serviceKey(local.id), QStringLiteral("sk-first"));
        EXPECT_EQ(prefs.stringValue(local.keyPreferenceName()), QStringLiteral("sk-first"));
    }
}

TEST_F(KeysTest, WithoutAnyKeyringTheSettingsSayThereIsNone)
{
    keyring = std::make_unique<test::FakeSecretStore>(Mode::unavailable);
    AppConfig config(store, std::make_unique<test::FakeNetworkPathSource>(), keyring.get(), clock);
    ServiceSettings settings(config);
    config.setApiHost("http://127.0.0.1:9");
    const QString id = config.currentServiceId();
    config.restoreKeys(false);
    config.storeServiceKey(id, "sk-first");
    answer();
    EXPECT_EQ(config.keyLocation(id), Location::file);
    const ServiceListModel& list = *settings.services();
    EXPECT_EQ(list.data(list.index(list.indexOf(id)), ServiceListModel::KeyNoteRole).toString(),
              ServiceListModel::kFileNote);
    EXPECT_EQ(settings.keyringNote(), ServiceListModel::kFileNote);
}

TEST_F(KeysTest, TheKeyTypedForTheCommandLinesServiceGetsAKeyringEntryOfItsOwn)
{
    keyring = std::make_unique<test::FakeSecretStore>(Mode::answering);
    const QString cloud = [&] {
        AppConfig config(store, std::make_unique<test::FakeNetworkPathSource>(), keyring.get(), clock);
        return config.currentServiceId();
    }();
    keyring->entries.insert(cloud, "sk-cloud");
    AppConfig config(store, std::make_unique<test::FakeNetworkPathSource>(), keyring.get(), clock);
    config.setApiHost("http://127.0.0.1:9");
    config.restoreKeys(false);
    ASSERT_TRUE(test::waitUntil([&] { return keyring->entries.size() == 1 && !config.isLookingForKey(cloud); }));
    const QString run = config.currentServiceId();
    ASSERT_NE(run, cloud);

    config.storeServiceKey(run, "sk-local");
    ASSERT_TRUE(test::waitUntil([&] { return config.keyLocation(run) == Location::keyring; }));
    EXPECT_EQ(keyring->entries.value(run), "sk-local");
    EXPECT_EQ(keyring->entries.value(cloud), "sk-cloud");
    EXPECT_EQ(config.serviceKey(cloud), QStringLiteral("sk-cloud"));
    EXPECT_FALSE(store.value("apiKey"));
    EXPECT_FALSE(store.value("apiKey." + run));
    // The cloud service's card has its own key; the run's has the one typed for it.
    EXPECT_EQ(config.keyLocation(cloud), Location::keyring);
    EXPECT_EQ(config.apiKey(), "sk-local");
}
