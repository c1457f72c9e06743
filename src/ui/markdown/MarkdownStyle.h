#pragma once

#include "markdown/CodeHighlighter.h"

#include <QColor>
#include <QFont>

namespace quorvel {

// The look of rendered Markdown: one document style in a dark and a light variant.
struct MarkdownStyle {
    bool isDarkMode = false;
    CodeHighlighter::Theme codeTheme = CodeHighlighter::Theme::standard;
    int fontPixelSize = 16;
    bool isStrong = false;  // body text in the header weight

    QColor textColor() const { return isDarkMode ? QColor(Qt::white) : QColor(Qt::black); }
    QColor secondaryTextColor() const
    {
        return isDarkMode ? QColor(0xEB, 0xEB, 0xF5, 0x99) : QColor(0x3C, 0x3C, 0x43, 0x99);
    }
    QColor linkColor() const { return isDarkMode ? QColor(0x0A, 0x84, 0xFF) : QColor(0x00, 0x7A, 0xFF); }
    QColor codeBackground() const { return isDarkMode ? QColor(0x2C, 0x2C, 0x2E) : QColor(0xF2, 0xF2, 0xF7); }
    QColor inlineCodeBackground() const { return isDarkMode ? QColor(0x3A, 0x3A, 0x3C) : QColor(0xE5, 0xE5, 0xEA); }
    QColor ruleColor() const { return isDarkMode ? QColor(0x54, 0x54, 0x58) : QColor(0xC6, 0xC6, 0xC8); }

    QFont bodyFont() const;
    QFont monospaceFont() const;
    int headingPixelSize(int level) const;
};

}  // namespace quorvel
