#pragma once

#include <QImage>
#include <QString>

#include <optional>

namespace quorvel {

// A picked file, copied where the application can read it for as long as it
// needs: the copy's path and the name the user knows the file by.
struct PickedDocument {
    QString path;
    QString fileName;
};

// Copies the picked file into `directory` (the system's temporary folder by
// default) as "<UPPER-CASE UUID>_<name>", so picking the same file twice
// gives two independent copies. Nothing when the file cannot be copied: the
// pick is simply dropped.
std::optional<PickedDocument> copyPickedDocument(const QString& sourcePath, const QString& directory = QString());

// Saves a camera picture as a JPEG named "Camera Photo.jpg" in a folder of
// its own under `directory` (the temporary folder by default), so the
// attachment gets that name; the path, or nothing when it cannot be saved.
std::optional<QString> saveCameraPhoto(const QImage& image, const QString& directory = QString());

}  // namespace quorvel
