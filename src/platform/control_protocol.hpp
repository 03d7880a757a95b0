#pragma once

// The control protocol of test builds (QELT_TEST_HOOKS): host tests drive the real program through
// a socket, one JSON request per line, one JSON answer per line with the request's "id":
//   {"id":1,"op":"eval","label":"main","script":"return document.title"}  ->
//   {"id":1,"ok":true,"value":"Квелт"}
//   (a label that no window has may name an agent view: "agent-tab-1")
//   {"op":"windows"}                       -> value: [{"label","url","title","visible"}, ...]
//   {"op":"state","label":L}              -> value: the window's geometry and state flags
//   {"op":"events"}                        -> value: [{"label","event","payload"}, ...] delivered so far
//   {"op":"emit","event":E,"payload":P}    -> sends E to the own views, value null
//   {"op":"bridge_secret","label":L}      -> value: the view's bridge secret (for attack pages)
//   {"op":"snapshot","label":L,"path":P}  -> writes the window's pixels to P as a PNG file
//   {"op":"quit"}                          -> answers, then ends the main loop
// Other ops go to `extra` (the host's own: the tray, closing windows, shortcuts).
// Errors are {"ok":false,"error":text}. The script of "eval" is a function body that may `await`.
//
// Main thread.

#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/agent_views.hpp"
#include "platform/shell.hpp"

namespace qelt::platform {

struct ControlHooks {
    Shell& shell;
    std::function<Json()> recorded_events; // the "events" answer
    // Ops the protocol does not know: the answer's value, or the error text; none: unknown op.
    std::function<std::optional<Result<Json>>(std::string_view op, const Json& request)> extra;
    // The agent's views, which "eval" reaches by label too; none: only the shell's windows.
    AgentViews* agent_views = nullptr;
    // A window's pixels as PNG bytes, as the screen shows them; none: no "snapshot".
    std::function<Result<std::string>(std::string_view label)> snapshot;
};

// Answers one request line through `respond`, now or later (eval), exactly once.
void handle_control_request(ControlHooks& hooks, std::string_view line, std::function<void(Json)> respond);

} // namespace qelt::platform
