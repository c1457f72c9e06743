/*
 * Holds the saved services, persisted as a JSON array in the preferences, plus an optional run
 * service that lives only for this run and is never saved. An exclusive run service is the only
 * one offered or found; the saved ones are hidden. Every lookup goes through find, which checks
 * the run service first, so the mutating methods work on either kind and save only when a saved
 * service changed. The current id is remembered in the preferences only for saved services.
 * current() falls back to m_saved.first(), so load, which leaves at least one saved service, comes
 * before it.
 */
#include "config/ServiceList.h"

#include "config/ServiceAddress.h"
#include "platform/PreferenceStore.h"

#include <QUrl>

namespace quorvel {

namespace {
const QString kNoName = QStringLiteral("Enter a name for the service.");
const QString kNameTaken = QStringLiteral("Another service already has this name.");
const QString kLastService = QStringLiteral("At least one service is needed.");
const QString kUnknown = QStringLiteral("This service no longer exists.");
}  // namespace

ServiceList::ServiceList(PreferenceStore& preferences) : m_preferences(preferences) {}

void ServiceList::load(const QString& builtInHost)
{
    // Reloading replaces the whole saved list.
    m_saved.clear();
    if (const auto stored = m_preferences.arrayValue(kServicesKey)) {
        for (const auto& element : *stored) {
            auto service = decodeService(element);
            // A record that repeats an id or a name is a hand edit gone
            // wrong; the first one stands.
            if (service && !find(service->id) && !nameProblem(service->id, service->name))
                m_saved.append(std::move(*service));
        }
    }
    // Nothing usable was stored: a first service is built from the built-in host and saved, so the
    // list is never empty after load.
    if (m_saved.isEmpty()) {
        Service first;
        first.id = jsoncoding::newLowercaseUuid();
        first.url = ServiceAddress::fromHostSetting(builtInHost, QStringLiteral("/v1"));
        const QUrl url(first.url);
        first.name = url.host().isEmpty() ? builtInHost.trimmed() : url.host();
        if (first.name.isEmpty())
            first.name = QStringLiteral("Service");
        first.protocol = ServiceProtocol::responses;
        first.needsKey = true;
        // Keeps kLegacyKeyPreference, so keyPreferenceName returns that name for this service
        // instead of "apiKey.<id>".
        first.keyPreference = kLegacyKeyPreference;
        m_saved.append(first);
        m_currentId = first.id;
        save();
        m_preferences.setValue(kCurrentServiceIdKey, m_currentId);
        return;
    }
    const auto current = m_preferences.stringValue(kCurrentServiceIdKey);
    // A remembered id that no longer exists falls back to the first saved service.
    m_currentId = current && find(*current) ? *current : m_saved.first().id;
}

QList<Service> ServiceList::offered() const
{
    QList<Service> out;
    // The run service always comes first in the list.
    if (m_run)
        out.append(*m_run);
    if (!m_exclusive)
        out.append(m_saved);
    return out;
}

const Service* ServiceList::find(const QString& id) const
{
    if (m_run && m_run->id == id)
        return &*m_run;
    if (m_exclusive)
        return nullptr;
    for (const auto& s : m_saved)
        if (s.id == id)
            return &s;
    return nullptr;
}

Service* ServiceList::findMutable(const QString& id)
{
    // find returns pointers into this object's own members, so the non-const method may write
    // through them.
    return const_cast<Service*>(find(id));
}

const Service* ServiceList::findByName(const QString& nameOrId) const
{
    // A name match, trimmed and without regard to case, wins over an id match.
    for (const auto& s : offered())
        if (s.name.compare(nameOrId.trimmed(), Qt::CaseInsensitive) == 0)
            return find(s.id);
    return find(nameOrId.trimmed());
}

const Service& ServiceList::current() const
{
    // When the current id is gone, the run service and then the first saved one stand in.
    if (const Service* s = find(m_currentId))
        return *s;
    if (m_run)
        return *m_run;
    return m_saved.first();
}

bool ServiceList::setCurrent(const QString& id, bool remember)
{
    if (!find(id))
        return false;
    m_currentId = id;
    // A run service is never written as current, because it is not saved and would not be found
    // after a restart.
    if (remember && !isRunService(id))
        m_preferences.setValue(kCurrentServiceIdKey, id);
    return true;
}

void ServiceList::setRunService(const Service& service, const QString& lenderId, bool exclusive)
{
    m_run = service;
    m_run->url = ServiceAddress::normalized(m_run->url);
    // A lender equal to the service's own id is stored as empty.
    m_runLender = lenderId == service.id ? QString() : lenderId;
    m_exclusive = exclusive;
    // The run service becomes current without changing the remembered id.
    m_currentId = service.id;
}

QString ServiceList::lender(const QString& id) const
{
    return isRunService(id) ? m_runLender : QString();
}

std::optional<QString> ServiceList::keepRunService(const QString& name)
{
    // There is nothing to keep without a run service, and an exclusive one cannot be kept.
    if (!m_run || m_exclusive)
        return kUnknown;
    // The checks run on a copy, so a refused name leaves the run service as it was.
    Service kept = *m_run;
    kept.name = name.trimmed();
    if (const auto problem = nameProblem(kept.id, kept.name))
        return problem;
    if (const auto problem = ServiceAddress::problem(kept.url))
        return problem;
    // Its key, if it has one, is already under its id, where a saved
    // service's key is looked for.
    kept.keyPreference.clear();
    m_run.reset();
    m_runLender.clear();
    m_saved.append(kept);
    save();
    return std::nullopt;
}

void ServiceList::dropRunService()
{
    if (!m_run || m_exclusive)
        return;
    // The current id moves only if the dropped service was current, to the remembered saved
    // service or else the first one.
    const bool wasCurrent = m_currentId == m_run->id;
    m_run.reset();
    m_runLender.clear();
    if (wasCurrent) {
        const auto remembered = m_preferences.stringValue(kCurrentServiceIdKey);
        m_currentId = remembered && find(*remembered) ? *remembered : m_saved.first().id;
    }
}

std::optional<QString> ServiceList::nameProblem(const QString& id, const QString& name) const
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return kNoName;
    // The service's own id is skipped, so renaming a service to its own name in another case
    // passes.
    for (const auto& s : offered())
        if (s.id != id && s.name.compare(trimmed, Qt::CaseInsensitive) == 0)
            return kNameTaken;
    return std::nullopt;
}

