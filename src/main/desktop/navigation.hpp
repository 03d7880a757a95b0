#pragma once

// What the program's own windows may show: only the embedded front-end. Every other address is
// stopped there and, when it is a web, mail or phone address, handed to the system's opener.
// The guards are pure decisions; the window layer carries them out on the main thread.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace qelt::host {

// The hosts of the other platforms' local http forms. On Linux the program's pages are only on the
// local page scheme (platform/local_pages.hpp), so an address on these hosts is never the
// program's: it is neither shown in an own window nor handed to the opener.
inline constexpr std::string_view local_page_host = "app.localhost";
inline constexpr std::string_view local_ipc_host = "ipc.localhost";
inline constexpr std::string_view local_asset_host = "asset.localhost";

// True when the address belongs to the front-end.
bool is_app_url(std::string_view url);

// Hands the whole address to `opener` when its scheme is exactly tel, http, https or mailto.
// Returns whether it did.
using OpenUrl = std::function<void(const std::string&)>;
bool open_external(std::string_view url, const OpenUrl& opener);

// The start page ("index.html?chat=7") on the local page origin; none when it does not resolve.
std::optional<std::string> local_app_url(std::string_view start_page);

enum class NavigationVerdict { allow, refuse };

// A navigation of an own window: allowed for the front-end, else opened outside and refused.
NavigationVerdict guard_navigation(std::string_view url, const OpenUrl& opener);

// A request for a new window: never a window; the address is opened outside when it may be.
void guard_new_window(std::string_view url, const OpenUrl& opener);

// A page load that started on an outside address (a redirect): opens it outside and returns the
// address to send the window back to; none when the load is the front-end's.
std::optional<std::string> guard_page_load(std::string_view start_page, std::string_view url,
                                           const OpenUrl& opener);

} // namespace qelt::host
