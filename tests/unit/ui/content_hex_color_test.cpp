/*
 * Checks HexColor::fromHex against a table of inputs. Each case compares all four channels as one
 * array, so a failure prints the input. The cases cover three-, six- and eight-digit forms, a
 * leading # with surrounding spaces, and lengths that are not accepted.
 */
#include "content/HexColor.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

TEST(HexColor, Cases)
{
    // Eight digits put alpha first: 80FF0000 gives alpha 0x80 = 128 and red 255.
    const struct {
        QString text;
        int r, g, b, a;
    } cases[] = {
        {"FFF", 255, 255, 255, 255},
        {"F00", 255, 0, 0, 255},
        {"2C2C2E", 0x2C, 0x2C, 0x2E, 255},
        {"#2C2C2E", 0x2C, 0x2C, 0x2E, 255},
        {"  #061820  ", 0x06, 0x18, 0x20, 255},
        {"80FF0000", 255, 0, 0, 128},
        {"12345G", 1, 0x23, 0x45, 255},
        {"", 1, 1, 0, 1},
        {"12345", 1, 1, 0, 1},
        {"#12#34", 1, 1, 0, 1},  // five characters after trimming
        {"zzz", 0, 0, 0, 255},   // three characters, nothing readable
    };
    for (const auto& c : cases) {
        const QColor color = HexColor::fromHex(c.text);
        EXPECT_EQ((std::array<int, 4>{color.red(), color.green(), color.blue(), color.alpha()}),
                  (std::array<int, 4>{c.r, c.g, c.b, c.a}))
            << c.text.toStdString();
    }
}

}  // namespace
}  // namespace quorvel
