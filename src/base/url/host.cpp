/*
 * Turns the host text of a URL into its kind and serialised form, or an error string. parse_host
 * picks the path: brackets lead to the IPv6 parser, an opaque host is checked and encoded
 * character by character, and a domain takes a fast path for plain ASCII names or else goes
 * through decoding and domain_to_ascii. The IPv4 test runs on the converted domain, so numbers
 * written with percent escapes are found too. Addresses pass through a numeric form, so different
 * spellings of one address give the same text.
 */
#include "base/url/host.hpp"

#include "base/url/encoding.hpp"

#include <optional>
#include <vector>

namespace qelt::url::detail {
namespace {

// The result has at least one element, so callers may use back() on it. Empty labels are kept:
// "a..b" gives "a", "" and "b". The views point into `text` and must not outlive it.
std::vector<std::string_view> split_dots(std::string_view text) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        std::size_t dot = text.find('.', start);
        if (dot == std::string_view::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, dot - start));
        start = dot + 1;
    }
}

// The IPv4 number parser. Values saturate well above 2^32, which every caller rejects anyway.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view text) {
    if (text.empty()) {
        return std::nullopt;
    }
    int radix = 10;
    // The prefix tests need two characters, so "0" alone stays decimal. "0x" with nothing after it
    // leaves no digits and yields 0.
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
        radix = 16;
    } else if (text.size() >= 2 && text[0] == '0') {
        text.remove_prefix(1);
        radix = 8;
    }
    std::uint64_t value = 0;
    constexpr std::uint64_t cap = std::uint64_t{1} << 40;
    for (char c : text) {
        int digit = hex_value(static_cast<unsigned char>(c));
        if (digit < 0 || digit >= radix) {
            return std::nullopt;
        }
        value = value * static_cast<std::uint64_t>(radix) + static_cast<std::uint64_t>(digit);
        if (value > cap) {
            value = cap;
        }
    }
    return value;
}

// Whether the last label of a domain is a number, which makes the domain an IPv4 address.
bool ends_in_number(std::string_view domain) {
    auto parts = split_dots(domain);
    if (parts.back().empty()) {
        if (parts.size() == 1) {
            return false;
        }
        parts.pop_back();
    }
    std::string_view last = parts.back();
    // An all-digit label counts even if it is no valid number: "09" fails as octal, yet it must
    // return true here so that parse_host reports a bad IPv4 address instead of accepting a
    // domain.
    if (!last.empty() && last.find_first_not_of("0123456789") == std::string_view::npos) {
        return true;
    }
    return parse_ipv4_number(last).has_value();
}

std::expected<ParsedHost, std::string> parse_opaque_host(std::string_view input) {
    ParsedHost host{HostKind::opaque, {}};
    for (char c : input) {
        if (is_forbidden_host_char(static_cast<unsigned char>(c))) {
            return std::unexpected("invalid host character");
        }
        append_encoded(host.text, static_cast<unsigned char>(c), EncodeSet::c0_control);
    }
    return host;
}

} // namespace

// Takes one to four parts, each decimal, octal or hexadecimal. The last part fills all the bytes
// that the earlier ones leave: "127.1" gives 127 * 2^24 + 1, that is 127.0.0.1.
std::expected<std::uint32_t, std::string> parse_ipv4(std::string_view input) {
    auto parts = split_dots(input);
    if (parts.back().empty() && parts.size() > 1) {
        parts.pop_back();
    }
    if (parts.size() > 4) {
        return std::unexpected("invalid IPv4 address");
    }
    std::vector<std::uint64_t> numbers;
    for (auto part : parts) {
        auto number = parse_ipv4_number(part);
        if (!number) {
            return std::unexpected("invalid IPv4 address");
        }
        numbers.push_back(*number);
    }
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
        if (numbers[i] > 255) {
            return std::unexpected("invalid IPv4 address");
        }
    }
    // With n parts the last one has 5 - n bytes: it must be below 2^32 for one part, 2^24 for two
    // and 256 for four. A value saturated at 2^40 fails for each count.
    if (numbers.back() >= (std::uint64_t{1} << (8 * (5 - numbers.size())))) {
        return std::unexpected("invalid IPv4 address");
    }
    std::uint64_t address = numbers.back();
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
        address += numbers[i] << (8 * (3 - i));
    }
    return static_cast<std::uint32_t>(address);
}

