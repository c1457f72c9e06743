#pragma once

#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace quorvel {

// What the reasoning status row above an answer says, the first case that
// applies: the time the model thought for once it is known, the running
// summary while the reasoning streams, "Thinking" with dots while it streams
// without a summary, and a plain "Thinking" otherwise.
class ThinkingStatus : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;

    // "thoughtFor", "summary", "streaming" or "idle". The time is absent when
    // it is undefined, null or not a number.
    Q_INVOKABLE static QString statusCase(const QVariant& generationTimeSeconds, bool isStreaming,
                                          const QString& thinkingSummary);
    // "Thought for 12.0s": one decimal, rounded the way printf rounds.
    Q_INVOKABLE static QString thoughtForText(double seconds);
};

}  // namespace quorvel
