/*
 * Exercises the conversion of icon bitmaps from BGRA colour data and a mask into RGBA pixels. The
 * central rule is where transparency comes from: the colour data's own alpha if any pixel has one,
 * otherwise the mask. The failure cases show that the byte counts must fit the declared size
 * exactly.
 */
#include "config/icon_pixels.hpp"

#include <gtest/gtest.h>

namespace qelt::config {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(IconPixels, StandardSize) {
    EXPECT_EQ(standard_icon_size(32), 32);
    EXPECT_EQ(standard_icon_size(48), 48);
    // Zero and negative sizes fall back to 32.
    EXPECT_EQ(standard_icon_size(0), 32);
    EXPECT_EQ(standard_icon_size(-1), 32);
}

TEST(IconPixels, Conversions) {
    struct Case {
        const char* name;
        IconBitmaps icon;
        Bytes want;
    };
    // In the second case the mask bytes 0, 255, 0 and 1 that start the four pixels give alpha 255,
    // 0, 255 and 0: zero means opaque, and 1 is already enough for transparent. The 9s in the
    // third pixel's mask change nothing.
    const Case cases[] = {
        {"alpha kept, BGRA swapped to RGBA, mask ignored",
         {2, 1, Bytes{1, 2, 3, 200, 10, 20, 30, 0}, Bytes{}},
         Bytes{3, 2, 1, 200, 30, 20, 10, 0}},
        {"no alpha anywhere: alpha from the mask's first byte",
         {2, 2, Bytes{1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 10, 11, 12, 0},
          Bytes{0, 0, 0, 0, 255, 255, 255, 0, 0, 9, 9, 9, 1, 0, 0, 0}},
         Bytes{3, 2, 1, 255, 6, 5, 4, 0, 9, 8, 7, 255, 12, 11, 10, 0}},
        {"a single non-zero alpha keeps every alpha",
         {2, 1, Bytes{1, 2, 3, 0, 4, 5, 6, 1}, Bytes{0, 0, 0, 0, 0, 0, 0, 0}},
         Bytes{3, 2, 1, 0, 6, 5, 4, 1}},
    };
    for (const auto& c : cases) {
        auto got = icon_to_rgba(c.icon);
        ASSERT_TRUE(got) << c.name << ": " << got.error();
        EXPECT_EQ(got->rgba, c.want) << c.name;
        EXPECT_EQ(got->width, c.icon.width);
        EXPECT_EQ(got->height, c.icon.height);
    }
}

TEST(IconPixels, ThirtyTwoSquareIs4096BytesWithTransparentCornersFromTheMask) {
    IconBitmaps icon{32, 32, Bytes(32 * 32 * 4, 0x80), Bytes(32 * 32 * 4, 0)};
    for (int i : {0, 31, 32 * 31, 32 * 32 - 1})
        icon.mask[static_cast<std::size_t>(i) * 4] = 0xff; // corners transparent in the mask
    // One non-zero alpha would make the conversion ignore the mask, so the 0x80 fill has to be
    // cleared from each fourth byte.
    for (std::size_t i = 3; i < icon.color->size(); i += 4)
        (*icon.color)[i] = 0;
    auto got = icon_to_rgba(icon);
    ASSERT_TRUE(got) << got.error();
    EXPECT_EQ(got->rgba.size(), 4096u);
    EXPECT_EQ(got->rgba[3], 0);
    EXPECT_EQ(got->rgba[31 * 4 + 3], 0);
    // Pixel 1 lies beside the corner and has a zero mask, so it is opaque. Byte 4095 is 1023 * 4 +
    // 3, the alpha of the last corner.
    EXPECT_EQ(got->rgba[4 + 3], 255);
    EXPECT_EQ(got->rgba[4095], 0);
}

TEST(IconPixels, Failures) {
    struct Case {
        IconBitmaps icon;
        const char* error;
    };
    // A line is width * 4 bytes and only whole lines are counted. With width 2, 19 bytes make two
    // lines and 3 bytes over, which fails although the message says 2 of 2. An icon of size zero
    // fails as well.
    const Case cases[] = {
        {{32, 32, std::nullopt, Bytes(32 * 32 * 4)}, "monochrome icons are not supported"},
        {{2, 3, Bytes(2 * 2 * 4, 9), Bytes{}}, "GetDIBits copied 2 of 3 scan lines"},
        {{2, 2, Bytes(2 * 2 * 4 + 3, 9), Bytes{}}, "GetDIBits copied 2 of 2 scan lines"},
        // Without alpha the mask is needed, and a short mask fails the same way.
        {{2, 2, Bytes(2 * 2 * 4, 0), Bytes(2 * 4, 0)}, "GetDIBits copied 1 of 2 scan lines"},
        {{0, 0, Bytes{}, Bytes{}}, "GetDIBits copied 0 of 0 scan lines"},
    };
    for (const auto& c : cases) {
        auto got = icon_to_rgba(c.icon);
        ASSERT_FALSE(got) << c.error;
        EXPECT_EQ(got.error(), c.error);
    }
}

} // namespace
} // namespace qelt::config
