#pragma once

// The contract between the web views and native code.
//
// A page calls `window.__qeltHost.invoke(name, args)`; the backend's transport checks the sender
// (top frame of an own view on the local page scheme, see `is_bridge_caller`) and hands the call to
// one `InvokeHandler` with a `Caller` that describes the view. Names starting with "plugin:" are
// platform-service operations (checked by the capability grant); every other name is one of the
// host's commands. The handler answers exactly once through `Reply`, from any thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace qelt::platform {

using Json = nlohmann::json;

// A progress channel of one call: the page created it with `new __qeltHost.Channel()` and passed
// it in the arguments as the text "__CHANNEL__:<id>". Messages arrive at the page in send order.
// Thread-safe: `send` may be called from any thread.
class Channel {
  public:
    virtual ~Channel() = default;
    virtual void send(Json message) = 0;
};

// The view that made a call.
struct Caller {
    std::string label; // window label: "main", "quick", "dictate", "chat-<id>", ...
    std::string url;   // the view's current address
    // Opens the page's channel with this id (the number after "__CHANNEL__:").
    std::function<std::shared_ptr<Channel>(std::uint64_t id)> open_channel;
};

// Answers a call exactly once, from any thread: a JSON value, or the error text the page sees.
using Reply = std::function<void(Result<Json>)>;

class InvokeHandler {
  public:
    virtual ~InvokeHandler() = default;
    // Called on the main thread. Long work must move to a task and reply from there.
    virtual void invoke(const Caller& caller, std::string_view name, Json args, Reply reply) = 0;
};

// Sends native events to the program's own views (thread-safe; delivered on the main thread in
// send order).
class EventSink {
  public:
    virtual ~EventSink() = default;
    // To every own view, except that "agent-browser" never reaches the agent browser's own
    // window and tab views.
    virtual void emit(std::string_view event, Json payload) = 0;
    // To the own view with this label only, when it exists.
    virtual void emit_to(std::string_view label, std::string_view event, Json payload) = 0;
};

// The text prefix of a channel argument.
inline constexpr std::string_view channel_prefix = "__CHANNEL__:";

} // namespace qelt::platform
