#pragma once

// The built front-end (web/dist), embedded at build time. The local page scheme serves it.
//
// Pure functions; any thread. Link qelt_assets.

#include "config/assets_mime.hpp"
#include "config/embedded.hpp"

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace qelt::config::assets {

// The file's bytes for exactly this path ("/index.html"; case-sensitive), decompressed on every
// call; none when the table has no such entry.
std::optional<std::string> get(std::string_view path);

// Every entry of both tables (the front-end and the Python runtime), sorted by path.
std::span<const EmbeddedEntry> entries();

using config::mime_for_path;

// Totals over the table.
std::size_t compressed_size();
std::size_t original_size();

} // namespace qelt::config::assets
