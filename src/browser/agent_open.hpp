#pragma once

// Opening a page in the agent browser: the current tab navigates, or a new tab view opens over
// the panel of the calling window, or (in window mode, or when no child view can be made) the
// agent window shows it. After a success the tabs are laid out and the pages have the tab state.
//
// Runs on an async worker (it waits for the main thread), never with an agent-browser lock held.

#include <cstddef>
#include <string_view>

#include "base/url/url.hpp"
#include "browser/agent_app.hpp"

namespace qelt::browser {

inline constexpr std::size_t max_tabs = 12;
inline constexpr std::string_view window_gone_text = "Окно браузера закрыто";

// "Открыто уже 12 вкладок - закройте лишние"
std::string too_many_tabs_text();

// `window`: the label of the window whose page asked; a new tab view goes into it. `address` has
// passed `normalize_agent_url`. Errors: the shell's texts, `window_gone_text`, the tab limit,
// `poisoned_lock_text`.
Status agent_open_url(const AgentApp& app, std::string_view window, const url::Url& address, bool new_tab);

} // namespace qelt::browser
