#pragma once

#include <QByteArray>
#include <QString>

namespace quorvel {

// A formula as the typesetter returns it: an SVG whose colour comes from the
// root's `color` attribute, and its size in em. On failure only `error` is
// set.
struct MathSvg {
    QByteArray svg;
    double width = 0;   // em
    double height = 0;  // em above the baseline
    double depth = 0;   // em below the baseline
    QString error;

    bool failed() const { return svg.isEmpty(); }
};

}  // namespace quorvel
