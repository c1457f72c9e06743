/*
 * Holds the application's service, key and model state: it owns the key store and network monitor,
 * keeps saved and run services in m_services, and records the model ids fetched for each service.
 * Switching or editing a service rebuilds the available models, picks a current model, emits
 * change signals and may start a model-list fetch. A service's key is looked up in the run keys
 * first, then its own stored key, then its lender's. Model lists come from the service's /models
 * endpoint through DataCall, and fetched ids replace the built-in catalogue for that service.
 * makeClient turns a service into a configured OpenAI client.
 */
#include "config/AppConfig.h"

#include "client/BuiltRequest.h"
#include "client/ClientError.h"
#include "client/DataCall.h"
#include "config/NetworkMonitor.h"
#include "config/ServiceAddress.h"
#include "models/JsonCoding.h"
#include "platform/NetworkPathSource.h"
#include "platform/Platform.h"
#include "platform/PreferenceStore.h"

#include <QCoreApplication>
#include <QPointer>
#include <QUuid>
#include <QUrl>

#include <nlohmann/json.hpp>

#ifndef QUORVEL_DEFAULT_API_HOST
// Build-time default host. The QUORVEL_API_HOST environment variable overrides it when the
// constructor runs and whenever defaultApiHost is called.
#define QUORVEL_DEFAULT_API_HOST "api.openai.com"
#endif

