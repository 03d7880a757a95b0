#pragma once

// The handlers that every agent view carries, the child tab views and the agent window's view
// alike: the navigation policy, new-window requests loaded in the same view, downloads refused,
// and the "load" notice and tab-state broadcasts of page loads and title changes.
//
// The handlers run on the main thread.

#include <cstddef>
#include <string>

#include "browser/agent_app.hpp"

namespace qelt::browser {

inline constexpr std::size_t max_title_chars = 200;

// The handlers of the view labelled `label`, each holding its own copy of `app`.
platform::AgentViewHandlers agent_view_handlers(const AgentApp& app, std::string label);

} // namespace qelt::browser
