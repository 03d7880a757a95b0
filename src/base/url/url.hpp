#pragma once

// URLs as the WHATWG URL Standard defines them: the basic URL parser (without state override),
// the URL serialiser and origins. Native checks compare parsed schemes and hosts, never raw text.
//
// Everything here is a pure function of its arguments and may run on any thread.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qelt::url {

// What a URL's host is; `none` is the Standard's null host (for example "mailto:x" or "/path" bases).
enum class HostKind { none, domain, ipv4, ipv6, opaque, empty };

// An origin: a tuple of scheme, host and port, or an opaque origin (each opaque origin is unique).
struct Origin {
    bool opaque = true;
    std::string scheme;
    std::string host; // serialised host
    std::optional<std::uint16_t> port;

    // "scheme://host[:port]", or "null" for an opaque origin.
    std::string serialize() const;
    // Same origin in the Standard's sense: two opaque origins are never the same here, because
    // each is a fresh one.
    bool same_origin(const Origin& other) const;
};

struct Url {
    std::string scheme;   // lower case, without the colon
    std::string username; // percent-encoded
    std::string password; // percent-encoded
    HostKind host_kind = HostKind::none;
    // The serialised host: a lower-case ASCII domain (international labels in their xn-- form),
    // a dotted IPv4 address, a bracketed IPv6 address, an opaque host, or empty.
    std::string host;
    std::optional<std::uint16_t> port; // absent when none was given or it is the scheme's default
    // Path segments; when `opaque_path` is set, the single element is the whole opaque path.
    std::vector<std::string> path;
    bool opaque_path = false;
    std::optional<std::string> query;
    std::optional<std::string> fragment;

    // The URL serialiser's output (with the fragment).
    std::string href() const;
    Origin origin() const;

    bool is_special() const;
    bool has_host() const { return host_kind != HostKind::none; }
    bool has_credentials() const { return !username.empty() || !password.empty(); }
    // The port given, or the scheme's default port when there is one.
    std::optional<std::uint16_t> port_or_default() const;

    // The getters of the URL API of web pages: "https:", "host:port", "/a/b", "?q" or "", "#f" or "".
    std::string protocol() const { return scheme + ":"; }
    const std::string& hostname() const { return host; }
    std::string host_and_port() const;
    std::string port_text() const;
    std::string pathname() const;
    std::string search() const;
    std::string hash() const;

    bool operator==(const Url&) const = default;
};

// True for "ftp", "file", "http", "https", "ws" and "wss".
bool is_special_scheme(std::string_view scheme);
// 21, 80, 443, 80, 443 for ftp, http, https, ws, wss; nothing otherwise.
std::optional<std::uint16_t> default_port(std::string_view scheme);

// Percent-decoding: each "%" with two hex digits becomes that byte; everything else is kept.
std::string percent_decode(std::string_view text);

// Parses `input` (UTF-8; invalid sequences count as U+FFFD) against an optional base URL. A
// failure is a short English text that names the cause, such as "relative URL without a base".
std::expected<Url, std::string> parse(std::string_view input, const Url* base = nullptr);

namespace detail {
// `parse` without its shortcut for plain http(s) addresses (the tests compare the two).
std::expected<Url, std::string> parse_without_shortcut(std::string_view input, const Url* base = nullptr);
} // namespace detail

} // namespace qelt::url
