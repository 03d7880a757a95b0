// The commands that the dispatcher runs itself on the main thread: the pages' log lines, the
// session token, the quick popup and the dictation pill, upload cancellation and the shortcut
// pause; and the two tasks it launches itself, the screen capture and the project-folder dialog.

#include "main/commands/commands.hpp"
#include "main/transfers.hpp"

namespace qelt::host::commands {

// The line goes out whole, as one line: its line breaks are escaped, so a page cannot forge a
// line that looks like another tag's.
Result<Json> log_line(AppContext& ctx, const Call&, std::string line) {
    ctx.log.line("[ui] " + escape_line_breaks(line));
    return nullptr;
}

Result<Json> token_get(AppContext&, const Call& call) {
    return not_available(call.name);
}

Result<Json> token_set(AppContext&, const Call& call, std::string) {
    return not_available(call.name);
}

Result<Json> token_clear(AppContext&, const Call& call) {
    return not_available(call.name);
}

Result<Json> quick_hide(AppContext&, const Call& call) {
    return not_available(call.name);
}

Result<Json> quick_resize(AppContext&, const Call& call, double) {
    return not_available(call.name);
}

Result<Json> dictate_hide(AppContext&, const Call& call) {
    return not_available(call.name);
}

Result<Json> upload_cancel(AppContext&, const Call&, std::string id) {
    return host::upload_cancel(id);
}

Result<Json> shortcuts_pause(AppContext&, const Call& call, bool) {
    return not_available(call.name);
}

Result<Json> quick_shortcut_label(AppContext&, const Call& call) {
    return not_available(call.name);
}

Result<Json> screenshot_capture(AppContext&, const Call& call) {
    return not_available(call.name);
}

Result<Json> project_folder_pick(AppContext&, const Call& call) {
    return not_available(call.name);
}

} // namespace qelt::host::commands
