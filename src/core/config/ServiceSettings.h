#pragma once

#include "client/ClientError.h"
#include "config/Service.h"

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace quorvel {

class AppConfig;
class ServiceListModel;

// What the settings sheet does with services: the list, adding, editing and
// removing them, their keys, the connection test, the current service and
// the model for new conversations. Every change applies at once and is
// stored; an edit that is refused changes nothing and gives back the
// sentence to show under its field (empty when it was taken). The other
// settings are SettingsManager's. One process-wide instance (shared());
// main thread only.
class ServiceSettings : public QObject {
    Q_OBJECT
    Q_PROPERTY(quorvel::ServiceListModel* services READ services CONSTANT)
    Q_PROPERTY(QString currentServiceId READ currentServiceId WRITE setCurrentServiceId NOTIFY currentServiceChanged)
    Q_PROPERTY(QVariantList models READ models NOTIFY modelsChanged)
    Q_PROPERTY(QString currentModelId READ currentModelId WRITE setCurrentModelId NOTIFY modelsChanged)
    Q_PROPERTY(bool keyringAvailable READ keyringAvailable NOTIFY keyringChanged)
    Q_PROPERTY(QString keyringNote READ keyringNote NOTIFY keyringChanged)

public:
    // Turns a failed request into the sentence the answers use.
    using ErrorWording = std::function<QString(const std::optional<ClientError>&)>;

    static ServiceSettings& shared();
    explicit ServiceSettings(AppConfig& config, QObject* parent = nullptr);

    // The wording of failed connection tests (the conversation's own table).
    void setErrorWording(ErrorWording wording) { m_wording = std::move(wording); }

    ServiceListModel* services() const { return m_list; }
    QString currentServiceId() const;
    // The service new conversations get (and the screen's conversation).
    void setCurrentServiceId(const QString& id);
    // The current service's models: {id, displayName, isMultimodal,
    // isCatalogue, acceptsImages}.
    QVariantList models() const { return modelsOf(currentServiceId()); }
    QString currentModelId() const;
    // The model for new conversations, one of the current service's.
    void setCurrentModelId(const QString& modelId);
    bool keyringAvailable() const;
    // The sentence to show by keys once no keyring has answered (and none
    // was seen to answer before), or "".
    QString keyringNote() const;

    // A new service (protocol "responses", "chat-completions" or "auto").
    // Gives {"ok": true, "id"} or {"ok": false, "field": "name"|"url"|
    // "protocol"|"key", "error": sentence}.
    Q_INVOKABLE QVariantMap addService(const QString& name, const QString& url, const QString& protocol, bool needsKey,
                                       const QString& key = QString());
    Q_INVOKABLE QString setServiceName(const QString& id, const QString& name);
    Q_INVOKABLE QString setServiceUrl(const QString& id, const QString& url);
    Q_INVOKABLE QString setServiceProtocol(const QString& id, const QString& protocol);
    // A service that needs no key sends none: its key is forgotten.
    Q_INVOKABLE QString setServiceNeedsKey(const QString& id, bool needsKey);
    Q_INVOKABLE QString removeService(const QString& id);
    // Saves the service --api-host made for this run, with the key typed
    // for it.
    Q_INVOKABLE QString keepService(const QString& id);
    // Keeps a key for the service (which then needs one).
    Q_INVOKABLE QString setServiceKey(const QString& id, const QString& key);
    Q_INVOKABLE void clearServiceKey(const QString& id);
    // The checks alone, for feedback while typing.
    Q_INVOKABLE QString nameProblem(const QString& id, const QString& name) const;
    Q_INVOKABLE QString urlProblem(const QString& url) const;

    // Fetches the service's model list; the answer comes through
    // connectionTested and the list's test roles: "Connected: 12 models."
    // or the sentence of the failure.
    Q_INVOKABLE void testConnection(const QString& id);
    Q_INVOKABLE QVariantList modelsOf(const QString& serviceId) const;
    Q_INVOKABLE void setModelAcceptsImages(const QString& serviceId, const QString& modelId, bool acceptsImages);

    static QString connectedSentence(int modelCount);
    static inline const QString kUnreadableList = QStringLiteral("The service answered, but not with a model list.");
    static inline const QString kBadProtocol = QStringLiteral("Choose responses, chat-completions or auto.");
    static inline const QString kNoKey = QStringLiteral("Enter a key.");

signals:
    void currentServiceChanged();
    void modelsChanged();
    void keyringChanged();
    void connectionTested(const QString& serviceId, bool ok, const QString& message);

private:
    // Applies an edit to a copy of the stored service.
    QString edit(const QString& id, const std::function<void(Service&)>& change);

    AppConfig& m_config;
    ServiceListModel* m_list;
    ErrorWording m_wording;
};

}  // namespace quorvel
