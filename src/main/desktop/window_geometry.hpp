#pragma once

// Sizes and placements of the program's windows, as pure functions of the monitor and the
// window's current geometry, so that they are tested without a display. All values physical
// pixels unless a name says logical.

#include <optional>

namespace qelt::host {

// A monitor's work area in physical pixels with its scale factor.
struct WorkArea {
    double x = 0, y = 0, width = 0, height = 0;
    double scale = 1;
};
struct PhysicalPoint {
    int x = 0, y = 0;
    bool operator==(const PhysicalPoint&) const = default;
};

struct LogicalSize {
    int width = 0, height = 0;
    bool operator==(const LogicalSize&) const = default;
};

// The inner size of "main" at creation, from the primary monitor's work area and scale.
LogicalSize main_window_size(const std::optional<WorkArea>& primary);

// What fitting a window into its monitor's work area asks for.
struct FitPlan {
    std::optional<PhysicalPoint> inner_size; // new inner size (x = width, y = height)
    std::optional<PhysicalPoint> position;   // new outer position
    bool operator==(const FitPlan&) const = default;
};

struct WindowGeometry {
    int x = 0, y = 0; // outer position
    int outer_width = 0, outer_height = 0;
    std::optional<PhysicalPoint> inner; // inner size, when it could be read
};

// Shrinks only the dimension that overflows, by its overflow and never below 200, and moves
// the window inside the work area. Nothing for a window that already fits.
FitPlan fit_to_work_area(const WindowGeometry& window, const WorkArea& area);

// The quick popup: centred for its 720-pixel logical width, its top at a fifth of the height.
PhysicalPoint quick_window_position(const WorkArea& area);

// The height of the quick popup for `quick_resize`, clamped to 120..640 logical pixels.
int quick_window_height(double requested);

// Where the dictation pill goes: centred near the bottom of the work area.
PhysicalPoint dictate_pill_position(const WorkArea& area);

} // namespace qelt::host
