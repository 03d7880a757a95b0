#pragma once

// Turns the bitmaps of an icon (a colour bitmap in blue-green-red-alpha order and its mask, both
// 32 bits per pixel with the top row first) into the RGBA image that windows and the tray take.
// Icons without an alpha channel take their transparency from the mask.
//
// Pure functions; any thread.

#include "base/result.hpp"

#include <cstdint>
#include <optional>
#include <vector>

namespace qelt::config {

struct IconBitmaps {
    int width = 0;
    int height = 0;
    // The colour bitmap's pixels as read (possibly fewer rows than `height`); none for a
    // monochrome icon, which has only a mask.
    std::optional<std::vector<std::uint8_t>> color;
    // The mask bitmap's pixels, read the same way; the first byte of a pixel is 0 where the icon is opaque.
    std::vector<std::uint8_t> mask;
};

struct RgbaImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba; // 4 bytes a pixel, top row first

    friend bool operator==(const RgbaImage&, const RgbaImage&) = default;
};

// The icon edge length to ask for: the system's metric, or 32 when that is 0 or less.
int standard_icon_size(int system_metric);

// Errors: "monochrome icons are not supported"; "GetDIBits copied R of H scan lines" when the
// colour bitmap (or, when it is needed, the mask) holds another number of whole rows than `height`.
Result<RgbaImage> icon_to_rgba(const IconBitmaps& icon);

} // namespace qelt::config
