#pragma once

// The GTK 3 + WebKitGTK 4.1 shell: GtkWindows by label, each holding one WebKitWebView of the
// program's own web context. That context alone serves the local page scheme (secure and
// CORS-enabled) from the embedded assets with the content-security policy, and the program's own
// views alone get `window.__qeltHost` and the bridge.
//
// Threads: like Shell. `create` and `run` on the main thread (the thread that called gtk_init).

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/agent_views.hpp"
#include "platform/local_pages.hpp"
#include "platform/shell.hpp"

typedef struct _GtkWindow GtkWindow;
typedef struct _GtkWidget GtkWidget;

namespace qelt::platform::gtk {

struct ShellSettings {
    AssetLookup assets;                  // the files of the local page scheme
    std::string csp;                     // sent with every response of the local page scheme
    Json page_config;                    // `__qeltHost.config`
    std::optional<std::string> icon_png; // the default window icon
    std::string data_dir;                // the web views' website data (cookies, storage); empty: memory only
    std::string cache_dir;               // the web views' caches
    // Extra CA (a PEM file, QELT_CA_FILE) that the views trust for `trusted_hosts`, and the
    // origins whose certificates are fetched at start so that sub-resources load too.
    std::string ca_file;
    std::vector<std::string> trusted_hosts;
    std::vector<std::string> prefetch_origins; // "https://host:port"
    bool record_events = false; // keep every delivered event for `recorded_events` (test builds)
};

struct RecordedEvent {
    std::string label;
    std::string event;
    Json payload;
};

class GtkShell final : public Shell {
  public:
    // Initialises GTK when needed. Errors: no display, or the CA file cannot be read.
    static Result<std::unique_ptr<GtkShell>> create(ShellSettings settings);
    ~GtkShell() override;

    Status create_window(const WindowOptions& options) override;
    std::vector<WindowInfo> windows() const override;
    bool has_window(std::string_view label) const override;
    Status show(std::string_view label) override;
    Status hide(std::string_view label) override;
    Status focus(std::string_view label) override;
    Status close(std::string_view label) override;
    Status destroy(std::string_view label) override;
    Status set_title(std::string_view label, std::string_view title) override;
    Status navigate(std::string_view label, std::string_view url) override;
    void eval(std::string_view label, std::string_view script, EvalDone done) override;
    std::optional<std::string> bridge_secret(std::string_view label) const override;
    void set_invoke_handler(InvokeHandler* handler) override;
    void set_close_handler(std::function<bool(std::string_view label)> handler) override;
    EventSink& events() override;
    MainThread& main_thread() override;
    void quit() override;

    std::optional<MonitorInfo> primary_monitor() const override;
    std::optional<MonitorInfo> monitor_at_cursor() const override;
    std::optional<MonitorInfo> window_monitor(std::string_view label) const override;
    std::optional<WindowState> window_state(std::string_view label) const override;
    Status move(std::string_view label, int x, int y) override;
    Status resize(std::string_view label, int width, int height) override;
    Status unminimize(std::string_view label) override;
    Status set_maximized(std::string_view label, bool maximized) override;
    Status set_fullscreen(std::string_view label, bool fullscreen) override;
    void set_navigation_handler(
        std::function<bool(std::string_view label, std::string_view url, Navigation)> handler) override;
    void set_focus_handler(std::function<void(std::string_view label, bool focused)> handler) override;

    // The agent browser's views: tab views over the windows' content, and the agent window.
    AgentViews& agent_views();

    // Runs the main loop until `quit`.
    void run();
    // Main thread. The events delivered so far, when `record_events` is set.
    std::vector<RecordedEvent> recorded_events() const;

    // Main thread. The window's content as a PNG file's bytes, as the screen shows it (host tests).
    Result<std::string> snapshot_png(std::string_view label) const;

    // Main thread. The window of a label, or null (for the GTK desktop services).
    GtkWindow* gtk_window(std::string_view label) const;
    // Main thread. Where the page scheme's one-time body addresses (page_body_path) are served
    // from; until set, they are refused.
    void serve_bodies(PageBodySource source);
    // Called on the main thread for every window made, with its widgets, before its page loads.
    using WindowCreated = std::function<void(std::string_view label, GtkWidget* window, GtkWidget* view)>;
    void on_window_created(WindowCreated callback);

    struct native;

  private:
    explicit GtkShell(std::unique_ptr<native> n);
    std::unique_ptr<native> native_;
};

} // namespace qelt::platform::gtk
