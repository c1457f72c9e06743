#pragma once

#include "client/ClientError.h"
#include "client/ServiceProtocol.h"
#include "config/NetworkMonitor.h"
#include "config/Service.h"
#include "config/ServiceKeys.h"
#include "config/ServiceList.h"
#include "models/ModelType.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>

#include <functional>
#include <memory>
#include <optional>

namespace quorvel {

class Clock;
class NetworkPathSource;
class OpenAI;
class PreferenceStore;
class SecretStore;

// The services the user talks to, their keys, their model catalogues and the
// current service and model: the ones new conversations get (and a
// conversation without messages, which follows them). apiKey, apiHost,
// availableModels and makeClient() without an id speak of the current
// service. One process-wide instance (shared()); main thread only.
class AppConfig : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString apiKey READ apiKey WRITE setApiKey NOTIFY apiKeyChanged)
    Q_PROPERTY(bool needsAPIKey READ needsAPIKey NOTIFY apiKeyChanged)
    Q_PROPERTY(QString apiHost READ apiHost NOTIFY apiHostChanged)
    Q_PROPERTY(QString currentServiceId READ currentServiceId NOTIFY currentServiceChanged)
    Q_PROPERTY(QString currentServiceName READ currentServiceName NOTIFY currentServiceChanged)
    Q_PROPERTY(QString faviconBaseAddress READ faviconBaseAddress NOTIFY faviconHostChanged)
    Q_PROPERTY(bool isInitialized READ isInitialized CONSTANT)
    Q_PROPERTY(QString currentModelId READ currentModelId NOTIFY currentModelChanged)
    Q_PROPERTY(QVariantList availableModelList READ availableModelList NOTIFY availableModelsChanged)
    Q_PROPERTY(quorvel::NetworkMonitor* networkMonitor READ networkMonitor CONSTANT)

