#pragma once

#include <QHashFunctions>
#include <QString>

namespace quorvel {

// A formula as the typesetter sees it: its source and mode, what MathJax's
// output depends on. Its images (MathKey) add size and colour.
struct MathFormula {
    QString latex;
    bool display = false;

    friend bool operator==(const MathFormula&, const MathFormula&) = default;
};

inline size_t qHash(const MathFormula& formula, size_t seed = 0)
{
    return qHashMulti(seed, formula.latex, formula.display);
}

}  // namespace quorvel
