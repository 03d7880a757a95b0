#pragma once

// The program's windows as the host sees them: windows by label, each holding one web view.
//
// Backends: platform/gtk (GTK 3 + WebKitGTK) and platform/fake (records calls, can be told to
// fail). Pages reach native code through the bridge (platform/bridge.hpp): the shell hands their
// calls to the `InvokeHandler` set here, after the sender check of `is_bridge_caller`.
//
// Threads: every member is main-thread-only, except `events()` and `main_thread()`, which any
// thread may use.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/main_thread.hpp"
#include "base/result.hpp"
#include "platform/bridge.hpp"

namespace qelt::platform {

struct WindowOptions {
    std::string label; // unique among the open windows
    std::string url;   // the first address of the view, e.g. page_url("/index.html")
    std::string title;
    int width = 800;
    int height = 600;
    int min_width = 0; // 0: no minimum
    int min_height = 0;
    bool visible = true;
    bool resizable = true;
    bool decorated = true;
    bool always_on_top = false;
    bool skip_taskbar = false;
    bool transparent = false;
    bool focusable = true; // false: showing or clicking it never takes the focus (the dictation pill)
    bool centered = false; // centred on the primary monitor at creation
    bool isolated = false; // a web context of its own: no page scheme, no bridge, own website data
    // The label of a window whose first page load this one's waits for: the page then starts a
    // second after that one has finished loading, or when this window is shown, focused or
    // navigated first.
    // Empty, no such window still loading, or a window made visible: the page starts at once.
    std::string load_after;
};

// A monitor's work area (the screen minus panels) in physical pixels, and its scale factor.
struct MonitorInfo {
    int x = 0, y = 0, width = 0, height = 0;
    double scale = 1;
};

// A window's geometry in physical pixels and its state flags, as one snapshot.
struct WindowState {
    int x = 0, y = 0;                      // outer position
    int outer_width = 0, outer_height = 0; // with the frame
    int inner_width = 0, inner_height = 0; // the view
    bool visible = false, minimized = false, maximized = false, fullscreen = false, focused = false;
    bool decorated = true;
    std::uint64_t native_id = 0; // the desktop's window id (an X11 window on Linux)
};

struct WindowInfo {
    std::string label;
    std::string url; // the view's current address
    std::string title;
    bool visible = false;

    friend bool operator==(const WindowInfo&, const WindowInfo&) = default;
};

// A script's completion value (the value of its last expression, awaited when it is a promise),
// as JSON; the script's exception text on failure.
using EvalDone = std::function<void(Result<Json>)>;

class Shell {
  public:
    virtual ~Shell() = default;

    // Errors: "window <label> exists" when the label is taken; the backend's text otherwise.
    virtual Status create_window(const WindowOptions& options) = 0;
    // In creation order.
    virtual std::vector<WindowInfo> windows() const = 0;
    virtual bool has_window(std::string_view label) const = 0;

    // Unknown labels fail with "no window <label>".
    virtual Status show(std::string_view label) = 0;
    virtual Status hide(std::string_view label) = 0;
    virtual Status focus(std::string_view label) = 0;
    // Asks the window to close, as its close button does: the close handler decides.
    virtual Status close(std::string_view label) = 0;
    // Destroys the window and its view at once.
    virtual Status destroy(std::string_view label) = 0;
    virtual Status set_title(std::string_view label, std::string_view title) = 0;
    virtual Status navigate(std::string_view label, std::string_view url) = 0;

    // Runs a script in the top frame of the window's view; `done` runs on the main thread.
    virtual void eval(std::string_view label, std::string_view script, EvalDone done) = 0;

    // Test builds: the bridge secret of the window's view, for tests that hand it to attack pages.
    virtual std::optional<std::string> bridge_secret(std::string_view) const { return std::nullopt; }

    // Receives the pages' bridge calls. Set before the first window loads; must outlive the shell.
    virtual void set_invoke_handler(InvokeHandler* handler) = 0;
    // Called when a window is asked to close (close button, `close`); true lets it close and be
    // destroyed, false keeps it (the host then usually hides it). Without a handler windows close.
    virtual void set_close_handler(std::function<bool(std::string_view label)> handler) = 0;

    // Thread-safe: native events to the program's own views.
    virtual EventSink& events() = 0;
    // Thread-safe.
    virtual MainThread& main_thread() = 0;

    // Ends the main loop; `run` returns.
    virtual void quit() = 0;

    // --- Geometry and state of windows, for placement and the window-state file. Backends
    // without them answer none or fail; callers ignore failures of these.

    virtual std::optional<MonitorInfo> primary_monitor() const { return std::nullopt; }
    // The monitor under the mouse cursor, else the primary one.
    virtual std::optional<MonitorInfo> monitor_at_cursor() const { return primary_monitor(); }
    // The monitor that holds most of the window.
    virtual std::optional<MonitorInfo> window_monitor(std::string_view) const { return primary_monitor(); }
    virtual std::optional<WindowState> window_state(std::string_view) const { return std::nullopt; }
    // Moves the window's outer top-left corner (physical pixels).
    virtual Status move(std::string_view, int, int) { return std::unexpected(std::string("not supported")); }
    // Sets the view's size in logical pixels.
    virtual Status resize(std::string_view, int, int) {
        return std::unexpected(std::string("not supported"));
    }
    virtual Status unminimize(std::string_view) { return std::unexpected(std::string("not supported")); }
    virtual Status set_maximized(std::string_view, bool) {
        return std::unexpected(std::string("not supported"));
    }
    virtual Status set_fullscreen(std::string_view, bool) {
        return std::unexpected(std::string("not supported"));
    }
    // What the program's own windows may open. `navigate`: a navigation of the view (false stops
    // it); `new_window`: a request for a new window (never granted: the answer only says whether
    // the view was told so); `load_started`: a load that has begun (the host sends the view back
    // itself when it refuses). Without a handler everything is allowed.
    // `navigate`: one a person started (a click, or the program's own scripts); `unasked`: one no
    // person started (a frame loading, a page's script on its own), which may stay inside the
    // program's pages but never goes out to the opener.
    enum class Navigation { navigate, new_window, load_started, unasked };
    virtual void
    set_navigation_handler(std::function<bool(std::string_view label, std::string_view url, Navigation)>) {}
    // Called with the label when a window gains (true) or loses (false) the keyboard focus.
    virtual void set_focus_handler(std::function<void(std::string_view label, bool focused)>) {}
};

} // namespace qelt::platform
