#include "platform/window_edges.hpp"

namespace qelt::platform {

std::optional<WindowEdge> window_edge_at(int width, int height, double x, double y, int band, int corner) {
    if (width <= 0 || height <= 0 || x < 0 || y < 0 || x >= width || y >= height)
        return std::nullopt;
    // A window too small for two bands keeps its middle for the page.
    const bool left = x < band, right = x >= width - band;
    const bool top = y < band, bottom = y >= height - band;
    if (!left && !right && !top && !bottom)
        return std::nullopt;
    // Near a corner along either edge: the corner, so that both sides can be dragged at once.
    const bool near_left = x < corner, near_right = x >= width - corner;
    const bool near_top = y < corner, near_bottom = y >= height - corner;
    if ((top && near_left) || (left && near_top))
        return WindowEdge::north_west;
    if ((top && near_right) || (right && near_top))
        return WindowEdge::north_east;
    if ((bottom && near_left) || (left && near_bottom))
        return WindowEdge::south_west;
    if ((bottom && near_right) || (right && near_bottom))
        return WindowEdge::south_east;
    if (top)
        return WindowEdge::north;
    if (bottom)
        return WindowEdge::south;
    return left ? WindowEdge::west : WindowEdge::east;
}

} // namespace qelt::platform
