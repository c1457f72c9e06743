#pragma once

#include "platform/SecretStore.h"

namespace quorvel {

// The desktop keyring through QtKeychain: the Secret Service (GNOME and
// others) or KWallet, over the session bus. Entries are filed under the
// application's name with the account as their key. Its plain-file fallback
// stays off: a key that no keyring takes is the caller's to place.
class QtKeychainSecretStore final : public SecretStore {
public:
    explicit QtKeychainSecretStore(QString serviceName = QStringLiteral("Quorvel"));

    void read(const QString& account, QObject* context, Completion done) override;
    void write(const QString& account, const QString& secret, QObject* context, Completion done) override;
    void remove(const QString& account, QObject* context, Completion done) override;

private:
    QString m_serviceName;
};

}  // namespace quorvel
