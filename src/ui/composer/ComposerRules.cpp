/*
 * Implements the composer's small rules as static helpers for QML. Most depend only on their
 * arguments or on the build platform. Helpers taking a controller accept any QObject: a
 * ChatViewModel is used directly, and other objects are reached by property or method name.
 * asController and lastUserMessageIndex are the exceptions and give null and -1 for such objects.
 */
#include "composer/ComposerRules.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPointer>
#include <QQmlEngine>
#include <QTimer>
#include <QVariant>

#include <algorithm>

namespace quorvel {

qreal ComposerRules::editorHeight(qreal fittingHeight)
{
    // For example, 40 gives 72, 120 stays 120, and 300 gives 180.
    return std::clamp(fittingHeight, kMinEditorHeight, kMaxEditorHeight);
}

QString ComposerRules::placeholderText(bool conversationHasMessages)
{
    return conversationHasMessages ? QStringLiteral("Message") : QStringLiteral("What's on your mind?");
}

ChatViewModel* ComposerRules::asController(QObject* controller)
{
    auto* vm = qobject_cast<ChatViewModel*>(controller);
    // An object handed out by an invokable without a parent would otherwise
    // become the JavaScript engine's to collect; the controller is not.
    if (vm)
        QQmlEngine::setObjectOwnership(vm, QQmlEngine::CppOwnership);
    return vm;
}

bool ComposerRules::conversationHasMessages(QObject* controller)
{
    if (auto* vm = qobject_cast<ChatViewModel*>(controller))
        return vm->currentChatHasMessages();
    // A null controller, or one without the property, reads as false.
    return controller && controller->property("currentChatHasMessages").toBool();
}

int ComposerRules::lastUserMessageIndex(QObject* controller)
{
    auto* vm = qobject_cast<ChatViewModel*>(controller);
    if (!vm)
        return -1;
    const auto& messages = vm->messages();
    // The scan runs from the end, so the first user message found is the last one.
    for (qsizetype i = messages.size() - 1; i >= 0; --i)
        if (messages[i].role == MessageRole::user)
            return int(i);
    return -1;
}

QString ComposerRules::microphoneRefusedSentence()
{
#if defined(Q_OS_ANDROID) || defined(Q_OS_IOS)
    return QStringLiteral("Microphone access is required for voice input. Enable it in Settings.");
#else
    return QStringLiteral("Microphone access is required for voice input. Check that a microphone is connected and "
                          "allowed in your system's sound settings.");
#endif
}

QString ComposerRules::photoFileName(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    // An empty path, or one naming no file, gets the default name.
    return name.isEmpty() ? QStringLiteral("Photo.jpg") : name;
}

QString ComposerRules::withDictation(const QString& text, const QString& transcript)
{
    // For example, "Hi" and "there" give "Hi there".
    return text.isEmpty() ? transcript : text + QLatin1Char(' ') + transcript;
}

bool ComposerRules::returnKeySends()
{
#if defined(Q_OS_ANDROID) || defined(Q_OS_IOS)
    return false;
#else
    return true;
#endif
}

QStringList ComposerRules::photoNameFilters()
{
    QStringList patterns;
    // There is one pattern per format the installed image plugins read, all joined into a single
    // "Images (...)" filter.
    for (const QByteArray& format : QImageReader::supportedImageFormats())
        patterns << QStringLiteral("*.") + QString::fromLatin1(format);
    return {QStringLiteral("Images (%1)").arg(patterns.join(QLatin1Char(' ')))};
}

void ComposerRules::addImageFile(QObject* controller, const QString& path, const QString& fileName)
{
    // A null controller is ignored at once.
    if (!controller)
        return;
    // Each picture is read on a later turn, so several picks don't hold up
    // the interface in one go; a controller gone by then gets nothing.
    QTimer::singleShot(0, controller, [target = QPointer<QObject>(controller), path, fileName] {
        // The file is opened only when the task runs, so the task reads whatever the path holds by
        // then.
        QFile file(path);
        if (!target || !file.open(QIODevice::ReadOnly))
            return;
        const QByteArray data = file.readAll();
        if (data.isEmpty())
            return;
        // Any other object gets the call by name with QVariant arguments; if it has no such
        // method, the call does nothing.
        if (auto* vm = qobject_cast<ChatViewModel*>(target.data()))
            vm->addImageAttachment(data, fileName);
        else
            QMetaObject::invokeMethod(target.data(), "addImageAttachment", Q_ARG(QVariant, QVariant(data)),
                                      Q_ARG(QVariant, QVariant(fileName)));
    });
}

}  // namespace quorvel
