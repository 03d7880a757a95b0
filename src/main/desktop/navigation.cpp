/*
 * Sorts addresses by their parsed scheme into the front-end's own and outside ones. The three
 * guards share that test and pass outside addresses to `open_external`, differing only in what
 * they tell the caller. No state is kept between calls, and an address that does not parse is
 * neither allowed nor opened.
 */
#include "main/desktop/navigation.hpp"

#include "base/url/url.hpp"
#include "platform/local_pages.hpp"

#include <array>

namespace qelt::host {

bool is_app_url(std::string_view url) {
    auto parsed = qelt::url::parse(url);
    if (!parsed) {
        return false;
    }
    static constexpr std::array<std::string_view, 5> local_schemes{"ipc", "blob", "data", "about", "asset"};
    for (auto scheme : local_schemes) {
        if (parsed->scheme == scheme) {
            return true;
        }
    }
    return parsed->scheme == platform::page_scheme;
}

namespace {

bool on_foreign_local_host(const qelt::url::Url& address) {
    return (address.scheme == "http" || address.scheme == "https") &&
           (address.host == local_page_host || address.host == local_ipc_host ||
            address.host == local_asset_host);
}

} // namespace

bool open_external(std::string_view url, const OpenUrl& opener) {
    auto parsed = qelt::url::parse(url);
    if (!parsed) {
        return false;
    }
    const auto& scheme = parsed->scheme;
    if (scheme != "tel" && scheme != "http" && scheme != "https" && scheme != "mailto") {
        return false;
    }
    // The scheme check above lets http and https through, so these hosts need their own refusal.
    if (on_foreign_local_host(*parsed)) {
        return false;
    }
    // The opener gets the text as it came in, not the parsed form.
    opener(std::string(url));
    return true;
}

std::optional<std::string> local_app_url(std::string_view start_page) {
    auto base = qelt::url::parse(platform::page_url("/"));
    if (!base) {
        return std::nullopt;
    }
    // The root address serves as the base, so a relative start page such as "index.html?chat=7"
    // lands directly under it.
    auto resolved = qelt::url::parse(start_page, &*base);
    if (!resolved) {
        return std::nullopt;
    }
    return resolved->href();
}

NavigationVerdict guard_navigation(std::string_view url, const OpenUrl& opener) {
    if (is_app_url(url)) {
        return NavigationVerdict::allow;
    }
    // The result is ignored: the navigation is refused whether or not the address was opened.
    open_external(url, opener);
    return NavigationVerdict::refuse;
}

void guard_new_window(std::string_view url, const OpenUrl& opener) {
    open_external(url, opener);
}

std::optional<std::string> guard_page_load(std::string_view start_page, std::string_view url,
                                           const OpenUrl& opener) {
    if (is_app_url(url)) {
        return std::nullopt;
    }
    open_external(url, opener);
    return local_app_url(start_page);
}

} // namespace qelt::host
