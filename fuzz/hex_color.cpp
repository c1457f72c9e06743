// fuzz-links: Qt6::Gui
// fuzz-sources: src/ui/content/HexColor.cpp
// Hexadecimal colour texts: any text gives a valid colour, and that colour
// written as #AARRGGBB reads back as itself. The first four bytes, written in
// each accepted form (with and without "#", either case, with white space and
// punctuation around), read back as the colour they spell.
//
// (The view layer is not linked whole; its colour reader is compiled in.)
#include "content/HexColor.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace quorvel;

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

void expect(const QString& text, QRgb rgba)
{
    const QColor c = HexColor::fromHex(text);
    check(c.isValid() && c.rgba() == rgba);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const QColor color = HexColor::fromHex(text);
    check(color.isValid());
    expect(color.name(QColor::HexArgb), color.rgba());

    if (size < 4)
        return 0;
    const int a = data[0], r = data[1], g = data[2], b = data[3];
    const QString around = size > 4 ? QString::fromLatin1(" \t#;(").mid(data[4] % 5, 2) : QString();
    auto hex = [](int v, int width) { return QStringLiteral("%1").arg(v, width, 16, QLatin1Char('0')); };
    const QString rgb = hex(r, 2) + hex(g, 2) + hex(b, 2);
    expect(rgb, qRgba(r, g, b, 255));
    expect(around + u'#' + rgb.toUpper() + around, qRgba(r, g, b, 255));
    expect(around + hex(a, 2) + rgb + around, qRgba(r, g, b, a));
    const int r4 = r >> 4, g4 = g >> 4, b4 = b >> 4;
    expect(u'#' + hex(r4, 1) + hex(g4, 1) + hex(b4, 1) + around, qRgba(r4 * 17, g4 * 17, b4 * 17, 255));
    return 0;
}
