/*
 * Joins a shared CallChannel to a QObject: the constructor registers deliver() with the channel,
 * and deliver() takes the outcome once, stores result or error, then emits finished(). Destruction
 * detaches from the channel and cancels it unless an outcome arrived.
 */
#include "client/AudioTranscriptionCall.h"

#include "client/CallChannel.h"

namespace quorvel {

AudioTranscriptionCall::AudioTranscriptionCall(std::shared_ptr<CallChannel<AudioTranscriptionResult>> channel)
    : m_channel(std::move(channel))
{
    m_channel->attach(this, [this] { deliver(); });
}

AudioTranscriptionCall::~AudioTranscriptionCall()
{
    m_channel->detach();
    if (!m_finished)
        m_channel->cancel();
}

void AudioTranscriptionCall::cancel()
{
    if (m_finished)
        return;
    m_channel->cancel();
}

void AudioTranscriptionCall::deliver()
{
    if (m_finished)
        return;
    auto outcome = m_channel->take();
    // No outcome yet leaves the call open for a later delivery.
    if (!outcome)
        return;
    m_finished = true;
    if (auto* result = std::get_if<AudioTranscriptionResult>(&*outcome))
        m_result = std::move(*result);
    else
        m_error = std::get<ClientError>(std::move(*outcome));
    emit finished();
}

}  // namespace quorvel
