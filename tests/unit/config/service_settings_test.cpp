// What the settings sheet calls: refused edits give their sentence and store
// nothing, the list follows every change, the connection test says what it
// found; and the settings' own checked fields.
#include "config/AppConfig.h"
#include "config/ServiceListModel.h"
#include "config/ServiceSettings.h"
#include "config/SettingsManager.h"
#include "demo/DemoService.h"
#include "platform/JsonPreferenceStore.h"
#include "support/FakeNetworkPathSource.h"
#include "support/Wait.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QFile>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>

using namespace quorvel;

namespace {

class ServiceSettingsTest : public ::testing::Test {
protected:
    ServiceSettingsTest()
        : config(store, std::make_unique<test::FakeNetworkPathSource>()), settings(config),
          tester(settings.services(), QAbstractItemModelTester::FailureReportingMode::Fatal)
    {
        // The conversation's own wording, as the interface installs it.
        settings.setErrorWording([](const std::optional<ClientError>& error) {
            if (error && error->statusCode() == 401)
                return QStringLiteral("Invalid API key. Please check your key and try again.");
            return QStringLiteral("Network error. Please check your connection.");
        });
    }
    QVariant role(const QString& id, ServiceListModel::Role r)
    {
        const int row = settings.services()->indexOf(id);
        return settings.services()->data(settings.services()->index(row), r);
    }
    QString test(const QString& id)
    {
        QSignalSpy tested(&settings, &ServiceSettings::connectionTested);
        settings.testConnection(id);
        EXPECT_EQ(role(id, ServiceListModel::TestStateRole).toString(), "testing");
        if (!tested.wait(20000))
            return "(no answer)";
        return tested.first().at(2).toString();
    }

    QTemporaryDir dir;
    JsonPreferenceStore store{dir.filePath("p.json")};
    AppConfig config;
    ServiceSettings settings;
    QAbstractItemModelTester tester;
};

}  // namespace

