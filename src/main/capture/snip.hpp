#pragma once

// Screen captures: a snip tool leaves an image on the clipboard; we watch the clipboard until a
// new image arrives (or two minutes pass) and write it as a PNG file. The waits run on an
// injected clock so that tests of the time limit take no time. Blocking: runs on the blocking
// pool, never on the main thread.

#include "base/result.hpp"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qelt::host {

namespace fs = std::filesystem;

// Rows top to bottom, 4 bytes a pixel: red, green, blue, alpha.
struct ClipboardImage {
    std::uint64_t width = 0, height = 0;
    std::string rgba;
};

// What tells one clipboard image from another, cheaply.
struct ImageFingerprint {
    std::uint64_t width = 0, height = 0, length = 0, sampled_sum = 0;
    bool operator==(const ImageFingerprint&) const = default;
};
ImageFingerprint fingerprint_of(const ClipboardImage& image);

// Writes RGBA pixels as a PNG: colour type 6, depth 8, the Sub filter on every row, fast
// compression, no ancillary chunks. The file is created exclusively (it must not exist) with
// mode 0600. A pixel length other than width x 4 x height is refused.
Status write_png_rgba(const fs::path& path, std::uint32_t width, std::uint32_t height, std::string_view rgba);

struct SnipEnvironment {
    // Reads the clipboard's image; none when it holds none or cannot be read. Any thread.
    std::function<std::optional<ClipboardImage>()> read_image;
    // Starts the region-capture tool and returns at once.
    std::function<Status()> start_tool;
    std::function<std::chrono::steady_clock::time_point()> now = [] {
        return std::chrono::steady_clock::now();
    };
    std::function<void(std::chrono::milliseconds)> sleep;
};

// true: a new image was written to `path`; false: none arrived within 120 s; else the error.
Result<bool> snip_to_png(const fs::path& path, const SnipEnvironment& env);

// "snimok-<ms>.png"; a clock before 1970 gives 0.
std::string capture_file_name(std::chrono::system_clock::time_point now);

// Deletes the entries of the capture folder older than 86,400 whole seconds. Errors are skipped.
void prune_captures(const fs::path& folder, std::chrono::system_clock::time_point now);

// The argument vector of the snip tool: the words of `configured` (QELT_SNIP_COMMAND) when set,
// else the first known region-capture tool on PATH that leaves its image on the clipboard.
std::optional<std::vector<std::string>> snip_command(const char* configured, const char* path_env);

// The person's text when no snip tool is there: the tools looked for, and the setting to name one.
std::string missing_snip_tool_text();

} // namespace qelt::host
