/*
 * Turns a typeset SVG into a premultiplied image at a formula's font size, colour and device pixel
 * ratio. withColor() puts the colour on the SVG's root so the glyphs inherit it. render() checks
 * sizes, works out a scale within the pixel bounds, lets Qt SVG paint, then applies the colour's
 * alpha to the whole image. On any failure the image stays null and `error` says why.
 */
#include "MathSvgRenderer.h"

#include <QPainter>
#include <QSvgRenderer>

#include <algorithm>
#include <cmath>

namespace quorvel {

QByteArray MathSvgRenderer::withColor(const QByteArray& svg, const QColor& color)
{
    static const QByteArray root = QByteArrayLiteral("<svg ");
    // Only an SVG beginning with exactly this root tag is coloured; anything else yields an empty
    // array, which render() reports as unreadable.
    if (!svg.startsWith(root))
        return {};
    // Opacity is applied to the finished image instead: overlapping pieces of
    // a stretched delimiter would otherwise show darker seams.
    const QByteArray attribute = "color=\"" + color.name(QColor::HexRgb).toLatin1() + "\" ";
    QByteArray out = svg;
    // The attribute goes right after "<svg ", giving for example <svg color="#1a2b3c" width=...
    out.insert(root.size(), attribute);
    return out;
}

MathRendering MathSvgRenderer::render(const MathSvg& svg, qreal fontSize, const QColor& color, qreal devicePixelRatio)
{
    MathRendering result;
    if (svg.failed()) {
        result.error = svg.error;
        return result;
    }
    if (!(fontSize > 0) || !(devicePixelRatio > 0) || !std::isfinite(fontSize) || !std::isfinite(devicePixelRatio)) {
        result.error = QStringLiteral("invalid size");
        return result;
    }
    // Em to logical pixels: 2.5 em wide at 16 px gives 40; a height of 0.8 plus a depth of 0.3 em
    // gives 17.6.
    const QSizeF logical(svg.width * fontSize, (svg.height + svg.depth) * fontSize);
    if (!std::isfinite(logical.width()) || !std::isfinite(logical.height()) || logical.isEmpty()) {
        result.error = QStringLiteral("invalid size");
        return result;
    }

    // The scale starts at the device pixel ratio and is cut first so the longer side fits maxSide,
    // then so the area fits maxPixels. For example, a 6000 by 100 formula at ratio 2 has a side of
    // 12000, giving a scale of 2 × 8192 / 12000 ≈ 1.365.
    qreal scale = devicePixelRatio;
    const qreal side = std::max(logical.width(), logical.height()) * scale;
    if (side > maxSide)
        scale *= maxSide / side;
    const qreal area = logical.width() * logical.height() * scale * scale;
    if (area > qreal(maxPixels))
        scale *= std::sqrt(qreal(maxPixels) / area);
    // Rounded up so the drawing is not clipped, with at least one pixel each way.
    const QSize pixels(std::max(1, int(std::ceil(logical.width() * scale))),
                       std::max(1, int(std::ceil(logical.height() * scale))));

    QSvgRenderer renderer(withColor(svg.svg, color));
    if (!renderer.isValid()) {
        result.error = QStringLiteral("unreadable SVG");
        return result;
    }
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) {
        result.error = QStringLiteral("out of memory");
        return result;
    }
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // The target can be up to a pixel smaller than the image after rounding; the remainder
        // stays transparent.
        renderer.render(&painter, QRectF(QPointF(0, 0), logical * scale));
        // DestinationIn multiplies every pixel's alpha by the colour's alpha in one pass, so
        // overlaps cannot darken.
        if (color.alpha() < 255) {
            painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            painter.fillRect(image.rect(), QColor(0, 0, 0, color.alpha()));
        }
    }
    // With this ratio, the image's device-independent size stays close to the logical size,
    // whatever cut was made above.
    image.setDevicePixelRatio(scale);
    result.image = image;
    result.size = logical;
    result.ascent = svg.height * fontSize;
    return result;
}

}  // namespace quorvel
