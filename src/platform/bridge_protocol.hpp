#pragma once

// The wire between the page-interface object `window.__qeltHost` and the backends' transports.
//
// The backend injects two scripts at document start into the top frame of an own view only. The
// message handler is registered in the bridge's own script world (`bridge_world_name`), and
// `bridge_world_script(secret)` runs there: no other frame has code in that world, so no other
// frame can post to the handler at all, whatever it knows. `bridge_script` defines
// `window.__qeltHost` in the page's world and reaches the bridge's world through events on the top
// frame's own window. Content that the program did not write (answers' HTML, site pages, user
// code) is shown in frames sandboxed without same origin, so it cannot reach that window either.
// The secret, known to the bridge's world only, is kept in every message as a second check; the
// backend also checks that the view is an own view on the local page scheme (`is_bridge_caller`)
// when a message arrives.
//
// Messages from the page are JSON texts that begin with the secret (`{"s":"<secret>",`), so that a
// message is known as the view's before its arguments are parsed:
//   {"s": secret, "k": "invoke", "name": text, "args": object}   answered by `reply_text`
//     (with "parts": [key...] when long texts came beside it, see the second `parse_page_message`)
//   {"s": secret, "k": "emit", "event": text, "payload": any}    answered with null
//   {"s": secret, "k": "ready"}                                   answered with null
// The script sends "ready" once `__qeltHost` stands; the backend delivers a view's native events
// only after its page has said so, and keeps them in order until then (the ready handshake).
// Native code reaches the page through `event_script` and `channel_script`, run in the top frame.
//
// Pure functions; any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "platform/bridge.hpp"

namespace qelt::platform {

// The name of the script message handler (`window.webkit.messageHandlers.<name>`).
inline constexpr std::string_view bridge_handler_name = "qelt";
// The script world that alone holds the handler.
inline constexpr std::string_view bridge_world_name = "qelt-bridge";

// True for the views that may use the bridge and receive native events: labels "main", "quick",
// "dictate" and "chat-" followed by an id, showing an address of the local page origin.
bool is_bridge_caller(std::string_view label, std::string_view url);

// Whether a native event goes to the view with this label (own views only; "agent-browser" never
// reaches the agent browser's window or tabs).
bool event_reaches(std::string_view event, std::string_view label, std::string_view url);

// 32 random bytes as hex, from the system's random source.
std::string new_bridge_secret();

struct PageMessage {
    // `refused`: the view's own message, but one that cannot be used (longer than
    // `max_message_bytes`, arguments nested deeper than `max_message_depth`, no valid JSON: a lone surrogate,
    // a number out of range, a missing field); it is answered with `name` as the error text.
    enum class Kind { invoke, emit, ready, refused };
    Kind kind = Kind::invoke;
    std::string name; // the command or the event; the error text of a refused message
    Json args;        // the arguments object, or the event's payload
};

inline constexpr int max_message_depth = 256;
// 8 MiB: the pages send larger files in pieces (`plugin:fs|write_file` with `append`) or by path
// (`upload_file`).
inline constexpr std::size_t max_message_bytes = 8 * 1024 * 1024;

// None when the text does not begin with the view's secret (no message of this view: no answer).
std::optional<PageMessage> parse_page_message(std::string_view text, std::string_view secret);
// The same for a message that came with long texts beside it: an invoke whose "parts" names, in
// order, the argument keys they go under. Parts that do not fit the message refuse it.
std::optional<PageMessage> parse_page_message(std::string_view text, std::vector<std::string> parts,
                                              std::string_view secret);

// The reply text of an invoke: {"ok":true,"value":...} or {"ok":false,"error":"..."}.
std::string reply_text(const Result<Json>& result);

// The reply of an invoke as the page takes it: the long texts of the value (from `reply_part_min`
// bytes of valid UTF-8, the value itself or down to two levels in it) go beside the text as they
// are, null in their place, and the text's "parts" holds their paths from the answer object, in
// order: {"ok":true,"value":[null,true],"parts":[["value",0]]}. The page need not unescape them.
struct PageReply {
    std::string text;
    std::vector<std::string> parts;
};
inline constexpr std::size_t reply_part_min = 16 * 1024;
PageReply reply_message(Result<Json> result);

// Scripts that hand a native event or a channel message to the page.
std::string event_script(std::string_view event, const Json& payload);
std::string channel_script(std::uint64_t id, const Json& message);

// The user script of the page's world that defines `window.__qeltHost`; `page_config` becomes
// `__qeltHost.config` (for example {"serviceOrigin": "https://app.example.com"}).
std::string bridge_script(const Json& page_config);
// The user script of the bridge's world, which holds the handler and puts the secret into every
// message.
std::string bridge_world_script(std::string_view secret);

} // namespace qelt::platform
