#include "platform/svc_files.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qelt::platform {

namespace {

std::string sys_error(std::string_view what, const fs::path& path) {
    return std::string(what) + " " + path.string() + ": " + std::strerror(errno);
}

// Closes the descriptor when it goes out of scope.
struct Fd {
    int fd = -1;
    explicit Fd(int f) : fd(f) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd >= 0)
            ::close(fd);
    }
};

Status write_all(int fd, std::string_view bytes, const fs::path& path) {
    while (!bytes.empty()) {
        const auto n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return fail(sys_error("cannot write", path));
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

} // namespace

Result<std::string> read_whole_file(const fs::path& path, std::uint64_t limit) {
    Fd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (file.fd < 0)
        return fail(sys_error("cannot open", path));
    struct stat info {};
    if (::fstat(file.fd, &info) != 0)
        return fail(sys_error("cannot read", path));
    if (S_ISDIR(info.st_mode))
        return fail("is a folder: " + path.string());
    if (static_cast<std::uint64_t>(info.st_size) > limit)
        return fail("file too large: " + path.string());
    std::string out;
    out.reserve(static_cast<std::size_t>(info.st_size));
    char buffer[1 << 16];
    for (;;) {
        const auto n = ::read(file.fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return fail(sys_error("cannot read", path));
        }
        if (n == 0)
            break;
        if (out.size() + static_cast<std::size_t>(n) > limit)
            return fail("file too large: " + path.string());
        out.append(buffer, static_cast<std::size_t>(n));
    }
    return out;
}

Status write_whole_file(const fs::path& path, std::string_view bytes, bool append) {
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | (append ? O_APPEND : O_TRUNC);
    Fd file(::open(path.c_str(), flags, 0600));
    if (file.fd < 0)
        return fail(sys_error("cannot open", path));
    return write_all(file.fd, bytes, path);
}

Status write_file_atomically(const fs::path& path, std::string_view bytes) {
    const fs::path temporary = path.string() + ".tmp";
    {
        Fd file(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600));
        if (file.fd < 0)
            return fail(sys_error("cannot open", temporary));
        if (auto written = write_all(file.fd, bytes, temporary); !written) {
            ::unlink(temporary.c_str());
            return written;
        }
        if (::fsync(file.fd) != 0) {
            auto error = sys_error("cannot flush", temporary);
            ::unlink(temporary.c_str());
            return fail(error);
        }
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        auto error = sys_error("cannot replace", path);
        ::unlink(temporary.c_str());
        return fail(error);
    }
    // The rename itself reaches the disk with the folder's entry.
    Fd folder(::open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.fd >= 0)
        ::fsync(folder.fd);
    return {};
}

} // namespace qelt::platform
