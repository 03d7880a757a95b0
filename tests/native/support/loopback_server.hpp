/*
 * The accept thread hands each accepted socket to a serving thread, which parses the request,
 * appends a copy to the shared list and then runs the handler. One mutex guards the list of
 * requests and the list of serving threads, while an atomic flag tells the accept loop and waiting
 * handlers to end. Destruction depends on order: set the flag, wake and join the accept thread,
 * then join the serving threads. A second, smaller listener closes each client at once and keeps
 * just a count.
 */
#pragma once

// A tiny HTTP/1.1 server on 127.0.0.1 for unit tests: one request per connection, each connection on
// its own thread, every request recorded. The handler writes the reply itself, so a test can send a
// short body, cut the connection or stall.

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <optional>
#include <poll.h>
#include <sodium.h>
#include <string>
#include <string_view>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace qelt::testing {

// body may be a prefix, while body_size and body_sha256 cover every body byte taken in: with
// keep_body 4, "abcdef" gives body "abcd" and body_size 6.
struct RecordedRequest {
    std::string method;
    std::string target;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body; // kept up to `keep_body` bytes
    std::uint64_t body_size = 0;
    std::string body_sha256; // hex, of the whole body received
    bool complete = true;    // the declared body arrived whole

    // Ignores case and returns the first match in arrival order; later values of a repeated header
    // are found only in `headers`. Sizes are compared first because std::equal reads as much of
    // `name` as `key` is long.
    std::optional<std::string> header(std::string_view name) const {
        for (const auto& [key, value] : headers) {
            if (key.size() == name.size() &&
                std::equal(key.begin(), key.end(), name.begin(),
                           [](char a, char b) { return std::tolower(a) == std::tolower(b); }))
                return value;
        }
        return std::nullopt;
    }
};

inline std::string to_hex(const unsigned char* bytes, size_t size) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < size; ++i) {
        // High half first, so the byte 0x3a becomes "3a".
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}

inline std::string sha256_hex(std::string_view data) {
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(data.data()), data.size());
    return to_hex(digest, sizeof digest);
}

// A listening TCP socket on a free port of 127.0.0.1; `port` receives the port.
inline int listen_on_loopback(int& port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    // The port stays 0 in the zeroed address, which asks the kernel for a free one; getsockname
    // reads back its choice.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(fd, 64);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    // The socket already listens, so clients may connect before a thread calls accept; they wait
    // in the backlog. The caller owns the descriptor.
    return fd;
}

// Borrows the descriptor and the server's stop flag. serve() closes the descriptor after the
// handler returns, so a handler must not keep the connection beyond its call.
class LoopbackConnection {
  public:
    LoopbackConnection(int fd, const std::atomic<bool>& stopping) : fd_(fd), stopping_(stopping) {}

    // Writes all of `bytes`; false once the peer has gone.
    bool write(std::string_view bytes) {
        while (!bytes.empty()) {
            // send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a write to
            // a closed peer into an error return; SIGPIPE would by default end the whole test
            // process.
            ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            bytes.remove_prefix(static_cast<size_t>(n));
        }
        return true;
    }

    // Waits, but returns false early when the server stops or the peer closed the connection.
    bool wait(std::chrono::milliseconds time) {
        auto until = std::chrono::steady_clock::now() + time;
        for (auto now = std::chrono::steady_clock::now(); now < until;
             now = std::chrono::steady_clock::now()) {
            if (stopping_)
                return false;
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count();
            // POLLRDHUP also reports a peer that has shut down only its sending side, so that
            // counts as closed too.
            pollfd p{fd_, POLLIN | POLLRDHUP, 0};
            // Sleeps at most 20 ms at a time so that the stop flag is noticed soon. The lower
            // bound of 1 matters when less than a millisecond is left: the cast gives 0, and poll
            // would return at once and spin.
            if (::poll(&p, 1, static_cast<int>(std::clamp<long>(left, 1, 20))) > 0 &&
                (p.revents & (POLLRDHUP | POLLHUP | POLLERR)))
                return false;
        }
        return true;
    }

