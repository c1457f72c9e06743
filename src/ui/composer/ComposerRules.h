#pragma once

#include "conversation/ChatViewModel.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace quorvel {

// The composer's rules that are worth a test of their own: the editor's
// height range, the placeholder, how picked photos are named, how dictated
// text joins what is already written, which host makes Return send, and
// handing picked pictures to the controller.
class ComposerRules : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(qreal minEditorHeight READ minEditorHeight CONSTANT)
    Q_PROPERTY(qreal maxEditorHeight READ maxEditorHeight CONSTANT)
public:
    using QObject::QObject;

    static constexpr qreal kMinEditorHeight = 72;
    static constexpr qreal kMaxEditorHeight = 180;
    static qreal minEditorHeight() { return kMinEditorHeight; }
    static qreal maxEditorHeight() { return kMaxEditorHeight; }

    // The editor's height for the height its text needs: never below the
    // minimum; past the maximum the editor scrolls inside instead of growing.
    Q_INVOKABLE static qreal editorHeight(qreal fittingHeight);

    // "What's on your mind?" before the first message of a conversation,
    // "Message" after it.
    Q_INVOKABLE static QString placeholderText(bool conversationHasMessages);

    // The controller itself when it is a ChatViewModel, else null: for the
    // views typed on it, which a stand-in controller cannot fill.
    Q_INVOKABLE static quorvel::ChatViewModel* asController(QObject* controller);

    // Whether the controller's current conversation has a message. Any other
    // object (a stand-in) answers through its currentChatHasMessages property.
    Q_INVOKABLE static bool conversationHasMessages(QObject* controller);
    // The index of the current conversation's last user message, or -1.
    Q_INVOKABLE static int lastUserMessageIndex(QObject* controller);

    // What to do when the microphone is refused: the platform's settings on a
    // phone, the sound settings and the device itself on a computer.
    Q_INVOKABLE static QString microphoneRefusedSentence();

    // A picked photo keeps its file's own name; "Photo.jpg" names one that
    // has none.
    Q_INVOKABLE static QString photoFileName(const QString& path);

    // Dictated text added after what is already written, with one space
    // between them; an empty field takes it as it is.
    Q_INVOKABLE static QString withDictation(const QString& text, const QString& transcript);

    // On a computer Return sends and Shift+Return breaks the line; on a phone
    // or tablet Return is an ordinary line break.
    Q_INVOKABLE static bool returnKeySends();

    // The photo picker's filters: the picture formats the controller decodes.
    Q_INVOKABLE static QStringList photoNameFilters();

    // Reads a picked picture in a main-thread task of its own and hands its
    // bytes to the controller's addImageAttachment(data, fileName) under
    // `fileName`. A file that cannot be read, or reads empty, is skipped
    // without a word. A stand-in controller gets the call through its
    // addImageAttachment(data, fileName) method.
    Q_INVOKABLE static void addImageFile(QObject* controller, const QString& path, const QString& fileName);
};

}  // namespace quorvel
