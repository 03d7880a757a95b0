/*
 * Presents two embedded tables, the front-end and the Python runtime, as one set of files. get()
 * looks up and unpacks a single path, while entries() merges both tables into one list that the
 * two size totals add up.
 */
#include "config/assets.hpp"

#include <algorithm>
#include <vector>

namespace qelt::config {
namespace generated {
extern const EmbeddedTable web_assets;
extern const EmbeddedTable runtime_assets; // the Python runtime, under /pyodide/
} // namespace generated

namespace assets {

std::optional<std::string> get(std::string_view path) {
    // The front-end is searched first, so it wins if both tables hold the same path; entries()
    // would list both.
    const auto* entry = find_entry(generated::web_assets, path);
    if (entry == nullptr)
        entry = find_entry(generated::runtime_assets, path);
    if (entry == nullptr)
        return std::nullopt;
    return decode(*entry);
}

std::span<const EmbeddedEntry> entries() {
    // Merged once, on first use. The copies hold only views and pointers, so the compressed bytes
    // are not duplicated.
    static const std::vector<EmbeddedEntry> all = [] {
        std::vector<EmbeddedEntry> out(generated::web_assets.entries.begin(),
                                       generated::web_assets.entries.end());
        out.insert(out.end(), generated::runtime_assets.entries.begin(),
                   generated::runtime_assets.entries.end());
        std::ranges::sort(out, {}, &EmbeddedEntry::path);
        return out;
    }();
    return all;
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
