#pragma once

#include "client/AudioTranscriptionResult.h"
#include "client/ClientError.h"

#include <QObject>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <variant>

namespace quorvel {

// Carries the one outcome of a non-streaming call from the worker thread to
// the caller's thread.
class CallChannel : public std::enable_shared_from_this<CallChannel> {
public:
    using Outcome = std::variant<AudioTranscriptionResult, ClientError>;

    // Worker side; only the first outcome counts.
    void complete(Outcome outcome);

    // Caller side.
    void attach(QObject* consumer, std::function<void()> deliver);
    void detach();
    void cancel();
    std::optional<Outcome> take();
    bool isCancelled() const;

    // Worker side: aborts the HTTP task.
    std::function<void()> cancelRequest;

private:
    void notifyLocked();

    mutable std::mutex m_mutex;
    std::optional<Outcome> m_outcome;
    bool m_cancelled = false;
    QObject* m_consumer = nullptr;
    std::function<void()> m_deliver;
};

}  // namespace quorvel
