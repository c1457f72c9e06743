#pragma once

#include "config/NetworkMonitor.h"
#include "models/ModelType.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>

#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace quorvel {

class NetworkPathSource;
class OpenAI;
class PreferenceStore;

// The settings needed to talk to the model service, the model catalogue and
// the current model. One process-wide instance (shared()); main thread only.
class AppConfig : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString apiKey READ apiKey WRITE setApiKey NOTIFY apiKeyChanged)
    Q_PROPERTY(bool needsAPIKey READ needsAPIKey NOTIFY apiKeyChanged)
    Q_PROPERTY(QString apiHost READ apiHost NOTIFY apiHostChanged)
    Q_PROPERTY(QString faviconBaseAddress READ faviconBaseAddress NOTIFY faviconHostChanged)
    Q_PROPERTY(bool isInitialized READ isInitialized CONSTANT)
    Q_PROPERTY(QString currentModelId READ currentModelId NOTIFY currentModelChanged)
    Q_PROPERTY(QVariantList availableModelList READ availableModelList NOTIFY availableModelsChanged)
    Q_PROPERTY(quorvel::NetworkMonitor* networkMonitor READ networkMonitor CONSTANT)

public:
    static inline const QString kNoKeySentinel = QStringLiteral("YOUR_API_KEY");
    static inline const QString kSelectedModelKey = QStringLiteral("selectedModel");
    static inline const QString kApiKeyKey = QStringLiteral("apiKey");
    static constexpr int kModelListTimeoutMs = 15000;

    // The process-wide instance, made on first use from the installed
    // platform facilities.
    static AppConfig& shared();

    AppConfig(PreferenceStore& preferences, std::unique_ptr<NetworkPathSource> pathSource, QObject* parent = nullptr);
    ~AppConfig() override;

    static QList<ModelType> builtInCatalogue();
    // The host used unless the user names another: QUORVEL_API_HOST when set,
    // otherwise the compile-time default.
    static QString defaultApiHost();

    const QString& apiKey() const { return m_apiKey; }
    // Stores the key; a real key (not empty, not the sentinel) starts a model
    // list fetch.
    void setApiKey(const QString& key);
    bool needsAPIKey() const { return m_apiKey.isEmpty() || m_apiKey == kNoKeySentinel; }

    const QString& apiHost() const { return m_apiHost; }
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
    const QString& apiBasePath() const { return m_apiBasePath; }
    void setApiBasePath(const QString& path) { m_apiBasePath = path; }
    const QString& systemPrompt() const { return m_systemPrompt; }
    const QString& rules() const { return m_rules; }
    void setRules(const QString& rules) { m_rules = rules; }

    bool isInitialized() const { return m_isInitialized; }

    const std::optional<ModelType>& currentModel() const { return m_currentModel; }
    // Assigning a present model remembers its id in the preference store.
    void setCurrentModel(const std::optional<ModelType>& model);
    const QList<ModelType>& availableModels() const { return m_availableModels; }
    QString currentModelId() const { return m_currentModel ? m_currentModel->id : QString(); }
    QVariantList availableModelList() const;

    // The model used for conversation titles, computed on every read.
    std::optional<ModelType> titleModel() const;

    NetworkMonitor* networkMonitor() const { return m_networkMonitor.get(); }

    // Starts a background fetch of the service's model list and returns at
    // once. Failures are silent and leave the catalogue as it is.
    Q_INVOKABLE void refreshModels();
    int fetchesInFlight() const { return m_fetchesInFlight; }

    // The address of the model list for the current settings, or empty when
    // it is not a valid URL.
    QString modelsAddress() const;

    // A new service client made from the current settings.
    std::shared_ptr<OpenAI> makeClient() const;
    // The time-out of every request of the clients made from now on.
    static constexpr double kDefaultRequestTimeoutSeconds = 60.0;
    double requestTimeoutSeconds() const { return m_requestTimeoutSeconds; }
    void setRequestTimeoutSeconds(double seconds) { m_requestTimeoutSeconds = seconds; }

    // Reads a model list answer; empty when it has no usable entry or is not
    // the expected shape.
    static QList<ModelType> parseModelList(const QByteArray& body);
    // Replaces the catalogue with a fetched list and picks the current model.
    void applyFetchedModels(const QList<ModelType>& models);

signals:
    void apiKeyChanged();
    void apiHostChanged();
    void faviconHostChanged();
    void currentModelChanged();
    void availableModelsChanged();
    void fetchesInFlightChanged();

private:
    void loadLastSelectedModel();

    PreferenceStore& m_preferences;
    QString m_apiKey = kNoKeySentinel;
    QString m_apiHost;
    QString m_apiBasePath = QStringLiteral("/v1");
    QString m_systemPrompt = QStringLiteral("You are a helpful AI assistant.");
    QString m_rules;
    bool m_isInitialized = false;
    std::optional<ModelType> m_currentModel;
    QList<ModelType> m_availableModels;
    std::unique_ptr<NetworkMonitor> m_networkMonitor;
    QNetworkAccessManager* m_network = nullptr;
    int m_fetchesInFlight = 0;
    double m_requestTimeoutSeconds = kDefaultRequestTimeoutSeconds;
    QString m_faviconHost = defaultFaviconHost();
};

}  // namespace quorvel
