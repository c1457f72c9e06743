/*
 * Turns an image address into a picture. requestImage splits the id into an attachment id, an
 * optional thumbnail part and a corner query, looks up the Base64 texts in the index, and hands
 * the chosen text to decodeAttachmentImage. Decoding first reads the stored size and orientation
 * and picks a smaller decode size with decodeSize. When both requested dimensions are given, the
 * result is then cut to that shape by cutToSize. Any failure on the way gives a null image.
 */
#include "attachments/AttachmentImageProvider.h"

#include "attachments/AttachmentImageIndex.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QUrl>
#include <QUrlQuery>

#include <cmath>

namespace quorvel {

namespace {

// The size the picture is decoded at: covering `requested` (or matching its
// one given dimension) with the aspect ratio kept, never larger than `full`.
QSize decodeSize(QSize full, QSize requested)
{
    // A zero or negative requested dimension counts as not given.
    const int rw = requested.width() > 0 ? requested.width() : 0;
    const int rh = requested.height() > 0 ? requested.height() : 0;
    if ((rw == 0 && rh == 0) || full.isEmpty())
        return full;
    const double sx = rw > 0 ? double(rw) / full.width() : 0;
    const double sy = rh > 0 ? double(rh) / full.height() : 0;
    // Taking the larger scale makes the result cover both given sides. For example, full 4000x3000
    // and requested 400x400 give sx 0.1, sy 0.133 and s 0.133, so 533x400; the min with 1.0 stops
    // any enlargement.
    const double s = std::min(1.0, std::max(sx, sy));
    // Rounding, with at least one pixel per side, keeps a very thin picture from collapsing to
    // zero.
    return QSize(std::max(1, int(std::lround(full.width() * s))), std::max(1, int(std::lround(full.height() * s))));
}

QImage cutToSize(const QImage& image, QSize target, double cornerFraction)
{
    // A picture smaller than the square is not enlarged; it is cut to the
    // largest part of that shape it holds.
    const QSize cut = target.scaled(image.size(), Qt::KeepAspectRatio);
    // The cut is centred. For a 533x400 image and a 400x400 target, it starts at x 66, y 0; for a
    // 300x200 image it is 200x200, starting at x 50.
    const QRect source(QPoint((image.width() - cut.width()) / 2, (image.height() - cut.height()) / 2), cut);
    // A missing or unreadable corner value arrives here as 0, so the plain centred copy is
    // returned.
    if (cornerFraction <= 0)
        return image.copy(source);
    // Starting transparent leaves the area outside the rounded corners clear.
    QImage out(cut, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::Antialiasing);
    // The radius is relative to the cut's shorter side: 0.5 on a 200x200 cut gives 100, a circle.
    const double radius = cornerFraction * std::min(cut.width(), cut.height());
    QPainterPath shape;
    shape.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(cut)), radius, radius);
    painter.setClipPath(shape);
    painter.drawImage(QPoint(0, 0), image, source);
    return out;
}

}  // namespace

QImage decodeAttachmentImage(const QString& base64, QSize requestedSize, double cornerFraction)
{
    // Aborting on decoding errors rejects malformed text instead of decoding part of it.
    const auto decoded = QByteArray::fromBase64Encoding(base64.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.isEmpty())
        return {};
    QByteArray bytes = decoded.decoded;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    // With auto-transform on, a 90-degree orientation tag means the stored size is sideways. A
    // picture stored as 4000x3000 is upright 3000x4000, and the target is worked out upright, then
    // transposed back for setScaledSize.
    const bool turned = reader.transformation() & QImageIOHandler::TransformationRotate90;
    const QSize stored = reader.size();
    const QSize upright = turned ? stored.transposed() : stored;
    const QSize target = decodeSize(upright, requestedSize);
    // Decoding straight to the shown size is several times faster for JPEG.
    if (stored.isValid() && target != upright)
        reader.setScaledSize(turned ? target.transposed() : target);
    QImage image = reader.read();
    if (image.isNull())
        return {};
    // Only a request with both dimensions is cut; a single given dimension returns the scaled
    // image as it is.
    if (requestedSize.width() > 0 && requestedSize.height() > 0)
        return cutToSize(image, requestedSize, cornerFraction);
    return image;
}

// Only a reference to the index is kept, so the index must outlive the provider.
AttachmentImageProvider::AttachmentImageProvider(const AttachmentImageIndex& index)
    : QQuickImageProvider(QQuickImageProvider::Image), m_index(index)
{
}

QImage AttachmentImageProvider::requestImage(const QString& id, QSize* size, const QSize& requestedSize)
{
    // The id arrives as the rest of the address, query included.
    const QUrl address(QStringLiteral("x:/") + id);
    // For example, "abc/thumbnail?corner=0.25" gives the path "/abc/thumbnail", the parts "abc"
    // and "thumbnail", and a corner of 0.25; a missing part reads as an empty string.
    const QStringList parts = address.path().mid(1).split(u'/');
    const QString attachmentId = QUrl::fromPercentEncoding(parts.value(0).toUtf8());
    const bool thumbnailOnly = parts.value(1) == u"thumbnail";
    const double corner = QUrlQuery(address).queryItemValue(QStringLiteral("corner")).toDouble();

    QImage image;
    if (const auto sources = m_index.find(attachmentId)) {
        // The thumbnail route never falls back to the full data; the plain route does the reverse
        // through full().
        const auto text = thumbnailOnly ? sources->thumbnailBase64 : sources->full();
        if (text)
            image = decodeAttachmentImage(*text, requestedSize, corner);
    }
    // A null image reports a size of 0 by 0.
    if (size)
        *size = image.size();
    return image;
}

}  // namespace quorvel
