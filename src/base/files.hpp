#pragma once

// Files and folders the one way the host does them: a file-descriptor owner, the system's error
// texts, the one atomic file write, and the user's folders by the XDG rules.
//
// Any thread.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/result.hpp"

namespace qelt {

namespace fs = std::filesystem;

// A file descriptor that closes itself.
class UniqueFd {
  public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        reset();
        fd_ = std::exchange(other.fd_, -1);
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() { reset(); }

    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }
    void reset(int fd = -1);
    explicit operator bool() const { return fd_ >= 0; }

  private:
    int fd_ = -1;
};

// The system's message for an errno value ("No such file or directory").
std::string errno_message(int code);
// "<what>: <message>", for a step without a path.
std::string errno_text(std::string_view what, int code);
// "<what> <path>: <message>".
std::string errno_text(std::string_view what, const fs::path& path, int code);
// The message, then " (os error N)": the form the pages see for a failed file step.
std::string os_error_text(int code);

// The whole file, opened without following a symbolic link; the errno of the failure otherwise.
std::expected<std::string, int> read_file(const fs::path& path);

// Writes all of `bytes` to `fd`, retrying interrupted and short writes; the errno otherwise.
std::expected<void, int> write_all(int fd, std::string_view bytes);

// The temporary file of an atomic write: beside the target, its name with ".tmp" appended
// (folders.json -> folders.json.tmp, session -> session.tmp).
fs::path temporary_path_for(const fs::path& target);

struct AtomicWrite {
    fs::perms mode = fs::perms(0600);
    // Missing parent folders are made, with mode 0700.
    bool make_parents = false;
};

// Writes `bytes` to the temporary file (`temporary_path_for`) with `mode`, flushes it to disk, renames it
// over `path` and flushes the folder, so that a crash at any moment leaves either the old file or the new one
// whole. A failed step removes the temporary file and leaves the target as it was; the error
// names the step ("cannot rename <path>: ...").
Status write_file_atomic(const fs::path& path, std::string_view bytes, const AtomicWrite& how = {});

// Whether a file is a program or a script by its name or its first bytes (an ELF or PE image, "#!"),
// so that nothing a page or a download left behind is started by opening it.
bool looks_executable(const fs::path& file);

enum class XdgFolder { data, config, cache };

// $HOME when it is an absolute path, else the home folder of the user's password-database entry;
// none when neither is known.
std::optional<fs::path> home_folder();

// $XDG_DATA_HOME, $XDG_CONFIG_HOME or $XDG_CACHE_HOME when absolute, else the default below the
// home folder (.local/share, .config, .cache); none without a home folder.
std::optional<fs::path> xdg_folder(XdgFolder which);

// $XDG_RUNTIME_DIR when absolute, else none.
std::optional<fs::path> xdg_runtime_folder();

} // namespace qelt
