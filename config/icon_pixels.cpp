/*
 * Converts an icon's blue-first pixels to red-first ones, in an order that matters: the sizes are
 * checked before any pixel is indexed, then missing transparency is filled in from the mask, then
 * the colours are swapped.
 */
#include "config/icon_pixels.hpp"

#include <algorithm>
#include <string>

namespace qelt::config {

namespace {

Status check_rows(const std::vector<std::uint8_t>& pixels, int width, int height) {
    const std::size_t row = static_cast<std::size_t>(width) * 4;
    const std::size_t rows = row == 0 ? 0 : pixels.size() / row;
    // At 2 by 3 pixels a row is 8 bytes: 20 bytes make only 2 rows, and 28 make 3 with 4 left
    // over, so both are refused.
    if (rows != static_cast<std::size_t>(height) || pixels.size() % row != 0)
        return fail("GetDIBits copied " + std::to_string(rows) + " of " + std::to_string(height) +
                    " scan lines");
    return {};
}

} // namespace

int standard_icon_size(int system_metric) {
    return system_metric <= 0 ? 32 : system_metric;
}

Result<RgbaImage> icon_to_rgba(const IconBitmaps& icon) {
    if (!icon.color)
        return fail("monochrome icons are not supported");
    if (icon.width <= 0 || icon.height <= 0)
        return fail("GetDIBits copied 0 of " + std::to_string(icon.height) + " scan lines");
    if (auto rows = check_rows(*icon.color, icon.width, icon.height); !rows)
        return std::unexpected(rows.error());

    RgbaImage image{icon.width, icon.height, *icon.color};
    auto& px = image.rgba;
    // A single non-zero alpha byte is enough to keep the icon's own alpha for all pixels.
    bool no_alpha = true;
    for (std::size_t i = 3; i < px.size(); i += 4)
        no_alpha = no_alpha && px[i] == 0;
    if (no_alpha) {
        // The mask is checked only here, so an icon with its own alpha may come with an empty
        // mask.
        if (auto rows = check_rows(icon.mask, icon.width, icon.height); !rows)
            return std::unexpected(rows.error());
        const std::size_t pixels = std::min(px.size(), icon.mask.size()) / 4;
        for (std::size_t i = 0; i < pixels; ++i)
            px[i * 4 + 3] = icon.mask[i * 4] == 0 ? 255 : 0;
    }
    // Bytes 0 and 2 trade places: 10, 20, 30, 255 becomes 30, 20, 10, 255.
    for (std::size_t i = 0; i + 3 < px.size(); i += 4)
        std::swap(px[i], px[i + 2]);
    return image;
}

} // namespace qelt::config