    // A whole reply with Content-Length (unless `headers` sets its own framing) and Connection: close.
    bool respond(int status, std::string_view body,
                 std::vector<std::pair<std::string, std::string>> headers = {}, bool declare_length = true) {
        std::string head = "HTTP/1.1 " + std::to_string(status) + " X\r\n";
        for (const auto& [name, value] : headers)
            head += name + ": " + value + "\r\n";
        // To send a short body, pass a larger Content-Length in `headers` and set declare_length
        // to false. With no length at all, the body ends where the connection closes.
        if (declare_length)
            head += "Content-Length: " + std::to_string(body.size()) + "\r\n";
        head += "Connection: close\r\n\r\n";
        return write(head) && write(body);
    }

  private:
    int fd_;
    const std::atomic<bool>& stopping_;
};

// The handler may run on several serving threads at once, so state it captures needs its own
// locking and must outlive the server.
class LoopbackServer {
  public:
    using Handler = std::function<void(const RecordedRequest&, LoopbackConnection&)>;

    explicit LoopbackServer(Handler handler, size_t keep_body = 1 << 20)
        : handler_(std::move(handler)), keep_body_(keep_body) {
        // The port is known before the constructor returns, so url() works at once. The thread
        // starts in the body, when all members, including those declared after it, are
        // constructed.
        listen_fd_ = listen_on_loopback(port_);
        accept_thread_ = std::thread([this] { accept_loop(); });
    }

    ~LoopbackServer() {
        // The flag goes first: shutdown makes the blocked accept fail, and accept_loop must then
        // read that failure as the end and not retry.
        stopping_ = true;
        ::shutdown(listen_fd_, SHUT_RDWR);
        accept_thread_.join();
        std::vector<std::thread> threads;
        {
            // No thread can be added once the accept thread is joined. The joins happen outside
            // the lock because a serving thread may still need it to record its request; joining
            // under it would deadlock.
            std::lock_guard guard(lock_);
            threads.swap(threads_);
        }
        for (auto& thread : threads)
            thread.join();
        ::close(listen_fd_);
    }

    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    int port() const { return port_; }
    std::string url(std::string_view path = "/") const {
        return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
    }

    // Returns a copy taken under the lock, so a test can walk it while further requests arrive.
    std::vector<RecordedRequest> requests() const {
        std::lock_guard guard(lock_);
        return requests_;
    }

  private:
    void accept_loop() {
        while (!stopping_) {
            int fd = ::accept(listen_fd_, nullptr, nullptr);
            if (fd < 0) {
                if (stopping_)
                    return;
                continue;
            }
            std::lock_guard guard(lock_);
            // A finished thread stays in the list until the destructor joins it.
            threads_.emplace_back([this, fd] { serve(fd); });
        }
    }

    void serve(int fd) {
        RecordedRequest request;
        if (read_request(fd, request)) {
            {
                // Recorded before the handler runs, so a test that has received its reply finds
                // the request in requests().
                std::lock_guard guard(lock_);
                requests_.push_back(request);
            }
            LoopbackConnection connection(fd, stopping_);
            handler_(request, connection);
        }
        ::shutdown(fd, SHUT_WR);
        // Drain what the peer still sends, briefly, so that closing does not reset the reply.
        char sink[4096];
        // Each recv follows a successful poll, so a peer that stays open but silent holds this
        // thread for 50 ms and not forever.
        pollfd p{fd, POLLIN, 0};
        while (::poll(&p, 1, 50) > 0 && ::recv(fd, sink, sizeof sink, 0) > 0) {
        }
        ::close(fd);
    }

