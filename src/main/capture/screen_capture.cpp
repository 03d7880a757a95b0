/*
 * Runs a screen capture as a fixed sequence across three threads. The calling task prepares the
 * folder and file name, has the main thread note and hide the windows, waits, and then blocks
 * while the snip runs on the blocking pool. The result decides whether the main window returns and
 * what the caller gets. The quick popup's variant wraps this sequence and sends the outcome to the
 * popup's page as an event.
 */
#include "main/capture/screen_capture.hpp"

#include "base/files.hpp"

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "base/spawn.hpp"
#include "base/url/encoding.hpp"
#include "main/app/desktop_services.hpp"
#include "main/capture/snip.hpp"
#include "main/desktop/desktop.hpp"
#include "main/desktop/desktop_events.hpp"
#include "main/transfers/transfers.hpp"

namespace qelt::host {

namespace fs = std::filesystem;

namespace detail {

// The increment is atomic, so concurrent jobs get different numbers, starting at 1.
std::uint64_t next_job_number() {
    static std::atomic<std::uint64_t> counter{0};
    return ++counter;
}

// Quotes, backslashes, newlines, carriage returns and tabs are escaped, so these cannot break the
// log line or the quoting. Job 3 with the message a"b gives: task 3 panicked with message "a\"b".
// A null message, used for exceptions of unknown type, leaves out the message part.
std::string panic_text(std::uint64_t job, const char* message) {
    std::string text = "task " + std::to_string(job) + " panicked";
    if (!message) {
        return text;
    }
    text += " with message \"";
    for (const char* c = message; *c; ++c) {
        switch (*c) {
        case '"':
            text += "\\\"";
            break;
        case '\\':
            text += "\\\\";
            break;
        case '\n':
            text += "\\n";
            break;
        case '\r':
            text += "\\r";
            break;
        case '\t':
            text += "\\t";
            break;
        default:
            text += *c;
        }
    }
    return text + "\"";
}

} // namespace detail

namespace {

constexpr std::string_view quick_label = "quick";

// Runs a window step on the main thread and waits for it; `fallback` when the main thread has
// stopped. Tasks only: the main thread never waits for itself.
template <class F> auto on_main(AppContext& ctx, F fn, std::invoke_result_t<F&> fallback) {
    auto done = ctx.main.call(std::move(fn));
    return done ? std::move(*done) : fallback;
}

// The overload for steps without a value: there is no fallback to return, so a step that could not
// run is logged and the task continues.
void on_main(AppContext& ctx, std::function<void()> fn) {
    if (!ctx.main.call(std::move(fn)))
        ctx.log.line("[capture] the main loop has ended: a window step was left out");
}

// The shell's window state is asked first; the window list is the second source when that gives
// nothing. A label found in neither counts as hidden.
bool window_visible(platform::Shell& shell, std::string_view label) {
    if (auto state = shell.window_state(label)) {
        return state->visible;
    }
    for (const auto& info : shell.windows()) {
        if (info.label == label) {
            return info.visible;
        }
    }
    return false;
}

Status start_configured_snip_tool() {
    auto argv = snip_command(std::getenv("QELT_SNIP_COMMAND"), std::getenv("PATH"));
    if (!argv) {
        return fail(missing_snip_tool_text());
    }
    auto started = spawn_detached(*argv);
    if (!started) {
        return fail(started.error());
    }
    return {};
}

// A configured capture_dir wins; otherwise the folder is made inside the private temporary one.
// Both get the same checks, and a path that exists but is no directory is answered with the
// ENOTDIR text.
Result<fs::path> capture_folder(const DesktopServices& services) {
    fs::path folder = services.capture_dir;
    if (folder.empty()) {
        auto temp = private_temp_dir();
        if (!temp) {
            return fail(temp.error());
        }
        folder = *temp / "qelt-shots";
    }
    std::error_code ec;
    if (fs::create_directories(folder, ec); ec) {
        return fail(os_error_text(ec.value()));
    }
    if (!fs::is_directory(folder, ec)) {
        return fail(os_error_text(ENOTDIR));
    }
    fs::permissions(folder, fs::perms::owner_all, ec);
    return folder;
}

// The clock and sleep lambdas keep a reference to services, so the environment must not outlive
// it. The clipboard pointer is copied, and a null one reads as "no image".
SnipEnvironment snip_environment(const DesktopServices& services) {
    SnipEnvironment env;
    env.read_image = [clipboard = services.clipboard]() -> std::optional<ClipboardImage> {
        if (!clipboard) {
            return std::nullopt;
        }
        auto image = clipboard->read_image();
        if (!image) {
            return std::nullopt;
        }
        return ClipboardImage{image->width, image->height, std::move(image->pixels)};
    };
    env.start_tool = services.start_snip_tool ? services.start_snip_tool : start_configured_snip_tool;
    env.now = [&services] { return services.monotonic(); };
    env.sleep = [&services](std::chrono::milliseconds d) { services.wait(d); };
    return env;
}

} // namespace

Result<std::optional<std::string>> capture_screen(AppContext& ctx, CaptureOptions options) {
    if (!ctx.services) {
        return fail("Снимок экрана недоступен");
    }
    const auto& services = *ctx.services;
    auto folder = capture_folder(services);
    if (!folder) {
        return std::unexpected(folder.error());
    }
    prune_captures(*folder, services.wall_clock());
    const auto path = *folder / capture_file_name(services.wall_clock());
    // Without a snip tool there is nothing to wait for: the windows stay as they are.
    if (!services.start_snip_tool && !snip_command(std::getenv("QELT_SNIP_COMMAND"), std::getenv("PATH"))) {
        return fail(missing_snip_tool_text());
    }

    // Read before the hide below, since afterwards the main window would count as hidden and would
    // not be brought back.
    const bool main_was_visible = on_main(
        ctx, [&ctx] { return window_visible(ctx.shell, main_label); }, false);
    on_main(ctx, [&ctx] {
        for (const auto& info : ctx.shell.windows()) {
            if (info.label == main_label || info.label == quick_label) {
                log_failure(ctx.log, "[capture] hide " + info.label, ctx.shell.hide(info.label));
            }
        }
    });
    // Gives the hidden windows time to leave the screen before the snip tool starts, so they do
    // not end up in the picture.
    services.wait(std::chrono::milliseconds(250));

    // The result is nested: the outer layer says whether the job ran to its end, the next whether
    // the snip reported an error, and the innermost whether an image was written. The calling task
    // blocks here, so the services borrowed by the environment stay valid.
    auto snipped = run_blocking_job(
        ctx.blocking, [path, env = snip_environment(services)] { return snip_to_png(path, env); });
    const bool captured = snipped && *snipped && **snipped;
    // A snip that ends with its own error still counts as an ended job, so a main window that was
    // visible returns. If the job threw and show_main_after_job_fault is false, it stays hidden.
    const bool job_ended = snipped || options.show_main_after_job_fault;
    if ((main_was_visible && job_ended) || (options.show_main_on_success && captured)) {
        on_main(ctx, [&ctx] { show_main(ctx.shell, ctx.log); });
    }
    if (!snipped) {
        return std::unexpected(snipped.error());
    }
    if (!*snipped) {
        return std::unexpected(snipped->error());
    }
    std::error_code ec;
    if (!captured || !fs::exists(path, ec)) {
        return std::optional<std::string>();
    }
    return std::optional<std::string>(url::detail::scrub_utf8(path.string()));
}

// The popup is hidden before the foreground window is remembered, and both happen before
// capture_screen hides the main window and changes what is in front.
void capture_for_quick(AppContext& ctx) {
    on_main(ctx, [&ctx] {
        if (ctx.shell.has_window(quick_label)) {
            log_failure(ctx.log, "[capture] hide quick", ctx.shell.hide(quick_label));
        }
        if (ctx.desktop) {
            ctx.desktop->remember_foreground_window();
        }
    });
    // A main window that was hidden stays hidden after a success, because the answer appears in
    // the popup.
    auto captured = capture_screen(ctx, {.show_main_on_success = false, .show_main_after_job_fault = true});
    if (!captured) {
        ctx.log.line("[screen] " + captured.error());
        // The person asked from a shortcut or the tray and sees no other answer: the quick window
        // shows the reason in its error line.
        on_main(ctx, [&ctx, text = captured.error()] {
            if (ctx.desktop) {
                ctx.desktop->show_quick_window();
            }
            if (ctx.shell.has_window(quick_label)) {
                ctx.shell.events().emit(event::quick_error, platform::Json{{"message", text}});
            }
        });
        return;
    }
    // No new image means no error and no event; the popup hidden at the start stays hidden.
    if (!*captured) {
        return;
    }
    // The path is copied into the step. The popup is shown first, and the event is sent only if
    // its window exists by then.
    on_main(ctx, [&ctx, path = **captured] {
        if (ctx.desktop) {
            ctx.desktop->show_quick_window();
        }
        // Through the sink that carried the popup's "quick-show", so the page hears the two in
        // this order and the file lands in the conversation it then shows.
        if (ctx.shell.has_window(quick_label)) {
            ctx.shell.events().emit(event::quick_attach, platform::Json{{"path", path}, {"screen", true}});
        }
    });
}

} // namespace qelt::host
