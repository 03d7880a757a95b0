/*
 * Computes window sizes and positions from a monitor's work area, without touching a window.
 * Logical sizes are multiplied by the scale before they meet physical coordinates, and saturate
 * turns the resulting doubles into ints.
 */
#include "main/desktop/window_geometry.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qelt::host {
namespace {

// Casting a double outside the int range is undefined, so infinities and large values stop at the
// int limits and NaN becomes 0.
int saturate(double v) {
    if (!std::isfinite(v)) {
        return std::isnan(v) ? 0
                             : (v > 0 ? std::numeric_limits<int>::max() : std::numeric_limits<int>::min());
    }
    return static_cast<int>(std::clamp(std::round(v), double(std::numeric_limits<int>::min()),
                                       double(std::numeric_limits<int>::max())));
}

} // namespace

LogicalSize main_window_size(const std::optional<WorkArea>& primary) {
    // The negated comparison also catches a NaN scale, which `scale <= 0` would let through to the
    // division.
    if (!primary || !(primary->scale > 0)) {
        return {1280, 840};
    }
    // A 1366x768 area at scale 1 gives 1229x691; an 800x500 one gives 720x450, which the lower
    // bound raises to 720x480.
    auto width = static_cast<int>(std::floor(primary->width / primary->scale * 0.9));
    auto height = static_cast<int>(std::floor(primary->height / primary->scale * 0.9));
    // Upper bound first, then the lower one.
    return {std::max(std::min(width, 1280), 720), std::max(std::min(height, 840), 480)};
}

FitPlan fit_to_work_area(const WindowGeometry& window, const WorkArea& area) {
    const int wx = saturate(area.x), wy = saturate(area.y);
    const int ww = saturate(area.width), wh = saturate(area.height);
    const int cw = std::min(window.outer_width, ww);
    const int ch = std::min(window.outer_height, wh);
    FitPlan plan;
    if ((window.outer_width > ww || window.outer_height > wh) && window.inner) {
        // The outer overflow is taken off the inner size, so the frame keeps its share: outer 1400
        // and inner 1390 in an area 1280 wide give 1390 - 120 = 1270.
        plan.inner_size = PhysicalPoint{std::max(window.inner->x - (window.outer_width - cw), 200),
                                        std::max(window.inner->y - (window.outer_height - ch), 200)};
    }
    // Uses the width after shrinking, so a window that was too wide lands on the area's left edge.
    // The max keeps the upper bound from falling below the lower one, which std::clamp requires.
    const int nx = std::clamp(window.x, wx, std::max(wx, wx + ww - cw));
    const int ny = std::clamp(window.y, wy, std::max(wy, wy + wh - ch));
    if (nx != window.x || ny != window.y) {
        plan.position = PhysicalPoint{nx, ny};
    }
    return plan;
}

PhysicalPoint quick_window_position(const WorkArea& area) {
    return {saturate((area.width - 720 * area.scale) / 2 + area.x), saturate(area.height * 0.2 + area.y)};
}

PhysicalPoint dictate_pill_position(const WorkArea& area) {
    return {saturate(area.x + (area.width - 300 * area.scale) / 2),
            saturate(area.y + area.height - 110 * area.scale)};
}

int quick_window_height(double requested) {
    // NaN would pass through round and clamp and make the cast undefined; infinities are handled
    // by the clamp.
    if (std::isnan(requested)) {
        return 120;
    }
    return static_cast<int>(std::clamp(std::round(requested), 120.0, 640.0));
}

} // namespace qelt::host
