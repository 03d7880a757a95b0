// The paste command (async pool). Uploads, downloads and updates are in main/transfers_commands.

#include "main/app/desktop_services.hpp"
#include "main/capture/paste.hpp"
#include "main/capture/screen_capture.hpp"
#include "main/commands/commands.hpp"
#include "main/desktop/desktop.hpp"

#include <algorithm>

namespace qelt::host::commands {

namespace {

// Whether the window reports the keyboard focus; false when it is missing or cannot say.
bool has_focus(platform::Shell& shell, std::string_view label) {
    auto state = shell.window_state(label);
    return state && state->focused;
}

} // namespace

// The clipboard and the foreground switch are reached from this worker; the window questions and
// hides go to the main thread; the keystroke runs on the blocking pool. Pasting on focus: the
// previous application comes back when the quick popup had the focus, or when no window of ours
// has it (so a paste from the pill over our own main window lands there).
Result<Json> paste_text(AppContext& ctx, const Call&, std::string text, std::optional<bool> restore) {
    auto* services = ctx.services;
    if (!services || !services->clipboard) {
        return fail("Не удалось положить текст в буфер обмена");
    }
    auto ask_main = [&ctx](auto fn) {
        auto answer = ctx.main.call(std::move(fn));
        return answer && *answer;
    };
    PasteEnvironment env;
    env.read_clipboard_text = [services] { return services->clipboard->read_text(); };
    env.write_clipboard_text = [services](const std::string& t) {
        return services->clipboard->write_text(t);
    };
    env.quick_has_focus = [&] { return ask_main([&ctx] { return has_focus(ctx.shell, "quick"); }); };
    env.hide_small_windows = [&ctx] {
        ctx.main.post([&ctx] {
            for (std::string_view label : {"quick", "dictate"}) {
                if (ctx.shell.has_window(label)) {
                    log_failure(ctx.log, "[paste_text] hide", ctx.shell.hide(label));
                }
            }
        });
    };
    env.any_own_window_focused = [&] {
        return ask_main([&ctx] {
            return std::ranges::any_of(ctx.shell.windows(),
                                       [&ctx](const auto& w) { return has_focus(ctx.shell, w.label); });
        });
    };
    // Read after the hides, as a copy: the remembered window stays for the next paste.
    std::optional<std::uint64_t> previous;
    env.has_previous_window = [&] {
        previous = ctx.desktop ? ctx.desktop->last_foreground() : std::nullopt;
        return previous.has_value() && services->foreground != nullptr;
    };
    env.raise_previous_window = [&] { services->foreground->raise(*previous); };
    std::optional<std::string> keystroke_fault;
    env.send_paste_keystroke = [&]() -> Status {
        if (!services->keyboard) {
            return fail("synthetic keystrokes are not available");
        }
        auto sent = run_blocking_job(ctx.blocking,
                                     [keyboard = services->keyboard] { return keyboard->send_paste(); });
        if (!sent) {
            // The step itself did not end normally: the call fails with that, and no restore.
            keystroke_fault = sent.error();
            return fail(sent.error());
        }
        return *sent;
    };
    env.sleep = [services](std::chrono::milliseconds d) { services->wait(d); };
    env.log = [&](const std::string& line) {
        if (!keystroke_fault) {
            ctx.log.line(line);
        }
    };
    auto pasted = host::paste_text(text, restore.value_or(false), env);
    if (keystroke_fault) {
        return fail(*keystroke_fault);
    }
    if (!pasted) {
        return fail(pasted.error());
    }
    return *pasted;
}

} // namespace qelt::host::commands
