#pragma once

#include "platform/SecretStore.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QTimer>

#include <functional>

namespace quorvel::test {

// A keyring in memory. It answers on the next turn of the event loop, only
// when the test says so (held), never (silent), or as a keyring that is not
// there (unavailable). A held request can also end as the desktop's prompt
// for a new keyring ends when the user cancels it: nothing kept, and the
// status the real store reports for that (unavailable).
class FakeSecretStore final : public SecretStore {
public:
    enum class Mode { answering, held, silent, unavailable };

    explicit FakeSecretStore(Mode mode = Mode::answering) : mode(mode) {}

    Mode mode;
    QHash<QString, QString> entries;
    int writes = 0;

    void read(const QString& account, QObject* context, Completion done) override
    {
        enqueue(context, std::move(done), [this, account] {
            const auto it = entries.constFind(account);
            return it == entries.cend() ? Result{Status::notFound, {}} : Result{Status::ok, *it};
        });
    }
    void write(const QString& account, const QString& secret, QObject* context, Completion done) override
    {
        enqueue(context, std::move(done), [this, account, secret] {
            entries.insert(account, secret);
            ++writes;
            return Result{Status::ok, {}};
        });
    }
    void remove(const QString& account, QObject* context, Completion done) override
    {
        enqueue(context, std::move(done), [this, account] {
            return Result{entries.remove(account) ? Status::ok : Status::notFound, {}};
        });
    }

    // Answers every held request, in order.
    void answerHeld()
    {
        const auto held = std::move(m_held);
        m_held.clear();
        for (const auto& request : held)
            request.answer();
    }
    // Every held request ends as a cancelled keyring prompt does.
    void cancelHeld()
    {
        const auto held = std::move(m_held);
        m_held.clear();
        for (const auto& request : held)
            request.cancel();
    }
    int heldCount() const { return int(m_held.size()); }

private:
    void enqueue(QObject* context, Completion done, std::function<Result()> act)
    {
        const QPointer<QObject> guard(context);
        if (mode == Mode::unavailable) {
            QTimer::singleShot(0, [guard, done = std::move(done)] {
                if (guard)
                    done(Result{Status::unavailable, {}});
            });
            return;
        }
        auto answer = [guard, done, act = std::move(act)] {
            const Result result = act();
            if (guard)
                done(result);
        };
        if (mode == Mode::answering)
            QTimer::singleShot(0, answer);
        else if (mode == Mode::held)
            m_held.append({answer, [guard, done] {
                               if (guard)
                                   done(Result{Status::unavailable, {}});
                           }});
    }

    struct Held {
        std::function<void()> answer;
        std::function<void()> cancel;
    };
    QList<Held> m_held;
};

}  // namespace quorvel::test