    // False means that the connection ended before the blank line after the headers; such a
    // request is neither recorded nor handled. A body cut short still returns true, with
    // `complete` false.
    bool read_request(int fd, RecordedRequest& request) {
        std::string buffer;
        char chunk[65536];
        size_t end = std::string::npos;
        while ((end = buffer.find("\r\n\r\n")) == std::string::npos) {
            ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
            if (n <= 0)
                return false;
            buffer.append(chunk, static_cast<size_t>(n));
        }
        std::string_view head(buffer.data(), end);
        auto line_end = head.find("\r\n");
        std::string_view request_line = head.substr(0, line_end);
        // For "GET /a HTTP/1.1" the spaces are at 3 and 6, so the method is the first 3 characters
        // and the target the 2 from position 4.
        auto first = request_line.find(' ');
        auto second = request_line.find(' ', first + 1);
        request.method = std::string(request_line.substr(0, first));
        request.target = std::string(request_line.substr(first + 1, second - first - 1));
        size_t position = line_end == std::string_view::npos ? head.size() : line_end + 2;
        while (position < head.size()) {
            // `head` stops before the blank line, so the last header has no line break of its own
            // and runs to the end of `head`.
            auto next = head.find("\r\n", position);
            if (next == std::string_view::npos)
                next = head.size();
            auto line = head.substr(position, next - position);
            auto colon = line.find(':');
            if (colon != std::string_view::npos) {
                auto value = line.substr(colon + 1);
                while (!value.empty() && value.front() == ' ')
                    value.remove_prefix(1);
                request.headers.emplace_back(std::string(line.substr(0, colon)), std::string(value));
            }
            position = next + 2;
        }
        std::uint64_t declared = 0;
        if (auto length = request.header("content-length"))
            declared = std::stoull(*length);
        // The last recv may have brought the start of the body along with the headers; these bytes
        // must be counted and hashed first.
        std::string rest = buffer.substr(end + 4);
        crypto_hash_sha256_state state;
        crypto_hash_sha256_init(&state);
        auto take = [&](std::string_view bytes) {
            request.body_size += bytes.size();
            crypto_hash_sha256_update(&state, reinterpret_cast<const unsigned char*>(bytes.data()),
                                      bytes.size());
            // Past the limit, bytes still go into the size and the hash but are no longer stored.
            if (request.body.size() < keep_body_)
                request.body.append(bytes.substr(0, keep_body_ - request.body.size()));
        };
        take(rest);
        // Asks for no more than is missing: with 70000 declared and 65536 received, the next recv
        // takes at most 4464. Without a Content-Length nothing further is read.
        while (request.body_size < declared) {
            ssize_t n =
                ::recv(fd, chunk, std::min<std::uint64_t>(sizeof chunk, declared - request.body_size), 0);
            if (n <= 0) {
                request.complete = false;
                break;
            }
            take(std::string_view(chunk, static_cast<size_t>(n)));
        }
        unsigned char digest[crypto_hash_sha256_BYTES];
        crypto_hash_sha256_final(&state, digest);
        request.body_sha256 = to_hex(digest, sizeof digest);
        return true;
    }

    Handler handler_;
    size_t keep_body_;
    int listen_fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread accept_thread_;
    // Guards threads_ and requests_; mutable so that the const requests() can lock it.
    mutable std::mutex lock_;
    std::vector<std::thread> threads_;
    std::vector<RecordedRequest> requests_;
};

// A listener on 127.0.0.1 that only counts the connections it accepts.
class AcceptCounter {
  public:
    AcceptCounter() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(fd_, 16);
        socklen_t length = sizeof address;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] {
            for (;;) {
                // The destructor's shutdown makes this fail, which ends the thread and lets join
                // return.
                const int client = ::accept(fd_, nullptr, nullptr);
                if (client < 0)
                    return;
                // Counted before the close, so a client that sees its connection end finds the
                // count already raised.
                ++accepted_;
                ::close(client);
            }
        });
    }
    ~AcceptCounter() {
        ::shutdown(fd_, SHUT_RDWR);
        ::close(fd_);
        thread_.join();
    }
    int port() const { return port_; }
    int accepted() const { return accepted_; }

  private:
    int fd_ = -1;
    int port_ = 0;
    std::atomic<int> accepted_{0};
    std::thread thread_;
};

} // namespace qelt::testing
