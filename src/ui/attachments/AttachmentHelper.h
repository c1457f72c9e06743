#pragma once

#include <QImage>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

namespace quorvel {

// What the attachment views ask of C++: the texts they derive, the image
// addresses of attachments, opening the image viewer, and taking in picked
// files. Using it from QML also installs the attachment image provider on
// that engine, so every engine that shows these views can load their images.
class AttachmentHelper : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // The accepted document kinds, each {name, patterns}: PDF, plain text,
    // HTML, comma-separated text, Markdown.
    Q_PROPERTY(QVariantList documentTypes READ documentTypes CONSTANT)
public:
    // The engine makes it through create(), never by default construction,
    // so the provider is in place.
    static AttachmentHelper* create(QQmlEngine* engine, QJSEngine*);

    Q_INVOKABLE static QString formattedFileSize(qint64 bytes);
    Q_INVOKABLE static QString iconName(const QString& fileName);

    // "image://attachment/..." for the attachment's picture (its data, or the
    // thumbnail when the data is gone) or only its thumbnail; cornerFraction
    // rounds the corners of a picture loaded with a square sourceSize. Not
    // static: asking for it makes the engine create this object, which
    // installs the provider that serves the address.
    Q_INVOKABLE QUrl imageUrl(const QString& attachmentId, bool thumbnailOnly = false, double cornerFraction = 0) const
    {
        return imageAddress(attachmentId, thumbnailOnly, cornerFraction);
    }
    static QUrl imageAddress(const QString& attachmentId, bool thumbnailOnly = false, double cornerFraction = 0);

    // The attachments of this controller's conversation, pending list and
    // image viewer can be shown from now on (see AttachmentImageIndex).
    Q_INVOKABLE static void track(QObject* controller);
    // The controller's viewer images as the overlay takes them: one map per
    // image with id, type, fileName, hasImageData, fileSize, processingState.
    Q_INVOKABLE static QVariantList viewerImages(QObject* controller);

    // A picked file's address as a local path.
    Q_INVOKABLE static QString localPath(const QUrl& file) { return file.toLocalFile(); }

    static QVariantList documentTypes();
    // The file dialog's filters: all accepted kinds together, then each one.
    Q_INVOKABLE static QStringList documentNameFilters();
    // A picked document copied to a fresh temporary file: {path, fileName},
    // or an empty map when it could not be copied.
    Q_INVOKABLE static QVariantMap copyPickedDocument(const QUrl& picked);
    // A camera picture saved as "Camera Photo.jpg" in a fresh temporary
    // folder; the path, or empty when it could not be saved.
    Q_INVOKABLE static QString saveCameraPhoto(const QImage& image);

private:
    AttachmentHelper() = default;
};

}  // namespace quorvel
