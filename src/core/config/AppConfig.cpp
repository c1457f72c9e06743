#include "config/AppConfig.h"

#include "config/NetworkMonitor.h"
#include "models/JsonCoding.h"
#include "platform/NetworkPathSource.h"
#include "platform/Platform.h"
#include "platform/PreferenceStore.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QUrl>

#include <nlohmann/json.hpp>

#ifndef QUORVEL_DEFAULT_API_HOST
#define QUORVEL_DEFAULT_API_HOST "api.openai.com"
#endif

namespace quorvel {

namespace {
// A model list is a few kilobytes; anything far larger is not one.
constexpr qint64 kMaxModelListBytes = 16 * 1024 * 1024;

AppConfig* g_shared = nullptr;
}  // namespace

AppConfig& AppConfig::shared()
{
    if (!g_shared) {
        g_shared =
            new AppConfig(Platform::preferences(), Platform::makeNetworkPathSource(), QCoreApplication::instance());
        QObject::connect(g_shared, &QObject::destroyed, [] { g_shared = nullptr; });
    }
    return *g_shared;
}

AppConfig::AppConfig(PreferenceStore& preferences, std::unique_ptr<NetworkPathSource> pathSource, QObject* parent)
    : QObject(parent), m_preferences(preferences), m_apiHost(defaultApiHost())
{
    m_networkMonitor = std::make_unique<NetworkMonitor>(std::move(pathSource));
    m_network = new QNetworkAccessManager(this);
    m_availableModels = builtInCatalogue();
    loadLastSelectedModel();
    m_isInitialized = true;
}

AppConfig::~AppConfig() = default;

QList<ModelType> AppConfig::builtInCatalogue()
{
    const QString icon = QStringLiteral("openai-icon");
    return {
        {QStringLiteral("gpt-4.1"), QStringLiteral("GPT-4.1"), QStringLiteral("GPT-4.1"), icon, true},
        {QStringLiteral("gpt-4.1-mini"), QStringLiteral("GPT-4.1 Mini"), QStringLiteral("GPT-4.1 Mini"), icon, true},
        {QStringLiteral("o4-mini"), QStringLiteral("o4-mini"), QStringLiteral("o4-mini"), icon, true},
    };
}

QString AppConfig::defaultApiHost()
{
    const QString fromEnvironment = qEnvironmentVariable("QUORVEL_API_HOST").trimmed();
    return fromEnvironment.isEmpty() ? QStringLiteral(QUORVEL_DEFAULT_API_HOST) : fromEnvironment;
}

QString AppConfig::defaultFaviconHost()
{
    const QString fromEnvironment = qEnvironmentVariable("QUORVEL_FAVICON_HOST").trimmed();
    return fromEnvironment.isEmpty() ? QStringLiteral("icons.duckduckgo.com") : fromEnvironment;
}

void AppConfig::setFaviconHost(const QString& host)
{
    if (host == m_faviconHost)
        return;
    m_faviconHost = host;
    emit faviconHostChanged();
}

QString AppConfig::faviconBaseAddress() const
{
    QString base = m_faviconHost.trimmed();
    if (!base.contains(QLatin1String("://")))
        base.prepend(QStringLiteral("https://"));
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base;
}

void AppConfig::setApiKey(const QString& key)
{
    const bool changed = key != m_apiKey;
    m_apiKey = key;
    if (changed)
        emit apiKeyChanged();
    if (!needsAPIKey())
        refreshModels();
}

void AppConfig::setApiHost(const QString& host)
{
    if (host == m_apiHost)
        return;
    m_apiHost = host;
    emit apiHostChanged();
}

void AppConfig::setCurrentModel(const std::optional<ModelType>& model)
{
    // Equality of entries is by id; a changed display name still counts.
    const bool changed =
        m_currentModel.has_value() != model.has_value() ||
        (model && (m_currentModel->id != model->id || m_currentModel->displayName != model->displayName));
    m_currentModel = model;
    if (model)
        m_preferences.setValue(kSelectedModelKey, model->id);
    if (changed)
        emit currentModelChanged();
}

QVariantList AppConfig::availableModelList() const
{
    QVariantList out;
    for (const auto& m : m_availableModels) {
        out << QVariantMap{{"id", m.id},
                           {"displayName", m.displayName},
                           {"fullName", m.fullName},
                           {"iconName", m.iconName},
                           {"isMultimodal", m.isMultimodal}};
    }
    return out;
}

void AppConfig::loadLastSelectedModel()
{
    const auto remembered = m_preferences.stringValue(kSelectedModelKey);
    if (remembered) {
        for (const auto& m : m_availableModels) {
            if (m.id == *remembered) {
                setCurrentModel(m);
                return;
            }
        }
        // The remembered model may be one only the service's list offers,
        // which has not arrived yet: use the first entry for now but keep the
        // user's choice stored, so the fetched list can restore it.
        const bool changed = !m_availableModels.isEmpty() || m_currentModel;
        m_currentModel = m_availableModels.isEmpty() ? std::nullopt : std::optional(m_availableModels.first());
        if (changed)
            emit currentModelChanged();
        return;
    }
    setCurrentModel(m_availableModels.isEmpty() ? std::nullopt : std::optional(m_availableModels.first()));
}

std::optional<ModelType> AppConfig::titleModel() const
{
    for (const auto& m : m_availableModels)
        if (m.id == QLatin1String("gpt-4.1-mini"))
            return m;
    for (const auto& m : m_availableModels)
        if (!m.isMultimodal)
            return m;
    if (!m_availableModels.isEmpty())
        return m_availableModels.first();
    return std::nullopt;
}

QString AppConfig::modelsAddress() const
{
    const QString text = (m_apiHost.contains(QLatin1String("://")) ? QString() : QStringLiteral("https://")) +
                         m_apiHost + m_apiBasePath + QStringLiteral("/models");
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() ||
        (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http")))
        return {};
    return text;
}

void AppConfig::refreshModels()
{
    if (needsAPIKey())
        return;
    const QString address = modelsAddress();
    if (address.isEmpty())
        return;
    QNetworkRequest request{QUrl(address)};
    request.setRawHeader("Authorization", "Bearer " + m_apiKey.toUtf8());
    request.setTransferTimeout(kModelListTimeoutMs);
    QNetworkReply* reply = m_network->get(request);
    ++m_fetchesInFlight;
    emit fetchesInFlightChanged();
    // The reply is a child of our network manager: if we go away first, it
    // goes with us and nothing is applied.
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        reply->deleteLater();
        --m_fetchesInFlight;
        QList<ModelType> models;
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (reply->error() == QNetworkReply::NoError && status >= 200 && status <= 299 &&
            reply->bytesAvailable() <= kMaxModelListBytes)
            models = parseModelList(reply->readAll());
        if (!models.isEmpty())
            applyFetchedModels(models);
        emit fetchesInFlightChanged();
    });
}

