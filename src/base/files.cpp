/*
 * Wraps the POSIX file calls so that descriptors close themselves and failures come back as errno
 * values or finished texts. An atomic write opens a sibling temporary file, sets its mode, writes,
 * flushes, closes, renames and then flushes the folder; that order keeps the target whole. The
 * folder lookups share one test for absolute environment variables, and all but the runtime folder
 * then fall back on the home folder or the password database.
 */
#include "base/files.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace qelt {

namespace {

// An empty or relative value counts as unset, so the callers go on to their fallback.
std::optional<fs::path> absolute_variable(const char* name) {
    const char* value = std::getenv(name);
    if (value && value[0] == '/')
        return fs::path(value);
    return std::nullopt;
}

} // namespace

// The old descriptor is closed first, so `fd` must not be the one already held.
void UniqueFd::reset(int fd) {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = fd;
}

std::string errno_message(int code) {
    return std::strerror(code);
}

std::string errno_text(std::string_view what, int code) {
    return std::string(what) + ": " + errno_message(code);
}

std::string errno_text(std::string_view what, const fs::path& path, int code) {
    return std::string(what) + " " + path.string() + ": " + errno_message(code);
}

std::string os_error_text(int code) {
    return errno_message(code) + " (os error " + std::to_string(code) + ")";
}

std::expected<void, int> write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const auto n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return std::unexpected(errno);
        }
        // A short write only shortens the view: with 4 of 10 bytes written, the next round sends
        // the other 6.
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

std::expected<std::string, int> read_file(const fs::path& path) {
    // O_NOFOLLOW refuses a link only as the last part of the path; linked parent folders are still
    // followed.
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!fd) {
        return std::unexpected(errno);
    }
    std::string out;
    char buf[4096];
    for (;;) {
        ssize_t n = ::read(fd.get(), buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            // The errno is copied into the result before the destructor of `fd` calls close, which
            // could change it.
            return std::unexpected(errno);
        }
        // Reading goes on to end of file instead of relying on a reported size, which is 0 for
        // many files under /proc.
        if (n == 0) {
            break;
        }
        out.append(buf, static_cast<std::size_t>(n));
    }
    return out;
}

fs::path temporary_path_for(const fs::path& target) {
    return fs::path(target.string() + ".tmp");
}

Status write_file_atomic(const fs::path& path, std::string_view bytes, const AtomicWrite& how) {
    // A bare name such as "a.json" has an empty parent, and the folder flush at the end needs a
    // path it can open.
    const fs::path parent = path.has_parent_path() ? path.parent_path() : fs::path(".");
    if (how.make_parents) {
        std::error_code ec;
        // A folder that already exists keeps its rights; the narrowing below is only for one made
        // here.
        if (!fs::exists(parent, ec)) {
            fs::create_directories(parent, ec);
            if (ec)
                return fail("cannot create " + parent.string() + ": " + ec.message());
            fs::permissions(parent, fs::perms::owner_all, ec);
        }
    }
    const fs::path temporary = temporary_path_for(path);
    const auto mode = static_cast<mode_t>(how.mode);
    // `code` arrives by value, so the unlink cannot overwrite the errno being reported.
    auto failed = [&temporary](std::string_view step, const fs::path& named, int code) {
        ::unlink(temporary.c_str());
        return fail(errno_text(step, named, code));
    };
    {
        // The umask can cut the mode given to open, and an existing file ignores it, so the fchmod
        // below sets it exactly.
        UniqueFd file(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, mode));
        if (!file)
            return fail(errno_text("cannot open", temporary, errno));
        // An earlier temporary file may have been left with wider rights.
        if (::fchmod(file.get(), mode) != 0)
            return failed("cannot set the mode of", temporary, errno);
        if (auto written = write_all(file.get(), bytes); !written)
            return failed("cannot write", temporary, written.error());
        // The data must be on disk before the rename, or a crash could leave the new name on an
        // incomplete file.
        if (::fsync(file.get()) != 0)
            return failed("cannot flush", temporary, errno);
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0)
        return failed("cannot rename", path, errno);
    // The rename itself reaches the disk with the folder's entry. The new file is in place by now,
    // so a folder that cannot be flushed does not turn the write into a failure.
    if (UniqueFd folder(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)); folder)
        ::fsync(folder.get());
    return {};
}

// The name decides first, so "Setup.EXE" answers true without being opened. A file that cannot be
// opened to check its first bytes answers false.
bool looks_executable(const fs::path& file) {
    static const std::set<std::string> extensions = {
        "appimage", "bash", "bat", "bin", "cmd", "com",  "csh",        "deb", "desktop", "elf",
        "exe",      "fish", "jar", "ksh", "msi", "out",  "flatpakref", "pl",  "ps1",     "py",
        "rb",       "rpm",  "run", "scr", "sh",  "snap", "so",         "vbs", "zsh",     "x86_64",
    };
    std::string extension = file.extension().string();
    if (!extension.empty()) {
        extension.erase(0, 1);
        // The lambda takes unsigned char because tolower is undefined for negative char values.
        std::transform(extension.begin(), extension.end(), extension.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (extensions.contains(extension))
            return true;
    }
    UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!fd)
        return false;
    std::array<char, 4> start{};
    ssize_t n = ::read(fd.get(), start.data(), start.size());
    // Only the bytes actually read are compared, so an empty file or a failed read matches
    // nothing.
    std::string_view head(start.data(), n > 0 ? static_cast<size_t>(n) : 0);
    // The literal is split because "E" is a hex digit and would otherwise join the \x7f escape.
    return head.starts_with("\x7f"
                            "ELF") ||
           head.starts_with("MZ") || head.starts_with("#!");
}

std::optional<fs::path> home_folder() {
    if (auto home = absolute_variable("HOME"))
        return home;
    struct passwd entry {};
    struct passwd* found = nullptr;
    std::vector<char> buffer(16384);
    // A return of 0 with `found` still null means that the user has no entry. `pw_dir` points into
    // `buffer`, so the path is copied out before the buffer goes.
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_dir && found->pw_dir[0] == '/')
        return fs::path(found->pw_dir);
    return std::nullopt;
}

std::optional<fs::path> xdg_folder(XdgFolder which) {
    const char* variable = "XDG_DATA_HOME";
    const char* below_home = ".local/share";
    if (which == XdgFolder::config) {
        variable = "XDG_CONFIG_HOME";
        below_home = ".config";
    } else if (which == XdgFolder::cache) {
        variable = "XDG_CACHE_HOME";
        below_home = ".cache";
    }
    if (auto set = absolute_variable(variable))
        return set;
    // With HOME=/home/ann and no XDG_CACHE_HOME, the cache folder is /home/ann/.cache.
    if (auto home = home_folder())
        return *home / below_home;
    return std::nullopt;
}

std::optional<fs::path> xdg_runtime_folder() {
    return absolute_variable("XDG_RUNTIME_DIR");
}

} // namespace qelt
