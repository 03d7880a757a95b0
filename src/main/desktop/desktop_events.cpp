/*
 * Raises the window "main" and passes events to the sink. An app action goes out once the window
 * is found, even when showing or focusing it failed.
 */
#include "main/desktop/desktop_events.hpp"

namespace qelt::host {

void emit_signal(platform::EventSink& events, std::string_view name) {
    events.emit(name, nullptr);
}

bool show_main(platform::Shell& shell, LogSink& log) {
    if (!shell.has_window(main_label)) {
        return false;
    }
    // The shell's `show` also brings a minimised window back (it presents the window).
    log_failure(log, "[window] show main", shell.show(main_label));
    // Runs even after a failed show; true therefore means the window exists.
    log_failure(log, "[window] focus main", shell.focus(main_label));
    return true;
}

void emit_app_action(platform::Shell& shell, platform::EventSink& events, LogSink& log,
                     std::string_view action, std::optional<std::string> arg) {
    if (!show_main(shell, log)) {
        return;
    }
    // An empty string stays "", distinct from null.
    events.emit(event::app_action,
                platform::Json{{"action", action}, {"arg", arg ? platform::Json(*arg) : nullptr}});
}

} // namespace qelt::host
