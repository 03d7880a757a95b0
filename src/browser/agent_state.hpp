#pragma once

// `AgentBrowser`: the agent browser's one shared state record, made at start-up and never
// replaced. Three locks (the page attribute, the user's read-only list, and the main lock over
// `AgentTabs`) and the atomic `human` flag beside them. No operation holds two of the locks at
// once, and the main thread takes the main lock itself (titles, the synchronous commands), so no
// holder of the main lock waits for the main thread.

#include <atomic>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/poisonable_mutex.hpp"

namespace qelt::browser {

// The agent panel's rectangle in logical pixels, relative to the host window's content area.
struct PanelRect {
    double x = 0, y = 0, width = 0, height = 0;
    bool operator==(const PanelRect&) const = default;
};

// The record under the main lock, with its values at start.
struct AgentTabs {
    std::optional<PanelRect> panel_bounds; // every stored value is at least 0
    std::vector<std::string> tabs;         // "agent-tab-<n>" in opening order, or "agent-browser" alone
    std::optional<std::string> active;
    std::optional<std::string> host_label;     // the window whose content holds the tab views
    std::map<std::string, std::string> titles; // tab label -> page title, at most 200 code points
    std::uint32_t next_tab = 0;                // the number of the last tab label handed out
    bool visible = false;                      // the host page shows its panel
    bool windowed = false;                     // the pages are in the separate agent window
};

struct AgentBrowser {
    PoisonableMutex<std::string> page_attr; // the element-numbering attribute; empty until first use
    PoisonableMutex<std::vector<std::string>> read_only_domains; // the user's list, normalised
    PoisonableMutex<AgentTabs> tabs;
    std::atomic<bool> human = false; // a person has taken control; read and written without a lock
};

} // namespace qelt::browser
