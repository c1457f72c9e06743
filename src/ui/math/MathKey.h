#pragma once

#include "MathFormula.h"

#include <QHashFunctions>
#include <QRgb>
#include <QString>

namespace quorvel {

// What a typeset formula image depends on.
struct MathKey {
    QString latex;
    bool display = false;
    qreal fontSize = 16;      // logical pixels per em
    QRgb color = 0xff000000;  // with alpha
    qreal devicePixelRatio = 1;

    MathFormula formula() const { return {latex, display}; }

    friend bool operator==(const MathKey&, const MathKey&) = default;
};

inline size_t qHash(const MathKey& key, size_t seed = 0)
{
    return qHashMulti(seed, key.latex, key.display, key.fontSize, key.color, key.devicePixelRatio);
}

}  // namespace quorvel