// `piece` is the index of the next 16-bit piece to write, and `compress` the index right after a
// "::", which itself takes up one piece. Pieces after the "::" are first stored behind that gap of
// one and moved to the end once the input is used up.
std::expected<std::array<std::uint16_t, 8>, std::string> parse_ipv6(std::string_view input) {
    std::array<std::uint16_t, 8> address{};
    const auto fail = std::unexpected<std::string>("invalid IPv6 address");
    std::size_t piece = 0;
    std::optional<std::size_t> compress;
    std::size_t p = 0;
    const std::size_t n = input.size();
    // Gives -1 past the end, so lookahead needs no bounds checks and no input byte, NUL included,
    // looks like the end.
    auto at = [&](std::size_t i) -> int { return i < n ? static_cast<unsigned char>(input[i]) : -1; };

    if (at(p) == ':') {
        if (at(p + 1) != ':') {
            return fail;
        }
        p += 2;
        ++piece;
        compress = piece;
    }
    while (at(p) != -1) {
        if (piece == 8) {
            return fail;
        }
        if (at(p) == ':') {
            if (compress) {
                return fail;
            }
            ++p;
            ++piece;
            compress = piece;
            continue;
        }
        unsigned value = 0;
        std::size_t length = 0;
        while (length < 4 && is_ascii_hex(at(p))) {
            value = value * 16 + static_cast<unsigned>(hex_value(at(p)));
            ++p;
            ++length;
        }
        if (at(p) == '.') {
            // An IPv4 address in the last two pieces.
            if (length == 0) {
                return fail;
            }
            // The digits were read as hexadecimal; go back and read them again as decimal. Two
            // pieces must be free, so `piece` may be 6 at most.
            p -= length;
            if (piece > 6) {
                return fail;
            }
            int numbers_seen = 0;
            while (at(p) != -1) {
                if (numbers_seen > 0) {
                    if (at(p) == '.' && numbers_seen < 4) {
                        ++p;
                    } else {
                        return fail;
                    }
                }
                if (!is_ascii_digit(at(p))) {
                    return fail;
                }
                std::optional<unsigned> ipv4_piece;
                while (is_ascii_digit(at(p))) {
                    unsigned number = static_cast<unsigned>(at(p) - '0');
                    if (!ipv4_piece) {
                        ipv4_piece = number;
                    } else if (*ipv4_piece == 0) {
                        // A digit after a leading 0 is refused, so "01" fails; unlike in
                        // parse_ipv4 there is no octal form here.
                        return fail;
                    } else {
                        ipv4_piece = *ipv4_piece * 10 + number;
                    }
                    if (*ipv4_piece > 255) {
                        return fail;
                    }
                    ++p;
                }
                // Two decimal numbers share a piece: 192 and 168 give 192 * 0x100 + 168 = 0xC0A8.
                address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + *ipv4_piece);
                ++numbers_seen;
                if (numbers_seen == 2 || numbers_seen == 4) {
                    ++piece;
                }
            }
            if (numbers_seen != 4) {
                return fail;
            }
            break;
        }
        if (at(p) == ':') {
            ++p;
            // A single colon at the end, as in "1:", is an error; "1::" passes because another
            // colon follows.
            if (at(p) == -1) {
                return fail;
            }
        } else if (at(p) != -1) {
            return fail;
        }
        address[piece] = static_cast<std::uint16_t>(value);
        ++piece;
    }
    if (compress) {
        // Moves the pieces after "::" to the end, last one first, swapping zeros into the gap. For
        // "::1" the 1 sits at index 1 with compress = 1 and piece = 2, so one swap takes it to
        // index 7.
        std::size_t swaps = piece - *compress;
        piece = 7;
        while (piece != 0 && swaps > 0) {
            std::swap(address[piece], address[*compress + swaps - 1]);
            --piece;
            --swaps;
        }
    } else if (piece != 8) {
        return fail;
    }
    return address;
}

std::string serialize_ipv4(std::uint32_t address) {
    std::string out;
    for (int shift = 24; shift >= 0; shift -= 8) {
        out += std::to_string((address >> shift) & 0xFF);
        if (shift != 0) {
            out += '.';
        }
    }
    return out;
}

