#pragma once

// The tab list of the agent browser: keeping it in line with the views that exist, the tab state
// that the pages draw, the current tab, the placement of the tab views over the host window's
// panel, and the `agent-browser` event.
//
// Threads: any. Operations that take the main lock never wait for the main thread while they
// hold it: reading a view's address and moving views happen after the lock is released; the
// placement requests of `layout_tabs` are posted to the main thread, in order, and not awaited.

#include <string>
#include <string_view>

#include "browser/agent_app.hpp"

namespace qelt::browser {

inline constexpr std::string_view browser_closed_text =
    "Браузер закрыт - открой страницу заново через browser_open";
// A placement rectangle narrower or lower than this shows no tab view.
inline constexpr double min_panel_size = 40;

// With the main lock held: drops the labels whose view is gone, repairs `active` (the last label
// when it is none or unlisted), leaves window mode when no tab is left, forgets unlisted titles.
void prune_tabs(const AgentApp& app, AgentTabs& tabs);

// {"active", "human", "tabs": [{"id", "readOnly", "title", "url"}], "visible", "windowed"};
// {"tabs": []} alone when the main lock is poisoned.
Json tabs_state(const AgentApp& app);

// The label of the active tab's view, or `poisoned_lock_text` or `browser_closed_text`.
Result<std::string> current_tab(const AgentApp& app);

// Hands `script` to the view of `label` on the main thread, without waiting; `done` receives its
// value (or the shell's error) on the main thread.
void eval_in_view(const AgentApp& app, std::string label, std::string script, platform::EvalDone done);

// Moves every tab view into `window` and records it as the host, unless it is the host already,
// the browser is in window mode, or the main lock is poisoned. Waits for the moves (without the
// lock), so never call it on the main thread.
void attach_to_host(const AgentApp& app, std::string_view window);

// Shows the active tab view over the panel, when the panel is shown and at least 40 by 40, and
// hides every other tab view. Nothing in window mode or with a poisoned lock.
void layout_tabs(const AgentApp& app);

// Sends the event `agent-browser` to the program's pages (never to the agent's own views).
void emit_agent_event(const AgentApp& app, Json payload);
// The tab state with "kind": "tabs".
void emit_tabs(const AgentApp& app);
// `emit_tabs` on the async pool; returns at once.
void spawn_emit_tabs(const AgentApp& app);

} // namespace qelt::browser
