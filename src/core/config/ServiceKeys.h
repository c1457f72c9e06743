#pragma once

#include "platform/SecretStore.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace quorvel {

class Clock;
class PreferenceStore;

// The keys of the services: one keyring entry per service, or, where no
// keyring answers (none there, no session bus, locked and refused, or
// silent for kKeyringTimeout), a preference in the owner-only preference
// file. A key found in the file moves into the keyring as soon as one takes
// it, and leaves the file only once the keyring has confirmed the write.
// Nothing waits on the keyring: a key is usable from the moment it is known.
// Keys are never written anywhere else. Main thread only.
class ServiceKeys : public QObject {
    Q_OBJECT
public:
    enum class Location { none, keyring, file };
    static constexpr std::chrono::milliseconds kKeyringTimeout{5000};

    // Without a keyring (nullptr) every key lives in the file.
    ServiceKeys(PreferenceStore& preferences, SecretStore* keyring, Clock& clock, QObject* parent = nullptr);
    ~ServiceKeys() override;

    // Finds the key of a service: in the file at once (moving it into the
    // keyring), otherwise by asking the keyring. A key already known stays.
    void load(const QString& serviceId, const QString& filePreference);
    // Whether the keyring was asked for the service's key and has not answered.
    bool isLooking(const QString& serviceId) const;
    std::optional<QString> key(const QString& serviceId) const;
    Location location(const QString& serviceId) const;
    // Sets and keeps a key: in the keyring, or in the file when none answers.
    void store(const QString& serviceId, const QString& filePreference, const QString& key);
    // Forgets the key everywhere it is kept.
    void remove(const QString& serviceId, const QString& filePreference);

    // Whether the keyring answered the last time it was asked; nothing
    // before it was ever asked.
    std::optional<bool> keyringAvailable() const { return m_keyringAvailable; }
    // Whether a keyring answered any request in this run (found a key, took
    // one, or had none): one is there, even when it did not take a key (its
    // prompt for a new keyring cancelled, or left open past the limit).
    bool keyringSeen() const { return m_keyringSeen; }
    // Keyring requests not answered yet (and not given up on).
    int pendingRequests() const { return m_pending; }

signals:
    void keyChanged(const QString& serviceId);
    // Where a key is kept changed, or a lookup ended.
    void locationChanged(const QString& serviceId);
    // keyringAvailable() or keyringSeen() changed.
    void keyringAvailabilityChanged();
    void pendingRequestsChanged();

private:
    struct Entry {
        std::optional<QString> key;
        Location location = Location::none;
        bool looking = false;
        // Counts the user's stores and removals: an answer to a request made
        // before one of them says nothing about the key now.
        int generation = 0;
    };
    enum class Operation { read, write, remove };
    using Answer = std::function<void(const SecretStore::Result&)>;
    // Sends one request to the keyring under the time limit. answer gets the
    // outcome, unavailable once the limit has passed; late gets what the
    // keyring says after that, if it ever does.
    void ask(Operation operation, const QString& serviceId, const QString& secret, Answer answer, Answer late);
    void moveIntoKeyring(const QString& serviceId, const QString& filePreference);
    // The keyring holds written: the file's copy of the key can go.
    void confirmInKeyring(const QString& serviceId, const QString& filePreference, const QString& written);
    void setKeyringAvailable(bool available);
    void finishRequest();

    PreferenceStore& m_preferences;
    SecretStore* m_keyring;
    Clock& m_clock;
    QHash<QString, Entry> m_entries;
    std::optional<bool> m_keyringAvailable;
    bool m_keyringSeen = false;
    int m_pending = 0;
};

}  // namespace quorvel