namespace quorvel {

namespace {
// A model list is a few kilobytes; anything far larger is not one.
constexpr qint64 kMaxModelListBytes = 16 * 1024 * 1024;

// The lazily made instance behind shared(). It is reset to null when that object is destroyed, so
// a later call makes a new one.
AppConfig* g_shared = nullptr;

// A key counts only when it is non-empty and not the no-key sentinel, which apiKey() returns when
// a service has no key.
bool isRealKey(const QString& key)
{
    return !key.isEmpty() && key != AppConfig::kNoKeySentinel;
}
}  // namespace

AppConfig& AppConfig::shared()
{
    // Parented to the application object, so it is destroyed with it; the destroyed connection
    // below then clears g_shared.
    if (!g_shared) {
        g_shared = new AppConfig(Platform::preferences(), Platform::makeNetworkPathSource(), &Platform::secretStore(),
                                 Platform::clock(), QCoreApplication::instance());
        QObject::connect(g_shared, &QObject::destroyed, [] { g_shared = nullptr; });
    }
    return *g_shared;
}

// Passes a null keyring and the platform clock to the full constructor.
AppConfig::AppConfig(PreferenceStore& preferences, std::unique_ptr<NetworkPathSource> pathSource, QObject* parent)
    : AppConfig(preferences, std::move(pathSource), nullptr, Platform::clock(), parent)
{
}

AppConfig::AppConfig(PreferenceStore& preferences, std::unique_ptr<NetworkPathSource> pathSource, SecretStore* keyring,
                     Clock& clock, QObject* parent)
    : QObject(parent), m_preferences(preferences), m_services(preferences)
{
    m_keys = std::make_unique<ServiceKeys>(preferences, keyring, clock);
    // Key changes go through onKeyChanged, which compares against the last announced key before
    // emitting.
    connect(m_keys.get(), &ServiceKeys::keyChanged, this, [this](const QString& owner) { onKeyChanged(owner); });
    connect(m_keys.get(), &ServiceKeys::locationChanged, this, &AppConfig::servicesChanged);
    m_networkMonitor = std::make_unique<NetworkMonitor>(std::move(pathSource));
    // Saved services load before the environment host is applied, so setApiHost can match that
    // address to a saved service.
    m_services.load(builtInApiHost());
    if (const QString fromEnvironment = qEnvironmentVariable("QUORVEL_API_HOST").trimmed(); !fromEnvironment.isEmpty())
        setApiHost(fromEnvironment);
    // No list has been fetched yet, so this is the built-in catalogue.
    m_availableModels = modelsOf(currentServiceId());
    loadLastSelectedModel();
    // Set last: until now installRunService and currentServiceSwitched skip pickCurrentModel,
    // which leaves the first choice to loadLastSelectedModel.
    m_isInitialized = true;
}

AppConfig::~AppConfig() = default;

// Models offered while no list has been fetched for a service; modelsOf also uses these entries in
// place of fetched ids that match them.
QList<ModelType> AppConfig::builtInCatalogue()
{
    const QString icon = QStringLiteral("openai-icon");
    return {
        {QStringLiteral("gpt-4.1"), QStringLiteral("GPT-4.1"), QStringLiteral("GPT-4.1"), icon, true},
        {QStringLiteral("gpt-4.1-mini"), QStringLiteral("GPT-4.1 Mini"), QStringLiteral("GPT-4.1 Mini"), icon, true},
        {QStringLiteral("o4-mini"), QStringLiteral("o4-mini"), QStringLiteral("o4-mini"), icon, true},
    };
}

QString AppConfig::builtInApiHost()
{
    return QStringLiteral(QUORVEL_DEFAULT_API_HOST);
}

QString AppConfig::defaultApiHost()
{
    // Read on each call; an empty or whitespace-only value falls back to the built-in host.
    const QString fromEnvironment = qEnvironmentVariable("QUORVEL_API_HOST").trimmed();
    return fromEnvironment.isEmpty() ? builtInApiHost() : fromEnvironment;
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

// --- services

bool AppConfig::setCurrentService(const QString& id, bool remember)
{
    // An unknown id fails with no side effects. Selecting the current id again still calls
    // setCurrent, so remember takes effect, but emits nothing.
    if (!m_services.find(id))
        return false;
    const bool switched = id != currentServiceId();
    m_services.setCurrent(id, remember);
    if (switched)
        currentServiceSwitched();
    return true;
}

// Shared by every path that changes the current service. It emits after the models are rebuilt, so
// listeners see the new list.
void AppConfig::currentServiceSwitched()
{
    rebuildAvailableModels();
    if (m_isInitialized)
        pickCurrentModel(m_availableModels);
    emit currentServiceChanged();
    emit apiKeyChanged();
    emit apiHostChanged();
    // A service's list is fetched the first time it is used in a run.
    if (!m_fetchedIds.contains(currentServiceId()))
        refreshModels(currentServiceId());
}

std::optional<QString> AppConfig::addService(Service& service)
{
    // m_services.add returns a problem text instead of adding; only success is announced.
    if (auto problem = m_services.add(service))
        return problem;
    emit servicesChanged();
    return std::nullopt;
}

std::optional<QString> AppConfig::updateService(const Service& service)
{
    const Service* stored = m_services.find(service.id);
    // An unknown id is passed straight to update, and its result is returned without any signal.
    if (!stored)
        return m_services.update(service);
    // A copy, because after the update the stored entry holds the new values.
    const Service before = *stored;
    if (auto problem = m_services.update(service))
        return problem;
    const Service& after = *m_services.find(service.id);
    // A change to the address, the effective protocol or the key need counts as a connection
    // change for every service keyed by this one. Other edits, such as the name, only emit
    // servicesChanged.
    const bool connection = before.url != after.url || before.effectiveProtocol() != after.effectiveProtocol() ||
                            before.needsKey != after.needsKey;
    if (before.url != after.url) {
        // The fetched ids belong to the old address, so they are dropped, and the built-in
        // catalogue stands in until the refetch below.
        m_fetchedIds.remove(after.id);
        emit serviceModelsChanged(after.id);
    }
    if (after.id == currentServiceId()) {
        if (before.url != after.url)
            emit apiHostChanged();
        if (before.needsKey != after.needsKey)
            emit apiKeyChanged();
        if (before.url != after.url || before.imageModelIds != after.imageModelIds) {
            rebuildAvailableModels();
            pickCurrentModel(m_availableModels);
        }
    }
    announceServiceEdit(after.id, connection);
    // Only the current service is refetched at once. Another service's list is fetched when it is
    // next selected (see currentServiceSwitched).
    if (before.url != after.url && after.id == currentServiceId())
        refreshModels(after.id);
    return std::nullopt;
}

std::optional<QString> AppConfig::removeService(const QString& id)
{
    // Everything needed after the removal is read first: the stored entry, whether it is saved,
    // its key preference name and the current id.
    const Service* stored = m_services.find(id);
    const bool saved = isSavedService(id);
    const QString preference = stored ? stored->keyPreferenceName() : QString();
    const QString before = currentServiceId();
    if (auto problem = m_services.remove(id))
        return problem;
    // Only a saved service's kept key is erased here; run keys and fetched ids are dropped for any
    // id.
    if (saved)
        m_keys->remove(id, preference);
    m_runKeys.remove(id);
    m_fetchedIds.remove(id);
    emit servicesChanged();
    // When the removal changed the current service, the change is announced like a switch, but
    // without the first-use fetch that currentServiceSwitched would start.
    if (currentServiceId() != before) {
        rebuildAvailableModels();
        pickCurrentModel(m_availableModels);
        emit currentServiceChanged();
        emit apiKeyChanged();
        emit apiHostChanged();
    }
    return std::nullopt;
}

void AppConfig::setModelAcceptsImages(const QString& serviceId, const QString& modelId, bool acceptsImages)
{
    // The image flag is part of each ModelType that modelsOf builds, so the current service's list
    // is rebuilt and the current model re-picked to carry the new flag.
    m_services.setImageModel(serviceId, modelId, acceptsImages);
    if (serviceId == currentServiceId()) {
        rebuildAvailableModels();
        pickCurrentModel(m_availableModels);
    }
    emit serviceModelsChanged(serviceId);
    emit servicesChanged();
}

void AppConfig::useRunService(const Service& service, bool exclusive, const std::optional<QString>& key)
{
    // The run service is no longer tied to a host from setApiHost, so isCommandLineService is
    // false for it.
    m_runHost.reset();
    // A key is recorded only for an exclusive run service, which borrows from no lender.
    if (key && exclusive)
        m_runKeys.insert(service.id, *key);
    // A copy of a saved service for the run uses that service's key.
    const QString current = currentServiceId();
    // When the current service is itself a run service, its lender is passed on, so a run copy of
    // a run copy still borrows the saved service's key.
    const QString lender = m_services.isRunService(current) ? m_services.lender(current) : current;
    installRunService(service, exclusive ? QString() : lender, exclusive);
}

QString AppConfig::runServiceId(const QString& name)
{
    // Any fixed namespace does; this one is ours.
    static const QUuid kNamespace(QStringLiteral("5b0c8f4e-2a61-4d3e-9c77-8f1e6a2d4b90"));
    // A name-based (version 5) UUID: the same name always gives the same id, in every run.
    return QUuid::createUuidV5(kNamespace, name.toUtf8()).toString(QUuid::WithoutBraces);
}

bool AppConfig::isCommandLineService(const QString& id) const
{
    // True only for a non-exclusive run service while a host from setApiHost is in force; these
    // run services keep their keys in the key store.
    return m_runHost && m_services.isRunService(id) && !m_services.isExclusive();
}

void AppConfig::setApiBasePath(const QString& path)
{
    // The address depends on both the host and the path, so the current run host is applied again.
    m_apiBasePath = path;
    if (m_runHost)
        setApiHost(*m_runHost);
}

void AppConfig::setApiHost(const QString& host)
{
    const Service* run = m_services.runService();
    const bool exclusive = run && m_services.isExclusive();
    // The host setting plus the base path, normalized so that it can equal a saved service's
    // stored url.
    const QString address = ServiceAddress::normalized(ServiceAddress::fromHostSetting(host, m_apiBasePath));
    // A saved service at this address is the one named, with its own key.
    if (!exclusive) {
        for (const auto& saved : m_services.saved()) {
            if (saved.url != address)
                continue;
            m_runHost = host;
            const QString before = currentServiceId();
            // The saved match replaces the run service, which is dropped along with its fetched
            // ids and run key.
            if (run) {
                const QString runId = run->id;
                m_services.dropRunService();
                m_fetchedIds.remove(runId);
                m_runKeys.remove(runId);
                emit servicesChanged();
            }
            m_services.setCurrent(saved.id, false);
            if (before != saved.id)
                currentServiceSwitched();
            return;
        }
    }
    // No saved service matched, or the run is exclusive, so a run service is built for this
    // address.
    Service service;
    // The same address gets the same id in every run, so the key typed for
    // it is found again, under an entry of its own.
    service.id = runServiceId(address);
    // A saved service already holds the derived id, so a fresh random id is used instead.
    if (m_services.find(service.id) && !m_services.isRunService(service.id))
        service.id = jsoncoding::newLowercaseUuid();  // a kept one moved elsewhere since
    service.url = address;
    const QUrl url(service.url);
    // Named after the url's host, or after the trimmed setting when the address has no host part.
    service.name = url.host().isEmpty() ? host.trimmed() : url.host();
    // A run service keeps its protocol across hosts; a first one starts on Responses.
    service.protocol = run ? run->protocol : ServiceProtocol::responses;
    m_runHost = host;
    // Same id, same address and already current: there is nothing to install or announce.
    if (run && run->id == service.id && run->url == service.url && currentServiceId() == run->id)
        return;
    // While it has no key of its own, it uses the key of the service it
    // stands in for (without a run's service, the current one is a saved
    // one); a key given for this run goes with it to the new address.
    const QString lender = run ? m_services.lender(run->id) : currentServiceId();
    // Example: a key given for run id A moves to the new id B when the host changes, so it still
    // applies at the new address.
    if (run && run->id != service.id && m_runKeys.contains(run->id))
        m_runKeys.insert(service.id, m_runKeys.take(run->id));
    installRunService(service, exclusive ? QString() : lender, exclusive);
}

void AppConfig::installRunService(const Service& service, const QString& lenderId, bool exclusive)
{
    m_services.setRunService(service, lenderId, exclusive);
    // The service may have a new address, so its fetched ids are dropped.
    m_fetchedIds.remove(service.id);
    // Before restoreKeys has run, restoreKeys itself loads this key; afterwards, a newly installed
    // command-line service loads its own key here.
    if (m_keysRestored && isCommandLineService(service.id))
        m_keys->load(service.id, service.keyPreferenceName());
    rebuildAvailableModels();
    if (m_isInitialized)
        pickCurrentModel(m_availableModels);
    announceServiceEdit(service.id, true);
    emit currentServiceChanged();
    emit apiKeyChanged();
    emit apiHostChanged();
}

void AppConfig::setServiceProtocol(ServiceProtocol protocol)
{
    const Service current = currentService();
    if (current.protocol == protocol)
        return;
    Service run = current;
    run.protocol = protocol;
    // Cleared so that an automatic protocol is probed again.
    run.resolvedProtocol.reset();
    if (m_services.isRunService(current.id)) {
        m_services.setRunService(run, m_services.lender(current.id), m_services.isExclusive());
        announceServiceEdit(run.id, true);
        return;
    }
    // A saved service is left as it is: this run uses a copy.
    run.id = jsoncoding::newLowercaseUuid();
    run.keyPreference.clear();
    useRunService(run, false);
}

void AppConfig::useWithoutKey()
{
    // A saved service is replaced by a keyless run copy, and a run service is changed in place.
    // Either way it loses its run key and is installed with no lender, so it borrows no key.
    Service run = currentService();
    run.needsKey = false;
    if (!m_services.isRunService(run.id)) {
        run.id = jsoncoding::newLowercaseUuid();
        run.keyPreference.clear();
    }
    m_runKeys.remove(run.id);
    installRunService(run, QString(), m_services.isExclusive());
}

void AppConfig::announceServiceEdit(const QString& serviceId, bool connectionChanged)
{
    emit servicesChanged();
    // Connection changes reach the edited service and each offered service that borrows its key.
    if (!connectionChanged)
        return;
    for (const QString& id : servicesKeyedBy(serviceId))
        emit serviceConnectionChanged(id);
}

void AppConfig::rememberProtocol(const QString& serviceId, ServiceProtocol protocol)
{
    // Stored as the resolved protocol, which effectiveProtocol and later makeClient calls then
    // use.
    m_services.setResolvedProtocol(serviceId, protocol);
    // The client that learned it goes on using it; only the web search
    // offer and later clients change.
    emit servicesChanged();
}

// --- keys

QStringList AppConfig::servicesKeyedBy(const QString& ownerId) const
{
    // Only direct borrowers are listed: a service whose lender in turn borrows from ownerId is not
    // included.
    QStringList out;
    for (const auto& s : m_services.offered())
        if (s.id == ownerId || m_services.lender(s.id) == ownerId)
            out << s.id;
    return out;
}

bool AppConfig::keepsKeys(const QString& serviceId) const
{
    // Saved services and the command-line service keep their keys in the key store;
    // storeServiceKey keeps any other service's key in m_runKeys, for this run only.
    return isSavedService(serviceId) || isCommandLineService(serviceId);
}

void AppConfig::restoreKeys(bool fetch)
{
    // Keys found in the file now fetch nothing yet: the current service's
    // list is fetched once below, whether its key was found or it needs
    // none. Keys the keyring brings later fetch as they come.
    m_restoringKeys = true;
    // Set before loading, so that installRunService loads the key of any command-line service that
    // arrives later.
    m_keysRestored = true;
    for (const auto& s : m_services.offered())
        if (keepsKeys(s.id))
            m_keys->load(s.id, s.keyPreferenceName());
    m_restoringKeys = false;
    if (fetch && !needsAPIKey())
        refreshModels();
}

std::optional<QString> AppConfig::ownKey(const QString& serviceId) const
{
    const auto stored = m_keys->key(serviceId);
    // A stored sentinel or empty value counts as no key, so serviceKey falls through to the
    // lender.
    return stored && isRealKey(*stored) ? stored : std::nullopt;
}

std::optional<QString> AppConfig::serviceKey(const QString& serviceId) const
{
    // A key given for this run stands, even an empty one (none at all).
    if (const auto it = m_runKeys.constFind(serviceId); it != m_runKeys.cend())
        return isRealKey(*it) ? std::optional(*it) : std::nullopt;
    if (const auto own = ownKey(serviceId))
        return own;
    // The lender chain is followed recursively. Example: run copy R, with lender S and no key of
    // its own, returns S's key; a service with no lender and no key gets none.
    const QString lender = m_services.lender(serviceId);
    return lender.isEmpty() ? std::nullopt : serviceKey(lender);
}

bool AppConfig::serviceNeedsKey(const QString& serviceId) const
{
    // An unknown service never needs a key. A known one needs it only when it wants a key and none
    // is reachable, borrowed keys included.
    const Service* service = m_services.find(serviceId);
    return service && service->needsKey && !serviceKey(serviceId);
}

bool AppConfig::isLookingForKey(const QString& serviceId) const
{
    if (m_keys->isLooking(serviceId))
        return true;
    const QString lender = m_services.lender(serviceId);
    // Also true while the lender's key is still being looked for and this service has none of its
    // own, in the same order serviceKey tries them.
    return !lender.isEmpty() && !ownKey(serviceId) && m_keys->isLooking(lender);
}

ServiceKeys::Location AppConfig::keyLocation(const QString& serviceId) const
{
    return m_keys->location(serviceId);
}

void AppConfig::storeServiceKey(const QString& serviceId, const QString& key)
{
    const QString trimmed = key.trimmed();
    const Service* service = m_services.find(serviceId);
    // A blank key is ignored rather than stored; removeServiceKey clears one.
    if (!service || trimmed.isEmpty())
        return;
    // Storing a key for a keyless service turns key use back on, which changes the connection of
    // the service and of its borrowers.
    if (!service->needsKey) {
        m_services.setNeedsKey(serviceId, true);
        for (const QString& id : servicesKeyedBy(serviceId))
            emit serviceConnectionChanged(id);
    }
    // Any run key is dropped first, because serviceKey would otherwise keep returning it ahead of
    // the stored one.
    m_runKeys.remove(serviceId);
    // A key is kept for the address it was typed for: the command line's
    // service has an entry of its own, never its lender's.
    if (keepsKeys(serviceId))
        m_keys->store(serviceId, service->keyPreferenceName(), trimmed);
    else
        m_runKeys.insert(serviceId, trimmed);  // the demo's own service keeps it for the run
    onKeyChanged(serviceId);
    emit servicesChanged();
}

void AppConfig::removeServiceKey(const QString& serviceId)
{
    const Service* service = m_services.find(serviceId);
    if (!service)
        return;
    // Afterwards serviceKey may still find the lender's key.
    m_runKeys.remove(serviceId);
    if (keepsKeys(serviceId))
        m_keys->remove(serviceId, service->keyPreferenceName());
    onKeyChanged(serviceId);
    emit servicesChanged();
}

QString AppConfig::apiKey() const
{
    // With no key reachable this returns the sentinel, which isRealKey rejects.
    return serviceKey(currentServiceId()).value_or(kNoKeySentinel);
}

void AppConfig::setApiKey(const QString& key)
{
    const QString current = currentServiceId();
    // Kept for the run only, even an empty or sentinel value, which then hides the stored and
    // borrowed keys. onKeyChanged is told not to fetch, and a fetch follows only for a real key.
    m_runKeys.insert(current, key);
    onKeyChanged(current, false);
    if (isRealKey(key))
        refreshModels();
}

void AppConfig::onKeyChanged(const QString& ownerId, bool fetch)
{
    // Everyone whose key may have changed with ownerId's: itself, and the
    // run's own service while it borrows that key.
    bool changed = false;
    for (const QString& id : servicesKeyedBy(ownerId)) {
        const auto key = serviceKey(id);
        // The last announced key is compared, so repeated calls with the same outcome emit
        // nothing. A missing entry reads as no key, so the first call for a keyless service is
        // silent.
        if (m_announcedKeys.value(id) == key)
            continue;
        m_announcedKeys.insert(id, key);
        changed = true;
        emit serviceConnectionChanged(id);
        if (id == currentServiceId()) {
            emit apiKeyChanged();
            // While restoreKeys runs, no fetch starts here; restoreKeys fetches once at its end.
            if (fetch && key && !m_restoringKeys)
                refreshModels();
        }
    }
    if (changed)
        emit servicesChanged();
}

std::optional<QString> AppConfig::keepRunService(const QString& serviceId)
{
    if (!isCommandLineService(serviceId))
        return QStringLiteral("This service no longer exists.");
    // isCommandLineService held above, so a run service exists.
    const Service run = *m_services.runService();
    // Named after its host; another name when that one is taken.
    QString name = run.name;
    // Example: if "host.example" is taken, "host.example 2" and then "host.example 3" are tried,
    // up to 999. After that the last name tried goes to keepRunService, which reports any problem.
    for (int n = 2; m_services.nameProblem(run.id, name) && n < 1000; ++n)
        name = QStringLiteral("%1 %2").arg(run.name).arg(n);
    if (const auto problem = m_services.keepRunService(name))
        return problem;
    // Once kept, it is no longer the command-line service.
    m_runHost.reset();
    // It stops borrowing a key: only one typed for it goes with it.
    onKeyChanged(serviceId);
    announceServiceEdit(serviceId, true);
    return std::nullopt;
}

// --- models

void AppConfig::setCurrentModel(const std::optional<ModelType>& model)
{
    // Equality of entries is by id; a changed display name still counts.
    const bool changed =
        m_currentModel.has_value() != model.has_value() ||
        (model && (m_currentModel->id != model->id || m_currentModel->displayName != model->displayName ||
                   m_currentModel->isMultimodal != model->isMultimodal));
    m_currentModel = model;
    // The id is stored whenever a model is set, even an unchanged one; setting none leaves the
    // stored id as it was.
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

QList<ModelType> AppConfig::modelsOf(const QString& serviceId) const
{
    // Fetched ids keep the service's order. An id that matches a catalogue entry takes that entry,
    // and any other id is built from the id itself, with the image flag taken from the service's
    // imageModelIds.
    const QStringList ids = m_fetchedIds.value(serviceId);
    const QList<ModelType> catalogue = builtInCatalogue();
    if (ids.isEmpty())
        return catalogue;
    const Service* service = m_services.find(serviceId);
    QList<ModelType> out;
    out.reserve(ids.size());
    for (const QString& id : ids) {
        const auto known =
            std::find_if(catalogue.cbegin(), catalogue.cend(), [&](const ModelType& m) { return m.id == id; });
        if (known != catalogue.cend()) {
            out.append(*known);
            continue;
        }
        ModelType entry = ModelType::fromServiceId(id);
        entry.isMultimodal = service && service->imageModelIds.contains(id);
        out.append(entry);
    }
    return out;
}

void AppConfig::rebuildAvailableModels()
{
    QList<ModelType> models = modelsOf(currentServiceId());
    // Compared in order by id, display name and image flag; an identical list emits nothing.
    const bool same =
        std::equal(models.cbegin(), models.cend(), m_availableModels.cbegin(), m_availableModels.cend(),
                   [](const ModelType& a, const ModelType& b) {
                       return a.id == b.id && a.displayName == b.displayName && a.isMultimodal == b.isMultimodal;
                   });
    if (same)
        return;
    m_availableModels = std::move(models);
    emit availableModelsChanged();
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
        // Set directly rather than through setCurrentModel, which would overwrite the stored id.
        m_currentModel = m_availableModels.isEmpty() ? std::nullopt : std::optional(m_availableModels.first());
        if (changed)
            emit currentModelChanged();
        return;
    }
    setCurrentModel(m_availableModels.isEmpty() ? std::nullopt : std::optional(m_availableModels.first()));
}

std::optional<ModelType> AppConfig::titleModelOf(const QList<ModelType>& models)
{
    // Prefers gpt-4.1-mini, then the first model not marked multimodal, then the first of any;
    // returns nullopt only for an empty list.
    for (const auto& m : models)
        if (m.id == QLatin1String("gpt-4.1-mini"))
            return m;
    for (const auto& m : models)
        if (!m.isMultimodal)
            return m;
    if (!models.isEmpty())
        return models.first();
    return std::nullopt;
}

QString AppConfig::modelsAddress() const
{
    return modelsAddress(currentServiceId());
}

QString AppConfig::modelsAddress(const QString& serviceId) const
{
    const Service* service = m_services.find(serviceId);
    // Empty when the service is unknown or its url does not parse, which fetchModels reports as a
    // bad URL.
    const auto address = service ? ServiceAddress::parse(service->url) : std::nullopt;
    return address ? address->endpoint(QStringLiteral("/models")) : QString();
}

void AppConfig::refreshModels()
{
    refreshModels(currentServiceId());
}

void AppConfig::refreshModels(const QString& serviceId)
{
    // Unknown services are skipped, and so are services that want a key but have none reachable,
    // so no keyless request goes where a key is wanted.
    if (!m_services.find(serviceId) || serviceNeedsKey(serviceId))
        return;
    fetchModels(serviceId, nullptr);
}

void AppConfig::fetchModelsOnce(const QString& serviceId)
{
    // Nothing starts while a fetch for the id runs or after a list was stored. A failed fetch
    // stores no ids, so a later call tries again.
    if (!m_fetchedIds.contains(serviceId) && !m_fetching.contains(serviceId))
        refreshModels(serviceId);
}

void AppConfig::testService(const QString& serviceId, QObject* context,
                            std::function<void(const ModelListOutcome&)> done)
{
    // done is dropped if context is destroyed before the answer arrives. Unlike refreshModels,
    // this fetches even when a needed key is missing.
    fetchModels(serviceId, [guard = QPointer<QObject>(context), done = std::move(done)](const ModelListOutcome& o) {
        if (guard)
            done(o);
    });
}

void AppConfig::fetchModels(const QString& serviceId, FetchDone done)
{
    const QString address = modelsAddress(serviceId);
    if (address.isEmpty()) {
        if (done)
            done(ModelListOutcome{
                {}, ClientError(URLError{URLError::badURL, QStringLiteral("unsupported URL")}), false});
        return;
    }
    BuiltRequest request;
    request.url = QUrl(address);
    // Without a key no Authorization header is sent at all; a redirect to
    // another host never carries it.
    if (const auto key = serviceKey(serviceId))
        request.setHeader("Authorization", "Bearer " + key->toUtf8());
    request.timeoutMs = m_modelListTimeoutMs;
    // A child of ours: if we go away first, the request is cancelled with
    // it and nothing is applied.
    DataCall* call = DataCall::start(std::move(request), kMaxModelListBytes).release();
    call->setParent(this);
    ++m_fetchesInFlight;
    // Counted per service so fetchModelsOnce can tell a fetch is running; several fetches for one
    // id may overlap, hence a count and not a flag.
    ++m_fetching[serviceId];
    emit fetchesInFlightChanged();
    connect(call, &DataCall::finished, this, [this, call, serviceId, done] {
        call->deleteLater();
        --m_fetchesInFlight;
        if (--m_fetching[serviceId] <= 0)
            m_fetching.remove(serviceId);
        ModelListOutcome outcome;
        int status = 0;
        if (call->error()) {
            outcome.error = *call->error();
        } else {
            const DataCall::Response& response = *call->response();
            status = response.info.statusCode;
            // The status is checked first, so an error status ignores the body.
            if (status < 200 || status > 299)
                outcome.error =
                    ClientError(OpenAIError::statusError(HTTPResponseInfo{response.info.url, status, {}}, status));
            else if (response.interruption)
                outcome.error = ClientError(*response.interruption);  // what came is not the whole list
            else if (!response.tooLarge)
                outcome.models = parseModelList(response.body);
        }
        // Example: a body over the size cap gives neither models nor an error, so it is reported
        // as unreadable.
        outcome.unreadable = !outcome.error && outcome.models.isEmpty();
        if (!outcome.models.isEmpty()) {
            QStringList ids;
            for (const auto& m : outcome.models)
                ids << m.id;
            // Only a non-empty list is stored. The returned models are rebuilt through modelsOf so
            // that they carry catalogue names and image flags.
            applyFetchedIds(serviceId, ids);
            outcome.models = modelsOf(serviceId);
        }
        // A service used without a key that turns out to want one: ask.
        if (status == 401 && !serviceKey(serviceId) && serviceId == currentServiceId())
            emit keyRequired(serviceId);
        emit fetchesInFlightChanged();
        if (done)
            done(outcome);
    });
}

QList<ModelType> AppConfig::parseModelList(const QByteArray& body)
{
    // Expects an object with a data array of objects. A single non-object element rejects the
    // whole list, while an object without a non-empty string id is skipped:
    // {"data":[{"id":"a"},{}]} gives one model.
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
    QStringList ids;
    for (const auto& m : models)
        ids << m.id;
    applyFetchedIds(currentServiceId(), ids);
}

void AppConfig::applyFetchedIds(const QString& serviceId, const QStringList& ids)
{
    // An empty list never replaces a stored one, and an id of a removed service stores nothing.
    if (ids.isEmpty() || !m_services.find(serviceId))
        return;
    m_fetchedIds.insert(serviceId, ids);
    emit serviceModelsChanged(serviceId);
    if (serviceId != currentServiceId())
        return;
    rebuildAvailableModels();
    pickCurrentModel(m_availableModels);
}

void AppConfig::pickCurrentModel(const QList<ModelType>& models)
{
    if (models.isEmpty())
        return;
    // Order of choice: the remembered id if it is listed, else the current model if it is still
    // listed, else the first entry.
    const auto remembered = m_preferences.stringValue(kSelectedModelKey);
    if (remembered) {
        for (const auto& m : models) {
            if (m.id == *remembered) {
                setCurrentModel(m);
                return;
            }
        }
    }
    const auto kept = m_currentModel ? std::find_if(models.cbegin(), models.cend(),
                                                    [&](const ModelType& m) { return m.id == m_currentModel->id; })
                                     : models.cend();
    const ModelType& chosen = kept != models.cend() ? *kept : models.first();
    if (m_fetchedIds.contains(currentServiceId())) {
        // Stored: it replaces a remembered id that the service does not offer.
        setCurrentModel(chosen);
        return;
    }
    // Until the service's own list arrives the user's choice stays stored,
    // so that the list can restore it.
    const bool changed = !m_currentModel || m_currentModel->id != chosen.id ||
                         m_currentModel->displayName != chosen.displayName ||
                         m_currentModel->isMultimodal != chosen.isMultimodal;
    m_currentModel = chosen;
    if (changed)
        emit currentModelChanged();
}

}  // namespace quorvel

#include "client/OpenAI.h"

namespace quorvel {

std::shared_ptr<OpenAI> AppConfig::makeClient(const QString& serviceId) const
{
    const Service* found = m_services.find(serviceId);
    // A service not set up here gets no client: its requests go nowhere else.
    if (!found)
        return nullptr;
    const Service& service = *found;
    Configuration configuration;
    // Without a key no Authorization header is sent at all.
    configuration.token = serviceKey(service.id);
    // The resolved protocol is used once one has been learned.
    configuration.protocol = service.effectiveProtocol();
    configuration.organizationIdentifier = std::nullopt;
    configuration.timeoutInterval = m_requestTimeoutSeconds;
    // The parsed url supplies the scheme, host, port and base path.
    if (const auto address = ServiceAddress::parse(service.url)) {
        configuration.scheme = address->scheme;
        configuration.host = address->host;
        configuration.port = address->port;
        configuration.basePath = address->basePath;
    } else {
        // Not an address: requests fail with the HTTP client's own error.
        configuration.scheme = QStringLiteral("https");
        configuration.host = service.url;
        configuration.port = 443;
        configuration.basePath = QString();
    }
    auto client = std::make_shared<OpenAI>(std::move(configuration));
    // Only an automatic service that has not resolved yet learns. The callback stores what the
    // service answered with, through a QPointer, so that a destroyed AppConfig ignores it.
    if (service.protocol == ServiceProtocol::automatic && !service.resolvedProtocol) {
        client->onProtocolResolved = [self = QPointer<AppConfig>(const_cast<AppConfig*>(this)),
                                      id = service.id](ServiceProtocol protocol) {
            if (self)
                self->rememberProtocol(id, protocol);
        };
    }
    return client;
}

}  // namespace quorvel
