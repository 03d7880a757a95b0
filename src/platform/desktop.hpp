#pragma once

// The desktop abilities behind the pages' platform services: dialogs, the opener, notifications,
// window controls, pop-up menus, restarting the program and start at sign-in. The GTK backend
// implements them in platform/gtk/gtk_*.cpp, the in-memory backend in platform/fake/fake_desktop.hpp.
//
// Threads: every member is called on the main thread (the calling view's window lives there).
// Answer callbacks of the asynchronous members run on the main thread, exactly once.
// `window` arguments are window labels; an unknown label fails with "no window <label>".

#include "base/result.hpp"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qelt::platform {

struct FileFilter {
    std::string name;
    std::vector<std::string> extensions; // without the dot
};

struct OpenDialogOptions {
    std::string title;
    bool multiple = false;
    bool directory = false;
    std::vector<FileFilter> filters;
};

struct SaveDialogOptions {
    std::string title;
    std::string default_path; // a file name, or a path whose folder opens first
    std::vector<FileFilter> filters;
};

enum class MessageKind { info, warning, error };

struct AskOptions {
    std::string title;
    std::string message;
    MessageKind kind = MessageKind::info;
    std::string ok_label = "Да";
    std::string cancel_label = "Отмена"; // empty: a message box with one button
};

class Dialogs {
  public:
    virtual ~Dialogs() = default;
    // The chosen local paths; empty when cancelled.
    virtual void open(std::string_view window, OpenDialogOptions options,
                      std::function<void(std::vector<std::string>)> done) = 0;
    // The chosen path, or none when cancelled.
    virtual void save(std::string_view window, SaveDialogOptions options,
                      std::function<void(std::optional<std::string>)> done) = 0;
    // True for the OK button.
    virtual void ask(std::string_view window, AskOptions options, std::function<void(bool)> done) = 0;
};

class Opener {
  public:
    // The outcome of an open: an error when no handler was found, it did not start, or it failed
    // soon after starting (a handler that exits with an error is a failure people should see).
    using Opened = std::function<void(Status)>;

    virtual ~Opener() = default;
    // The system's default handler for the address (the browser for web addresses).
    virtual void open_url(std::string_view window, std::string_view url, Opened done) = 0;
    // The default application of the file's type.
    virtual void open_path(std::string_view path, Opened done) = 0;
    // The file manager showing the item's folder, else the folder opened by its default handler;
    // `done` hears the outcome as for the opens above.
    virtual void reveal(std::string_view path, Opened done) = 0;
};

class Notifier {
  public:
    virtual ~Notifier() = default;
    // A desktop notification with this title and body; the notification service's error text on
    // failure.
    virtual Status notify(std::string_view title, std::string_view body) = 0;
};

class WindowOps {
  public:
    virtual ~WindowOps() = default;
    virtual Status minimize(std::string_view window) = 0;
    virtual Status toggle_maximize(std::string_view window) = 0;
    virtual Status close(std::string_view window) = 0;
    virtual Result<bool> is_maximized(std::string_view window) = 0;
    // "light", "dark", or none for the system's choice.
    virtual Status set_theme(std::string_view window, std::optional<std::string> theme) = 0;
    virtual Result<std::optional<std::string>> theme(std::string_view window) = 0;
    // Starts moving the window with the pointer (a mouse button is held in the page).
    virtual Status start_dragging(std::string_view window) = 0;
    virtual Status set_title(std::string_view window, std::string_view title) = 0;
    // Shows the window again (a page whose window was hidden for it, as the dictation pill's is by
    // a paste, shows itself to tell what happened); the focus stays where it is.
    virtual Status show(std::string_view window) = 0;
};

struct MenuEntry {
    std::string id; // empty for a separator
    std::string text;
};

class PopupMenu {
  public:
    virtual ~PopupMenu() = default;
    // Shows the entries at the pointer; the chosen entry's id, or none when dismissed.
    virtual void popup(std::string_view window, std::vector<MenuEntry> entries,
                       std::function<void(std::optional<std::string>)> done) = 0;
};

class ProcessControl {
  public:
    virtual ~ProcessControl() = default;
    // Starts the program anew and ends this process. Returns only on failure.
    virtual Status restart() = 0;
};

class Autostart {
  public:
    virtual ~Autostart() = default;
    virtual Status enable() = 0;
    virtual Status disable() = 0;
    virtual Result<bool> is_enabled() = 0;
};

// The desktop pieces that `PluginServices` uses; a missing piece makes its operations fail with
// "<service> is not available".
struct Desktop {
    Dialogs* dialogs = nullptr;
    Opener* opener = nullptr;
    Notifier* notifier = nullptr;
    WindowOps* windows = nullptr;
    PopupMenu* menus = nullptr;
    ProcessControl* process = nullptr;
    Autostart* autostart = nullptr;
};

} // namespace qelt::platform
