#include "platform/window_edges.hpp"

#include <gtest/gtest.h>

namespace qelt::platform {
namespace {

TEST(WindowEdges, EdgesCornersAndTheMiddle) {
    using E = WindowEdge;
    struct Case {
        double x, y;
        std::optional<WindowEdge> edge;
    } cases[] = {
        {400, 300, std::nullopt}, // the middle belongs to the page
        {6, 300, std::nullopt},   // just inside the band
        {0, 300, E::west},
        {5.9, 300, E::west},
        {799, 300, E::east},
        {794, 300, E::east},
        {400, 0, E::north},
        {400, 599, E::south},
        {0, 0, E::north_west},
        {799, 0, E::north_east},
        {0, 599, E::south_west},
        {799, 599, E::south_east},
        // Along an edge close to a corner: the corner.
        {15, 2, E::north_west},
        {16, 2, E::north},
        {2, 15, E::north_west},
        {2, 16, E::west},
        {784, 597, E::south_east},
        {783, 597, E::south},
        // Outside the window: nothing.
        {-1, 300, std::nullopt},
        {800, 300, std::nullopt},
        {400, 600, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(window_edge_at(800, 600, c.x, c.y), c.edge) << c.x << "," << c.y;
}

TEST(WindowEdges, AnEmptyWindowHasNoEdges) {
    EXPECT_EQ(window_edge_at(0, 0, 0, 0), std::nullopt);
    EXPECT_EQ(window_edge_at(10, 10, 0, 0), WindowEdge::north_west);
}

} // namespace
} // namespace qelt::platform
