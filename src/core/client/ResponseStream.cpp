#include "client/ResponseStream.h"

#include "client/StreamChannel.h"

#include <QPointer>

namespace quorvel {

ResponseStream::ResponseStream(std::shared_ptr<StreamChannel> channel) : m_channel(std::move(channel))
{
    m_channel->attach(this, [this] { drain(); });
}

ResponseStream::~ResponseStream()
{
    m_channel->detach();
    if (!m_finished)
        m_channel->cancel();
}

void ResponseStream::cancel()
{
    if (m_cancelled || m_finished)
        return;
    m_cancelled = true;
    m_channel->cancel();
}

void ResponseStream::drain()
{
    auto batch = m_channel->take();
    QPointer<ResponseStream> self(this);
    for (const auto& e : batch.events) {
        if (m_cancelled)
            return;
        emit event(e);
        // A receiver may cancel or destroy the stream.
        if (!self)
            return;
    }
    if (batch.finished && !m_cancelled) {
        m_finished = true;
        emit finished(batch.error);
    }
}

}  // namespace quorvel
