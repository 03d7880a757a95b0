/*
 * Detects when a picture new to the clipboard turns up after a capture tool is started, and stores
 * it as a PNG. snip_to_png fingerprints the clipboard before it starts the tool, then polls until
 * a usable image has a different fingerprint, and hands its pixels to write_png_rgba. That
 * function gives the file and the libpng structures to one owner object, so each early return
 * releases them. The remaining functions choose the tool's command line, name capture files and
 * delete old ones; they share no mutable state.
 */
#include "main/capture/snip.hpp"

#include "base/files.hpp"
#include "base/spawn.hpp"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <png.h>
#include <sstream>
#include <unistd.h>

namespace qelt::host {

// Reads one byte in 997 instead of the whole image. As 997 leaves 1 when divided by 4, successive
// samples move through the channels: byte 0 is red, 997 green, 1994 blue, 2991 alpha. Equal
// fingerprints therefore mean equal size and equal sampled sum, not proven equal pixels.
ImageFingerprint fingerprint_of(const ClipboardImage& image) {
    ImageFingerprint f{image.width, image.height, image.rgba.size(), 0};
    for (std::size_t i = 0; i < image.rgba.size(); i += 997) {
        // Plain char may be signed; without the cast a byte such as 0xFF would be added as -1.
        f.sampled_sum += static_cast<unsigned char>(image.rgba[i]);
    }
    return f;
}

namespace {

// Owns what write_png_rgba acquires, in whatever state of completion it returns. The libpng
// structures go first, then the stream they write to.
struct PngWriter {
    std::FILE* file = nullptr;
    png_structp png = nullptr;
    png_infop info = nullptr;
    std::string error;

