#pragma once

#include <QQuickImageProvider>
#include <QSize>
#include <QString>

namespace quorvel {

class AttachmentImageIndex;

// Decodes Base64 image text (standard alphabet) into an image, upright as
// its orientation tag says. With a requested size of both dimensions the
// image is scaled to cover it and cut to it from the centre, with corners
// rounded by cornerFraction of the shorter side when that is above 0; with
// one dimension it is scaled to that one; never enlarged. A null image when
// the text is not Base64 or not a picture.
QImage decodeAttachmentImage(const QString& base64, QSize requestedSize, double cornerFraction = 0);

// Serves "image://attachment/<id>" (the attachment's picture: its data, or
// its thumbnail when the data is gone) and "image://attachment/<id>/thumbnail"
// (the thumbnail only), optionally with "?corner=<fraction>" for rounded
// corners, from an attachment index.
class AttachmentImageProvider : public QQuickImageProvider {
public:
    static constexpr const char* kProviderId = "attachment";

    explicit AttachmentImageProvider(const AttachmentImageIndex& index);

    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;

private:
    const AttachmentImageIndex& m_index;
};

}  // namespace quorvel
