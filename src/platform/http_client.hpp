#pragma once

// HTTP transfers over libcurl for the native commands and the pages' HTTP service.
//
// One call of `perform` is one transfer on its own easy handle: the request goes out with its body
// pulled piece by piece from a `BodySource` under a declared Content-Length (never chunked), and the
// reply comes back through a `Sink`: its head once (the final reply after any redirects, every header
// line in order), then the body pieces in arrival order. Nothing is buffered whole unless the caller
// asks for it (`fetch`).
//
// TLS is always verified. The system's trusted certificates are always used; an extra CA certificate
// (the file named by QELT_CA_FILE, read once at start) is trusted in addition. No switch turns
// verification off.
//
// Redirects are followed by this layer, not by curl, under the one redirect policy of the program
// (the native transfers and the pages' HTTP service alike), so that the caller's rules hold on every
// hop: none, follow up to a limit, or https only, each hop's address also checked by the caller's
// scope when it gives one. Whatever the policy, the bearer token and any Authorization or Cookie
// header are dropped for good once a hop changes scheme, host or port; a 303, or a 301 or 302 after
// a POST, goes on as a GET without the body and its Content-Type and Content-Length headers; a 307
// or 308 keeps the method and sends the body again when the caller can give it again, else it is the
// final reply.
//
// Threads: `perform` and `fetch` block until the transfer has ended; call them on a pool thread,
// never on the main thread. The callbacks of the body source and the sink run on the calling thread.
// `AbortFlag::fire` may be called from any thread; the transfer then ends soon with
// FailureKind::aborted.

#include "base/abort.hpp"
#include "base/result.hpp"
#include "base/url/url.hpp"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qelt::platform::http {

struct Header {
    std::string name;
    std::string value;
};

// Stops a running transfer from another thread.
class AbortFlag {
  public:
    void fire() noexcept { fired_.store(true, std::memory_order_release); }
    bool fired() const noexcept { return fired_.load(std::memory_order_acquire); }

  private:
    std::atomic<bool> fired_{false};
};

enum class RedirectMode {
    none,       // a 3xx reply is the final reply
    follow,     // follow up to `limit` hops in a row
    https_only, // follow up to `limit` hops, each to an https address only
};

struct RedirectPolicy {
    RedirectMode mode = RedirectMode::none;
    int limit = 10;
    // Every hop's address must pass this too (the pages' URL scope); a refused one fails with "url not
    // allowed: <address>" before any connection to it. Unset: any http or https address.
    std::function<bool(const url::Url&)> allows;
    // After `limit` hops the next redirect is the final reply instead of a failure.
    bool final_after_limit = false;
};

// The policy of the native transfers (uploads, downloads, updates): https only, 10 hops.
inline RedirectPolicy https_redirects() {
    return {RedirectMode::https_only, 10, {}, false};
}

// A request body, pulled in pieces. Each call returns the next piece (the view must stay valid until
// the next call), an empty view at the end, or an error text that fails the body and the request.
using BodySource = std::function<Result<std::string_view>()>;

// A body source over bytes held in memory.
BodySource body_from_bytes(std::shared_ptr<const std::string> bytes);

struct Request {
    std::string method = "GET";
    std::string url;
    // Sent as given, in order. Names and values holding CR, LF or another control character (tab
    // aside) fail the request before anything is sent.
    std::vector<Header> headers;
    // Sent as "Authorization: Bearer <token>" when not empty; same check as the headers.
    std::string bearer_token;
    // With a body, `body_length` is the Content-Length. A source that ends early or runs long fails
    // the request.
    std::optional<std::uint64_t> body_length;
    BodySource body;
    // A fresh source of the same body, for a 307 or 308 redirect; unset: such a redirect is the final
    // reply (a streamed body cannot be sent twice).
    std::function<BodySource()> rewind_body;
    RedirectPolicy redirects;
    std::chrono::milliseconds connect_timeout{0}; // 0: curl's default
    std::chrono::milliseconds head_timeout{0};    // from the start until the final reply head; 0: none
    std::chrono::milliseconds total_timeout{0};   // the whole exchange, body included; 0: none
    // Stall detector, once the head has arrived: fewer than `stall_bytes` body bytes in any window of
    // `stall_window` fails the transfer with FailureKind::stalled. 0: off.
    std::uint64_t stall_bytes = 0;
    std::chrono::milliseconds stall_window{0};
    std::shared_ptr<AbortFlag> abort;
    // The shared stop flag of the host's tasks; it acts like `abort`.
    std::optional<AbortHandle> stop;
    std::string user_agent = "qelt-desktop";
};

struct ResponseHead {
    long status = 0;
    std::string reason;          // the reason phrase of the status line, as sent
    std::vector<Header> headers; // every header line of the final reply, in order (each Set-Cookie too)
    std::string url;             // the address that gave this reply, after redirects

    // The first header of that name (case-insensitive).
    std::optional<std::string> header(std::string_view name) const;
    // Content-Length when it is one or more decimal digits (a leading '+' allowed) that fit 64 bits.
    std::optional<std::uint64_t> content_length() const;
};

// Receives the reply. An error text from either callback ends the transfer with FailureKind::sink.
struct Sink {
    std::function<Status(const ResponseHead&)> on_head;
    std::function<Status(std::string_view)> on_body;
};

enum class FailureKind {
    invalid_request, // bad URL, a header value that cannot be sent: nothing went out
    aborted,         // the abort flag fired
    connect,         // no reply head: resolution, connection, TLS, the request could not be sent
    timeout,         // the connect, head or total time limit passed
    stalled,         // the body stopped flowing (stall detector)
    redirect,        // a redirect the policy refuses, or too many in a row
    source,          // the body source failed; `text` is its error
    sink,            // the sink refused; `text` is its error
    body,            // the reply body broke off (connection cut, shorter than declared, bad encoding)
};

struct Failure {
    FailureKind kind;
    bool head_received = false; // the sink had the reply head before the failure
    std::string text;
};

// Runs one transfer. The result is the final reply head once the body has ended.
std::expected<ResponseHead, Failure> perform(const Request& request, const Sink& sink);

struct Response {
    ResponseHead head;
    std::string body;
};

// Runs one transfer and keeps the body in memory, up to `max_body` bytes (more fails with
// FailureKind::sink).
std::expected<Response, Failure> fetch(const Request& request, std::size_t max_body = 64u << 20);

// Trust. `load_trust_from_environment` reads QELT_CA_FILE (when set) once; the first transfer calls it
// when start-up has not. `set_extra_ca` replaces the extra certificate (none: system CAs only).
Status load_trust_from_environment();
Status set_extra_ca(std::optional<std::filesystem::path> pem_file);

// The charset parameter of a Content-Type value, lower-cased, when it names one.
std::optional<std::string> charset_of(std::string_view content_type);

// A reply body as UTF-8 text: a byte-order mark decides first (and is dropped), then the charset of
// `content_type`, else UTF-8; an unknown charset counts as UTF-8. Malformed bytes become U+FFFD.
std::string decode_text(std::string_view bytes, std::string_view content_type);

// The bytes as UTF-8, each malformed sequence replaced by U+FFFD.
std::string valid_utf8(std::string_view bytes);

// The standard reason phrase of a status code, empty when it has none.
std::string_view reason_phrase(long status);

// A readable text for a curl result code (the one place where curl codes become words).
std::string curl_error_text(int curl_code, std::string_view detail = {});

} // namespace qelt::platform::http
