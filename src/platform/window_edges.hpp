#pragma once

#include <optional>

namespace qelt::platform {

// The edges and corners of a frameless window that a press may resize it from.
enum class WindowEdge { north_west, north, north_east, west, east, south_west, south, south_east };

// How far in from the window's border a press still counts as on its edge (logical pixels), and
// how far along an edge from a corner it counts as on that corner.
inline constexpr int resize_band = 6;
inline constexpr int resize_corner = 16;

// The edge or corner under (x, y), given inside a window of `width` × `height`, or none when the
// point lies further in than `band` from every border (or outside the window).
std::optional<WindowEdge> window_edge_at(int width, int height, double x, double y, int band = resize_band,
                                         int corner = resize_corner);

} // namespace qelt::platform
