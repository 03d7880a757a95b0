#pragma once

// The desktop side of the host: the three fixed windows and their placement, close-to-tray,
// the quick popup with the memory of the previous window, the global shortcuts, the tray menu,
// notifications with their click requests, the first-close hint, second launches and deep links,
// and the window-state file. The platform pieces are handed in, so the logic runs over the
// in-memory backends in tests.
//
// Threads: main-thread-only unless a method says otherwise.

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/log.hpp"
#include "base/timers.hpp"
#include "main/app/app_state.hpp"
#include "main/desktop/notifications.hpp"
#include "main/desktop/window_state.hpp"
#include "main/storage/data_files.hpp"
#include "platform/shell.hpp"
#include "platform/shell_services.hpp"

namespace qelt::host {

struct DesktopParts {
    platform::Shell& shell;
    platform::GlobalShortcuts& shortcuts;
    platform::Tray& tray;
    platform::Notifications& notifications;
    platform::Foreground& foreground;
    LogSink& log;
    AppState& state;
    DataFolder folder;
    // Hands an outside address to the system (the default browser, mail or phone program).
    std::function<void(const std::string&)> open_external;
    // Runs work off the main thread (the async pool).
    std::function<void(std::function<void()>)> run_task;
    // Runs a callback on the main thread after a delay.
    std::function<void(std::chrono::milliseconds, std::function<void()>)> after;
    // Ends the program with an exit code.
    std::function<void(int)> exit;
    // Grants a project folder, with everything below it, to the pages' file-system scope.
    std::function<void(const std::string&)> grant_folder;
    // Registers the qelt URL scheme for this user; a failure is ignored.
    std::function<Status()> register_url_scheme;
    // The screen question of the quick popup (a task: it waits for the user).
    std::function<void()> capture_for_quick;
};

class Desktop {
  public:
    explicit Desktop(DesktopParts parts);

    // Start-up after the services exist: windows, shortcuts, URL scheme, deep links given at
    // start, notification clicks, tray. An error here ends the start.
    Status setup(const std::vector<std::string>& args);

    // --- Windows.
    void show_main();
    void emit_app_action(std::string_view action, std::optional<std::string> arg);
    void show_quick_window();
    void hide_quick_window();
    void toggle_quick_window();
    void remember_foreground_window();
    // Any thread: the window that had the focus before the popup or the pill opened.
    std::optional<std::uint64_t> last_foreground() const;
    // Fits now and once more 400 ms later.
    void fit_window(const std::string& label);
    void fit_to_monitor(std::string_view label);
    // The close handler: false keeps the window (it is hidden instead).
    bool on_close_request(std::string_view label);
    void on_focus_change(std::string_view label, bool focused);
    // The navigation guards of the program's own windows, by label.
    bool on_navigation(std::string_view label, std::string_view url, platform::Shell::Navigation kind);
    // The start page of an own window for its guards ("index.html?chat=7"); set by the window's creator.
    void set_start_page(const std::string& label, std::string start_page);

    // --- Shortcuts.
    Status register_shortcut(std::string_view action, std::string_view accelerator);
    void unregister_shortcut(std::string_view accelerator);
    void handle_shortcut_action(std::string_view action, bool pressed);

    // --- Tray.
    void handle_tray_menu(std::string_view id);
    void set_tray_quick_text(std::string_view quick_label);

    // --- Notifications.
    Status show_notification(const std::string& title, const std::string& body,
                             std::optional<std::string> action, std::optional<std::string> arg);
    void handle_notification_click(std::uint32_t id);
    void show_tray_hint();

    // --- Second launches and deep links.
    void on_second_instance(const std::vector<std::string>& args);
    void handle_deep_link(std::string_view url);
    // The sign-in link that arrived, handed out once.
    std::optional<std::string> take_auth_url();

    // --- The window-state file: saved at quit.
    void save_window_states();

    NotificationBook& notifications_book() { return book_; }

  private:
    Status create_fixed_windows(bool hidden);
    std::string quick_label_text() const;

    DesktopParts p_;
    NotificationBook book_;
    SavedWindows saved_;
    std::map<std::string, std::string, std::less<>> start_pages_;
    // When the popup last hid on focus loss (main thread): the key grab of its own shortcut takes
    // the focus just before the press arrives, and that press must not show it again.
    std::chrono::steady_clock::time_point quick_focus_lost_{};
    mutable std::mutex shared_; // guards the two process-wide values below
    std::optional<std::uint64_t> last_foreground_;
    std::optional<std::string> pending_auth_url_;
};

} // namespace qelt::host
