/*
 * Writes picked documents and camera photos into a base folder, the temporary folder when none is
 * given, under names built from a new upper-case UUID. Any failure gives nothing.
 */
#include "attachments/PickedFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QPainter>
#include <QUuid>

namespace quorvel {

namespace {

QString upperCaseUuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

QDir baseDirectory(const QString& directory)
{
    return QDir(directory.isEmpty() ? QDir::tempPath() : directory);
}

}  // namespace

std::optional<PickedDocument> copyPickedDocument(const QString& sourcePath, const QString& directory)
{
    const QFileInfo source(sourcePath);
    // Folders and missing paths are refused.
    if (!source.isFile())
        return std::nullopt;
    const QString name = source.fileName();
    const QString destination = baseDirectory(directory).filePath(upperCaseUuid() + u'_' + name);
    // QFile::copy does not overwrite, so a leftover file under the same name is removed first.
    if (QFile::exists(destination) && !QFile::remove(destination))
        return std::nullopt;
    if (!QFile::copy(sourcePath, destination))
        return std::nullopt;
    // The copy keeps the source's permissions; a read-only original would
    // leave a copy nobody can clean up.
    QFile::setPermissions(destination, QFile::permissions(destination) | QFileDevice::WriteOwner);
    return PickedDocument{destination, name};
}

std::optional<QString> saveCameraPhoto(const QImage& image, const QString& directory)
{
    if (image.isNull())
        return std::nullopt;
    QDir base = baseDirectory(directory);
    const QString folder = upperCaseUuid();
    // The photo gets a fresh UUID folder so that its fixed file name never collides; failing to
    // create or enter it drops the photo.
    if (!base.mkpath(folder) || !base.cd(folder))
        return std::nullopt;
    // JPEG has no transparency; without white underneath, clear areas turn black.
    QImage opaque(image.size(), QImage::Format_RGB32);
    opaque.fill(Qt::white);
    {
        QPainter painter(&opaque);
        painter.drawImage(0, 0, image);
    }
    const QString path = base.filePath(QStringLiteral("Camera Photo.jpg"));
    QImageWriter writer(path, "jpeg");
    // The quality is on Qt's 0 to 100 scale.
    writer.setQuality(85);
    if (!writer.write(opaque)) {
        // A failed write may leave a partial file, which is removed so that nothing stays behind.
        QFile::remove(path);
        return std::nullopt;
    }
    return path;
}

}  // namespace quorvel
