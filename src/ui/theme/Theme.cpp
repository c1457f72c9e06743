/*
 * Holds the out-of-line parts of Theme: the named palette colours, built from hexadecimal text
 * through HexColor, and the selectors that pick between the header's dark and light pairs. Each
 * getter the macro makes keeps a function-local static, so its text is parsed on the first call
 * only and every later call returns that stored value; C++ runs such an initialisation once, even
 * when first calls race. The selectors and opacity helpers are stateless static functions over
 * these getters, so QML and C++ read the same colours.
 */
#include "theme/Theme.h"

#include "content/HexColor.h"

#include <algorithm>

namespace quorvel {

// Each named colour is made once, on first use.
#define QUORVEL_HEX_COLOUR(name, text)                                                                                 \
    QColor Theme::name()                                                                                               \
    {                                                                                                                  \
        static const QColor colour = HexColor::fromHex(text);                                                          \
        return colour;                                                                                                 \
    }

QUORVEL_HEX_COLOUR(brandDark, QStringLiteral("061820"))
QUORVEL_HEX_COLOUR(brandAccentDark, QStringLiteral("004444"))
QUORVEL_HEX_COLOUR(chatSurfaceDark, QStringLiteral("2C2C2E"))
QUORVEL_HEX_COLOUR(chatSurfaceLight, QStringLiteral("F2F2F7"))
QUORVEL_HEX_COLOUR(chatBackgroundDark, QStringLiteral("121212"))
QUORVEL_HEX_COLOUR(sidebarBackgroundDark, QStringLiteral("121212"))
QUORVEL_HEX_COLOUR(sheetBackgroundDark, QStringLiteral("161616"))
// The platform's system colours in their light appearance, which both looks
// of this interface use.
QUORVEL_HEX_COLOUR(blue, QStringLiteral("007AFF"))
QUORVEL_HEX_COLOUR(red, QStringLiteral("FF3B30"))
QUORVEL_HEX_COLOUR(orange, QStringLiteral("FF9500"))
QUORVEL_HEX_COLOUR(gray, QStringLiteral("8E8E93"))
QUORVEL_HEX_COLOUR(groupedBackground, QStringLiteral("F2F2F7"))
QUORVEL_HEX_COLOUR(secondaryLabelDark, QStringLiteral("99EBEBF5"))
QUORVEL_HEX_COLOUR(secondaryLabelLight, QStringLiteral("993C3C43"))
#undef QUORVEL_HEX_COLOUR

QColor Theme::chatBackground(bool isDarkMode)
{
    return isDarkMode ? chatBackgroundDark() : chatBackgroundLight();
}

QColor Theme::userMessageBackground(bool isDarkMode)
{
    return isDarkMode ? userMessageBackgroundDark() : userMessageBackgroundLight();
}

QColor Theme::userMessageForeground(bool isDarkMode)
{
    return isDarkMode ? userMessageForegroundDark() : userMessageForegroundLight();
}

QColor Theme::sidebarBackground(bool isDarkMode)
{
    return isDarkMode ? sidebarBackgroundDark() : sidebarBackgroundLight();
}

QColor Theme::sheetBackground(bool isDarkMode)
{
    return isDarkMode ? sheetBackgroundDark() : groupedBackground();
}

QColor Theme::primary(bool isDarkMode, double opacity)
{
    // Takes the one-argument overload's colour and scales its alpha: primary(true, 0.5) gives
    // white at alpha 0.5.
    return withOpacity(primary(isDarkMode), opacity);
}

QColor Theme::secondary(bool isDarkMode)
{
    return isDarkMode ? secondaryLabelDark() : secondaryLabelLight();
}

QColor Theme::withOpacity(const QColor& color, double opacity)
{
    QColor c = color;
    // The alpha is multiplied, not replaced, so a colour that is already translucent keeps its
    // share: alpha 0.6 at opacity 0.5 gives 0.3. Opacity is clamped to 0..1, so 1.5 keeps the
    // colour's own alpha and a negative value makes it fully transparent.
    c.setAlphaF(float(color.alphaF() * std::clamp(opacity, 0.0, 1.0)));
    return c;
}

QColor Theme::hex(const QString& text)
{
    // Unlike the named getters, nothing is stored here: the text is parsed again on every call.
    return HexColor::fromHex(text);
}

}  // namespace quorvel
