#include "platform/UnavailableSecretStore.h"

#include <QPointer>
#include <QTimer>

namespace quorvel {

void UnavailableSecretStore::answer(QObject* context, Completion done)
{
    // Later, as a real keyring answers: callers may rely on not being called
    // back from inside their own call.
    QTimer::singleShot(0, context, [done = std::move(done)] { done(Result{Status::unavailable, {}}); });
}

void UnavailableSecretStore::read(const QString&, QObject* context, Completion done)
{
    answer(context, std::move(done));
}

void UnavailableSecretStore::write(const QString&, const QString&, QObject* context, Completion done)
{
    answer(context, std::move(done));
}

void UnavailableSecretStore::remove(const QString&, QObject* context, Completion done)
{
    answer(context, std::move(done));
}

}  // namespace quorvel