TEST_F(ServiceSettingsTest, RefusedInputSaysWhyUnderItsFieldAndStoresNothing)
{
    struct Case {
        const char* name;
        const char* url;
        const char* protocol;
        const char* field;
        const char* error;
    };
    const Case cases[] = {
        {"", "http://localhost:11434/v1", "auto", "name", "Enter a name for the service."},
        {"API.OPENAI.COM", "http://localhost:11434/v1", "auto", "name", "Another service already has this name."},
        {"Ollama", "localhost:11434/v1", "auto", "url", "The address needs a scheme: http:// or https://."},
        {"Ollama", "http://:11434/v1", "auto", "url", "The address needs a host, such as localhost."},
        {"Ollama", "http://localhost:65536/v1", "auto", "url", "The port must be a number from 1 to 65535."},
        {"Ollama", "http://localhost:11434/v1", "grpc", "protocol", "Choose responses, chat-completions or auto."},
    };
    const QByteArray before = [&] {
        QFile f(store.filePath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        const QVariantMap result = settings.addService(c.name, c.url, c.protocol, false);
        EXPECT_FALSE(result.value("ok").toBool());
        EXPECT_EQ(result.value("field").toString(), c.field);
        EXPECT_EQ(result.value("error").toString(), c.error);
    }
    QFile f(store.filePath());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
    EXPECT_EQ(settings.services()->rowCount(), 1);

    const QVariantMap added = settings.addService("Ollama", "http://localhost:11434/v1", "chat-completions", false);
    ASSERT_TRUE(added.value("ok").toBool());
    const QString id = added.value("id").toString();
    EXPECT_EQ(settings.services()->rowCount(), 2);
    EXPECT_EQ(settings.setServiceUrl(id, "http://localhost:99999/v1"), "The port must be a number from 1 to 65535.");
    EXPECT_EQ(settings.setServiceName(id, "api.openai.com"), "Another service already has this name.");
    EXPECT_EQ(settings.setServiceProtocol(id, "smoke signals"), ServiceSettings::kBadProtocol);
    EXPECT_EQ(settings.setServiceKey(id, "   "), ServiceSettings::kNoKey);
    EXPECT_EQ(role(id, ServiceListModel::UrlRole).toString(), "http://localhost:11434/v1");
    EXPECT_EQ(role(id, ServiceListModel::NameRole).toString(), "Ollama");
    EXPECT_EQ(role(id, ServiceListModel::ProtocolRole).toString(), "chat-completions");
    EXPECT_FALSE(role(id, ServiceListModel::OffersWebSearchRole).toBool());
    EXPECT_EQ(settings.removeService(config.currentServiceId()), QString());
    EXPECT_EQ(settings.removeService(id), "At least one service is needed.");
}

TEST_F(ServiceSettingsTest, ChangesApplyAtOnceAndTheListFollows)
{
    const QString id = settings.addService("Ollama", "http://localhost:11434/v1", "auto", false).value("id").toString();
    EXPECT_EQ(settings.setServiceName(id, "Ollama at home"), QString());
    EXPECT_EQ(settings.setServiceUrl(id, "http://10.0.0.2:11434/v1"), QString());
    EXPECT_EQ(role(id, ServiceListModel::KeyStatusRole).toString(), "none");

    // A key makes it a service that needs one; without a keyring it is kept
    // in the file, and the list says so.
    EXPECT_EQ(settings.setServiceKey(id, "sk-home"), QString());
    EXPECT_TRUE(role(id, ServiceListModel::NeedsKeyRole).toBool());
    EXPECT_EQ(role(id, ServiceListModel::KeyStatusRole).toString(), "file");
    EXPECT_EQ(role(id, ServiceListModel::KeyNoteRole).toString(),
              "Stored in the preference file: no system keyring is available.");
    // Needing none forgets it.
    EXPECT_EQ(settings.setServiceNeedsKey(id, false), QString());
    EXPECT_EQ(role(id, ServiceListModel::KeyStatusRole).toString(), "none");
    EXPECT_FALSE(store.value("apiKey." + id));

    QSignalSpy current(&settings, &ServiceSettings::currentServiceChanged);
    settings.setCurrentServiceId(id);
    EXPECT_EQ(current.count(), 1);
    EXPECT_TRUE(role(id, ServiceListModel::IsCurrentRole).toBool());
    EXPECT_EQ(store.stringValue("currentServiceId"), id);

    // Read back by the next start.
    AppConfig again(store, std::make_unique<test::FakeNetworkPathSource>());
    ASSERT_TRUE(again.service(id));
    EXPECT_EQ(again.currentServiceId(), id);
    EXPECT_EQ(again.service(id)->name, "Ollama at home");
    EXPECT_EQ(again.service(id)->url, "http://10.0.0.2:11434/v1");
    EXPECT_FALSE(again.service(id)->needsKey);
}

TEST_F(ServiceSettingsTest, TestingTheConnectionSaysWhatItFound)
{
    demo::DemoService service;
    ASSERT_TRUE(service.start());
    const QString url = QString::fromStdString(service.baseUrl()) + "/v1";
    const QString keyed = settings.addService("Demo", url, "responses", true, "sk-test").value("id").toString();
    const QString keyless = settings.addService("Demo without key", url, "responses", false).value("id").toString();
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const QString closed = QStringLiteral("http://127.0.0.1:%1/v1").arg(probe.serverPort());
    probe.close();
    const QString gone = settings.addService("Gone", closed, "auto", false).value("id").toString();

    EXPECT_EQ(test(keyed), "Connected: 4 models.");
    EXPECT_EQ(role(keyed, ServiceListModel::TestStateRole).toString(), "ok");
    EXPECT_EQ(test(keyless), "Invalid API key. Please check your key and try again.");
    EXPECT_EQ(role(keyless, ServiceListModel::TestStateRole).toString(), "failed");
    EXPECT_EQ(test(gone), "Network error. Please check your connection.");
    EXPECT_EQ(ServiceSettings::connectedSentence(1), "Connected: 1 model.");

    // The list it found is the service's catalogue; a model outside the
    // built-in one can be marked as taking images.
    const QVariantList models = settings.modelsOf(keyed);
    ASSERT_EQ(models.size(), 4);
    EXPECT_TRUE(models.first().toMap().value("isCatalogue").toBool());
    EXPECT_EQ(models.last().toMap().value("id").toString(), "demo-reasoner");
    EXPECT_FALSE(models.last().toMap().value("isMultimodal").toBool());
    settings.setModelAcceptsImages(keyed, "demo-reasoner", true);
    EXPECT_TRUE(settings.modelsOf(keyed).last().toMap().value("isMultimodal").toBool());
}

TEST(SettingsManagerChecks, ContextCountAndAppearance)
{
    QTemporaryDir dir;
    JsonPreferenceStore store(dir.filePath("p.json"));
    store.setValue("appearance", QStringLiteral("sepia"));
    SettingsManager settings(store);
    EXPECT_EQ(settings.appearance(), "system");  // an unknown look reads as the system's
    for (const int bad : {1, 0, -5, 201, 100000})
        EXPECT_EQ(settings.trySetMaxMessages(bad), "Enter a number from 2 to 200.") << bad;
    EXPECT_FALSE(store.value("maxPromptMessages"));
    for (const int good : {2, 200, 30})
        EXPECT_EQ(settings.trySetMaxMessages(good), QString()) << good;
    EXPECT_EQ(store.intValue("maxPromptMessages"), 30);

    settings.setAppearance("dark");
    settings.setAppearance("purple");
    EXPECT_EQ(settings.appearance(), "dark");
    EXPECT_EQ(SettingsManager(store).appearance(), "dark");
}
