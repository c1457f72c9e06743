#pragma once

#include <QObject>
#include <QString>

#include <functional>

namespace quorvel {

// The system's secret store (the desktop keyring), one entry per account.
// Every operation is asynchronous: its completion runs once, later, on the
// calling thread, unless the context object is gone by then. A keyring that
// never answers never calls back; callers that cannot wait keep their own
// time limit.
class SecretStore {
public:
    enum class Status {
        ok,           // read: found; write and remove: done
        notFound,     // a keyring answered and holds no such entry
        unavailable,  // no keyring answered: none installed, no session bus, locked and refused;
                      // or a write it did not take (its prompt for a new keyring cancelled)
    };
    struct Result {
        Status status = Status::unavailable;
        QString secret;  // what a successful read found
    };
    using Completion = std::function<void(const Result&)>;

    virtual ~SecretStore() = default;

    virtual void read(const QString& account, QObject* context, Completion done) = 0;
    virtual void write(const QString& account, const QString& secret, QObject* context, Completion done) = 0;
    virtual void remove(const QString& account, QObject* context, Completion done) = 0;
};

}  // namespace quorvel