public:
    static inline const QString kNoKeySentinel = QStringLiteral("YOUR_API_KEY");
    static inline const QString kSelectedModelKey = QStringLiteral("selectedModel");
    // Where the single service of earlier versions kept its key; the service
    // made from it at the first start keeps it there while no keyring takes it.
    static inline const QString kApiKeyKey = ServiceList::kLegacyKeyPreference;
    static constexpr int kModelListTimeoutMs = 15000;

    // The process-wide instance, made on first use from the installed
    // platform facilities.
    static AppConfig& shared();

    // Without a keyring, keys are kept in the preference file.
    AppConfig(PreferenceStore& preferences, std::unique_ptr<NetworkPathSource> pathSource, QObject* parent = nullptr);
    AppConfig(PreferenceStore& preferences, std::unique_ptr<NetworkPathSource> pathSource, SecretStore* keyring,
              Clock& clock, QObject* parent = nullptr);
    ~AppConfig() override;

    static QList<ModelType> builtInCatalogue();
    // The host the first start makes its service from.
    static QString builtInApiHost();
    // QUORVEL_API_HOST when set, otherwise the built-in host.
    static QString defaultApiHost();

    // --- services
    QList<Service> services() const { return m_services.offered(); }
    const Service* service(const QString& id) const { return m_services.find(id); }
    const Service* serviceNamed(const QString& nameOrId) const { return m_services.findByName(nameOrId); }
    const Service& currentService() const { return m_services.current(); }
    QString currentServiceId() const { return m_services.current().id; }
    QString currentServiceName() const { return m_services.current().name; }
    bool isSavedService(const QString& id) const { return m_services.find(id) && !m_services.isRunService(id); }
    // Makes a service current: its catalogue becomes the available one.
    // remember writes the choice to the preference file.
    bool setCurrentService(const QString& id, bool remember = true);
    // Edits; each gives nothing or the sentence that says why it was refused.
    std::optional<QString> addService(Service& service);
    std::optional<QString> updateService(const Service& service);
    std::optional<QString> removeService(const QString& id);
    void setModelAcceptsImages(const QString& serviceId, const QString& modelId, bool acceptsImages);
    // A service for this run only, never saved, made current: a copy of the
    // current service (using its key) or the demo's (exclusive: the only one
    // offered, with its own key held in memory).
    void useRunService(const Service& service, bool exclusive, const std::optional<QString>& key = std::nullopt);
    // The id a service for the run gets from what names it (its address,
    // or "demo"): the same in every run, so that the key kept for it is
    // found again and saved conversations know it.
    static QString runServiceId(const QString& name);
    // Whether the service is the one setApiHost made for this run.
    bool isCommandLineService(const QString& id) const;
    // Saves the command line's service (named after its host) with the key
    // typed for it, if any. Nothing or the sentence that says why not.
    std::optional<QString> keepRunService(const QString& serviceId);
    // This run goes without a key: the current service is used as one that
    // needs none (through a copy for the run when it is a saved one).
    void useWithoutKey();

    // --- keys
    // Starts finding the key of every saved service and of the command
    // line's (file at once, keyring when it answers) and, with fetch, the
    // current service's model list when it has its key or needs none.
    void restoreKeys(bool fetch = true);
    // The key a service's requests carry: one given for this run, else its
    // own, else (the run's own service only) that of the service it stands
    // in for.
    std::optional<QString> serviceKey(const QString& serviceId) const;
    // Whether a service that needs a key has none (yet).
    bool serviceNeedsKey(const QString& serviceId) const;
    // Whether the keyring is still being asked for the service's key.
    bool isLookingForKey(const QString& serviceId) const;
    // Where the service's own key is kept (never a borrowed one's place).
    ServiceKeys::Location keyLocation(const QString& serviceId) const;
    // Sets and keeps a service's key (keyring, or the file) under its own
    // entry; the service then needs one. The demo's is held for the run.
    void storeServiceKey(const QString& serviceId, const QString& key);
    void removeServiceKey(const QString& serviceId);
    ServiceKeys& keys() { return *m_keys; }

    // The current service's key for this run, or the sentinel.
    QString apiKey() const;
    // Uses the key for the current service in this run, without keeping it;
    // a real key (not empty, not the sentinel) starts a model list fetch.
    void setApiKey(const QString& key);
    bool needsAPIKey() const { return serviceNeedsKey(currentServiceId()); }

    // The current service's base URL.
    QString apiHost() const { return currentService().url; }
    // Uses host (bare, or with its own scheme, port and path; see
    // ServiceAddress::fromHostSetting) as this run's service: the saved
    // service at that address, or one of its own over the answer protocol
    // set. Its own key is kept under its own entry; until it has one it uses
    // the current service's.
    void setApiHost(const QString& host);

    // The favicon image service: QUORVEL_FAVICON_HOST when set, otherwise the
    // public one. Like the API host it may carry its own scheme and port.
    static QString defaultFaviconHost();
    const QString& faviconHost() const { return m_faviconHost; }
    void setFaviconHost(const QString& host);
    // Where favicons are fetched from: the host as written when it carries a
    // scheme, otherwise over https; no trailing slash. Favicon requests never
    // carry the API key.
    QString faviconBaseAddress() const;
    // The answer protocol of the current service for this run (made this
    // run's own service when it is a saved one).
    ServiceProtocol serviceProtocol() const { return currentService().protocol; }
    void setServiceProtocol(ServiceProtocol protocol);
    const QString& apiBasePath() const { return m_apiBasePath; }
    // The path after a host set with setApiHost (and that service's again).
    void setApiBasePath(const QString& path);
    const QString& systemPrompt() const { return m_systemPrompt; }
    const QString& rules() const { return m_rules; }
    void setRules(const QString& rules) { m_rules = rules; }

    bool isInitialized() const { return m_isInitialized; }

    // --- models
    const std::optional<ModelType>& currentModel() const { return m_currentModel; }
    // Assigning a present model remembers its id in the preference store.
    void setCurrentModel(const std::optional<ModelType>& model);
    // The current service's catalogue.
    const QList<ModelType>& availableModels() const { return m_availableModels; }
    // A service's catalogue: its fetched list (catalogue ids with their
    // built-in entry, others by their id, taking images when marked), or
    // the built-in catalogue until one arrives.
    QList<ModelType> modelsOf(const QString& serviceId) const;
    QString currentModelId() const { return m_currentModel ? m_currentModel->id : QString(); }
    QVariantList availableModelList() const;

    // The model used for conversation titles, computed on every read.
    std::optional<ModelType> titleModel() const { return titleModelOf(m_availableModels); }
    std::optional<ModelType> titleModel(const QString& serviceId) const { return titleModelOf(modelsOf(serviceId)); }

    NetworkMonitor* networkMonitor() const { return m_networkMonitor.get(); }

    // Starts a background fetch of the current service's model list and
    // returns at once. Failures are silent and leave the catalogue as it is.
    Q_INVOKABLE void refreshModels();
    void refreshModels(const QString& serviceId);
    // Fetches a service's list unless this run has it or it is on its way.
    void fetchModelsOnce(const QString& serviceId);
    int fetchesInFlight() const { return m_fetchesInFlight; }
    // A model list request fails with timedOut when no bytes move for this
    // long; for the fetches started from now on.
    int modelListTimeoutMs() const { return m_modelListTimeoutMs; }
    void setModelListTimeoutMs(int ms) { m_modelListTimeoutMs = ms; }

    // What a model list request found: the models, or the failure.
    struct ModelListOutcome {
        QList<ModelType> models;
        std::optional<ClientError> error;
        bool unreadable = false;  // answered, but not with a model list
    };
    // Fetches a service's model list, applies it when there is one, and
    // reports what happened (the settings' connection test).
    void testService(const QString& serviceId, QObject* context, std::function<void(const ModelListOutcome&)> done);

    // The address of the current service's model list, or empty when it is
    // not a valid URL.
    QString modelsAddress() const;

    // A new client for the current service, or for a service by id (none
    // for a service that is not set up).
    std::shared_ptr<OpenAI> makeClient() const { return makeClient(currentServiceId()); }
    std::shared_ptr<OpenAI> makeClient(const QString& serviceId) const;
    // The time-out of every request of the clients made from now on.
    static constexpr double kDefaultRequestTimeoutSeconds = 60.0;
    double requestTimeoutSeconds() const { return m_requestTimeoutSeconds; }
    void setRequestTimeoutSeconds(double seconds) { m_requestTimeoutSeconds = seconds; }

    // Reads a model list answer; empty when it has no usable entry or is not
    // the expected shape.
    static QList<ModelType> parseModelList(const QByteArray& body);
    // Replaces the current service's catalogue with a fetched list and picks
    // the current model.
    void applyFetchedModels(const QList<ModelType>& models);

