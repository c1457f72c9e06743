#pragma once

#include "markdown/InlineObjectSource.h"

#include <QColor>
#include <QHash>
#include <QPointer>
#include <QStringList>

#include <functional>

class QTextDocument;

namespace quorvel {

// Inline formulas for the document builder: each placeholder becomes the
// typeset formula as an image on the text's baseline, at the font size and
// colour of the text around it. A formula still being typeset shows its
// source and `arrived` is called once it is ready (the owner builds again);
// one that cannot be typeset shows its source.
class InlineFormulas final : public InlineObjectSource {
public:
    InlineFormulas(QTextDocument& document, QStringList formulas, QColor defaultColor, QObject* context,
                   std::function<void()> arrived);

    int count() const override { return int(m_formulas.size()); }
    Object objectAt(int index, const QTextCharFormat& format) override;

    // Transparent padding above and below a formula image aligned to the
    // bottom of its line, so that the formula's baseline sits on the text's:
    // h and depth are the formula's height and depth below its baseline,
    // lineHeight and lineDescent those of a plain line in the same font.
    struct Padding {
        qreal top = 0;
        qreal bottom = 0;
    };
    static Padding baselinePadding(qreal height, qreal depth, qreal lineHeight, qreal lineDescent);

private:
    QTextDocument& m_document;
    QStringList m_formulas;
    QColor m_defaultColor;
    QPointer<QObject> m_context;
    std::function<void()> m_arrived;
};

}  // namespace quorvel
