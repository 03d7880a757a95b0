#pragma once

// The separate agent window "agent-browser": the agent browser's fallback when a child tab view
// cannot be made. 1200 by 860 beside the main window when its monitor has room, else centred;
// one web view with the agent handlers and the agent browser's data folder. When it is
// destroyed, control goes back to the agent and the pages hear "closed", then the tab state.

#include <optional>
#include <string>
#include <utility>

#include "base/url/url.hpp"
#include "browser/agent_app.hpp"

namespace qelt::browser {

inline constexpr std::string_view agent_window_title = "Квелт - браузер агента";
inline constexpr std::string_view human_window_title = "Квелт - браузер: управляете вы";
inline constexpr int agent_window_width = 1200;
inline constexpr int agent_window_height = 860;

// The main window as the placement sees it, in physical pixels.
struct MainPlacement {
    platform::MonitorInfo monitor; // its monitor's bounds and scale factor
    int x = 0, y = 0;              // outer top-left corner
    int outer_width = 0;
};

// The agent window's position in logical pixels: 8 to the right of the main window, level with
// its top (never above the monitor's), when the monitor has room; none means centred.
std::optional<std::pair<int, int>> agent_window_position(const std::optional<MainPlacement>& main);

// The description with a minimum inner size of `width` by 400 logical pixels.
platform::AgentWindowOptions min_size_400(platform::AgentWindowOptions options, double width);

// The agent browser's data folder, "agent-browser" in the program's; none when that is unknown.
std::optional<std::string> agent_data_dir(const AgentApp& app);

// Builds the window showing `address`; its view's label, or the shell's error. Waits for the main
// thread: never on it, never with an agent-browser lock held.
Result<std::string> create_agent_window(const AgentApp& app, const url::Url& address);

// The window's destruction: `human` cleared, then "closed" and the tab state to the pages.
void agent_window_destroyed(const AgentApp& app);

} // namespace qelt::browser