signals:
    void apiKeyChanged();
    void apiHostChanged();
    void faviconHostChanged();
    void currentModelChanged();
    void availableModelsChanged();
    void fetchesInFlightChanged();
    void currentServiceChanged();
    // A service was added, removed or edited, or where its key is kept changed.
    void servicesChanged();
    // What a service's clients are made from (address, protocol, key)
    // changed: clients made before are out of date.
    void serviceConnectionChanged(const QString& serviceId);
    // A service without a key was refused for want of one.
    void keyRequired(const QString& serviceId);
    // What modelsOf(serviceId) gives may have changed.
    void serviceModelsChanged(const QString& serviceId);

private:
    void init(std::unique_ptr<NetworkPathSource> pathSource);
    // After the current service changed: its catalogue, model and list.
    void currentServiceSwitched();
    void loadLastSelectedModel();
    void rebuildAvailableModels();
    void pickCurrentModel(const QList<ModelType>& models);
    static std::optional<ModelType> titleModelOf(const QList<ModelType>& models);
    QString modelsAddress(const QString& serviceId) const;
    using FetchDone = std::function<void(const ModelListOutcome&)>;
    void fetchModels(const QString& serviceId, FetchDone done);
    void applyFetchedIds(const QString& serviceId, const QStringList& ids);
    // Tells everyone who uses ownerId's key that it changed (once per
    // change), fetching the current service's list with the new key.
    void onKeyChanged(const QString& ownerId, bool fetch = true);
    void installRunService(const Service& service, const QString& lenderId, bool exclusive);
    // Every offered service whose key is ownerId's: itself, and the run's
    // service while it borrows ownerId's key.
    QStringList servicesKeyedBy(const QString& ownerId) const;
    // The service's key as kept (keyring or file), without a lender's.
    std::optional<QString> ownKey(const QString& serviceId) const;
    // Whether the service's key is kept past the run.
    bool keepsKeys(const QString& serviceId) const;
    void rememberProtocol(const QString& serviceId, ServiceProtocol protocol);
    void announceServiceEdit(const QString& serviceId, bool connectionChanged);

    PreferenceStore& m_preferences;
    ServiceList m_services;
    std::unique_ptr<ServiceKeys> m_keys;
    // Keys given for this run only (the tool's --key, the demo's), by service.
    QHash<QString, QString> m_runKeys;
    // The key each service's users were last told of.
    QHash<QString, std::optional<QString>> m_announcedKeys;
    // The model ids each service's list reported.
    QHash<QString, QStringList> m_fetchedIds;
    // How many fetches of each service's list are on their way.
    QHash<QString, int> m_fetching;
    QString m_apiBasePath = QStringLiteral("/v1");
    // The host setApiHost was last given, for a later base path.
    std::optional<QString> m_runHost;
    QString m_systemPrompt = QStringLiteral("You are a helpful AI assistant.");
    QString m_rules;
    bool m_isInitialized = false;
    bool m_restoringKeys = false;
    bool m_keysRestored = false;
    std::optional<ModelType> m_currentModel;
    QList<ModelType> m_availableModels;
    std::unique_ptr<NetworkMonitor> m_networkMonitor;
    int m_fetchesInFlight = 0;
    int m_modelListTimeoutMs = kModelListTimeoutMs;
    double m_requestTimeoutSeconds = kDefaultRequestTimeoutSeconds;
    QString m_faviconHost = defaultFaviconHost();
};

}  // namespace quorvel
