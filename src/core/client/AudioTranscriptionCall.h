#pragma once

#include "client/AudioTranscriptionResult.h"
#include "client/ClientError.h"

#include <QObject>

#include <memory>
#include <optional>

namespace quorvel {

template <typename Result> class CallChannel;

// A transcription upload in flight. finished() is emitted once, on the thread
// that started it; then result() or error() holds the outcome. cancel() or
// destroying the object cancels the HTTP task; no signal follows a cancel.
class AudioTranscriptionCall : public QObject {
    Q_OBJECT
public:
    ~AudioTranscriptionCall() override;

    void cancel();
    bool isFinished() const { return m_finished; }
    const std::optional<AudioTranscriptionResult>& result() const { return m_result; }
    const std::optional<ClientError>& error() const { return m_error; }

signals:
    void finished();

private:
    friend class OpenAI;
    explicit AudioTranscriptionCall(std::shared_ptr<CallChannel<AudioTranscriptionResult>> channel);
    void deliver();

    std::shared_ptr<CallChannel<AudioTranscriptionResult>> m_channel;
    bool m_finished = false;
    std::optional<AudioTranscriptionResult> m_result;
    std::optional<ClientError> m_error;
};

}  // namespace quorvel
