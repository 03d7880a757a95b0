/*
 * Looks up a path in a sorted table by binary search and unpacks the Brotli bytes of the entry
 * found.
 */
#include "config/embedded.hpp"

#include <algorithm>
#include <brotli/decode.h>
#include <cstdint>

namespace qelt::config {

const EmbeddedEntry* find_entry(const EmbeddedTable& table, std::string_view path) {
    auto it =
        std::lower_bound(table.entries.begin(), table.entries.end(), path,
                         [](const EmbeddedEntry& entry, std::string_view key) { return entry.path < key; });
    // lower_bound gives the first path not less than the key, which may be a different one.
    if (it == table.entries.end() || it->path != path)
        return nullptr;
    return &*it;
}

std::optional<std::string> decode(const EmbeddedEntry& entry) {
    std::string out(entry.original_size, '\0');
    // Passes the capacity in and brings the written length back, so a stream that ends early is
    // caught below.
    std::size_t size = out.size();
    auto result =
        BrotliDecoderDecompress(entry.size, entry.data, &size, reinterpret_cast<std::uint8_t*>(out.data()));
    if (result != BROTLI_DECODER_RESULT_SUCCESS || size != entry.original_size)
        return std::nullopt;
    return out;
}

} // namespace qelt::config
