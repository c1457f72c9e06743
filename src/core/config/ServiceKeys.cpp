/*
 * Keeps each service's key in memory, backed by the keyring or the preference file. Every
 * asynchronous keyring request goes through ask, which adds a time limit and the pending count.
 * load takes a key from the file at once and then tries to copy it into the keyring, or else asks
 * the keyring to read it. store and remove change memory first and then tell the keyring. Each
 * keyring answer is checked against the entry's generation or current key, so an answer to an
 * outdated request cannot overwrite a newer store or removal.
 */
#include "config/ServiceKeys.h"

#include "platform/Clock.h"
#include "platform/PreferenceStore.h"

#include <memory>

namespace quorvel {

using Status = SecretStore::Status;

ServiceKeys::ServiceKeys(PreferenceStore& preferences, SecretStore* keyring, Clock& clock, QObject* parent)
    : QObject(parent), m_preferences(preferences), m_keyring(keyring), m_clock(clock)
{
}

ServiceKeys::~ServiceKeys() = default;

bool ServiceKeys::isLooking(const QString& serviceId) const
{
    const auto it = m_entries.constFind(serviceId);
    return it != m_entries.cend() && it->looking;
}

std::optional<QString> ServiceKeys::key(const QString& serviceId) const
{
    const auto it = m_entries.constFind(serviceId);
    return it == m_entries.cend() ? std::nullopt : it->key;
}

ServiceKeys::Location ServiceKeys::location(const QString& serviceId) const
{
    const auto it = m_entries.constFind(serviceId);
    return it == m_entries.cend() ? Location::none : it->location;
}

void ServiceKeys::ask(Operation operation, const QString& serviceId, const QString& secret, Answer answer, Answer late)
{
    // Shared by the timer and the keyring callback: whichever comes first settles the request, and
    // the other then sees settled.
    struct Request {
        bool settled = false;
        ScheduledTask limit;
    };
    auto request = std::make_shared<Request>();
    ++m_pending;
    emit pendingRequestsChanged();
    // On timeout the keyring is taken as unavailable and answer gets an unavailable result. The
    // request stops counting as pending even though the keyring may still answer later.
    request->limit = m_clock.schedule(kKeyringTimeout, this, [this, request, answer] {
        if (request->settled)
            return;
        request->settled = true;
        setKeyringAvailable(false);
        answer(SecretStore::Result{Status::unavailable, {}});
        finishRequest();
    });
    auto done = [this, request, answer = std::move(answer), late = std::move(late)](const SecretStore::Result& r) {
        // After the timeout, a real answer marks the keyring available again and goes only to
        // late; the pending count was already lowered, so it is not lowered twice.
        if (request->settled) {
            if (r.status != Status::unavailable)
                setKeyringAvailable(true);
            if (late)
                late(r);
            return;
        }
        request->settled = true;
        // Cancelling the limit stops the timer lambda, which settled would also stop.
        request->limit.cancel();
        setKeyringAvailable(r.status != Status::unavailable);
        answer(r);
        finishRequest();
    };
    switch (operation) {
    case Operation::read: m_keyring->read(serviceId, this, std::move(done)); break;
    case Operation::write: m_keyring->write(serviceId, secret, this, std::move(done)); break;
    case Operation::remove: m_keyring->remove(serviceId, this, std::move(done)); break;
    }
}

void ServiceKeys::finishRequest()
{
    --m_pending;
    emit pendingRequestsChanged();
}

void ServiceKeys::setKeyringAvailable(bool available)
{
    // seen only ever goes from false to true; the signal fires only when either flag actually
    // changes.
    const bool seen = m_keyringSeen || available;
    if (m_keyringAvailable == available && m_keyringSeen == seen)
        return;
    m_keyringAvailable = available;
    m_keyringSeen = seen;
    emit keyringAvailabilityChanged();
}

void ServiceKeys::load(const QString& serviceId, const QString& filePreference)
{
    Entry& entry = m_entries[serviceId];
    // A known key or a read still in flight means nothing to do, so repeated loads do not send a
    // second read.
    if (entry.key || entry.looking)
        return;
    // A non-empty file key wins over the keyring and is usable at once; a copy to the keyring
    // follows.
    if (const auto stored = m_preferences.stringValue(filePreference); stored && !stored->isEmpty()) {
        entry.key = *stored;
        entry.location = Location::file;
        emit keyChanged(serviceId);
        emit locationChanged(serviceId);
        moveIntoKeyring(serviceId, filePreference);
        return;
    }
    if (!m_keyring)
        return;
    entry.looking = true;
    // The generation at the time of asking; a store or remove made meanwhile changes it and voids
    // this answer.
    const int generation = entry.generation;
    // A late answer still brings the key: the prompt may be showing, but
    // the key is there after all.
    const auto found = [this, serviceId, generation](const SecretStore::Result& r) {
        Entry& e = m_entries[serviceId];
        // Ignores an answer that is outdated, that comes when a key is already known, or that
        // carries no usable secret; the result says whether a key was set.
        if (e.generation != generation || e.key || r.status != Status::ok || r.secret.isEmpty())
            return false;
        e.key = r.secret;
        e.location = Location::keyring;
        emit keyChanged(serviceId);
        return true;
    };
    ask(
        Operation::read, serviceId, {},
        [this, serviceId, found](const SecretStore::Result& r) {
            // The timely answer always clears looking and signals, found or not, so listeners stop
            // waiting.
            m_entries[serviceId].looking = false;
            found(r);
            emit locationChanged(serviceId);
        },
        [this, serviceId, found](const SecretStore::Result& r) {
            // A late answer only matters when it actually brings the key.
            if (found(r))
                emit locationChanged(serviceId);
        });
}

void ServiceKeys::moveIntoKeyring(const QString& serviceId, const QString& filePreference)
{
    if (!m_keyring)
        return;
    // Only load calls this, right after setting the key, so the optional holds a value.
    const QString written = *m_entries[serviceId].key;
    const auto confirmed = [this, serviceId, filePreference, written](const SecretStore::Result& r) {
        if (r.status == Status::ok)
            confirmInKeyring(serviceId, filePreference, written);
    };
    // The same handler serves timely and late answers, so a write confirmed after the timeout
    // still clears the file copy.
    ask(Operation::write, serviceId, written, confirmed, confirmed);
}

void ServiceKeys::confirmInKeyring(const QString& serviceId, const QString& filePreference, const QString& written)
{
    Entry& entry = m_entries[serviceId];
    if (entry.key != written)
        return;  // replaced meanwhile; the newer key has its own write
    // The file entry is removed only if one is there.
    if (m_preferences.value(filePreference))
        m_preferences.remove(filePreference);
    entry.location = Location::keyring;
    emit locationChanged(serviceId);
}

void ServiceKeys::store(const QString& serviceId, const QString& filePreference, const QString& key)
{
    Entry& entry = m_entries[serviceId];
    const bool changed = entry.key != key;
    entry.key = key;
    // Any read still in flight now sees a different generation and drops its answer.
    ++entry.generation;
    entry.looking = false;
    // Without a keyring the file is the only place for the key, so it is written at once.
    if (!m_keyring) {
        m_preferences.setValue(filePreference, key);
        entry.location = Location::file;
    }
    if (changed)
        emit keyChanged(serviceId);
    // Emitted even when the location did not change, since store also ends any lookup that was
    // running.
    emit locationChanged(serviceId);
    if (!m_keyring)
        return;
    // Held in memory until the keyring answers; only a keyring that does
    // not take it sends it to the file.
    ask(
        Operation::write, serviceId, key,
        [this, serviceId, filePreference, key](const SecretStore::Result& r) {
            if (r.status == Status::ok) {
                confirmInKeyring(serviceId, filePreference, key);
                return;
            }
            // A failed or timed-out write falls back to the file, unless the key was replaced or
            // removed in the meantime.
            Entry& e = m_entries[serviceId];
            if (e.key != key)
                return;
            m_preferences.setValue(filePreference, key);
            e.location = Location::file;
            emit locationChanged(serviceId);
        },
        [this, serviceId, filePreference, key](const SecretStore::Result& r) {
            // A late success still moves the key out of the file.
            if (r.status == Status::ok)
                confirmInKeyring(serviceId, filePreference, key);
        });
}

void ServiceKeys::remove(const QString& serviceId, const QString& filePreference)
{
    Entry& entry = m_entries[serviceId];
    const bool had = entry.key.has_value();
    entry.key.reset();
    entry.location = Location::none;
    entry.looking = false;
    // Voids any read still in flight, so a late answer cannot bring the removed key back.
    ++entry.generation;
    if (m_preferences.value(filePreference))
        m_preferences.remove(filePreference);
    if (had)
        emit keyChanged(serviceId);
    emit locationChanged(serviceId);
    if (m_keyring)
        ask(
            Operation::remove, serviceId, {}, [](const SecretStore::Result&) {}, nullptr);
}

}  // namespace quorvel
