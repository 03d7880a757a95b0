#pragma once

// Whole-file reads and writes of the platform services, with the system's error texts. Paths are
// the canonical paths that the scope checked; the last component is opened without following a
// symbolic link, so a link put in place after the check is not followed.
//
// Any thread.

#include "base/result.hpp"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace qelt::platform {

namespace fs = std::filesystem;

// The whole file, up to `limit` bytes (a larger file fails).
Result<std::string> read_whole_file(const fs::path& path, std::uint64_t limit);

// Writes (or appends) the bytes; a new file gets mode 0600.
Status write_whole_file(const fs::path& path, std::string_view bytes, bool append);

// Atomic writes: write_file_atomic in base/files.hpp.

} // namespace qelt::platform
