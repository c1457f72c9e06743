#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace quorvel {

// How the text cursors of the interface blink. Qt's own cursors repaint their
// field every half period for as long as it has the keyboard, and every
// repaint is a frame of the whole window: a window left alone with a long
// answer on screen would draw for ever. Our cursors (BlinkingCursor.qml) blink
// on a timer of their own with the desktop's period, only for `timeout` after
// the last key, click or focus change, as desktop cursors do, and then stay
// lit, so an idle window draws nothing.
class TextCursorBlink : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // A whole on-and-off cycle in milliseconds; 0 when the desktop asks for a
    // steady cursor.
    Q_PROPERTY(int period READ period CONSTANT)
    Q_PROPERTY(int timeout READ timeout CONSTANT)

public:
    static constexpr int kTimeoutMs = 10000;

    explicit TextCursorBlink(QObject* parent = nullptr);

    // Keeps the desktop's blink period for our cursors and stops Qt's own
    // blinking. Call once, before any text field is made.
    static void takeOverFromQt();

    int period() const;
    int timeout() const { return kTimeoutMs; }
};

}  // namespace quorvel
