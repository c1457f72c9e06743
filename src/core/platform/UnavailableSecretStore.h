#pragma once

#include "platform/SecretStore.h"

namespace quorvel {

// A secret store for runs that must not touch the user's keyring (the demo,
// throwaway tool runs): every operation answers that no keyring is there.
class UnavailableSecretStore final : public SecretStore {
public:
    void read(const QString& account, QObject* context, Completion done) override;
    void write(const QString& account, const QString& secret, QObject* context, Completion done) override;
    void remove(const QString& account, QObject* context, Completion done) override;

private:
    static void answer(QObject* context, Completion done);
};

}  // namespace quorvel
