// Where the agent window opens: beside the main window when its monitor has room, else centred.

#include <gtest/gtest.h>

#include "browser/agent_window.hpp"

namespace qelt::browser {
namespace {

TEST(AgentWindowPlacement, BesideMainWhenTheMonitorHasRoom) {
    const platform::MonitorInfo fhd{0, 0, 1920, 1080, 1};
    struct Case {
        platform::MonitorInfo monitor;
        int x, y, width;
        std::optional<std::pair<int, int>> placed;
    };
    for (const auto& c : std::vector<Case>{
             {fhd, 100, 50, 600, std::pair{708, 50}},
             {fhd, 100, 50, 612, std::pair{720, 50}}, // exactly to the monitor's right edge
             {fhd, 100, 50, 620, std::nullopt},
             {fhd, 100, 230, 600, std::nullopt}, // 230 + 860 is below the monitor
             {fhd, 100, 220, 600, std::pair{708, 220}},
             {fhd, 100, -20, 600, std::pair{708, 0}},
             {{0, 0, 2880, 1620, 1.5}, 150, 75, 900, std::pair{708, 50}},
             {{1920, 0, 1920, 1080, 1}, 2000, 100, 500, std::pair{2508, 100}},
             {{-1920, 0, 1920, 1080, 1}, -1900, 10, 600, std::pair{-1292, 10}},
         }) {
        EXPECT_EQ(agent_window_position(MainPlacement{c.monitor, c.x, c.y, c.width}), c.placed)
            << c.x << "," << c.y << " " << c.width;
    }
    EXPECT_EQ(agent_window_position(std::nullopt), std::nullopt);
}

} // namespace
} // namespace qelt::browser
