/*
 * Derives body, code and heading fonts from one base pixel size.
 */
#include "markdown/MarkdownStyle.h"

#include <QFontDatabase>
#include <QGuiApplication>

namespace quorvel {

QFont MarkdownStyle::bodyFont() const
{
    QFont f = QGuiApplication::font();
    f.setPixelSize(fontPixelSize);
    if (isStrong)
        f.setWeight(QFont::Bold);
    return f;
}

QFont MarkdownStyle::monospaceFont() const
{
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // At 16 px this gives 14 px, and the max keeps tiny sizes from rounding to 0.
    f.setPixelSize(std::max(1, qRound(fontPixelSize * 0.875)));
    return f;
}

int MarkdownStyle::headingPixelSize(int level) const
{
    static const double scale[] = {2.0, 1.5, 1.25, 1.0, 0.875, 0.85};
    // Levels are clamped to 1–6, so at 16 px level 2 gives 24.
    return qRound(fontPixelSize * scale[std::clamp(level, 1, 6) - 1]);
}

}  // namespace quorvel
