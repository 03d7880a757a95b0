#include "platform/body_pipe.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

namespace qelt::platform {

namespace {

// Room for several of libcurl's pieces, so the writer seldom waits for a single read.
constexpr int buffer_bytes = 1 << 20;

} // namespace

Result<std::shared_ptr<BodyPipe>> BodyPipe::open() {
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        return fail(std::string("cannot open a body pipe: ") + std::strerror(errno));
    // The sizes are hints; the kernel may keep smaller buffers.
    setsockopt(ends[1], SOL_SOCKET, SO_SNDBUF, &buffer_bytes, sizeof buffer_bytes);
    setsockopt(ends[0], SOL_SOCKET, SO_RCVBUF, &buffer_bytes, sizeof buffer_bytes);
    fcntl(ends[0], F_SETFL, fcntl(ends[0], F_GETFL) | O_NONBLOCK);
    shutdown(ends[0], SHUT_WR);
    return std::shared_ptr<BodyPipe>(new BodyPipe(ends[0], ends[1]));
}

BodyPipe::~BodyPipe() {
    if (reader_ >= 0)
        close(reader_);
    close(writer_);
}

int BodyPipe::take_reader() {
    std::lock_guard hold(mutex_);
    return std::exchange(reader_, -1);
}

Status BodyPipe::write(std::string_view bytes) {
    while (!bytes.empty()) {
        // MSG_NOSIGNAL: a reader that went is an error here, not a signal that ends the program.
        const auto n = send(writer_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return fail("the page stopped reading the reply body");
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

void BodyPipe::finish(std::optional<std::string> error) {
    {
        std::lock_guard hold(mutex_);
        if (finished_)
            return; // stopped: the body was cut already
        failure_ = std::move(error);
        finished_ = true;
    }
    shutdown(writer_, SHUT_WR);
}

void BodyPipe::stop() {
    {
        std::lock_guard hold(mutex_);
        if (!finished_)
            failure_ = "cancelled";
        finished_ = true;
    }
    shutdown(writer_, SHUT_RDWR);
}

std::optional<std::string> BodyPipe::failure() const {
    std::lock_guard hold(mutex_);
    return failure_;
}

} // namespace qelt::platform
