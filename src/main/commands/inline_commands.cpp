// The commands that the dispatcher runs itself on the main thread: the pages' log lines, the
// session token, the quick popup and the dictation pill, upload cancellation and the shortcut
// pause; and the two tasks it launches itself, the screen capture and the project-folder dialog.

#include "base/url/encoding.hpp"
#include "base/url/url.hpp"
#include "main/app/desktop_services.hpp"
#include "main/capture/screen_capture.hpp"
#include "main/capture/snip.hpp"
#include "main/commands/commands.hpp"
#include "main/desktop/desktop.hpp"
#include "main/desktop/window_geometry.hpp"
#include "main/transfers/transfers.hpp"

#include <future>
#include <memory>
#include <mutex>

namespace qelt::host::commands {

namespace {

constexpr std::string_view quick_label = "quick";
constexpr std::string_view dictate_label = "dictate";

std::optional<KeyMap> keys_copy(AppContext& ctx) {
    auto keys = ctx.state.keys.copy();
    return keys ? std::optional<KeyMap>(std::move(*keys)) : std::nullopt;
}

// A folder-dialog answer as a local path: a path as it is, a file URL of this computer decoded;
// none for anything else.
std::optional<std::string> local_folder_path(const std::string& answer) {
    if (!answer.starts_with("file:")) {
        return answer;
    }
    auto parsed = url::parse(answer);
    if (!parsed || parsed->scheme != "file" || (!parsed->host.empty() && parsed->host != "localhost")) {
        return std::nullopt;
    }
    return url::detail::percent_decode(parsed->pathname());
}

} // namespace

// The line goes out whole, as one line: its line breaks are escaped, so a page cannot forge a
// line that looks like another tag's.
Result<Json> log_line(AppContext& ctx, const Call&, std::string line) {
    ctx.log.line("[ui] " + escape_line_breaks(line));
    return nullptr;
}

Result<Json> token_get(AppContext& ctx, const Call&) {
    if (!ctx.services || !ctx.services->vault) {
        return nullptr;
    }
    auto token = ctx.services->vault->read_session_token();
    return token ? Json(*token) : Json(nullptr);
}

Result<Json> token_set(AppContext& ctx, const Call&, std::string token) {
    if (!ctx.services || !ctx.services->vault) {
        return fail("нет папки данных");
    }
    if (auto written = ctx.services->vault->write_session_token(token); !written) {
        return fail(written.error());
    }
    return nullptr;
}

Result<Json> token_clear(AppContext& ctx, const Call&) {
    if (ctx.services && ctx.services->vault) {
        ctx.services->vault->clear_session_files();
    }
    return nullptr;
}

Result<Json> quick_hide(AppContext& ctx, const Call&) {
    if (ctx.shell.has_window(quick_label)) {
        log_failure(ctx.log, "[quick_hide] hide", ctx.shell.hide(quick_label));
    }
    return nullptr;
}

Result<Json> quick_resize(AppContext& ctx, const Call&, double height) {
    if (ctx.shell.has_window(quick_label)) {
        log_failure(ctx.log, "[quick_resize] resize",
                    ctx.shell.resize(quick_label, 720, quick_window_height(height)));
    }
    return nullptr;
}

Result<Json> dictate_hide(AppContext& ctx, const Call&) {
    if (ctx.shell.has_window(dictate_label)) {
        log_failure(ctx.log, "[dictate_hide] hide", ctx.shell.hide(dictate_label));
    }
    return nullptr;
}

Result<Json> upload_cancel(AppContext& ctx, const Call&, std::string id) {
    return host::upload_cancel(ctx.state.uploads, id);
}

// `Keys` stays as it is: it keeps naming the accelerators, so resuming grabs the same ones again.
Result<Json> shortcuts_pause(AppContext& ctx, const Call&, bool paused) {
    auto keys = keys_copy(ctx);
    if (!keys || !ctx.desktop) {
        return nullptr;
    }
    // Each new page resumes the shortcuts. A resume without a pause keeps the keys as they are:
    // taking them again would find them taken by ourselves, and releasing them first would end a
    // key that is being held (the dictation key) in the middle of its press.
    if (ctx.state.shortcuts_paused.exchange(paused) == paused) {
        return nullptr;
    }
    for (const auto& [action, accel] : *keys) {
        if (accel.empty() || !platform::parse_accelerator(accel)) {
            continue;
        }
        if (paused) {
            ctx.desktop->unregister_shortcut(accel);
        } else if (auto known = shortcut_action(action)) {
            log_failure(ctx.log, "[shortcuts_pause] shortcut not registered",
                        ctx.desktop->register_shortcut(*known, accel));
        }
    }
    return nullptr;
}

Result<Json> quick_shortcut_label(AppContext& ctx, const Call&) {
    return quick_shortcut_text(keys_copy(ctx));
}

Result<Json> screenshot_capture(AppContext& ctx, const Call&) {
    auto captured = capture_screen(ctx, {.show_main_on_success = true, .show_main_after_job_fault = false});
    if (!captured) {
        return fail(captured.error());
    }
    return *captured ? Json(**captured) : Json(nullptr);
}

// No failure of a pick reaches the page: a cancel, an answer that is no local path, a refused
// grant and a failed write of the list all leave the reply as the rules say.
Result<Json> project_folder_pick(AppContext& ctx, const Call& call) {
    auto* services = ctx.services;
    if (!services || !services->dialogs) {
        return fail("Выбор папки недоступен");
    }
    auto chosen = std::make_shared<std::promise<std::vector<std::string>>>();
    auto answer = chosen->get_future();
    ctx.main.post([services, owner = call.caller.label, chosen = std::move(chosen)]() mutable {
        platform::OpenDialogOptions options{.title = "Папка проекта", .directory = true};
        services->dialogs->open(owner, std::move(options),
                                [chosen = std::move(chosen)](std::vector<std::string> paths) {
                                    chosen->set_value(std::move(paths));
                                });
    });
    std::vector<std::string> paths;
    try {
        paths = answer.get();
    } catch (const std::future_error&) {
        return nullptr; // the dialog went away without an answer (the program is ending)
    }
    if (paths.empty()) {
        return nullptr;
    }
    auto path = local_folder_path(paths.front());
    if (!path) {
        return nullptr;
    }
    // The grant takes the folder's real name; the list and the reply carry it as text, with
    // U+FFFD for bytes that are no UTF-8.
    if (services->fs_scope) {
        log_failure(ctx.log, "[project_folder_pick] folder not granted",
                    services->fs_scope->allow_tree(*path));
    }
    const std::string text = url::detail::scrub_utf8(*path);
    std::lock_guard hold(ctx.state.folders_file);
    auto list = push_project_folder(read_folders(services->folder), text);
    if (auto file = services->folder.folders_path()) {
        log_failure(ctx.log, "[project_folder_pick] folders.json not written",
                    write_data_file(*file, folders_json(list)));
    }
    return text;
}

} // namespace qelt::host::commands
