#pragma once

// A table of files built into the executable: each entry is a path and the file's bytes compressed
// with Brotli. The tables are generated at build time by tools/embed and live in read-only data;
// entries are sorted by path (byte order).
//
// Pure functions; any thread.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace qelt::config {

struct EmbeddedEntry {
    std::string_view path; // begins with "/"
    const unsigned char* data;
    std::size_t size;          // compressed
    std::size_t original_size; // decompressed
};

struct EmbeddedTable {
    std::span<const EmbeddedEntry> entries;
};

// The entry of exactly this path (byte comparison), or null.
const EmbeddedEntry* find_entry(const EmbeddedTable& table, std::string_view path);

// The entry's bytes, decompressed anew; none when the stored bytes do not decode to the recorded size.
std::optional<std::string> decode(const EmbeddedEntry& entry);

} // namespace qelt::config
