/*
 * Pins the arithmetic that sizes and places windows from a monitor's work area, given as origin,
 * width, height and scale. The functions are called with plain numbers, so no display is needed.
 * Main window sizes are logical, while positions and the fitting plan are in physical pixels,
 * which is why the scale enters each formula differently.
 */
#include "main/desktop/window_geometry.hpp"

#include <cmath>
#include <limits>
#include <utility>

#include <gtest/gtest.h>

namespace qelt::host {
namespace {

TEST(MainWindowSize, FromThePrimaryMonitor) {
    // The results fit nine tenths of the logical area, cut to whole numbers and held between
    // 720x480 and 1280x840. For 2560x1400 at scale 2 the logical area is 1280x700, which gives
    // 1152x630.
    EXPECT_EQ(main_window_size(WorkArea{0, 0, 1920, 1040, 1.0}), (LogicalSize{1280, 840}));
    EXPECT_EQ(main_window_size(WorkArea{0, 0, 1366, 728, 1.0}), (LogicalSize{1229, 655}));
    EXPECT_EQ(main_window_size(WorkArea{0, 0, 2560, 1400, 2.0}), (LogicalSize{1152, 630}));
    EXPECT_EQ(main_window_size(WorkArea{0, 0, 1024, 768, 1.0}), (LogicalSize{921, 691}));
    EXPECT_EQ(main_window_size(WorkArea{0, 0, 640, 400, 1.0}), (LogicalSize{720, 480}));
    EXPECT_EQ(main_window_size(std::nullopt), (LogicalSize{1280, 840}));
}

TEST(FitToWorkArea, ShrinksByTheOverflowAndMovesInside) {
    const WorkArea area{0, 0, 1366, 728, 1};
    // A restored window of a larger monitor, outer frame 10 px wider than its inner size.
    WindowGeometry big{200, 100, 1600, 900, PhysicalPoint{1590, 880}};
    auto plan = fit_to_work_area(big, area);
    // The outer frame is 1600 - 1366 = 234 too wide and 900 - 728 = 172 too tall, and that excess
    // is taken from the inner size.
    EXPECT_EQ(plan.inner_size, (PhysicalPoint{1590 - 234, 880 - 172}));
    EXPECT_EQ(plan.position, (PhysicalPoint{0, 0}));

    WindowGeometry fits{100, 50, 800, 600, PhysicalPoint{800, 600}};
    EXPECT_EQ(fit_to_work_area(fits, area), FitPlan{});

    WindowGeometry off_right{1000, 300, 800, 400, PhysicalPoint{800, 400}};
    // The size fits, so just x moves: 1366 - 800 = 566.
    EXPECT_EQ(fit_to_work_area(off_right, area), (FitPlan{std::nullopt, PhysicalPoint{566, 300}}));
}

TEST(FitToWorkArea, NeverBelow200AndOnlyTheOverflowingDimension) {
    const WorkArea area{0, 0, 1000, 700, 1};
    WindowGeometry tall{0, 0, 500, 800, PhysicalPoint{500, 250}};
    auto plan = fit_to_work_area(tall, area);
    // Height overflows by 100, and 250 - 100 = 150 is raised to the floor of 200. Width fits and
    // stays 500.
    EXPECT_EQ(plan.inner_size, (PhysicalPoint{500, 200}));
    // Without a readable inner size the window is only moved.
    WindowGeometry unknown{50, 50, 1200, 800, std::nullopt};
    EXPECT_EQ(fit_to_work_area(unknown, area), (FitPlan{std::nullopt, PhysicalPoint{0, 0}}));
}

TEST(QuickWindow, PlacementAndHeight) {
    // The numbers fit a width of 720 times the scale: 720 * 1.25 = 900, and (1920 - 900) / 2 =
    // 510. The top edge lies a fifth of the way down, 1040 / 5 = 208.
    EXPECT_EQ(quick_window_position(WorkArea{0, 0, 1920, 1040, 1.25}), (PhysicalPoint{510, 208}));
    EXPECT_EQ(quick_window_position(WorkArea{1920, 0, 1024, 768, 1}), (PhysicalPoint{2072, 154}));
    EXPECT_EQ(quick_window_position(WorkArea{std::nan(""), 0, 1024, 768, 1}).x, 0);
    const double inf = std::numeric_limits<double>::infinity();
    // Heights are rounded and held within 120 to 640; NaN falls to the lower bound.
    const std::pair<double, int> heights[] = {{50, 120},    {1000, 640},        {300, 300}, {119.6, 120},
                                              {150.4, 150}, {640.4, 640},       {-20, 120}, {inf, 640},
                                              {-inf, 120},  {std::nan(""), 120}};
    for (auto [asked, got] : heights) {
        EXPECT_EQ(quick_window_height(asked), got) << asked;
    }
}

TEST(DictatePill, CentredNearTheBottomOfTheWorkArea) {
    EXPECT_EQ(dictate_pill_position({0, 0, 1920, 1040, 1.5}), (PhysicalPoint{735, 875}));
    EXPECT_EQ(dictate_pill_position({1920, 0, 1280, 1000, 1}), (PhysicalPoint{2410, 890}));
    // NaN becomes 0, and y may leave a small area: 100 - 110 = -10.
    EXPECT_EQ(dictate_pill_position({std::nan(""), 0, 100, 100, 1}), (PhysicalPoint{0, -10}));
    // A coordinate beyond the range of int stops at its maximum instead of overflowing.
    EXPECT_EQ(dictate_pill_position({1e12, -1e12, 0, 0, 1}).x, std::numeric_limits<int>::max());
}

} // namespace
} // namespace qelt::host
