// The committed icon files, read the way the platforms read them: the ICO's 32 px image through the
// pixel routine (with its alpha dropped, so the mask has to give the transparency), and the sizes
// that the PNG and ICNS files declare.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>

#include "config/icon_pixels.hpp"

namespace qelt::config {
namespace {

std::string read_icon(const char* name) {
    std::ifstream in(std::filesystem::path(QELT_SOURCE_DIR) / "icons" / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::uint32_t le(const std::string& b, std::size_t at, int bytes) {
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = v << 8 | static_cast<unsigned char>(b.at(at + i));
    return v;
}

std::uint32_t be32(const std::string& b, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v = v << 8 | static_cast<unsigned char>(b.at(at + i));
    return v;
}

TEST(IconFiles, PngSizes) {
    for (auto [name, size] : {std::pair{"32x32.png", 32u}, {"128x128.png", 128u}, {"128x128@2x.png", 256u}}) {
        auto png = read_icon(name);
        ASSERT_GT(png.size(), 24u) << name;
        EXPECT_EQ(png.substr(1, 3), "PNG") << name;
        EXPECT_EQ(be32(png, 16), size) << name;
        EXPECT_EQ(be32(png, 20), size) << name;
    }
    auto icns = read_icon("icon.icns");
    ASSERT_GT(icns.size(), 8u);
    EXPECT_EQ(icns.substr(0, 4), "icns");
    EXPECT_EQ(be32(icns, 4), icns.size());
}

TEST(IconFiles, IcoImageWithoutAlphaTakesTransparencyFromItsMask) {
    auto ico = read_icon("icon.ico");
    ASSERT_GT(ico.size(), 6u);
    const auto count = le(ico, 4, 2);
    EXPECT_EQ(count, 6u); // 16, 24, 32, 48, 64 and 256 pixels
    std::size_t offset = 0;
    for (std::uint32_t i = 0; i < count; ++i)
        if (le(ico, 6 + 16 * i, 1) == 32)
            offset = le(ico, 6 + 16 * i + 12, 4);
    ASSERT_NE(offset, 0u) << "no 32 px image";
    ASSERT_EQ(le(ico, offset, 4), 40u) << "a BMP image";
    ASSERT_EQ(le(ico, offset + 14, 2), 32u) << "32 bits per pixel";

    // BGRA rows bottom-up, then the 1-bit AND mask (1 = transparent), rows padded to 4 bytes.
    const std::size_t n = 32, colour = offset + 40, mask = colour + n * n * 4, stride = 4;
    IconBitmaps icon{32, 32, std::vector<std::uint8_t>(n * n * 4), std::vector<std::uint8_t>(n * n * 4)};
    for (std::size_t y = 0; y < n; ++y) {
        const std::size_t row = n - 1 - y;
        for (std::size_t x = 0; x < n; ++x) {
            for (std::size_t c = 0; c < 3; ++c)
                (*icon.color)[(y * n + x) * 4 + c] =
                    static_cast<std::uint8_t>(ico.at(colour + (row * n + x) * 4 + c));
            const bool clear =
                (static_cast<unsigned char>(ico.at(mask + row * stride + x / 8)) >> (7 - x % 8)) & 1;
            icon.mask[(y * n + x) * 4] = clear ? 0xff : 0;
        }
    }
    auto image = icon_to_rgba(icon);
    ASSERT_TRUE(image) << image.error();
    ASSERT_EQ(image->rgba.size(), 4096u);
    auto alpha = [&](std::size_t x, std::size_t y) { return image->rgba[(y * n + x) * 4 + 3]; };
    EXPECT_EQ(alpha(0, 0), 0);
    EXPECT_EQ(alpha(31, 0), 0);
    EXPECT_EQ(alpha(0, 31), 0);
    EXPECT_EQ(alpha(31, 31), 0);
    EXPECT_EQ(alpha(16, 4), 255);
    // The mark is white: red, green and blue all high somewhere, in RGBA order after the swap.
    bool white = false;
    for (std::size_t i = 0; i < n * n; ++i)
        white = white ||
                (image->rgba[i * 4] > 240 && image->rgba[i * 4 + 1] > 240 && image->rgba[i * 4 + 2] > 240);
    EXPECT_TRUE(white);
}

} // namespace
} // namespace qelt::config
