/*
 * Chooses a content type by taking the extension of the last path component, lower-casing it and
 * searching a small fixed table.
 */
#include "config/assets_mime.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>
#include <utility>

namespace qelt::config {

std::string_view mime_for_path(std::string_view path) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 14> types = {{
        {"html", "text/html; charset=utf-8"},
        {"js", "text/javascript; charset=utf-8"},
        {"mjs", "text/javascript; charset=utf-8"},
        {"css", "text/css; charset=utf-8"},
        {"json", "application/json"},
        {"map", "application/json"},
        {"svg", "image/svg+xml"},
        {"png", "image/png"},
        {"ico", "image/x-icon"},
        {"ttf", "font/ttf"},
        {"woff", "font/woff"},
        {"woff2", "font/woff2"},
        {"wasm", "application/wasm"},
        {"txt", "text/plain; charset=utf-8"},
    }};
    // Folders are cut off first so that a dot in their names does not count: "/v1.js/readme" has
    // no extension.
    auto slash = path.rfind('/');
    auto name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    // The last dot decides, so "app.min.JS" is looked up as "js".
    auto dot = name.rfind('.');
    if (dot != std::string_view::npos) {
        std::string extension(name.substr(dot + 1));
        // The parameter is unsigned char because std::tolower is undefined for negative values,
        // which non-ASCII bytes can be as plain char.
        std::ranges::transform(extension, extension.begin(), [](unsigned char c) { return std::tolower(c); });
        for (const auto& [ext, type] : types)
            if (ext == extension)
                return type;
    }
    return "application/octet-stream";
}

} // namespace qelt::config
