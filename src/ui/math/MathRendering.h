#pragma once

#include <QImage>
#include <QSizeF>
#include <QString>

namespace quorvel {

// A typeset formula ready to draw, or why there is none. Sizes are in
// logical pixels; the image carries its own device pixel ratio.
struct MathRendering {
    QImage image;
    QSizeF size{0, 0};
    qreal ascent = 0;  // from the top of `size` down to the baseline
    QString error;

    bool failed() const { return image.isNull(); }
};

}  // namespace quorvel