std::optional<QString> ServiceList::add(Service& service)
{
    // An empty or clashing id is replaced by a fresh UUID, which also reaches the caller's
    // service.
    if (service.id.isEmpty() || find(service.id))
        service.id = jsoncoding::newLowercaseUuid();
    service.name = service.name.trimmed();
    service.url = ServiceAddress::withDefaultPath(service.url);
    if (const auto problem = nameProblem(service.id, service.name))
        return problem;
    if (const auto problem = ServiceAddress::problem(service.url))
        return problem;
    // A new service's key goes under "apiKey.<id>", and its protocol has not been resolved yet.
    service.keyPreference.clear();
    service.resolvedProtocol.reset();
    m_saved.append(service);
    save();
    return std::nullopt;
}

std::optional<QString> ServiceList::update(const Service& edited)
{
    Service* stored = findMutable(edited.id);
    if (!stored)
        return kUnknown;
    Service next = edited;
    next.name = next.name.trimmed();
    next.url = ServiceAddress::normalized(next.url);
    // A new address follows the rule for bare hosts; one kept from before
    // is left as it was written then.
    if (next.url != stored->url)
        next.url = ServiceAddress::withDefaultPath(next.url);
    if (const auto problem = nameProblem(next.id, next.name))
        return problem;
    if (const auto problem = ServiceAddress::problem(next.url))
        return problem;
    // What was learned about the old address or protocol says nothing about the new.
    if (next.url != stored->url || next.protocol != stored->protocol)
        next.resolvedProtocol.reset();
    // The key preference cannot be changed through an edit.
    next.keyPreference = stored->keyPreference;
    *stored = next;
    // An edited run service changes in memory only.
    if (!isRunService(next.id))
        save();
    return std::nullopt;
}

std::optional<QString> ServiceList::remove(const QString& id)
{
    if (isRunService(id)) {
        // The run service can go only when a saved service is left to fall back to.
        if (m_exclusive || m_saved.isEmpty())
            return kLastService;
        m_run.reset();
        m_runLender.clear();
        if (m_currentId == id)
            m_currentId = m_preferences.stringValue(kCurrentServiceIdKey).value_or(QString());
        return std::nullopt;
    }
    const auto it = std::find_if(m_saved.begin(), m_saved.end(), [&](const Service& s) { return s.id == id; });
    // While the run service is exclusive, saved services are hidden and cannot be removed.
    if (it == m_saved.end() || m_exclusive)
        return kUnknown;
    // The last saved service stays unless a run service remains.
    if (m_saved.size() == 1 && !m_run)
        return kLastService;
    m_saved.erase(it);
    save();
    if (m_currentId == id) {
        // The run service, if there is one, becomes current; otherwise the first saved service
        // becomes current and is remembered.
        m_currentId = m_run ? m_run->id : m_saved.first().id;
        if (!m_run)
            m_preferences.setValue(kCurrentServiceIdKey, m_currentId);
    }
    return std::nullopt;
}

void ServiceList::setResolvedProtocol(const QString& id, std::optional<ServiceProtocol> protocol)
{
    Service* s = findMutable(id);
    // Only automatic services record a resolved protocol, and an unchanged value writes nothing.
    if (!s || s->protocol != ServiceProtocol::automatic || s->resolvedProtocol == protocol)
        return;
    s->resolvedProtocol = protocol;
    if (!isRunService(id))
        save();
}

void ServiceList::setImageModel(const QString& id, const QString& modelId, bool acceptsImages)
{
    Service* s = findMutable(id);
    // Nothing happens when the model is already in the wanted state, e.g. adding a model that is
    // already listed.
    if (!s || modelId.isEmpty() || s->imageModelIds.contains(modelId) == acceptsImages)
        return;
    if (acceptsImages)
        s->imageModelIds.append(modelId);
    else
        s->imageModelIds.removeAll(modelId);
    if (!isRunService(id))
        save();
}

void ServiceList::setNeedsKey(const QString& id, bool needsKey)
{
    Service* s = findMutable(id);
    // An unchanged value is not saved again.
    if (!s || s->needsKey == needsKey)
        return;
    s->needsKey = needsKey;
    if (!isRunService(id))
        save();
}

void ServiceList::save()
{
    // The whole array is rewritten each time from m_saved alone, so the run service never reaches
    // the file.
    PreferenceStore::Array array = PreferenceStore::Array::array();
    for (const auto& s : m_saved) {
        Json j = s;
        array.push_back(std::move(j));
    }
    m_preferences.setArrayValue(kServicesKey, array);
}

}  // namespace quorvel
