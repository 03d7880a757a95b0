/*
 * Reads and writes whole files through raw descriptors, which gives it control over the open
 * flags, the size limit and the errno texts.
 */
#include "platform/svc_files.hpp"

#include "base/files.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qelt::platform {

namespace {

// Call it straight after the failed system call, before another call can change errno.
std::string sys_error(std::string_view what, const fs::path& path) {
    return errno_text(what, path, errno);
}

} // namespace

Result<std::string> read_whole_file(const fs::path& path, std::uint64_t limit) {
    UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!file)
        return fail(sys_error("cannot open", path));
    struct stat info {};
    if (::fstat(file.get(), &info) != 0)
        return fail(sys_error("cannot read", path));
    // Opening a folder for reading succeeds on Linux, so it has to be refused here.
    if (S_ISDIR(info.st_mode))
        return fail("is a folder: " + path.string());
    if (static_cast<std::uint64_t>(info.st_size) > limit)
        return fail("file too large: " + path.string());
    std::string out;
    out.reserve(static_cast<std::size_t>(info.st_size));
    char buffer[1 << 16];
    for (;;) {
        const auto n = ::read(file.get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return fail(sys_error("cannot read", path));
        }
        if (n == 0)
            break;
        // Checked again because a file can grow after fstat. A file of exactly `limit` bytes
        // passes.
        if (out.size() + static_cast<std::size_t>(n) > limit)
            return fail("file too large: " + path.string());
        out.append(buffer, static_cast<std::size_t>(n));
    }
    return out;
}

Status write_whole_file(const fs::path& path, std::string_view bytes, bool append) {
    // Without `append` the old content is gone once the open succeeds, so check the data before
    // calling.
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | (append ? O_APPEND : O_TRUNC);
    UniqueFd file(::open(path.c_str(), flags, 0600));
    if (!file)
        return fail(sys_error("cannot open", path));
    if (auto written = write_all(file.get(), bytes); !written)
        return fail(errno_text("cannot write", path, written.error()));
    return {};
}

} // namespace qelt::platform