QList<ModelType> AppConfig::parseModelList(const QByteArray& body)
{
    if (body.isEmpty())
        return {};
    const auto parsed =
        jsoncoding::tryParseExternal<nlohmann::json>(std::string_view(body.constData(), std::size_t(body.size())));
    if (!parsed || !parsed->is_object())
        return {};
    const nlohmann::json& json = *parsed;
    const auto data = json.find("data");
    if (data == json.end() || !data->is_array())
        return {};
    for (const auto& element : *data)
        if (!element.is_object())
            return {};
    QList<ModelType> models;
    for (const auto& element : *data) {
        const auto id = element.find("id");
        if (id == element.end() || !id->is_string() || id->get_ref<const std::string&>().empty())
            continue;
        models.append(ModelType::fromServiceId(QString::fromStdString(id->get<std::string>())));
    }
    return models;
}

void AppConfig::applyFetchedModels(const QList<ModelType>& models)
{
    if (models.isEmpty())
        return;
    m_availableModels = models;
    emit availableModelsChanged();
    if (const auto remembered = m_preferences.stringValue(kSelectedModelKey)) {
        for (const auto& m : models) {
            if (m.id == *remembered) {
                setCurrentModel(m);
                return;
            }
        }
    }
    if (m_currentModel) {
        for (const auto& m : models) {
            if (m.id == m_currentModel->id) {
                // Stays current; storing it replaces a remembered id that the
                // service no longer offers.
                setCurrentModel(m_currentModel);
                return;
            }
        }
    }
    setCurrentModel(models.first());
}

}  // namespace quorvel

#include "client/OpenAI.h"

namespace quorvel {

std::shared_ptr<OpenAI> AppConfig::makeClient() const
{
    Configuration configuration;
    configuration.token = m_apiKey;
    configuration.organizationIdentifier = std::nullopt;
    configuration.host = m_apiHost;
    configuration.port = 443;
    configuration.scheme = QStringLiteral("https");
    configuration.basePath = m_apiBasePath;
    configuration.timeoutInterval = m_requestTimeoutSeconds;
    // A host written with its own scheme, port or path (a local service such
    // as http://127.0.0.1:8080) is used as written.
    const QString host = m_apiHost.trimmed();
    const QUrl url(host.contains(QLatin1String("://")) ? host : QStringLiteral("https://") + host, QUrl::StrictMode);
    if (url.isValid() && !url.host().isEmpty() &&
        (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http"))) {
        configuration.scheme = url.scheme();
        configuration.host = url.host();
        configuration.port = url.port(url.scheme() == QLatin1String("http") ? 80 : 443);
        QString prefix = url.path();
        while (prefix.endsWith(QLatin1Char('/')))
            prefix.chop(1);
        if (!prefix.isEmpty())
            configuration.basePath = prefix + m_apiBasePath;
    }
    return std::make_shared<OpenAI>(std::move(configuration));
}

}  // namespace quorvel
