/*
 * Answers requests for the program's own pages by cutting the address down to an asset path and
 * asking the caller's lookup for the bytes. The origin check comes first and nothing is kept
 * between calls, so the reply depends on the arguments alone.
 */
#include "platform/local_pages.hpp"

#include "config/assets_mime.hpp"

namespace qelt::platform {

std::string page_url(std::string_view path) {
    return std::string(page_origin) + std::string(path);
}

bool is_local_page_url(std::string_view url) {
    const std::string prefix = std::string(page_origin) + "/";
    return url.starts_with(prefix);
}

PageResponse serve_local_page(std::string_view url, const AssetLookup& lookup, std::string_view csp) {
    PageResponse response;
    // Set before the path is looked at, so that the 404 reply carries both headers as well.
    response.headers.emplace_back("Content-Security-Policy", std::string(csp));
    response.headers.emplace_back("X-Content-Type-Options", "nosniff");
    std::string_view path;
    if (is_local_page_url(url)) {
        path = url.substr(page_origin.size());
        if (auto end = path.find_first_of("?#"); end != std::string_view::npos)
            path = path.substr(0, end);
    }
    if (path == "/")
        path = "/index.html";
    std::optional<std::string> body;
    // An address of another origin leaves the path empty and ends as 404 without a lookup.
    if (!path.empty())
        body = lookup(path);
    if (!body) {
        response.status = 404;
        response.content_type = "text/plain; charset=utf-8";
        response.body = "not found";
        response.headers.emplace_back("Content-Type", response.content_type);
        return response;
    }
    response.content_type = std::string(config::mime_for_path(path));
    response.body = std::move(*body);
    response.headers.emplace_back("Content-Type", response.content_type);
    return response;
}

} // namespace qelt::platform
