#include "demo/DemoFavicon.h"

#include <cstdint>
#include <functional>

namespace quorvel::demo {

namespace {

void put16(std::string& out, std::uint16_t v)
{
    out += char(v & 0xFF);
    out += char(v >> 8);
}

void put32(std::string& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out += char((v >> (8 * i)) & 0xFF);
}

}  // namespace

std::string DemoFavicon::icoFor(const std::string& domain)
{
    constexpr int kSize = 16;
    constexpr std::uint32_t kPixelBytes = kSize * kSize * 4;
    constexpr std::uint32_t kMaskBytes = kSize * 4;  // 1 bit a pixel, rows padded to 32 bits
    const std::size_t hash = std::hash<std::string>{}(domain);
    // A saturated colour from the domain: one channel high, one low, one from the hash.
    const unsigned char mix = static_cast<unsigned char>(hash >> 8);
    const unsigned char channels[3][3] = {{230, mix, 40}, {40, 200, mix}, {mix, 60, 220}};
    const unsigned char* rgb = channels[hash % 3];

    std::string ico;
    put16(ico, 0);  // reserved
    put16(ico, 1);  // icon
    put16(ico, 1);  // one image
    ico += char(kSize);
    ico += char(kSize);
    ico += char(0);  // no palette
    ico += char(0);
    put16(ico, 1);   // planes
    put16(ico, 32);  // bits per pixel
    put32(ico, 40 + kPixelBytes + kMaskBytes);
    put32(ico, 22);  // the image follows the directory

    put32(ico, 40);
    put32(ico, kSize);
    put32(ico, kSize * 2);  // colour and mask stacked
    put16(ico, 1);
    put16(ico, 32);
    put32(ico, 0);  // uncompressed
    put32(ico, kPixelBytes + kMaskBytes);
    put32(ico, 0);
    put32(ico, 0);
    put32(ico, 0);
    put32(ico, 0);

    // Rows run bottom to top, pixels as blue, green, red, alpha: a disc with
    // a light centre.
    for (int y = kSize - 1; y >= 0; --y) {
        for (int x = 0; x < kSize; ++x) {
            const double dx = x + 0.5 - kSize / 2.0;
            const double dy = y + 0.5 - kSize / 2.0;
            const double r2 = dx * dx + dy * dy;
            const bool inDisc = r2 <= 7.5 * 7.5;
            const bool inCentre = r2 <= 2.5 * 2.5;
            ico += char(inCentre ? 255 : rgb[2]);
            ico += char(inCentre ? 255 : rgb[1]);
            ico += char(inCentre ? 255 : rgb[0]);
            ico += char(inDisc ? 255 : 0);
        }
    }
    ico.append(kMaskBytes, '\0');
    return ico;
}

}  // namespace quorvel::demo
