#pragma once

// Pasting a text into the application the user was in before the quick popup or the dictation
// pill opened: the text goes on the clipboard, our small windows hide, that application comes
// back to the front and gets Control+V. Runs as a task; every desktop step is injected.

#include "base/result.hpp"

#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace qelt::host {

struct PasteEnvironment {
    std::function<std::optional<std::string>()> read_clipboard_text;
    std::function<bool(const std::string&)> write_clipboard_text;
    // Whether the quick popup has the keyboard focus; false when it is missing or unknown.
    std::function<bool()> quick_has_focus;
    // Hides "quick", then "dictate" (posted to the main thread, in that order).
    std::function<void()> hide_small_windows;
    // Whether any window of the program has the keyboard focus (asked after the hides).
    std::function<bool()> any_own_window_focused;
    // The window remembered when the popup or the pill opened; false when there is none.
    std::function<bool()> has_previous_window;
    std::function<void()> raise_previous_window;
    // Control down, V down, V up, Control up; the failure text otherwise.
    std::function<Status()> send_paste_keystroke;
    std::function<void(std::chrono::milliseconds)> sleep;
    std::function<void(const std::string&)> log;
};

// "pasted", "clipboard" (the keystroke failed; the text is on the clipboard) or the error.
Result<std::string> paste_text(const std::string& text, bool restore, const PasteEnvironment& env);

} // namespace qelt::host
