#pragma once

// The capability grant of the program's own pages: which windows may call the platform services
// ("plugin:<service>|<op>"), which operations of each service they may call, and the scopes (paths
// and URLs) that limit the file-system, HTTP and opener operations.
//
// The grant is built-in data. `check_call` is the first step of every platform operation: the
// caller must be a local page of the embedded assets in a window whose label matches one of the
// granted patterns, and the operation must be granted. The scoped operations then check their path
// or URL against the scope patterns below (src/platform/glob.hpp turns them into matchers).
//
// Scope patterns name folders through variables that the host fills in at start:
//   $APPCONFIG, $APPDATA, $APPLOCALDATA, $APPCACHE, $APPLOG  the program's own folders
//   $TEMP   the per-user temporary folder of the program's "qelt-*" files
//   $HOME   the user's home folder
//   $WEBVIEWDATA  each data folder of the web views (one pattern per folder)
// A pattern is a path whose components may hold "*" (any run of characters within one component),
// "?" (one character) or be "**" (any number of components, none included). Names that begin with
// a dot are matched by the wildcards as well (the fs setting requireLiteralLeadingDot is false).
//
// Pure data and pure functions; any thread.

#include "base/result.hpp"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qelt::config {

// The scheme and host of the program's own pages.
inline constexpr std::string_view local_page_scheme = "qelt-app";
inline constexpr std::string_view local_page_host = "localhost";

// The window labels whose local pages are granted. Every other label (the agent browser's
// "agent-browser" and "agent-tab-<n>", the site previews' "site-<id>") is granted nothing.
inline constexpr std::string_view granted_window_patterns[] = {"main", "chat-*", "quick", "dictate"};

// Which scope limits a granted operation.
enum class ScopeKind {
    none,
    fs,          // the path argument, under the file-system scope
    http,        // the URL argument, under the HTTP scope
    opener_url,  // the URL argument: opener URL patterns and the opener's allowed schemes
    opener_path, // the path argument: opener path patterns
};

struct GrantedOp {
    std::string_view service;
    std::string_view op; // "*": every operation of the service
    ScopeKind scope = ScopeKind::none;
};

// Every granted operation. Anything not listed is refused.
std::span<const GrantedOp> granted_operations();

struct ScopePatterns {
    std::vector<std::string> allow;
    std::vector<std::string> deny; // a path that matches a deny pattern is refused, allowed or not
    // Every entry whose name begins with "." directly in one of these folders is refused with
    // everything below it, allowed or not, except the folders of `hidden_kept` and what is below them.
    std::vector<std::string> hidden_roots;
    std::vector<std::string> hidden_kept;
};

// The global file-system scope. Beyond the built-in allow and deny lists, the deny list holds the
// program's own control files in the data folder and the web views' data folders: a page that could
// write "folders.json" would grant itself any folder at the next start.
ScopePatterns fs_scope_patterns();

// The HTTP scope: "https://" + each service host (with ":" + the port unless it is 443) + "/*".
// Nothing else: the service's hosts on another port are another server.
std::vector<std::string> http_scope_patterns(std::string_view bare_domain, std::string_view app_host,
                                             std::uint16_t port = 443);

// The opener's operation scopes and its global scope.
std::vector<std::string> opener_url_patterns();             // "https://*"
std::vector<std::string> opener_path_patterns();            // "$TEMP/qelt-*"
std::span<const std::string_view> opener_allowed_schemes(); // mailto, tel, http, https

// True when the label matches one of `granted_window_patterns` ("*" matches any run of characters).
bool window_label_granted(std::string_view label);
// True when the address is on the local page scheme and host ("qelt-app://localhost/...").
bool is_local_page(std::string_view page_url);

// Checks one call. The scope kind of the operation on success; else the refusal text, for example
// "fs|read_file not allowed on window site-1" or "process|exit not allowed".
Result<ScopeKind> check_call(std::string_view label, std::string_view page_url, std::string_view service,
                             std::string_view op);

} // namespace qelt::config
