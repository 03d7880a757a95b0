#include "config/assets.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

namespace qelt::config {
namespace generated {
extern const EmbeddedTable web_assets;
}

namespace assets {

std::optional<std::string> get(std::string_view path) {
    const auto* entry = find_entry(generated::web_assets, path);
    if (entry == nullptr)
        return std::nullopt;
    return decode(*entry);
}

std::span<const EmbeddedEntry> entries() {
    return generated::web_assets.entries;
}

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
    auto slash = path.rfind('/');
    auto name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    auto dot = name.rfind('.');
    if (dot != std::string_view::npos) {
        std::string extension(name.substr(dot + 1));
        std::ranges::transform(extension, extension.begin(), [](unsigned char c) { return std::tolower(c); });
        for (const auto& [ext, type] : types)
            if (ext == extension)
                return type;
    }
    return "application/octet-stream";
}

std::size_t compressed_size() {
    std::size_t total = 0;
    for (const auto& entry : entries())
        total += entry.size;
    return total;
}

std::size_t original_size() {
    std::size_t total = 0;
    for (const auto& entry : entries())
        total += entry.original_size;
    return total;
}

} // namespace assets
} // namespace qelt::config
