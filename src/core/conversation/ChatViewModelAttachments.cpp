// Photos and documents waiting to be sent with the next message.
#include "conversation/ChatViewModel.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QStringDecoder>

namespace quorvel {

namespace {

// Limit for the longer side of a sent image, applied by boundedSize, which only ever shrinks. A
// 4000x3000 photo gets s = 768/4000 = 0.192 and becomes 768x576.
constexpr int kMaxImageSide = 768;
// The thumbnail is made from the already scaled bitmap. A 768x576 bitmap gets s = 300/768 and
// becomes 300x225.
constexpr int kThumbnailSide = 300;
// JPEG quality passed to QImageWriter::setQuality; the thumbnail is stored at the lower value.
constexpr int kImageQuality = 85;
constexpr int kThumbnailQuality = 60;

// The image drawn at the given size onto white, so transparent areas do not
// turn black in the JPEG.
QImage drawnOnWhite(const QImage& source, QSize size)
{
    // RGB32 has no alpha channel, so the white fill shows through. The image is null when the size
    // is invalid or allocation fails, and callers check for that.
    QImage out(size, QImage::Format_RGB32);
    if (out.isNull())
        return out;
    out.fill(Qt::white);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // drawImage stretches the source over the whole rectangle, so the result always has exactly
    // the requested size, whatever size the source had.
    painter.drawImage(QRect(QPoint(0, 0), size), source);
    return out;
}

QSize boundedSize(QSize size, int maxSide)
{
    // Capping s at 1.0 keeps small images at their own size. Truncation can give 0, so max(1)
    // keeps a thin 10000x5 image at 768x1 instead of 768x0.
    const double s = std::min(1.0, double(maxSide) / double(std::max(size.width(), size.height())));
    return QSize(std::max(1, int(size.width() * s)), std::max(1, int(size.height() * s)));
}

QByteArray jpeg(const QImage& image, int quality)
{
    // The writer fills bytes through the buffer; an empty array returned on failure is what
    // callers treat as the error.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(quality);
    if (!writer.write(image))
        return {};
    return bytes;
}

QString readErrorText(const QString& path, const QString& fileName, QFileDevice::FileError error)
{
    // Falls back to the last path component when no display name was given.
    const QString name = fileName.isEmpty() ? QFileInfo(path).fileName() : fileName;
    // Permission is tested first; a missing file is only recognised when the error was something
    // else.
    if (error == QFileDevice::PermissionsError)
        return QStringLiteral("The file \u201C%1\u201D couldn\u2019t be opened because you don\u2019t have permission to view it.").arg(name);
    if (!QFileInfo::exists(path))
        return QStringLiteral("The file \u201C%1\u201D couldn\u2019t be opened because there is no such file.").arg(name);
    return QStringLiteral("The file \u201C%1\u201D couldn\u2019t be opened.").arg(name);
}

}  // namespace

void ChatViewModel::addImageAttachment(const QString& filePath)
{
    // If the file cannot be read, data stays empty and is still passed on, so the failure surfaces
    // later in prepareImage as "Failed to load image".
    QFile file(filePath);
    QByteArray data;
    // Only a regular file is read: a pipe or a device would block or never end.
    if (QFileInfo(filePath).isFile() && file.open(QIODevice::ReadOnly))
        data = file.readAll();
    addImageAttachment(data, QFileInfo(filePath).fileName());
}

void ChatViewModel::addImageAttachment(const QByteArray& data, const QString& fileName)
{
    // The attachment appears at once in the processing state; decoding waits for a later
    // event-loop turn.
    setIsProcessingAttachment(true);
    setAttachmentError(std::nullopt);
    Attachment a;
    a.id = jsoncoding::newLowercaseUuid();
    a.type = AttachmentType::image;
    a.fileName = fileName;
    // The raw input size stands until prepareImage replaces it with the encoded size.
    a.fileSize = data.size();
    a.processingState = AttachmentProcessingState::processing;
    m_pendingAttachments.append(a);
    emit pendingAttachmentsChanged();
    const QString id = a.id;
    // Queued, so the call returns before any decoding. The lambda holds its own copies of id, data
    // and fileName.
    QMetaObject::invokeMethod(
        this, [this, id, data, fileName] { prepareImage(id, data, fileName); }, Qt::QueuedConnection);
}

void ChatViewModel::prepareImage(const QString& id, const QByteArray& data, const QString& fileName)
{
    // Looks the attachment up by id; if it is gone, a keeps an empty id.
    Attachment a;
    for (const auto& p : m_pendingAttachments)
        if (p.id == id)
            a = p;
    if (a.id.isEmpty()) {
        // Removed before its turn came; there is nothing to update.
        a.id = id;
        a.type = AttachmentType::image;
        a.fileName = fileName;
    }
    // Captures a by reference. A removed attachment is not re-added, because
    // replacePendingAttachment finds no match, but the error message is still set.
    auto failWith = [&](const QString& message) {
        a.processingState = AttachmentProcessingState::failed;
        replacePendingAttachment(a);
        setAttachmentError(message);
        setIsProcessingAttachment(false);
    };

    // A non-const copy, because QBuffer needs a writable array even for reading.
    QByteArray bytes = data;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    QImageReader::setAllocationLimit(1024);  // megabytes: a 50-megapixel photo decodes
    // Read from the header. An invalid size (unreadable format) skips decoding, so decoded stays
    // null.
    const QSize original = reader.size();
    QImage decoded;
    QSize scaled;
    if (original.isValid()) {
        scaled = boundedSize(original, kMaxImageSide);
        // Decoding straight to the target size is several times faster for JPEG.
        if (reader.transformation() & QImageIOHandler::TransformationRotate90)
            reader.setScaledSize(scaled.transposed());
        else
            reader.setScaledSize(scaled);
        decoded = reader.read();
    }
    if (decoded.isNull()) {
        failWith(QStringLiteral("Failed to load image"));
        return;
    }
    // Recomputed from the size as displayed: a 4000x3000 image with a 90-degree turn gives
    // 576x768. drawnOnWhite then forces the decoded image to exactly that size.
    scaled = boundedSize(reader.transformation() & QImageIOHandler::TransformationRotate90 ? original.transposed()
                                                                                            : original,
                         kMaxImageSide);
    const QImage bitmap = drawnOnWhite(decoded, scaled);
    // A null bitmap yields an empty array and so the compression error.
    const QByteArray encoded = bitmap.isNull() ? QByteArray() : jpeg(bitmap, kImageQuality);
    if (encoded.isEmpty()) {
        failWith(QStringLiteral("Failed to compress image"));
        return;
    }
    a.mimeType = QStringLiteral("image/jpeg");
    // Base64 output is ASCII, so the Latin-1 conversion is exact.
    a.base64 = QString::fromLatin1(encoded.toBase64());
    a.fileSize = encoded.size();
    a.processingState = AttachmentProcessingState::completed;
    // Integer division: 50,000 bytes shows as 48 KB, and anything under 1024 bytes shows as 0 KB.
    a.description = QStringLiteral("%1 \u2014 %2x%3 JPEG, %4 KB")
                        .arg(fileName)
                        .arg(bitmap.width())
                        .arg(bitmap.height())
                        .arg(encoded.size() / 1024);
    // A failed thumbnail is not an error; the attachment simply has none.
    const QImage thumb = drawnOnWhite(bitmap, boundedSize(bitmap.size(), kThumbnailSide));
    const QByteArray thumbBytes = thumb.isNull() ? QByteArray() : jpeg(thumb, kThumbnailQuality);
    if (!thumbBytes.isEmpty())
        a.thumbnailBase64 = QString::fromLatin1(thumbBytes.toBase64());
    // Checked before the replace, so a removed attachment leaves no entry in the thumbnail map.
    const bool stillPending = std::any_of(m_pendingAttachments.cbegin(), m_pendingAttachments.cend(),
                                          [&](const Attachment& p) { return p.id == id; });
    replacePendingAttachment(a);
    if (stillPending && a.thumbnailBase64)
        m_pendingImageThumbnails.insert(id, *a.thumbnailBase64);
    setIsProcessingAttachment(false);
}

// Same two-step pattern as images: listed now with size 0, read and decoded on a later turn.
void ChatViewModel::addDocumentAttachment(const QString& filePath, const QString& fileName)
{
    setIsProcessingAttachment(true);
    setAttachmentError(std::nullopt);
    Attachment a;
    a.id = jsoncoding::newLowercaseUuid();
    a.type = AttachmentType::document;
    a.fileName = fileName.isEmpty() ? QFileInfo(filePath).fileName() : fileName;
    a.fileSize = 0;
    a.processingState = AttachmentProcessingState::processing;
    m_pendingAttachments.append(a);
    emit pendingAttachmentsChanged();
    const QString id = a.id;
    QMetaObject::invokeMethod(
        this, [this, id, filePath] { prepareDocument(id, filePath); }, Qt::QueuedConnection);
}

void ChatViewModel::prepareDocument(const QString& id, const QString& path)
{
    // If the attachment was removed, a.id stays empty; errors are still reported, but the list is
    // left untouched.
    Attachment a;
    for (const auto& p : m_pendingAttachments)
        if (p.id == id)
            a = p;
    QFile file(path);
    std::optional<QString> error;
    QString text;
    // Only a regular file is read: a pipe or a device would block or never
    // end, and a folder has no text.
    if (!QFileInfo(path).isFile()) {
        // A folder or device is reported as OpenError, which gives the "no such file" text when
        // the path is missing and the generic text otherwise.
        error = readErrorText(path, a.fileName, QFileDevice::OpenError);
    } else if (!file.open(QIODevice::ReadOnly)) {
        error = readErrorText(path, a.fileName, file.error());
    } else {
        const QByteArray bytes = file.readAll();
        // Stateless decoding of the whole buffer in one call: any invalid or truncated UTF-8
        // sequence sets hasError.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        text = decoder.decode(bytes);
        if (decoder.hasError() || file.error() != QFileDevice::NoError) {
            const QString name = a.fileName.isEmpty() ? QFileInfo(path).fileName() : a.fileName;
            error = QStringLiteral("The file \u201C%1\u201D couldn\u2019t be opened using text encoding Unicode (UTF-8).")
                        .arg(name);
        }
    }
    if (error) {
        if (!a.id.isEmpty()) {
            a.processingState = AttachmentProcessingState::failed;
            replacePendingAttachment(a);
        }
        setAttachmentError(error);
    } else if (!a.id.isEmpty()) {
        a.textContent = text;
        // The size is taken from the file on disk, not from the decoded text's length.
        a.fileSize = QFileInfo(path).size();
        a.processingState = AttachmentProcessingState::completed;
        replacePendingAttachment(a);
    }
    setIsProcessingAttachment(false);
}

// Replaces the first entry with a matching id. With no match it neither changes anything nor emits
// a signal.
void ChatViewModel::replacePendingAttachment(const Attachment& attachment)
{
    for (auto& p : m_pendingAttachments) {
        if (p.id == attachment.id) {
            p = attachment;
            emit pendingAttachmentsChanged();
            return;
        }
    }
}

void ChatViewModel::removePendingAttachment(const QString& id)
{
    // The thumbnail entry is dropped even when no attachment matched.
    const qsizetype removed =
        m_pendingAttachments.removeIf([&](const Attachment& a) { return a.id == id; });
    m_pendingImageThumbnails.remove(id);
    if (removed)
        emit pendingAttachmentsChanged();
    // The error is cleared only once the list is empty, so one failure's message stays while other
    // attachments remain.
    if (m_pendingAttachments.isEmpty())
        setAttachmentError(std::nullopt);
}

void ChatViewModel::clearPendingAttachments()
{
    // The change signal is emitted only when something was actually removed.
    const bool had = !m_pendingAttachments.isEmpty();
    m_pendingAttachments.clear();
    m_pendingImageThumbnails.clear();
    if (had)
        emit pendingAttachmentsChanged();
    setAttachmentError(std::nullopt);
    setIsProcessingAttachment(false);
}

void ChatViewModel::setAttachmentError(const std::optional<QString>& error)
{
    // Comparing optionals checks both presence and text, so repeated identical values emit
    // nothing.
    if (m_attachmentError == error)
        return;
    m_attachmentError = error;
    emit attachmentErrorChanged();
}

void ChatViewModel::setIsProcessingAttachment(bool value)
{
    // The flag is a single bool shared by all attachments, and the same guard avoids redundant
    // signals.
    if (m_isProcessingAttachment == value)
        return;
    m_isProcessingAttachment = value;
    emit isProcessingAttachmentChanged();
}

}  // namespace quorvel
