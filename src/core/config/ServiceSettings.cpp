/*
 * Backs the settings sheet: each invokable checks its input, hands accepted changes to AppConfig,
 * and returns either an empty string or the sentence to show. addService instead returns a map
 * that names the refused field. Field edits go through edit, which changes a copy and lets
 * AppConfig's updateService accept or refuse it. The object owns a ServiceListModel over the same
 * configuration, feeds it connection-test states, and relays AppConfig and key-store signals as
 * its own property notifications. A single instance is made on first use.
 */
#include "config/ServiceSettings.h"

#include "config/AppConfig.h"
#include "config/ServiceAddress.h"
#include "config/ServiceListModel.h"

#include <QCoreApplication>

namespace quorvel {

namespace {
// Cleared by the destroyed connection, so shared() builds a new instance instead of handing out a
// deleted one.
ServiceSettings* g_shared = nullptr;

QVariantMap refused(const char* field, const QString& sentence)
{
    // The refusal shape addService returns: ok false, the field to mark, and the sentence to show
    // under it.
    return {{"ok", false}, {"field", QString::fromLatin1(field)}, {"error", sentence}};
}
}  // namespace

ServiceSettings& ServiceSettings::shared()
{
    if (!g_shared) {
        g_shared = new ServiceSettings(AppConfig::shared(), QCoreApplication::instance());
        QObject::connect(g_shared, &QObject::destroyed, [] { g_shared = nullptr; });
    }
    return *g_shared;
}

ServiceSettings::ServiceSettings(AppConfig& config, QObject* parent)
    : QObject(parent), m_config(config), m_list(new ServiceListModel(config, this))
{
    // The default wording until setErrorWording replaces it; a test that failed without an error
    // object gets the generic sentence.
    m_wording = [](const std::optional<ClientError>& error) {
        return error ? error->description() : QStringLiteral("An error occurred. Please try again.");
    };
    connect(&m_config, &AppConfig::currentServiceChanged, this, &ServiceSettings::currentServiceChanged);
    // A new current service brings a new model list, so models and currentModelId (which share
    // modelsChanged) are notified as well.
    connect(&m_config, &AppConfig::currentServiceChanged, this, &ServiceSettings::modelsChanged);
    connect(&m_config, &AppConfig::availableModelsChanged, this, &ServiceSettings::modelsChanged);
    connect(&m_config, &AppConfig::currentModelChanged, this, &ServiceSettings::modelsChanged);
    connect(&m_config.keys(), &ServiceKeys::keyringAvailabilityChanged, this, &ServiceSettings::keyringChanged);
}

QString ServiceSettings::currentServiceId() const
{
    return m_config.currentServiceId();
}

void ServiceSettings::setCurrentServiceId(const QString& id)
{
    m_config.setCurrentService(id);
}

QString ServiceSettings::currentModelId() const
{
    return m_config.currentModelId();
}

void ServiceSettings::setCurrentModelId(const QString& modelId)
{
    // An id that is not among the available models is ignored: nothing is changed or signalled.
    for (const auto& m : m_config.availableModels()) {
        if (m.id == modelId) {
            m_config.setCurrentModel(m);
            return;
        }
    }
}

bool ServiceSettings::keyringAvailable() const
{
    // An availability that is not yet known counts as available, so no note shows before the
    // keyring has answered.
    return m_config.keys().keyringAvailable().value_or(true);
}

QString ServiceSettings::keyringNote() const
{
    // A keyring that is there but did not take a key is no missing keyring:
    // each key's own note says where it went.
    return keyringAvailable() || m_config.keys().keyringSeen() ? QString() : ServiceListModel::kFileNote;
}

QString ServiceSettings::nameProblem(const QString& id, const QString& name) const
{
    // A name of spaces only counts as empty.
    if (name.trimmed().isEmpty())
        return QStringLiteral("Enter a name for the service.");
    // Skipping the service's own id lets a rename keep or recase its name. The typed name is
    // trimmed and case is ignored, so " Mail " clashes with another service's "mail".
    for (const auto& s : m_config.services())
        if (s.id != id && s.name.compare(name.trimmed(), Qt::CaseInsensitive) == 0)
            return QStringLiteral("Another service already has this name.");
    return QString();
}

QString ServiceSettings::urlProblem(const QString& url) const
{
    // No problem from ServiceAddress becomes "".
    return ServiceAddress::problem(url).value_or(QString());
}

QVariantMap ServiceSettings::addService(const QString& name, const QString& url, const QString& protocol, bool needsKey,
                                        const QString& key)
{
    // The checks run as name, url, protocol, key; the first failure is the one reported, and
    // nothing has been stored yet.
    if (const QString problem = nameProblem(QString(), name); !problem.isEmpty())
        return refused("name", problem);
    if (const QString problem = urlProblem(url); !problem.isEmpty())
        return refused("url", problem);
    const auto parsedProtocol = serviceProtocolFromName(protocol);
    if (!parsedProtocol)
        return refused("protocol", kBadProtocol);
    // A null or empty key is accepted and stores nothing; only a key of spaces alone is refused.
    // For example, "" passes and "   " gives kNoKey.
    if (needsKey && !key.isNull() && !key.isEmpty() && key.trimmed().isEmpty())
        return refused("key", kNoKey);
    Service service;
    service.name = name;
    service.url = url;
    service.protocol = *parsedProtocol;
    service.needsKey = needsKey;
    // AppConfig can still refuse the service; its sentence is shown under the name field.
    // service.id is read after adding, both for the key and for the reply.
    if (const auto problem = m_config.addService(service))
        return refused("name", *problem);
    // The key is stored only once the service exists, so a refused add leaves no key behind; it is
    // stored as typed, not trimmed.
    if (needsKey && !key.trimmed().isEmpty())
        m_config.storeServiceKey(service.id, key);
    return {{"ok", true}, {"id", service.id}};
}

QString ServiceSettings::edit(const QString& id, const std::function<void(Service&)>& change)
{
    // Edits start from the stored service, so every field the change leaves alone keeps its value.
    const Service* stored = m_config.service(id);
    if (!stored)
        return QStringLiteral("This service no longer exists.");
    Service edited = *stored;
    change(edited);
    // Empty when AppConfig took the edit, otherwise its sentence.
    return m_config.updateService(edited).value_or(QString());
}

QString ServiceSettings::setServiceName(const QString& id, const QString& name)
{
    return edit(id, [&](Service& s) { s.name = name; });
}

QString ServiceSettings::setServiceUrl(const QString& id, const QString& url)
{
    return edit(id, [&](Service& s) { s.url = url; });
}

QString ServiceSettings::setServiceProtocol(const QString& id, const QString& protocol)
{
    const auto parsed = serviceProtocolFromName(protocol);
    if (!parsed)
        return kBadProtocol;
    return edit(id, [&](Service& s) { s.protocol = *parsed; });
}

QString ServiceSettings::setServiceNeedsKey(const QString& id, bool needsKey)
{
    // The key is dropped only after the edit was taken, so a refused edit keeps both the flag and
    // the key.
    const QString problem = edit(id, [&](Service& s) { s.needsKey = needsKey; });
    // The run's own service may be using a saved one's key: that stays.
    if (problem.isEmpty() && !needsKey && m_config.isSavedService(id))
        m_config.removeServiceKey(id);
    return problem;
}

QString ServiceSettings::removeService(const QString& id)
{
    return m_config.removeService(id).value_or(QString());
}

QString ServiceSettings::keepService(const QString& id)
{
    return m_config.keepRunService(id).value_or(QString());
}

QString ServiceSettings::setServiceKey(const QString& id, const QString& key)
{
    if (!m_config.service(id))
        return QStringLiteral("This service no longer exists.");
    // Unlike addService, this needs a key: an empty key or one of spaces alone is refused.
    if (key.trimmed().isEmpty())
        return kNoKey;
    m_config.storeServiceKey(id, key);
    return QString();
}

void ServiceSettings::clearServiceKey(const QString& id)
{
    m_config.removeServiceKey(id);
}

QString ServiceSettings::connectedSentence(int modelCount)
{
    // One model gives "Connected: 1 model."; zero or more than one give the plural, for example
    // "Connected: 0 models."
    return modelCount == 1 ? QStringLiteral("Connected: 1 model.")
                           : QStringLiteral("Connected: %1 models.").arg(modelCount);
}

void ServiceSettings::testConnection(const QString& id)
{
    // An unknown id is ignored: no test state and no connectionTested signal.
    if (!m_config.service(id))
        return;
    // The row shows "testing" before the request is made.
    m_list->setTestResult(id, QStringLiteral("testing"), QString());
    m_config.testService(id, this, [this, id](const AppConfig::ModelListOutcome& outcome) {
        bool ok = false;
        QString message;
        // An error outranks an unreadable answer. Any readable list counts as success, even an
        // empty one.
        if (outcome.error)
            message = m_wording(outcome.error);
        else if (outcome.unreadable)
            message = kUnreadableList;
        else {
            ok = true;
            message = connectedSentence(int(outcome.models.size()));
        }
        m_list->setTestResult(id, ok ? QStringLiteral("ok") : QStringLiteral("failed"), message);
        emit connectionTested(id, ok, message);
    });
}

QVariantList ServiceSettings::modelsOf(const QString& serviceId) const
{
    // isCatalogue marks models whose id is in the built-in catalogue. acceptsImages comes from the
    // service's imageModelIds and is false when the service is unknown.
    const auto catalogue = AppConfig::builtInCatalogue();
    const Service* service = m_config.service(serviceId);
    QVariantList out;
    for (const auto& m : m_config.modelsOf(serviceId)) {
        const bool isCatalogue =
            std::any_of(catalogue.cbegin(), catalogue.cend(), [&](const ModelType& c) { return c.id == m.id; });
        out << QVariantMap{{"id", m.id},
                           {"displayName", m.displayName},
                           {"isMultimodal", m.isMultimodal},
                           {"isCatalogue", isCatalogue},
                           {"acceptsImages", service && service->imageModelIds.contains(m.id)}};
    }
    return out;
}

void ServiceSettings::setModelAcceptsImages(const QString& serviceId, const QString& modelId, bool acceptsImages)
{
    m_config.setModelAcceptsImages(serviceId, modelId, acceptsImages);
    // Notifies readers of models directly once the image flag has been handed to AppConfig.
    emit modelsChanged();
}

}  // namespace quorvel
