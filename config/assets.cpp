#include "config/assets.hpp"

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
