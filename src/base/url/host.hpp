#pragma once

// Host parsing: domains (through domain-to-ASCII), IPv4 in all its number forms, IPv6 and opaque hosts.

#include "base/url/url.hpp"

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace qelt::url::detail {

struct ParsedHost {
    HostKind kind = HostKind::empty;
    std::string text; // serialised
};

// The host parser: `input` is the host text between the authority's delimiters (UTF-8, still
// percent-encoded); `opaque` is set for hosts of non-special URLs.
std::expected<ParsedHost, std::string> parse_host(std::string_view input, bool opaque);

// Domain to ASCII (UTS #46 ToASCII with the Standard's flags, not strict) of a UTF-8 domain.
std::expected<std::string, std::string> domain_to_ascii(std::string_view domain);

std::expected<std::uint32_t, std::string> parse_ipv4(std::string_view input);
std::expected<std::array<std::uint16_t, 8>, std::string> parse_ipv6(std::string_view input);
std::string serialize_ipv4(std::uint32_t address);
std::string serialize_ipv6(const std::array<std::uint16_t, 8>& address);

} // namespace qelt::url::detail
