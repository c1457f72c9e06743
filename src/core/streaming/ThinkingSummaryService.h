#pragma once

#include "platform/Clock.h"

#include <QString>

#include <functional>
#include <optional>

namespace quorvel {

// The running one-line summary of a reasoning model's thoughts: the last
// words of the reasoning text, made on the device, refreshed only after
// enough new text and enough time. Main thread only.
class ThinkingSummaryService {
public:
    static constexpr int kMinimumNewCharacters = 100;
    static constexpr qint64 kMinimumIntervalMs = 3000;
    static constexpr int kSummaryWords = 20;

    // The process-wide instance, timed by whichever clock the platform has
    // installed at the moment of each call.
    static ThinkingSummaryService& shared();

    // An instance with its own clock, which must outlive it.
    explicit ThinkingSummaryService(const Clock& clock);

    // Offers the whole reasoning text received so far. Either does nothing,
    // or calls completion once, before returning, with the new summary.
    void generateSummary(const QString& thoughts, const std::function<void(const QString&)>& completion);
    void reset();

    const QString& currentSummary() const { return m_currentSummary; }

private:
    ThinkingSummaryService() = default;
    const Clock& clock() const;

    const Clock* m_clock = nullptr;
    QString m_currentSummary;
    std::optional<qint64> m_lastGenerationMs;
    qsizetype m_summarizedContentLength = 0;
};

}  // namespace quorvel
