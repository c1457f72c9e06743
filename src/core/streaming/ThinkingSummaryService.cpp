#include "streaming/ThinkingSummaryService.h"

#include "models/Message.h"
#include "platform/Platform.h"

#include <QStringList>

namespace quorvel {

ThinkingSummaryService& ThinkingSummaryService::shared()
{
    static ThinkingSummaryService service;
    return service;
}

ThinkingSummaryService::ThinkingSummaryService(const Clock& clock) : m_clock(&clock) {}

const Clock& ThinkingSummaryService::clock() const
{
    // The shared instance outlives any clock a test installs, so it never
    // keeps one.
    return m_clock ? *m_clock : Platform::clock();
}

void ThinkingSummaryService::reset()
{
    m_currentSummary.clear();
    m_lastGenerationMs.reset();
    m_summarizedContentLength = 0;
}

void ThinkingSummaryService::generateSummary(const QString& thoughts,
                                             const std::function<void(const QString&)>& completion)
{
    // The cheap tests come first: this is offered the whole text after every
    // reasoning piece, and counting characters means walking all of it. A
    // text cannot hold more characters than UTF-16 units.
    const qint64 nowMs = clock().monotonicMs();
    if (m_lastGenerationMs && nowMs - *m_lastGenerationMs < kMinimumIntervalMs)
        return;
    if (thoughts.size() - m_summarizedContentLength < kMinimumNewCharacters)
        return;
    const qsizetype length = characterCount(thoughts);
    if (length - m_summarizedContentLength < kMinimumNewCharacters)
        return;

    m_lastGenerationMs = nowMs;
    m_summarizedContentLength = length;

    // Only the space character separates words; tabs and line breaks stay inside them.
    const QStringList words = thoughts.split(u' ', Qt::SkipEmptyParts);
    QString candidate = words.size() > kSummaryWords ? words.sliced(words.size() - kSummaryWords).join(u' ') : thoughts;
    candidate = candidate.trimmed();
    if (candidate.isEmpty())
        return;
    m_currentSummary = candidate;
    if (completion)
        completion(m_currentSummary);
}

}  // namespace quorvel
