/*
 * Decides whether a page may call a platform service and supplies the patterns that limit the
 * calls it grants. check_call() tests the window label, then the page address, then the grant
 * table, and the first test that fails determines the refusal text. Success yields only a scope
 * kind: the path or URL has not been looked at yet, and the caller still has to hold it against
 * the pattern lists built here. All of it comes from constants and arguments, and no state is kept
 * between calls.
 */
#include "config/capability.hpp"

#include "base/url/url.hpp"

#include <algorithm>

namespace qelt::config {

namespace {

using enum ScopeKind;

// The grant, service by service. Removing, renaming, copying, truncating and watching files, ending
// the process, and the deep-link, global-shortcut, window-state and single-instance services are
// driven from native code only and are not here.
constexpr GrantedOp grant[] = {
    // application
    {"app", "version"},
    {"app", "name"},
    {"app", "identifier"},
    {"app", "bundle_type"},
    {"app", "platform_version"},
    {"app", "supports_multiple_windows"},
    {"app", "listen"},
    {"app", "unlisten"},
    // events
    {"event", "emit"},
    {"event", "emit_to"},
    {"event", "listen"},
    {"event", "unlisten"},
    // images
    {"image", "from_bytes"},
    {"image", "from_path"},
    {"image", "rgba"},
    {"image", "size"},
    // menus
    {"menu", "new"},
    {"menu", "create_default"},
    {"menu", "text"},
    {"menu", "set_text"},
    {"menu", "is_enabled"},
    {"menu", "set_enabled"},
    {"menu", "is_checked"},
    {"menu", "set_checked"},
    {"menu", "set_accelerator"},
    {"menu", "set_icon"},
    {"menu", "items"},
    {"menu", "get"},
    {"menu", "insert"},
    {"menu", "append"},
    {"menu", "prepend"},
    {"menu", "remove"},
    {"menu", "remove_at"},
    {"menu", "popup"},
    {"menu", "set_as_app_menu"},
    {"menu", "set_as_window_menu"},
    {"menu", "set_as_windows_menu"},
    {"menu", "set_as_help_menu"},
    // paths
    {"path", "basename"},
    {"path", "dirname"},
    {"path", "extname"},
    {"path", "is_absolute"},
    {"path", "join"},
    {"path", "normalize"},
    {"path", "resolve"},
    {"path", "temp_dir"},
    {"path", "home_dir"},
    {"path", "app_config_dir"},
    {"path", "app_data_dir"},
    {"path", "app_local_data_dir"},
    {"path", "app_cache_dir"},
    {"path", "app_log_dir"},
    // resources
    {"resources", "close"},
    // tray
    {"tray", "new"},
    {"tray", "get_by_id"},
    {"tray", "remove_by_id"},
    {"tray", "set_icon"},
    {"tray", "set_icon_as_template"},
    {"tray", "set_menu"},
    {"tray", "set_title"},
    {"tray", "set_tooltip"},
    {"tray", "set_visible"},
    {"tray", "set_show_menu_on_left_click"},
    {"tray", "set_temp_dir_path"},
    // web views
    {"webview", "get_all_webviews"},
    {"webview", "webview_position"},
    {"webview", "webview_size"},
    {"webview", "toggle_devtools"},
    // windows: queries
    {"window", "get_all_windows"},
    {"window", "available_monitors"},
    {"window", "current_monitor"},
    {"window", "primary_monitor"},
    {"window", "monitor_from_point"},
    {"window", "cursor_position"},
    {"window", "inner_position"},
    {"window", "outer_position"},
    {"window", "inner_size"},
    {"window", "outer_size"},
    {"window", "scale_factor"},
    {"window", "theme"},
    {"window", "title"},
    {"window", "is_always_on_top"},
    {"window", "is_closable"},
    {"window", "is_decorated"},
    {"window", "is_enabled"},
    {"window", "is_focused"},
    {"window", "is_fullscreen"},
    {"window", "is_maximizable"},
    {"window", "is_maximized"},
    {"window", "is_minimizable"},
    {"window", "is_minimized"},
    {"window", "is_resizable"},
    {"window", "is_visible"},
    // windows: controls
    {"window", "close"},
    {"window", "hide"},
    {"window", "maximize"},
    {"window", "minimize"},
    {"window", "toggle_maximize"},
    {"window", "unmaximize"},
    {"window", "set_focus"},
    {"window", "set_size"},
    {"window", "set_theme"},
    {"window", "set_title"},
    {"window", "show"},
    {"window", "start_dragging"},
    // start at sign-in
    {"autostart", "enable"},
    {"autostart", "disable"},
    {"autostart", "is_enabled"},
    // dialogs
    {"dialog", "message"},
    {"dialog", "ask"},
    {"dialog", "open"},
    {"dialog", "save"},
    // file system
    {"fs", "exists", fs},
    {"fs", "mkdir", fs},
    {"fs", "open", fs},
    {"fs", "read_dir", fs},
    {"fs", "read_file", fs},
    {"fs", "read_text_file", fs},
    {"fs", "read_text_file_lines", fs},
    {"fs", "read_text_file_lines_next", fs},
    {"fs", "stat", fs},
    {"fs", "lstat", fs},
    {"fs", "fstat", fs},
    {"fs", "write", fs},
    {"fs", "write_file", fs},
    {"fs", "write_text_file", fs},
    // HTTP
    {"http", "fetch", http},
    {"http", "fetch_send", http},
    {"http", "fetch_read_body", http},
    {"http", "fetch_cancel", http},
    {"http", "fetch_cancel_body", http},
    // notifications, every operation
    {"notification", "*"},
    // opener
    {"opener", "open_url", opener_url},
    {"opener", "open_path", opener_path},
    {"opener", "reveal_item_in_dir", opener_path},
    // process: restarting only
    {"process", "restart"},
    // key-value store, every operation
    {"store", "*"},
    // updater
    {"updater", "check"},
    {"updater", "download"},
    {"updater", "install"},
    {"updater", "download_and_install"},
};

// Static storage keeps the span from opener_allowed_schemes() valid for the whole run.
constexpr std::string_view schemes[] = {"mailto", "tel", "http", "https"};

// A window-label pattern: "*" matches any run of characters, everything else itself.
bool label_matches(std::string_view pattern, std::string_view label) {
    // Splits at the first star: the text before it must open the label, and the remainder of the
    // pattern is tried recursively at each later position, so further stars work too.
    const auto star = pattern.find('*');
    if (star == std::string_view::npos)
        return pattern == label;
    const auto head = pattern.substr(0, star);
    const auto rest = pattern.substr(star + 1);
    if (!label.starts_with(head))
        return false;
    // The bound includes label.size() so that a star can match nothing and the remainder can meet
    // an empty string. For "chat-*" and "chat-7" the empty remainder fails against "7" at position
    // 5 and succeeds at position 6.
    for (std::size_t at = head.size(); at <= label.size(); ++at) {
        if (label_matches(rest, label.substr(at)))
            return true;
    }
    return false;
}

} // namespace

std::span<const GrantedOp> granted_operations() {
    return grant;
}

ScopePatterns fs_scope_patterns() {
    ScopePatterns s;
    for (std::string_view dir : {"$APPCONFIG", "$APPDATA", "$APPLOCALDATA", "$APPCACHE", "$APPLOG"}) {
        s.allow.emplace_back(dir);
        s.allow.push_back(std::string(dir) + "/**");
    }
    // Only names that begin with "qelt-" are opened up; the temporary folder itself and its other
    // contents match neither pattern.
    s.allow.emplace_back("$TEMP/qelt-*");
    s.allow.emplace_back("$TEMP/qelt-*/**");

    auto deny_tree = [&](std::string path) {
        s.deny.push_back(path);
        s.deny.push_back(path + "/**");
    };
    deny_tree("$APPLOCALDATA/EBWebView");
    deny_tree("$APPCACHE/EBWebView");
    deny_tree("$WEBVIEWDATA");
    // No allow pattern above names the home folder. These entries matter once a granted folder
    // covers them, since a deny match outweighs any allow match.
    deny_tree("$HOME/.ssh");
    deny_tree("$HOME/.gnupg");
    deny_tree("$HOME/.aws");
    // "Library" has no leading dot, so the hidden-root rule below does not reach this folder and
    // it needs its own entry.
    deny_tree("$HOME/Library/Keychains");
    deny_tree("$HOME/.local/share/keyrings");
    // The home folder's dot-files hold credentials (.netrc, .git-credentials, .docker) and what
    // runs at the next sign-in (.bashrc, .config/autostart, .local/share/applications): a granted
    // home folder grants none of them. The program's own folders below them stay reachable.
    s.hidden_roots = {"$HOME"};
    // If the data folder is ~/.local/share/x, for example, ".local" is a dot-entry directly in the
    // home folder, and without this list the rule above would refuse the program's own data. The
    // exception lifts only the hidden-root rule; the deny patterns still hold inside these
    // folders.
    s.hidden_kept = {"$APPCONFIG", "$APPDATA", "$APPLOCALDATA", "$APPCACHE", "$APPLOG"};
    // The host's own control files: the session token and its key, the granted folders, the
    // shortcuts, the window state and every half-written file of an atomic write.
    for (std::string_view name :
         {"session", "session-key", "folders.json", "shortcuts.json", ".window-state.json", "*.tmp"}) {
        for (std::string_view dir : {"$APPDATA", "$APPLOCALDATA", "$APPCONFIG"})
            s.deny.push_back(std::string(dir) + "/" + std::string(name));
    }
    return s;
}

std::vector<std::string> http_scope_patterns(std::string_view bare_domain, std::string_view app_host,
                                             std::uint16_t port) {
    const std::string at = port == 443 ? "" : ":" + std::to_string(port);
    return {"https://" + std::string(app_host) + at + "/*",
            "https://" + std::string(bare_domain) + at + "/*"};
}

std::vector<std::string> opener_url_patterns() {
    return {"https://*"};
}
std::vector<std::string> opener_path_patterns() {
    return {"$TEMP/qelt-*"};
}
std::span<const std::string_view> opener_allowed_schemes() {
    return schemes;
}

bool window_label_granted(std::string_view label) {
    return std::ranges::any_of(granted_window_patterns,
                               [&](std::string_view pattern) { return label_matches(pattern, label); });
}

bool is_local_page(std::string_view page_url) {
    const auto parsed = url::parse(page_url);
    return parsed && parsed->scheme == local_page_scheme && parsed->host == local_page_host &&
           !parsed->port && !parsed->has_credentials();
}

Result<ScopeKind> check_call(std::string_view label, std::string_view page_url, std::string_view service,
                             std::string_view op) {
    // Built before the tests because all three refusals begin with it.
    const std::string name = std::string(service) + "|" + std::string(op);
    // The label is tested first, so a window without a grant gets this message whatever page it
    // shows and whatever it asks for.
    if (!window_label_granted(label))
        return fail(name + " not allowed on window " + std::string(label));
    if (!is_local_page(page_url))
        return fail(name + " not allowed on this page");
    // The first matching row wins and its scope is returned. A "*" row therefore gives one scope
    // to every operation of its service, and a more specific row placed after it would never be
    // reached. The star has this meaning for operations only, not for service names.
    for (const auto& g : grant) {
        if (g.service == service && (g.op == op || g.op == "*"))
            return g.scope;
    }
    return fail(name + " not allowed");
}

} // namespace qelt::config
