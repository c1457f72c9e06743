#include "MathTypesetter.h"

#include "MathEngine.h"
#include "MathWorker.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

namespace quorvel {

namespace {

int costKiB(const MathKey& key, const MathRendering& rendering)
{
    const qint64 bytes = rendering.image.sizeInBytes() + (key.latex.size() + rendering.error.size()) * 2 + 256;
    return int(bytes / 1024 + 1);
}

}  // namespace

MathTypesetter& MathTypesetter::shared()
{
    // Ended by the application object's first step of teardown, while the
    // application still exists: the worker may be starting its engine, which
    // needs the application.
    static QPointer<MathTypesetter> instance;
    if (!instance) {
        instance = new MathTypesetter(nullptr);
        qAddPostRoutine([] { delete instance.data(); });
    }
    return *instance;
}

MathTypesetter::MathTypesetter(QObject* parent)
    : QObject(parent), m_images(int(defaultCacheBytes / 1024)), m_timeLimit(MathEngine::defaultTimeLimit)
{
}

MathTypesetter::~MathTypesetter()
{
    if (!m_thread)
        return;
    // The worker is deleted by its own thread as that thread ends (see
    // startWorker); quit() needs no event to be delivered, so this also works
    // while the application object itself is being torn down.
    m_worker->stop();
    m_thread->quit();
    if (m_thread->wait(5000))
        delete m_thread;
    // Otherwise a formula ignored its interruption: leave the thread behind
    // rather than hang the exit.
}

void MathTypesetter::startWorker()
{
    m_thread = new QThread;
    m_thread->setObjectName(QStringLiteral("MathTypesetter"));
    QPointer<MathTypesetter> self(this);
    m_worker = new MathWorker([self](const MathKey& key, const MathRendering& rendering) {
        if (!self)
            return;
        QMetaObject::invokeMethod(
            self, [self, key, rendering] { self->deliver(key, rendering); }, Qt::QueuedConnection);
    });
    m_worker->setTimeLimit(m_timeLimit);
    m_worker->moveToThread(m_thread);
    connect(m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    m_thread->start();
}

std::optional<MathRendering> MathTypesetter::cached(const MathKey& key) const
{
    if (const MathRendering* rendering = m_images.object(key))
        return *rendering;
    return std::nullopt;
}

std::optional<MathRendering> MathTypesetter::request(const MathKey& key, QObject* context, Done done)
{
    if (auto known = cached(key))
        return known;
    auto pending = m_pending.find(key);
    if (pending != m_pending.end()) {
        pending->append({context, std::move(done)});
        return std::nullopt;
    }
    m_pending.insert(key, {{context, std::move(done)}});
    if (!m_thread)
        startWorker();
    MathWorker* worker = m_worker;
    QMetaObject::invokeMethod(
        worker, [worker, key] { worker->typeset(key); }, Qt::QueuedConnection);
    return std::nullopt;
}

void MathTypesetter::deliver(const MathKey& key, const MathRendering& rendering)
{
    m_images.insert(key, new MathRendering(rendering), costKiB(key, rendering));
    const QList<Waiter> waiters = m_pending.take(key);
    for (const Waiter& waiter : waiters) {
        if (waiter.context && waiter.done)
            waiter.done(rendering);
    }
    if (m_pending.isEmpty())
        emit idle();
}

bool MathTypesetter::waitForIdle(int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!m_pending.isEmpty() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    return m_pending.isEmpty();
}

void MathTypesetter::setTimeLimit(std::chrono::milliseconds limit)
{
    m_timeLimit = limit;
    if (m_worker)
        m_worker->setTimeLimit(limit);
}

void MathTypesetter::setCacheLimit(qint64 bytes)
{
    m_images.setMaxCost(int(std::max<qint64>(1, bytes / 1024)));
}

}  // namespace quorvel
