#pragma once

#include "MathRendering.h"
#include "MathSvg.h"

#include <QColor>

namespace quorvel {

// Draws a typeset formula into an image with Qt SVG. Safe on any thread.
class MathSvgRenderer {
public:
    // Bounds on the image of one formula; a larger one is drawn at a lower
    // resolution, keeping its logical size.
    static constexpr int maxSide = 8192;
    static constexpr qint64 maxPixels = 8 * 1024 * 1024;

    static MathRendering render(const MathSvg& svg, qreal fontSize, const QColor& color, qreal devicePixelRatio);

    // The SVG with the formula's colour set on the root, which the glyphs
    // pick up as currentColor.
    static QByteArray withColor(const QByteArray& svg, const QColor& color);
};

}  // namespace quorvel
