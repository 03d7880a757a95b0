/*
 * Runs the program's windows, global shortcuts, tray, notifications and deep links. setup must run
 * first: it installs the shell's handlers, creates the three fixed windows, takes the shortcuts
 * and builds the tray. After that everything is driven by callbacks, and the different sources
 * meet in a few methods such as show_main, toggle_quick_window and emit_app_action. The main
 * window and the popups are hidden on a close request, and the tray's Quit saves the window states
 * before it exits. A mutex guards the last foreground window and the pending sign-in link.
 */
#include "main/desktop/desktop.hpp"

#include <algorithm>

#include "main/desktop/deep_links.hpp"
#include "main/desktop/desktop_events.hpp"
#include "main/desktop/navigation.hpp"
#include "main/desktop/shortcuts.hpp"
#include "main/desktop/tray_menu.hpp"
#include "main/desktop/window_geometry.hpp"
#include "platform/local_pages.hpp"

namespace qelt::host {

namespace {

constexpr std::string_view quick_label = "quick";
constexpr std::string_view dictate_label = "dictate";

WorkArea work_area_of(const platform::MonitorInfo& m) {
    return {double(m.x), double(m.y), double(m.width), double(m.height), m.scale};
}

} // namespace

// Only stores the parts. The handlers that setup installs capture this object, so it must not move
// and must outlive their use.
Desktop::Desktop(DesktopParts parts) : p_(std::move(parts)) {}

// --- Start-up -----------------------------------------------------------------------------------

Status Desktop::setup(const std::vector<std::string>& args) {
    const bool hidden = std::ranges::find(args, "--hidden") != args.end();
    // Read before the windows are made, because create_fixed_windows takes the main window's last
    // place from here.
    saved_ = read_window_states(p_.folder);
    // The folders on the saved list are granted again at each start, before any page is created
    // that could ask for them.
    if (p_.grant_folder) {
        for (const auto& folder : read_folders(p_.folder)) {
            p_.grant_folder(folder);
        }
    }

    // The handlers go in before the first window exists, so no close, focus change or page load of
    // the fixed windows is missed.
    p_.shell.set_close_handler([this](std::string_view label) { return on_close_request(label); });
    p_.shell.set_focus_handler(
        [this](std::string_view label, bool focused) { on_focus_change(label, focused); });
    p_.shell.set_navigation_handler(
        [this](std::string_view label, std::string_view url, platform::Shell::Navigation kind) {
            return on_navigation(label, url, kind);
        });

    // Without its windows the program cannot go on, so setup stops here, before any shortcut is
    // taken or the tray is shown.
    if (auto made = create_fixed_windows(hidden); !made) {
        return made;
    }

    // Global shortcuts: the stored choice or the defaults; the winners become `Keys`.
    auto winners = register_startup_shortcuts(
        read_shortcuts(p_.folder),
        [this](std::string_view action, std::string_view accel) { return register_shortcut(action, accel); },
        [this](std::string line) { p_.log.line(line); });
    // Stored before the tray is built below, whose menu text names the quick shortcut from this
    // map.
    if (auto keys = p_.state.keys.lock()) {
        **keys = std::move(winners);
    }

    // A failure here costs only the links from outside, so it is logged and the start goes on.
    if (p_.register_url_scheme) {
        log_failure(p_.log, "[start] URL scheme not registered", p_.register_url_scheme());
    }
    // Links the program was started with (the desktop's URL handler passes them as arguments).
    for (const auto& arg : args) {
        // Each link is handled in turn, unlike on a second launch, where the first one wins. Of
        // two sign-in links the later one stays pending. A link that is not ignored asks for the
        // main window even after --hidden.
        if (arg.starts_with("qelt:")) {
            handle_deep_link(arg);
        }
    }

    p_.notifications.on_click([this](std::uint32_t id) { handle_notification_click(id); });

    auto tray_made =
        p_.tray.show(std::string(tray_id), std::string(tray_tooltip),
                     [&] {
                         std::vector<platform::TrayMenuEntry> entries;
                         for (auto& item : tray_menu_items(quick_label_text())) {
                             entries.push_back({item.id, item.text});
                         }
                         return entries;
                     }(),
                     {[this](const std::string& id) { handle_tray_menu(id); }, [this] { show_main(); }});
    // Closing the main window only hides it, so the tray is needed both as a way back to it and as
    // the place to quit.
    if (!tray_made) {
        return tray_made;
    }
    // Lets the shortcut commands change the menu item without knowing this class. The text must be
    // complete already: they run it through tray_quick_text first.
    if (auto slot = p_.state.tray_quick.lock()) {
        **slot = TrayQuickText(
            [this](std::string_view text) { p_.tray.set_item_text("quick", std::string(text)); });
    }
    return {};
}

Status Desktop::create_fixed_windows(bool hidden) {
    // Stays empty when the shell reports no primary monitor, and main_window_size then has to
    // choose without one.
    std::optional<WorkArea> primary;
    if (auto m = p_.shell.primary_monitor()) {
        primary = work_area_of(*m);
    }
    auto size = main_window_size(primary);
    // Created invisible, so the remembered size and place can be applied before the user sees it.
    platform::WindowOptions main{.label = "main",
                                 .url = platform::page_url("/index.html"),
                                 .title = "Квелт",
                                 .width = size.width,
                                 .height = size.height,
                                 .min_width = 720,
                                 .min_height = 480,
                                 .visible = false,
                                 .resizable = true,
                                 .decorated = false,
                                 .transparent = true,
                                 .centered = true};
    // The height is just a start: quick_resize changes it later and keeps the width at 720.
    platform::WindowOptions quick{.label = std::string(quick_label),
                                  .url = platform::page_url("/quick.html"),
                                  .title = "Квелт - быстрый вопрос",
                                  .width = 720,
                                  .height = 120,
                                  .visible = false,
                                  .resizable = false,
                                  .decorated = false,
                                  .always_on_top = true,
                                  .skip_taskbar = true,
                                  .transparent = true,
                                  .load_after = "main"};
    // The pill cannot take the focus, so the keyboard stays with the window the user is dictating
    // into.
    platform::WindowOptions dictate{.label = std::string(dictate_label),
                                    .url = platform::page_url("/quick.html?mode=dictate"),
                                    .title = "Квелт - диктовка",
                                    .width = 300,
                                    .height = 64,
                                    .visible = false,
                                    .resizable = false,
                                    .decorated = false,
                                    .always_on_top = true,
                                    .skip_taskbar = true,
                                    .transparent = true,
                                    .focusable = false,
                                    .load_after = "main"};
    // The popups share the main page's web process: their pages start a moment after the main
    // page has loaded (or when one is shown first), so that the main window's first screen waits
    // for no script of theirs.
    start_pages_["main"] = "index.html";
    // The entries must be there before the windows are created: on_navigation allows every address
    // for a label without one.
    start_pages_[std::string(quick_label)] = "quick.html";
    start_pages_[std::string(dictate_label)] = "quick.html?mode=dictate";
    // The main window comes first, as the other two name it in load_after. The first failure ends
    // the loop.
    for (const auto* options : {&main, &quick, &dictate}) {
        if (auto made = p_.shell.create_window(*options); !made) {
            return made;
        }
    }
    // The remembered size and place of "main" apply, its remembered visibility never does.
    if (auto it = saved_.find("main"); it != saved_.end()) {
        restore_window_state(p_.shell, "main", it->second, p_.log);
    }
    // Follows the restore because the remembered place may not fit today's monitor.
    fit_window("main");
    if (!hidden) {
        log_failure(p_.log, "[window] show", p_.shell.show("main"));
    }
    return {};
}

// --- Windows ------------------------------------------------------------------------------------

void Desktop::show_main() {
    // The qualified name reaches the free function; a plain show_main would find this method and
    // recurse. The window is unminimized only when that function reports success.
    if (host::show_main(p_.shell, p_.log)) {
        log_failure(p_.log, "[window] unminimize", p_.shell.unminimize("main"));
    }
}

// The window is brought up first, then the event goes out. Without a main window the action is
// dropped. The page gets both keys in every case, with a null arg when there is none.
void Desktop::emit_app_action(std::string_view action, std::optional<std::string> arg) {
    show_main();
    if (p_.shell.has_window("main")) {
        p_.shell.events().emit(
            event::app_action,
            platform::Json{{"action", action}, {"arg", arg ? platform::Json(*arg) : nullptr}});
    }
}

// Records which window of another program was in front. Call it before showing a window of ours,
// which could come to the front itself.
void Desktop::remember_foreground_window() {
    auto current = p_.foreground.current();
    if (current) {
        for (const auto& info : p_.shell.windows()) {
            auto state = p_.shell.window_state(info.label);
            // When one of our own windows is in front the result is none, and it replaces the
            // older value instead of leaving it.
            if (state && state->native_id == *current) {
                current.reset();
                break;
            }
        }
    }
    // Held only for the store, so the shell is never called under the lock.
    std::lock_guard lock(shared_);
    last_foreground_ = current;
}

std::optional<std::uint64_t> Desktop::last_foreground() const {
    std::lock_guard lock(shared_);
    return last_foreground_;
}

void Desktop::show_quick_window() {
    if (!p_.shell.has_window(quick_label)) {
        return;
    }
    remember_foreground_window();
    // Moved while still hidden, so the popup does not flash at its old place. With no monitor
    // under the cursor it opens where it last was.
    if (auto monitor = p_.shell.monitor_at_cursor()) {
        auto at = quick_window_position(work_area_of(*monitor));
        log_failure(p_.log, "[window] move", p_.shell.move(quick_label, at.x, at.y));
    }
    log_failure(p_.log, "[window] show", p_.shell.show(quick_label));
    log_failure(p_.log, "[window] focus", p_.shell.focus(quick_label));
    // Sent on each showing, since the page stays loaded between them and cannot tell from a load
    // that it is open again.
    emit_signal(p_.shell.events(), event::quick_show);
}

void Desktop::hide_quick_window() {
    if (p_.shell.has_window(quick_label)) {
        log_failure(p_.log, "[window] hide", p_.shell.hide(quick_label));
    }
}

void Desktop::toggle_quick_window() {
    if (!p_.shell.has_window(quick_label)) {
        return;
    }
    auto state = p_.shell.window_state(quick_label);
    bool visible = state ? state->visible : false;
    // Some windows may report no state; the window list then tells whether the popup is visible.
    if (!state) {
        for (const auto& info : p_.shell.windows()) {
            if (info.label == quick_label) {
                visible = info.visible;
            }
        }
    }
    // Hidden a moment ago by the focus loss that this very press (or tray click) caused: it stays
    // hidden, as the user meant to close it.
    const bool just_lost_focus =
        std::chrono::steady_clock::now() - quick_focus_lost_ < std::chrono::milliseconds(300);
    // With the focus lost at 0 ms, a press at 80 ms finds the popup still visible and hides it. A
    // press at 200 ms finds it hidden by the delayed hide of on_focus_change and leaves it so,
    // being within 300 ms. A press at 350 ms opens it.
    if (visible) {
        log_failure(p_.log, "[window] hide", p_.shell.hide(quick_label));
    } else if (!just_lost_focus) {
        show_quick_window();
    }
}

void Desktop::fit_to_monitor(std::string_view label) {
    auto state = p_.shell.window_state(label);
    // A maximized or fullscreen window gets its size from the window system, so it is left alone.
    if (!state || state->maximized || state->fullscreen) {
        return;
    }
    auto monitor = p_.shell.window_monitor(label);
    if (!monitor) {
        return;
    }
    WindowGeometry geometry{state->x, state->y, state->outer_width, state->outer_height,
                            PhysicalPoint{state->inner_width, state->inner_height}};
    auto plan = fit_to_work_area(geometry, work_area_of(*monitor));
    // The plan is in physical pixels and resize takes scaled ones: 1001 pixels at scale 1.25 are
    // 800.8, cut to 800. A scale of zero or less counts as 1, which avoids a division by zero.
    if (plan.inner_size) {
        double scale = monitor->scale > 0 ? monitor->scale : 1;
        log_failure(p_.log, "[window] fit size",
                    p_.shell.resize(label, static_cast<int>(plan.inner_size->x / scale),
                                    static_cast<int>(plan.inner_size->y / scale)));
    }
    // Positions stay in physical pixels, so this one is not divided by the scale.
    if (plan.position) {
        log_failure(p_.log, "[window] move", p_.shell.move(label, plan.position->x, plan.position->y));
    }
}

// Fits at once and again after 400 ms, when the window system may have changed the size or place.
// The label is copied into the timer. A window closed by then has no state and is passed over.
void Desktop::fit_window(const std::string& label) {
    fit_to_monitor(label);
    if (p_.after) {
        p_.after(std::chrono::milliseconds(400), [this, label] { fit_to_monitor(label); });
    }
}

// Returning true lets the window close; false keeps it.
bool Desktop::on_close_request(std::string_view label) {
    if (label == "main") {
        log_failure(p_.log, "[window] hide", p_.shell.hide("main"));
        show_tray_hint();
        return false;
    }
    // The popup and the pill live for the whole run: a close request only hides them, so the
    // shortcut, the tray and the commands that use them keep working.
    if (label == quick_label || label == dictate_label) {
        log_failure(p_.log, "[window] hide", p_.shell.hide(label));
        return false;
    }
    // A chat window opened again for the same chat comes back to its last place.
    if (keeps_window_state(label)) {
        // Captured now because the window is gone once true is returned. This goes to memory only;
        // save_window_states writes the file.
        if (auto saved = capture_window_state(p_.shell, label)) {
            saved_[std::string(label)] = *saved;
        }
    }
    return true;
}

void Desktop::on_focus_change(std::string_view label, bool focused) {
    if (label == quick_label && !focused) {
        // Stamped only while the popup is visible. Our own hide also takes the focus away, and
        // stamping that would make toggle_quick_window ignore a press meant to reopen it.
        if (auto state = p_.shell.window_state(quick_label); state && state->visible) {
            quick_focus_lost_ = std::chrono::steady_clock::now();
        }
        // A focus change that comes straight back (the view taking the focus inside the popup, a
        // passing grab) leaves the popup open: it hides when it is still without the focus a moment
        // later.
        if (p_.after) {
            p_.after(std::chrono::milliseconds(120), [this] {
                // The state is read afresh when the timer fires, so a focus that came back keeps
                // the popup open. No state counts as no focus.
                auto state = p_.shell.window_state(quick_label);
                if (!state || !state->focused) {
                    hide_quick_window();
                }
            });
            return;
        }
        hide_quick_window();
    }
}

// Puts the window under the navigation guards, so it belongs before the window's creation. A
// second call for the same label replaces the page.
void Desktop::set_start_page(const std::string& label, std::string start_page) {
    start_pages_[label] = std::move(start_page);
}

bool Desktop::on_navigation(std::string_view label, std::string_view url, platform::Shell::Navigation kind) {
    auto page = start_pages_.find(label);
    if (page == start_pages_.end()) {
        // Windows without guards of ours (site previews, agent views) follow their own rules.
        return true;
    }
    // Passes outside addresses on to the system when that part is present, and otherwise drops
    // them.
    OpenUrl opener = [this](const std::string& u) {
        if (p_.open_external) {
            p_.open_external(u);
        }
    };
    switch (kind) {
    case platform::Shell::Navigation::navigate:
        return guard_navigation(url, opener) == NavigationVerdict::allow;
    // The empty opener gives the same verdict as a navigation the user asked for, without opening
    // anything outside.
    case platform::Shell::Navigation::unasked:
        // Refused in place when it leaves the program's pages, and never handed to the opener.
        return guard_navigation(url, [](const std::string&) {}) == NavigationVerdict::allow;
    // The program never opens a second view this way: the guard deals with the address and the
    // request is refused in every case.
    case platform::Shell::Navigation::new_window:
        guard_new_window(url, opener);
        return false;
    case platform::Shell::Navigation::load_started:
        // A returned page means this load must not go on: the window is sent to that page and the
        // load is refused. That navigation comes through the handler in its turn.
        if (auto back = guard_page_load(page->second, url, opener)) {
            log_failure(p_.log, "[window] navigate", p_.shell.navigate(label, *back));
            return false;
        }
        return true;
    }
    // Reached only by a value outside the enumeration, which is refused.
    return false;
}

// --- Shortcuts ----------------------------------------------------------------------------------

Status Desktop::register_shortcut(std::string_view action, std::string_view accelerator) {
    auto parsed = platform::parse_accelerator(accelerator);
    if (!parsed) {
        return fail("Такое сочетание не подходит");
    }
    // The callback runs long after this call, so it needs a copy of the name; the view may be dead
    // by then.
    std::string name(action);
    auto grabbed =
        p_.shortcuts.grab(*parsed, [this, name](bool pressed) { handle_shortcut_action(name, pressed); });
    if (!grabbed) {
        return fail("Сочетание занято системой или другой программой - выберите другое");
    }
    return {};
}

// Text that does not parse can never have been grabbed, so there is nothing to release.
void Desktop::unregister_shortcut(std::string_view accelerator) {
    if (auto parsed = platform::parse_accelerator(accelerator)) {
        p_.shortcuts.release(*parsed);
    }
}

// Called for both the press and the release of a key. The popup and the capture act on the press
// alone, so one stroke counts once; dictation lasts from press to release. An unknown action does
// nothing.
void Desktop::handle_shortcut_action(std::string_view action, bool pressed) {
    if (action == "quick") {
        if (pressed) {
            toggle_quick_window();
        }
    } else if (action == "screen") {
        // The capture goes through run_task instead of running inside the key handler.
        if (pressed && p_.capture_for_quick && p_.run_task) {
            p_.run_task(p_.capture_for_quick);
        }
    } else if (action == "dictate") {
        if (!p_.shell.has_window(dictate_label)) {
            return;
        }
        // The foreground window is noted before the pill appears, and the page is told to start
        // last. The release only sends "stop": the pill stays visible until dictate_hide is
        // called.
        if (pressed) {
            remember_foreground_window();
            if (auto monitor = p_.shell.monitor_at_cursor()) {
                auto at = dictate_pill_position(work_area_of(*monitor));
                log_failure(p_.log, "[window] move", p_.shell.move(dictate_label, at.x, at.y));
            }
            log_failure(p_.log, "[window] show", p_.shell.show(dictate_label));
            p_.shell.events().emit(event::dictate, "start");
        } else {
            p_.shell.events().emit(event::dictate, "stop");
        }
    }
}

// --- Tray ---------------------------------------------------------------------------------------

std::string Desktop::quick_label_text() const {
    auto keys = p_.state.keys.copy();
    return quick_shortcut_text(keys ? std::optional<KeyMap>(*keys) : std::nullopt);
}

// Takes the bare shortcut label and makes the menu text from it, while the setter stored in setup
// expects finished text. The parameter hides the constant of the same name; "quick" here is the
// menu item's id.
void Desktop::set_tray_quick_text(std::string_view quick_label) {
    p_.tray.set_item_text("quick", tray_quick_text(quick_label));
}

void Desktop::handle_tray_menu(std::string_view id) {
    auto command = tray_menu_command(id);
    std::visit(
        [this](const auto& c) {
            using C = std::decay_t<decltype(c)>;
            // The branches are chosen at compile time because the action field is used for one of
            // the types only. A type with no branch does nothing.
            if constexpr (std::is_same_v<C, tray::Toggle>) {
                auto state = p_.shell.window_state("main");
                bool visible = state && state->visible;
                bool minimized = state && state->minimized;
                if (!p_.shell.has_window("main")) {
                    return;
                }
                // A minimized window may still count as visible, but the user cannot see it, so it
                // is brought up instead of hidden.
                if (!visible || minimized) {
                    show_main();
                } else {
                    log_failure(p_.log, "[window] hide", p_.shell.hide("main"));
                }
            } else if constexpr (std::is_same_v<C, tray::ShowMain>) {
                show_main();
            } else if constexpr (std::is_same_v<C, tray::Quit>) {
                // Saved before the exit, while the open windows can still be asked for their
                // place.
                save_window_states();
                if (p_.exit) {
                    p_.exit(0);
                }
            } else if constexpr (std::is_same_v<C, tray::ToggleQuick>) {
                toggle_quick_window();
            } else if constexpr (std::is_same_v<C, tray::ScreenAsk>) {
                if (p_.capture_for_quick && p_.run_task) {
                    p_.run_task(p_.capture_for_quick);
                }
            } else if constexpr (std::is_same_v<C, tray::AppAction>) {
                emit_app_action(c.action, std::nullopt);
            }
        },
        command);
}

// --- Notifications ------------------------------------------------------------------------------

Status Desktop::show_notification(const std::string& title, const std::string& body,
                                  std::optional<std::string> action, std::optional<std::string> arg) {
    auto id = book_.next_id();
    if (action) {
        // Remembered before the notification is shown, so that even an immediate click finds its
        // action.
        book_.remember(id, {*action, std::move(arg)});
    }
    return p_.notifications.show(id, title, body);
}

void Desktop::handle_notification_click(std::uint32_t id) {
    // Notifications without an action, the tray hint among them, have no entry here, so a click
    // just brings up the main window.
    if (auto request = book_.lookup(id)) {
        emit_app_action(request->action, request->arg);
    } else {
        show_main();
    }
}

void Desktop::show_tray_hint() {
    // Each close of the main window comes here, and the claim decides whether the hint is due.
    if (!claim_tray_hint(p_.folder, p_.log)) {
        return;
    }
    log_failure(p_.log, "[notify] tray hint not shown",
                p_.notifications.show(book_.next_id(), std::string(tray_hint_title),
                                      tray_hint_body(quick_label_text())));
}

// --- Second launches and deep links -------------------------------------------------------------

void Desktop::on_second_instance(const std::vector<std::string>& args) {
    if (auto link = deep_link_argument(args)) {
        handle_deep_link(*link);
    } else {
        show_main();
    }
}

void Desktop::handle_deep_link(std::string_view url) {
    auto kind = classify_deep_link(url);
    if (auto* sign_in = std::get_if<deep_link::SignIn>(&kind)) {
        {
            // The link is stored before the event goes out, so a page that loads too late to hear
            // it can still take it. A newer link replaces one not yet taken. The lock is released
            // before the shell is called.
            std::lock_guard lock(shared_);
            pending_auth_url_ = sign_in->url;
        }
        show_main();
        if (p_.shell.has_window("main")) {
            p_.shell.events().emit(event::auth_callback, sign_in->url);
        }
    } else if (std::holds_alternative<deep_link::ShowMain>(kind)) {
        show_main();
    }
}

std::optional<std::string> Desktop::take_auth_url() {
    std::lock_guard lock(shared_);
    // Read and cleared under one lock, so two callers cannot both get the same link.
    return std::exchange(pending_auth_url_, std::nullopt);
}

void Desktop::save_window_states() {
    // Brings the open windows up to date in the same map that holds the states captured from
    // windows already closed, so the file gets both.
    remember_open_windows(p_.shell, saved_);
    log_failure(p_.log, "[window] window-state.json not written", write_window_states(p_.folder, saved_));
}

} // namespace qelt::host
