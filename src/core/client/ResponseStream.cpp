#include "client/ResponseStream.h"

#include "client/StreamChannel.h"

#include <QElapsedTimer>
#include <QPointer>

#include <algorithm>
#include <iterator>

namespace quorvel {

namespace {
// The longest stretch of event delivery before other queued work gets a turn.
constexpr qint64 kSliceMs = 8;
}  // namespace

ResponseStream::ResponseStream(std::shared_ptr<StreamChannel> channel) : m_channel(std::move(channel))
{
    m_quietEnd.setSingleShot(true);
    m_quietEnd.setTimerType(Qt::PreciseTimer);
    connect(&m_quietEnd, &QTimer::timeout, this, &ResponseStream::drain);
    m_resume.setSingleShot(true);
    connect(&m_resume, &QTimer::timeout, this, [this] { deliver(false); });
    m_channel->attach(this, [this] { drain(); });
}

void ResponseStream::setDeliveryInterval(std::chrono::milliseconds interval)
{
    interval = std::max(interval, std::chrono::milliseconds(0));
    const bool sooner = interval < m_interval;
    m_interval = interval;
    // A quiet window of the longer interval ends now: what gathered in it
    // comes on the next turn, and the shorter windows follow from there.
    if (sooner && m_quietEnd.isActive())
        m_quietEnd.start(0);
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
    m_quietEnd.stop();
    auto batch = m_channel->take(m_interval);
    // Events that came end with a quiet window: what arrives in it is
    // taken when it closes.
    if (batch.paced && m_interval.count() > 0 && !batch.finished)
        m_quietEnd.start(m_interval);
    if (batch.resolvedProtocol) {
        QPointer<ResponseStream> self(this);
        emit protocolResolved(*batch.resolvedProtocol);
        // A receiver may cancel or destroy the stream.
        if (!self || m_cancelled)
            return;
    }
    // A few events at a model's pace cost next to nothing to hand over:
    // they go in one piece, so that a delivery is never split in two
    // (which would undo the quiet window). A burst goes in slices.
    const bool whole = batch.paced && m_pending.empty();
    // A burst's batch holds thousands of events: taken over whole when
    // nothing is waiting, rather than moved one by one.
    if (m_pending.empty())
        m_pending.swap(batch.events);
    else
        std::move(batch.events.begin(), batch.events.end(), std::back_inserter(m_pending));
    if (batch.finished) {
        m_finishPending = true;
        m_finishError = std::move(batch.error);
    }
    deliver(whole);
}

void ResponseStream::deliver(bool whole)
{
    QPointer<ResponseStream> self(this);
    QElapsedTimer slice;
    slice.start();
    while (!m_pending.empty()) {
        if (m_cancelled)
            return;
        if (!whole && slice.elapsed() >= kSliceMs) {
            // Let other work run (a frame, input), then carry on from here.
            m_resume.start(0);
            return;
        }
        const ResponseStreamEvent e = std::move(m_pending.front());
        m_pending.pop_front();
        emit eventReceived(e);
        // A receiver may cancel or destroy the stream.
        if (!self)
            return;
    }
    if (m_finishPending && !m_cancelled && !m_finished) {
        m_finished = true;
        emit finished(m_finishError);
    }
}

}  // namespace quorvel
