#pragma once

// The events that the native side sends to the pages, and the helpers most senders use first to
// bring the main window forward.
//
// Every event goes to every own view in send order; "agent-browser" never reaches the agent
// browser's own window and tab views (the event sink's rule). Pages that are not listening when an
// event is sent do not get it later.
//
// Threads: `show_main` and `emit_app_action` touch windows and run on the main thread; the event
// sink itself may be used from any thread.

#include <optional>
#include <string>
#include <string_view>

#include "base/log.hpp"
#include "platform/bridge.hpp"
#include "platform/shell.hpp"

namespace qelt::host {

namespace event {
inline constexpr std::string_view app_action = "app-action";       // {action, arg}
inline constexpr std::string_view auth_callback = "auth-callback"; // the sign-in link as text
inline constexpr std::string_view dictate = "dictate";             // "start" or "stop"
inline constexpr std::string_view quick_show = "quick-show";       // null
inline constexpr std::string_view quick_attach = "quick-attach";   // {path, screen: true}
inline constexpr std::string_view quick_reset = "quick-reset";     // null
inline constexpr std::string_view quick_error = "quick-error";     // {message}: the capture failed
inline constexpr std::string_view session_ended = "session-ended"; // {expired}
inline constexpr std::string_view agent_browser = "agent-browser"; // {kind, ...}
} // namespace event

inline constexpr std::string_view main_label = "main";

// Sends the named event with a null payload to every own view.
void emit_signal(platform::EventSink& events, std::string_view name);

// Shows the window "main", restores it when minimised and gives it the focus; a failing step is
// ignored and the next one still runs. False when there is no window "main". Main thread.
bool show_main(platform::Shell& shell, LogSink& log);

// `show_main`, then, when "main" exists, sends "app-action" with {"action": action, "arg": arg or
// null}; without "main" nothing is sent. Main thread.
void emit_app_action(platform::Shell& shell, platform::EventSink& events, LogSink& log,
                     std::string_view action, std::optional<std::string> arg);

} // namespace qelt::host
