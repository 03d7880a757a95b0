#pragma once

// The platform services that the program's own pages call as "plugin:<service>|<op>" with one JSON
// object of camelCase arguments (web/core/host/ops.ts is the page side of the same table).
//
// Every call is first checked against the capability grant (config/capability.hpp): the caller must
// be a local page in a granted window and the operation granted; scoped operations then check their
// path or URL. A refusal is a short English text ("fs|read_file not allowed on window site-1",
// "forbidden path: /etc/passwd", "url not allowed: https://other.example/").
//
//   fs      exists {path} -> bool; mkdir {path, recursive?} -> null;
//           read_dir {path} -> [{name, isDirectory, isFile, isSymlink}];
//           read_file {path} -> Base64 text of the whole file; read_text_file {path} -> text;
//           read_text_file_lines {path} -> [lines]; stat {path} -> {size, isFile, isDirectory,
//           isSymlink, mtime (ms or null)} (symbolic links followed, like every path here);
//           write_file {path, data: Base64, append?} -> null; write_text_file {path, text, append?}
//           -> null. Files larger than 256 MiB are not read into a page.
//   path    temp_dir, home_dir, app_data_dir, app_local_data_dir, app_config_dir, app_cache_dir,
//           app_log_dir {} -> path; join {paths} -> path; basename, dirname, extname, normalize,
//           is_absolute {path}; resolve {paths} -> an absolute normalised path.
//   store   load {file, autoSaveMs?, defaults?} -> {rid}: a JSON object file in the data folder
//           ("cache.json"), shared by every window that loads it; get {rid, key} -> [value, true]
//           or [null, false]; set {rid, key, value}; delete {rid, key} -> bool; has {rid, key};
//           keys, values, entries, length {rid}; clear, reset {rid}; reload {rid}; save {rid}.
//           A change is written autoSaveMs (default 800) after the latest change, atomically.
//   http    fetch {method, url, headers: [[name, value]], body: Base64 or null, maxRedirections}
//           -> {rid}; fetch_send {rid} -> {status, statusText, url, headers: [[name, value]]}
//           (each Set-Cookie its own pair); fetch_read_body {rid, onChunk: channel} -> null once
//           the body has ended: {data: Base64} per piece on the channel, then {end: true}; a
//           large or open-ended body's head also has bodyUrl, a one-time page-scheme address that
//           serves the same body as bytes to the window that made the request (`claim_body`);
//           fetch_cancel {rid}, fetch_cancel_body {rid} -> null. Only the two service hosts, on every
//           redirect hop too; any other address fails before a connection is made.
//   dialog  open {title, multiple, directory, filters: [{name, extensions}]} -> path, [paths] or
//           null (the chosen files become readable); save {title, defaultPath, filters?} -> path or
//           null (the chosen file becomes writable); ask {message, title, kind, okLabel,
//           cancelLabel} -> bool; message {message, title, kind} -> null.
//   opener  open_url {url}: the operation's patterns ("https://*") joined with the opener's global
//           scope (the schemes mailto, tel, http, https); open_path, reveal_item_in_dir {path}:
//           entries "$TEMP/qelt-*" only.
//   notification  is_permission_granted -> true; request_permission -> "granted";
//           notify {title, body} -> null.
//   autostart  enable, disable -> null; is_enabled -> bool (an XDG autostart entry whose command
//           ends in "--hidden").
//   window  minimize, toggle_maximize, close, start_dragging -> null; is_maximized -> bool;
//           set_theme {theme: "light" | "dark" | null} -> null; theme -> "light" | "dark" | null.
//           Events to the window's own view: "window-resized" {width, height} and "drag-drop"
//           {type: "enter" | "over" | "leave" | "drop", paths} (dropped files become readable).
//   menu    popup {items: [{id, text} | "-"]} -> the chosen id or null.
//   app     version, name, identifier -> text.
//   process restart -> does not return. Ending the process is not granted.
//
// Threads: `invoke` is called on the main thread. File work runs on the I/O pool, HTTP transfers on
// a pool of the services' own (a streaming body holds its thread), and both reply from there; desktop
// operations run on the main thread. `fs_scope` and the event entry points are thread-safe.

#include "base/log.hpp"
#include "base/main_thread.hpp"
#include "base/thread_pool.hpp"
#include "base/timers.hpp"
#include "platform/bridge.hpp"
#include "platform/desktop.hpp"
#include "platform/glob.hpp"
#include "platform/local_pages.hpp"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qelt::platform {

namespace fs = std::filesystem;

// The folders that the services and their scopes name.
struct ServiceFolders {
    fs::path data;   // $XDG_DATA_HOME/ai.qelt.desktop: data and local data
    fs::path config; // $XDG_CONFIG_HOME/ai.qelt.desktop
    fs::path cache;  // $XDG_CACHE_HOME/ai.qelt.desktop
    fs::path log;    // data/logs
    fs::path temp;   // the per-user temporary folder that holds the "qelt-*" files
    fs::path home;
    std::vector<fs::path> webview_data; // the web views' own data folders (always denied)

    // The XDG folders of this user for the identifier, with `temp` as given.
    static ServiceFolders from_environment(fs::path temp);
};

struct PluginServicesOptions {
    ServiceFolders folders;
    Desktop desktop;
    EventSink* events = nullptr;    // window events; none: not sent
    ThreadPool* io = nullptr;       // file work and store writes; none: the services' own pool
    TimerService* timers = nullptr; // store saves; none: the services' own timer thread
    // The HTTP scope's URL patterns; empty: the build's two service hosts over https.
    std::vector<std::string> http_scope;
    std::string app_version; // empty: the configuration's
    LogSink* log = nullptr;  // the failures that calls go on after; none: standard error
};

class PluginServices final : public InvokeHandler {
  public:
    // Fails only when a built-in scope pattern is malformed.
    static Result<std::unique_ptr<PluginServices>> create(PluginServicesOptions options);
    ~PluginServices() override;

    // Main thread. `name` is "plugin:<service>|<op>"; anything else is refused.
    void invoke(const Caller& caller, std::string_view name, Json args, Reply reply) override;

    // The file-system scope, for folders granted at run time (folders.json at start, a picked
    // project folder). Thread-safe.
    PathScope& fs_scope();

    // Window events from the backend (any thread). Dropped paths become readable before the
    // page hears of them.
    void window_resized(std::string_view label, int width, int height);
    enum class DragKind { enter, over, leave, drop };
    void drag_drop(std::string_view label, DragKind kind, const std::vector<std::string>& paths);

    // A reply body at its one-time page-scheme address ("bodyUrl" of http|fetch_send), for the
    // window that made the request only; each address serves once. Thread-safe.
    Result<PageBody> claim_body(std::string_view label, std::string_view token);

    // Writes every store with unsaved changes now (at exit). Thread-safe.
    void flush_stores();

    struct State;

  private:
    explicit PluginServices(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

} // namespace qelt::platform