    ~PngWriter() {
        if (png) {
            png_destroy_write_struct(&png, info ? &info : nullptr);
        }
        if (file) {
            std::fclose(file);
        }
    }
};

// libpng requires that an error handler does not return, so this one stores the message in the
// PngWriter and jumps back to the setjmp in write_png_rgba.
void on_png_error(png_structp png, png_const_charp message) {
    auto* writer = static_cast<PngWriter*>(png_get_error_ptr(png));
    writer->error = message;
    png_longjmp(png, 1);
}

// Replaces libpng's default handler, which would print warnings to stderr.
void on_png_warning(png_structp, png_const_charp) {}

} // namespace

Status write_png_rgba(const fs::path& path, std::uint32_t width, std::uint32_t height,
                      std::string_view rgba) {
    // Widened before multiplying: 40000x40000 needs 6,400,000,000 bytes, which would wrap in 32
    // bits.
    if (static_cast<std::uint64_t>(width) * 4 * height != rgba.size()) {
        return fail("pixel data of " + std::to_string(rgba.size()) + " bytes does not fit a " +
                    std::to_string(width) + "x" + std::to_string(height) + " RGBA image");
    }
    // Needed besides the length check, because a 0x0 image with no pixel data passes that one.
    if (width == 0 || height == 0) {
        return fail("an image of zero width or height cannot be written");
    }
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        return fail(os_error_text(errno));
    }
    PngWriter w;
    // From here on the stream owns the descriptor and fclose closes it; only when fdopen fails
    // must fd be closed by hand.
    w.file = ::fdopen(fd, "wb");
    if (!w.file) {
        ::close(fd);
        return fail(std::strerror(errno));
    }
    std::setvbuf(w.file, nullptr, _IOFBF, 8192);
    w.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &w, on_png_error, on_png_warning);
    if (!w.png) {
        return fail("out of memory");
    }
    w.info = png_create_info_struct(w.png);
    if (!w.info) {
        return fail("out of memory");
    }
    // libpng reports errors by longjmp; only plain data lives across this point.
    if (setjmp(png_jmpbuf(w.png))) {
        return fail(w.error.empty() ? "PNG encoding failed" : w.error);
    }
    png_init_io(w.png, w.file);
    png_set_IHDR(w.png, w.info, width, height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_filter(w.png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    png_set_compression_level(w.png, 1);
    png_write_info(w.png, w.info);
    const auto* bytes = reinterpret_cast<png_const_bytep>(rgba.data());
    for (std::uint32_t row = 0; row < height; ++row) {
        // Rows lie back to back without padding: in an image 3 pixels wide, row 2 starts at byte
        // 24.
        png_write_row(w.png, bytes + static_cast<std::size_t>(row) * width * 4);
    }
    png_write_end(w.png, nullptr);
    // fflush must come first: fsync only reaches bytes that have already left the stream's own
    // buffer.
    if (std::fflush(w.file) != 0 || ::fsync(::fileno(w.file)) != 0) {
        return fail(std::strerror(errno));
    }
    // Closed here and not in the destructor because closing can still report a write error. The
    // pointer is cleared even on failure, since the stream is gone either way and must not be
    // closed twice.
    int rc = std::fclose(w.file);
    w.file = nullptr;
    if (rc != 0) {
        return fail(std::strerror(errno));
    }
    return {};
}

// The first read must come before the tool starts, or a quick snip would be taken for the old
// image. If the clipboard held no image then, the first one with a nonzero size counts as new.
Result<bool> snip_to_png(const fs::path& path, const SnipEnvironment& env) {
    std::optional<ImageFingerprint> earlier;
    if (auto first = env.read_image()) {
        earlier = fingerprint_of(*first);
    }
    if (auto started = env.start_tool(); !started) {
        return std::unexpected(started.error());
    }
    const auto start = env.now();
    for (;;) {
        // Whole seconds, rounded down: at 119.9 s the loop still sleeps and reads once more, so an
        // image found slightly after 120 s is accepted.
        auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(env.now() - start);
        if (elapsed.count() >= 120) {
            return false;
        }
        env.sleep(std::chrono::milliseconds(350));
        auto image = env.read_image();
        if (!image) {
            continue;
        }
        auto f = fingerprint_of(*image);
        // An empty image is waited out here; passed on, it would make write_png_rgba fail and end
        // the wait.
        if (image->width == 0 || image->height == 0 || (earlier && f == *earlier)) {
            continue;
        }
        // Must precede the narrowing casts below, where a width of 4294967296 would become 0.
        if (image->width > UINT32_MAX || image->height > UINT32_MAX) {
            return fail("the image is too large");
        }
        auto written = write_png_rgba(path, static_cast<std::uint32_t>(image->width),
                                      static_cast<std::uint32_t>(image->height), image->rgba);
        if (!written) {
            return std::unexpected(written.error());
        }
        return true;
    }
}

std::string capture_file_name(std::chrono::system_clock::time_point now) {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    return "snimok-" + std::to_string(ms < 0 ? 0 : ms) + ".png";
}

void prune_captures(const fs::path& folder, std::chrono::system_clock::time_point now) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) {
        return;
    }
    for (const auto& entry : it) {
        auto written = entry.last_write_time(ec);
        if (ec) {
            continue;
        }
        // File times may count from another epoch than the system clock, so they are converted
        // before the subtraction.
        auto when = std::chrono::time_point_cast<std::chrono::system_clock::duration>(
            fs::file_time_type::clock::to_sys(written));
        auto age = std::chrono::duration_cast<std::chrono::seconds>(now - when);
        // An age of 86400.9 s rounds down to 86400 and the file stays; from 86401 s it goes.
        // Subfolders stay, as do files dated in the future, whose age is negative.
        if (age.count() > 86400 && entry.is_regular_file(ec)) {
            fs::remove(entry.path(), ec);
        }
    }
}

namespace {

// Region-capture tools that leave the snip on the clipboard, in the order they are looked for.
const std::array<std::vector<std::string>, 4> known_snip_tools{{
    {"gnome-screenshot", "--area", "--clipboard"},
    {"spectacle", "--background", "--region", "--copy-image"},
    {"flameshot", "gui", "--clipboard"},
    {"xfce4-screenshooter", "--region", "--clipboard"},
}};

} // namespace

std::string missing_snip_tool_text() {
    std::string names;
    for (std::size_t i = 0; i < known_snip_tools.size(); ++i) {
        // Commas between the names, but the Russian "or" before the last one.
        names += i == 0 ? "" : i + 1 == known_snip_tools.size() ? " или " : ", ";
        names += known_snip_tools[i].front();
    }
    return "Не найдена программа для снимка области экрана: установите " + names +
           " или укажите свою команду в переменной QELT_SNIP_COMMAND";
}

// A configured command is split at white space only; quotes have no special meaning, so a quoted
// argument with a space becomes two words. A value of nothing but spaces yields no words and falls
// through to the known tools. Nothing is returned when none of those is found either.
std::optional<std::vector<std::string>> snip_command(const char* configured, const char* path_env) {
    if (configured && *configured) {
        std::vector<std::string> words;
        std::istringstream in(configured);
        for (std::string word; in >> word;) {
            words.push_back(word);
        }
        if (!words.empty()) {
            return words;
        }
    }
    for (const auto& tool : known_snip_tools) {
        if (on_path(tool.front(), path_env)) {
            return tool;
        }
    }
    return std::nullopt;
}

} // namespace qelt::host
