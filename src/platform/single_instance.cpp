/*
 * Lets one running process per socket path own a Unix socket, while a later launch passes it its
 * arguments and working folder and learns that it was handed over. A claim first tries to reach a
 * listening process, then binds the path itself and returns a listener. Connections wait in the
 * kernel's queue until start runs the serving thread, which takes them one at a time. A message is
 * a JSON object ended by the sender's shutdown, and the answer is "ok". The listener's destructor
 * wakes and joins that thread before it removes the socket file.
 */
#include "platform/single_instance.hpp"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <nlohmann/json.hpp>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

#include "base/files.hpp"

namespace qelt::platform {
namespace fs = std::filesystem;

namespace {

// 1 MiB (1,048,576 bytes): a message of exactly this size passes, one byte more is dropped.
constexpr std::size_t max_message = 1 << 20;

// The path must leave room for its terminating zero, hence >= in the check: with Linux's 108-byte
// sun_path, 107 bytes fit and 108 fail.
Result<sockaddr_un> address_of(const fs::path& path) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (path.native().size() >= sizeof(addr.sun_path)) {
        return fail("socket path too long: " + path.string());
    }
    std::memcpy(addr.sun_path, path.c_str(), path.native().size() + 1);
    return addr;
}

bool write_all(int fd, std::string_view data) {
    while (!data.empty()) {
        // A send may take just part of the data, so the loop drops what was sent and goes on.
        // MSG_NOSIGNAL turns a closed peer into an error instead of a SIGPIPE that would end the
        // process.
        ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Reads until the peer shuts down its side, within the size limit.
std::optional<std::string> read_message(int fd) {
    std::string out;
    char buf[4096];
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        // The five seconds apply to each wait for data, not to the whole message.
        if (::poll(&p, 1, 5000) <= 0) {
            return std::nullopt;
        }
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return std::nullopt;
        }
        // Zero bytes mean the peer has finished sending, which is the sole end mark of a message;
        // the result may be empty.
        if (n == 0) {
            return out;
        }
        out.append(buf, static_cast<std::size_t>(n));
        if (out.size() > max_message) {
            return std::nullopt;
        }
    }
}

// Hands the launch over to a listening instance; false when none answers at that path.
bool hand_over(const sockaddr_un& addr, const SecondLaunch& self) {
    UniqueFd sock(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (sock.get() < 0 || ::connect(sock.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        return false;
    }
    nlohmann::json message = {{"args", self.args}, {"cwd", self.cwd}};
    // The shutdown closes just the sending side: the listener sees the end of the message, and the
    // reply can still come back.
    if (!write_all(sock.get(), message.dump()) || ::shutdown(sock.get(), SHUT_WR) != 0) {
        return false;
    }
    // The listener answers "ok" once it has taken the arguments.
    auto reply = read_message(sock.get());
    return reply && *reply == "ok";
}

} // namespace

// The serving thread works on this object through a plain pointer, so it must outlive the thread.
// The pipe exists to break the endless poll when stopping.
struct InstanceListener::State {
    fs::path path;
    UniqueFd listen_fd;
    UniqueFd wake_read, wake_write;
    std::thread thread;
    std::atomic<bool> stopping{false};

    void serve(const Handler& handler) {
        for (;;) {
            pollfd fds[2] = {{listen_fd.get(), POLLIN, 0}, {wake_read.get(), POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return;
            }
            if (stopping || (fds[1].revents & POLLIN)) {
                return;
            }
            UniqueFd conn(::accept4(listen_fd.get(), nullptr, nullptr, SOCK_CLOEXEC));
            if (conn.get() < 0) {
                continue;
            }
            ucred peer{};
            socklen_t len = sizeof peer;
            // Only this user's processes may hand over a launch.
            if (::getsockopt(conn.get(), SOL_SOCKET, SO_PEERCRED, &peer, &len) != 0 ||
                peer.uid != ::getuid()) {
                continue;
            }
            auto text = read_message(conn.get());
            if (!text) {
                continue;
            }
            // With exceptions turned off, malformed text gives a discarded value, which is_object
            // rejects below.
            auto doc = nlohmann::json::parse(*text, nullptr, false);
            if (!doc.is_object() || !doc.contains("args") || !doc["args"].is_array()) {
                continue;
            }
            SecondLaunch launch;
            for (const auto& arg : doc["args"]) {
                // Entries that are not strings are skipped, so later arguments move up: ["a", 1,
                // "b"] becomes "a", "b".
                if (arg.is_string()) {
                    launch.args.push_back(arg.get<std::string>());
                }
            }
            if (doc.contains("cwd") && doc["cwd"].is_string()) {
                launch.cwd = doc["cwd"].get<std::string>();
            }
            // Sent before the handler runs, but the sender reads until the connection closes at
            // the end of this pass. The handler runs on this thread, so it should return quickly:
            // the sender waits for it, and so do further launches.
            write_all(conn.get(), "ok");
            handler(std::move(launch));
        }
    }
};

InstanceListener::InstanceListener(std::unique_ptr<State> state) : state_(std::move(state)) {}

// The flag is set before the byte is written, so the woken thread finds it. Joining comes before
// the state is freed.
InstanceListener::~InstanceListener() {
    state_->stopping = true;
    if (state_->wake_write.get() >= 0) {
        [[maybe_unused]] auto n = ::write(state_->wake_write.get(), "x", 1);
    }
    if (state_->thread.joinable()) {
        state_->thread.join();
    }
    ::unlink(state_->path.c_str());
}

// Call at most once: assigning over a running std::thread terminates the program.
void InstanceListener::start(Handler handler) {
    state_->thread =
        std::thread([state = state_.get(), handler = std::move(handler)] { state->serve(handler); });
}

const fs::path& InstanceListener::socket_path() const {
    return state_->path;
}

Result<fs::path> instance_folder() {
    fs::path folder;
    if (auto runtime = xdg_runtime_folder()) {
        folder = *runtime / "ai.qelt.desktop";
    } else {
        folder = fs::path("/tmp") / ("qelt-" + std::to_string(::getuid()));
    }
    // An existing folder is accepted here and checked below. Parent folders are not created.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        return fail(errno_text("mkdir " + folder.string(), errno));
    }
    struct stat st {};
    // lstat does not follow a symbolic link, so a link at this path fails the directory check even
    // if it points to a folder of this user.
    if (::lstat(folder.c_str(), &st) != 0) {
        return fail(errno_text("stat " + folder.string(), errno));
    }
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) {
        return fail("not a private folder of this user: " + folder.string());
    }
    // Mode 0755 leaves 055 under the mask and is tightened to 0700; 0700 leaves 0 and needs no
    // change.
    if ((st.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0) {
        return fail(errno_text("chmod " + folder.string(), errno));
    }
    return folder;
}

Result<InstanceClaim> claim_single_instance(const fs::path& folder, const SecondLaunch& self) {
    auto path = folder / "instance.sock";
    auto addr = address_of(path);
    if (!addr) {
        return std::unexpected(addr.error());
    }
    // Two launches at once: the one that loses the bind hands over to the winner.
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (hand_over(*addr, self)) {
            return InstanceClaim{HandedOver{}};
        }
        auto state = std::make_unique<InstanceListener::State>();
        state->path = path;
        state->listen_fd = UniqueFd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        if (state->listen_fd.get() < 0) {
            return fail(errno_text("socket", errno));
        }
        // Binding creates the socket file and fails if the path exists, so it decides between
        // simultaneous launches. After a crash, the first pass removes the dead file and the
        // second can bind.
        if (::bind(state->listen_fd.get(), reinterpret_cast<const sockaddr*>(&*addr), sizeof *addr) != 0) {
            if (errno == EADDRINUSE) {
                // A socket file nobody listens on is left from a crash: remove it and retry.
                if (hand_over(*addr, self)) {
                    return InstanceClaim{HandedOver{}};
                }
                ::unlink(path.c_str());
                continue;
            }
            return fail(errno_text("bind " + path.string(), errno));
        }
        ::chmod(path.c_str(), 0600);
        if (::listen(state->listen_fd.get(), 8) != 0) {
            return fail(errno_text("listen", errno));
        }
        int pipe_fds[2];
        if (::pipe2(pipe_fds, O_CLOEXEC) != 0) {
            return fail(errno_text("pipe", errno));
        }
        state->wake_read = UniqueFd(pipe_fds[0]);
        state->wake_write = UniqueFd(pipe_fds[1]);
        return InstanceClaim{std::make_unique<InstanceListener>(std::move(state))};
    }
    return fail("could not claim the instance socket " + path.string());
}

} // namespace qelt::platform
