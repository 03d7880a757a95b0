#pragma once

// One running instance per user. The first process listens on a Unix socket in a private
// runtime folder (mode 0700); a later launch connects, hands over its arguments and working
// folder, and exits. The listener answers only peers of the same user (SO_PEERCRED).

#include "base/result.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace qelt::platform {

struct SecondLaunch {
    std::vector<std::string> args;
    std::string cwd;
};

// The first instance's listener. The handler runs on the listener's own thread: post to the
// main thread from it. Destroying the listener stops the thread and removes the socket.
class InstanceListener {
  public:
    using Handler = std::function<void(SecondLaunch)>;
    ~InstanceListener();
    InstanceListener(const InstanceListener&) = delete;
    InstanceListener& operator=(const InstanceListener&) = delete;

    void start(Handler handler);
    const std::filesystem::path& socket_path() const;

    struct State;
    explicit InstanceListener(std::unique_ptr<State> state);

  private:
    std::unique_ptr<State> state_;
};

// The outcome of claiming the instance: the listener when this process is the first, or
// `HandedOver` when a running instance took the arguments (this process should exit 0).
struct HandedOver {};
using InstanceClaim = std::variant<std::unique_ptr<InstanceListener>, HandedOver>;

// The private folder for the socket: $XDG_RUNTIME_DIR/ai.qelt.desktop, else a 0700 folder of
// this user under /tmp. The folder must belong to this user and not be open to others.
Result<std::filesystem::path> instance_folder();

Result<InstanceClaim> claim_single_instance(const std::filesystem::path& folder, const SecondLaunch& self);

} // namespace qelt::platform
