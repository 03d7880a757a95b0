#pragma once

// Content types of the embedded files, by extension.
//
// Pure function; any thread.

#include <string_view>

namespace qelt::config {

// The Content-Type for a path by its extension (case-insensitive); "application/octet-stream"
// for unknown ones.
std::string_view mime_for_path(std::string_view path);

} // namespace qelt::config