std::string serialize_ipv6(const std::array<std::uint16_t, 8>& address) {
    // The first longest run of two or more zero pieces is written as "::".
    std::optional<std::size_t> compress;
    // Starting at 1 with a strict comparison leaves a lone zero piece written as "0" and keeps the
    // first of two equally long runs.
    std::size_t best = 1;
    for (std::size_t i = 0; i < 8;) {
        if (address[i] != 0) {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < 8 && address[j] == 0) {
            ++j;
        }
        if (j - i > best) {
            best = j - i;
            compress = i;
        }
        i = j;
    }
    static constexpr char hex[] = "0123456789abcdef";
    std::string out = "[";
    bool ignore_zero = false;
    for (std::size_t i = 0; i < 8; ++i) {
        if (ignore_zero && address[i] == 0) {
            continue;
        }
        ignore_zero = false;
        if (compress == i) {
            // The piece before has already written one colon, so one more makes "::"; at index 0
            // both are needed.
            out += i == 0 ? "::" : ":";
            ignore_zero = true;
            continue;
        }
        bool started = false;
        for (int shift = 12; shift >= 0; shift -= 4) {
            unsigned digit = (address[i] >> shift) & 0xF;
            // Leading zero digits are dropped but the last digit is kept: 0x0db8 gives "db8" and 0
            // gives "0".
            if (digit != 0 || started || shift == 0) {
                out += hex[digit];
                started = true;
            }
        }
        if (i != 7) {
            out += ':';
        }
    }
    out += ']';
    return out;
}

namespace {

// The host of a plain ASCII domain, the common case: letters, digits, hyphens and dots only, no
// label of the "xn--" form, and a last label that starts with a letter, so that it is no IPv4
// number. Such a domain needs no percent-decoding, no UTS 46 processing and no IPv4 parsing: its
// lower-case form is the host. Nothing for any other input.
std::optional<std::string> plain_domain(std::string_view input) {
    if (input.empty())
        return std::nullopt;
    std::string out(input.size(), '\0');
    std::size_t label = 0; // where the current label starts
    for (std::size_t i = 0; i < input.size(); ++i) {
        const char c = input[i];
        if (c == '.') {
            label = i + 1;
            out[i] = c;
            continue;
        }
        if (!is_ascii_alpha(c) && !is_ascii_digit(c) && c != '-')
            return std::nullopt;
        out[i] = ascii_lower(c);
        // Tested at the fourth character of a label, when the first three are already lower-cased
        // in `out`, so "XN--" is caught too.
        if (i == label + 3 && out[label] == 'x' && out[label + 1] == 'n' && out[label + 2] == '-' && c == '-')
            return std::nullopt;
    }
    // The last label, after one dot at the end, must start with a letter.
    std::string_view name = input;
    if (name.back() == '.')
        name.remove_suffix(1);
    const auto dot = name.rfind('.');
    const auto last = dot == std::string_view::npos ? name : name.substr(dot + 1);
    if (last.empty() || !is_ascii_alpha(last[0]))
        return std::nullopt;
    return out;
}

} // namespace

std::expected<ParsedHost, std::string> parse_host(std::string_view input, bool opaque) {
    if (!input.empty() && input.front() == '[') {
        if (input.size() < 2 || input.back() != ']') {
            return std::unexpected("invalid IPv6 address");
        }
        auto address = parse_ipv6(input.substr(1, input.size() - 2));
        if (!address) {
            return std::unexpected(address.error());
        }
        return ParsedHost{HostKind::ipv6, serialize_ipv6(*address)};
    }
    if (opaque) {
        if (input.empty()) {
            return ParsedHost{HostKind::empty, {}}; // an opaque host is never empty
        }
        return parse_opaque_host(input);
    }
    if (auto plain = plain_domain(input))
        return ParsedHost{HostKind::domain, std::move(*plain)};
    auto ascii = domain_to_ascii(scrub_utf8(percent_decode(input)));
    if (!ascii) {
        return std::unexpected(ascii.error());
    }
    if (ends_in_number(*ascii)) {
        auto address = parse_ipv4(*ascii);
        if (!address) {
            return std::unexpected(address.error());
        }
        return ParsedHost{HostKind::ipv4, serialize_ipv4(*address)};
    }
    return ParsedHost{HostKind::domain, std::move(*ascii)};
}

} // namespace qelt::url::detail
