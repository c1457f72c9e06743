#include "platform/QtKeychainSecretStore.h"

#include <QPointer>

#include <qt6keychain/keychain.h>

namespace quorvel {

namespace {
SecretStore::Status statusOf(const QKeychain::Job& job)
{
    switch (job.error()) {
    case QKeychain::NoError: return SecretStore::Status::ok;
    case QKeychain::EntryNotFound:
        // A desktop without a keyring yet asks for a new keyring's password
        // when the first key is written; cancelled or dismissed, the write
        // fails on the keyring that was never made ("Object does not exist
        // at path .../collection/login": OtherError through libsecret, or
        // EntryNotFound where the service names the missing object its own
        // way). Either way the keyring did not take the key.
        if (qobject_cast<const QKeychain::WritePasswordJob*>(&job))
            return SecretStore::Status::unavailable;
        return SecretStore::Status::notFound;
    default:
        // No backend, no bus, access refused, a locked keyring the user did
        // not open: all mean that this key has to live elsewhere.
        return SecretStore::Status::unavailable;
    }
}

void run(QKeychain::Job* job, const QString& account, QObject* context, SecretStore::Completion done)
{
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->setKey(account);
    QObject::connect(job, &QKeychain::Job::finished,
                     [guard = QPointer<QObject>(context), done = std::move(done)](QKeychain::Job* finished) {
                         if (!guard)
                             return;
                         SecretStore::Result result{statusOf(*finished), {}};
                         if (const auto* read = qobject_cast<QKeychain::ReadPasswordJob*>(finished);
                             read && result.status == SecretStore::Status::ok)
                             result.secret = read->textData();
                         done(result);
                     });
    job->start();
}
}  // namespace

QtKeychainSecretStore::QtKeychainSecretStore(QString serviceName) : m_serviceName(std::move(serviceName)) {}

void QtKeychainSecretStore::read(const QString& account, QObject* context, Completion done)
{
    run(new QKeychain::ReadPasswordJob(m_serviceName), account, context, std::move(done));
}

void QtKeychainSecretStore::write(const QString& account, const QString& secret, QObject* context, Completion done)
{
    auto* job = new QKeychain::WritePasswordJob(m_serviceName);
    job->setTextData(secret);
    run(job, account, context, std::move(done));
}

void QtKeychainSecretStore::remove(const QString& account, QObject* context, Completion done)
{
    run(new QKeychain::DeletePasswordJob(m_serviceName), account, context, std::move(done));
}

}  // namespace quorvel
