#pragma once

#include <QColor>
#include <QString>

namespace quorvel {

// Colours written as hexadecimal text ("061820", "#FFF", "80FF0000" with the
// alpha byte first). Texts of another length give an almost transparent,
// almost black colour rather than an error, so a typo in a palette entry is
// visible but harmless.
// Views reach it through Theme.hex().
class HexColor {
public:
    static QColor fromHex(const QString& text);
};

}  // namespace quorvel
