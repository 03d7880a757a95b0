#include "main/capture/paste.hpp"

namespace qelt::host {

Result<std::string> paste_text(const std::string& text, bool restore, const PasteEnvironment& env) {
    auto old_text = env.read_clipboard_text();
    if (!env.write_clipboard_text(text)) {
        return fail("Не удалось положить текст в буфер обмена");
    }
    const bool quick_focused = env.quick_has_focus();
    env.hide_small_windows();
    if (env.has_previous_window()) {
        // From the focused quick popup the previous window comes back; from the dictation pill
        // only when no window of ours holds the focus, so a paste meant for our own main
        // window goes there.
        if (quick_focused || !env.any_own_window_focused()) {
            env.raise_previous_window();
        }
    }
    env.sleep(std::chrono::milliseconds(220));
    if (auto sent = env.send_paste_keystroke(); !sent) {
        env.log("[paste] " + sent.error());
        return std::string("clipboard");
    }
    if (restore && old_text) {
        env.sleep(std::chrono::milliseconds(700));
        auto now = env.read_clipboard_text();
        if (now && *now == text) {
            env.write_clipboard_text(*old_text);
        }
    }
    return std::string("pasted");
}

} // namespace qelt::host
