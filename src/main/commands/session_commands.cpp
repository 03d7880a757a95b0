// Main-window, session, progress, notification and sign-in commands (main thread).

#include "main/app/desktop_services.hpp"
#include "main/commands/commands.hpp"
#include "main/desktop/desktop.hpp"
#include "main/desktop/desktop_events.hpp"

namespace qelt::host::commands {

namespace {
constexpr std::string_view quick_label = "quick";
} // namespace

// The popup is hidden first, so it no longer covers the main window when the action reaches it. A
// failed hide is only logged and the action still goes out.
Result<Json> open_in_main(AppContext& ctx, const Call&, std::optional<std::string> chat_id) {
    if (ctx.shell.has_window(quick_label)) {
        log_failure(ctx.log, "[open_in_main] hide", ctx.shell.hide(quick_label));
    }
    // Only a missing id starts a new chat. An empty string still counts as an id and goes out as
    // open-chat with an empty argument.
    if (chat_id) {
        emit_app_action(ctx.shell, ctx.events, ctx.log, "open-chat", std::move(chat_id));
    } else {
        emit_app_action(ctx.shell, ctx.events, ctx.log, "new-chat", std::nullopt);
    }
    return nullptr;
}

// Chat windows go at once (destroyed, so no close handler can keep them); previews, the pill and
// the agent browser stay.
Result<Json> session_ended(AppContext& ctx, const Call&, bool expired) {
    for (const auto& window : ctx.shell.windows()) {
        if (window.label.starts_with("chat-")) {
            log_failure(ctx.log, "[session_ended] destroy", ctx.shell.destroy(window.label));
        }
    }
    // The popup outlives the session, so it is hidden instead of destroyed. Its page gets the
    // reset whenever the window exists, visible or not.
    if (ctx.shell.has_window(quick_label)) {
        log_failure(ctx.log, "[session_ended] hide", ctx.shell.hide(quick_label));
        emit_signal(ctx.events, event::quick_reset);
    }
    if (ctx.shell.has_window(main_label)) {
        ctx.events.emit(event::session_ended, Json{{"expired", expired}});
        // The page hears of both kinds of ending, but only an expiry brings the main window up.
        if (expired) {
            log_failure(ctx.log, "[session_ended] show", ctx.shell.show(main_label));
        }
    }
    return nullptr;
}

// Only zero or non-zero matters: 0 clears the busy mark, while 1 and 7 set the same one.
Result<Json> set_work_progress(AppContext& ctx, const Call&, std::uint32_t count) {
    if (ctx.services && ctx.services->taskbar && ctx.shell.has_window(main_label)) {
        log_failure(ctx.log, "[set_work_progress] taskbar progress",
                    ctx.services->taskbar->set_busy(main_label, count != 0));
    }
    return nullptr;
}

Result<Json> notify_open(AppContext& ctx, const Call&, std::string title, std::string body,
                         std::optional<std::string> action, std::optional<std::string> arg) {
    if (!ctx.desktop) {
        return fail("Уведомления недоступны");
    }
    if (auto shown = ctx.desktop->show_notification(title, body, std::move(action), std::move(arg)); !shown) {
        return fail(shown.error());
    }
    return nullptr;
}

// Taking the link empties the slot, so a second call returns null until another sign-in link
// arrives.
Result<Json> auth_callback_take(AppContext& ctx, const Call&) {
    if (!ctx.desktop) {
        return nullptr;
    }
    auto url = ctx.desktop->take_auth_url();
    return url ? Json(*url) : Json(nullptr);
}

} // namespace qelt::host::commands
