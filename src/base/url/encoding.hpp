#pragma once

// Byte-level helpers of the URL parser: percent-encode sets, percent-decoding and UTF-8.

#include <array>
#include <string>
#include <string_view>

namespace qelt::url::detail {

// The percent-encode sets of the Standard; each one contains the ones before it in its chain
// (C0 control < fragment, C0 control < query < special-query, query < path < userinfo).
enum class EncodeSet { c0_control, fragment, query, special_query, path, userinfo };

namespace encode_sets {

// The printable ASCII bytes of each set beyond the C0 controls, DEL and non-ASCII bytes.
inline constexpr std::string_view members[] = {
    "",                      // C0 control
    " \"<>`",                // fragment
    " \"#<>",                // query
    " \"#<>'",               // special-query
    " \"#<>?^`{}",           // path
    " \"#<>?^`{}/:;=@[\\]|", // userinfo
};

// One bit per set for each ASCII byte.
constexpr std::array<unsigned char, 128> make_table() {
    std::array<unsigned char, 128> table{};
    for (int set = 0; set < 6; ++set) {
        for (int c = 0; c < 128; ++c) {
            if (c < 0x20 || c == 0x7F || members[set].find(static_cast<char>(c)) != std::string_view::npos) {
                table[c] |= static_cast<unsigned char>(1u << set);
            }
        }
    }
    return table;
}

inline constexpr auto table = make_table();

} // namespace encode_sets

// Inline: the parser asks for every byte of a path or query.
inline bool in_encode_set(unsigned char byte, EncodeSet set) {
    return byte >= 0x80 || ((encode_sets::table[byte] >> static_cast<int>(set)) & 1u);
}

// Appends `byte`, or "%XX" when it is in `set`. Bytes from 0x80 up are in every set, so encoding
// a UTF-8 text byte by byte is the Standard's UTF-8 percent-encoding.
inline void append_encoded(std::string& out, unsigned char byte, EncodeSet set) {
    if (in_encode_set(byte, set)) {
        static constexpr char hex[] = "0123456789ABCDEF";
        out += '%';
        out += hex[byte >> 4];
        out += hex[byte & 0xF];
    } else {
        out += static_cast<char>(byte);
    }
}

// `append_encoded` over every byte of `text`, with the runs that need no encoding copied whole.
void append_encoded(std::string& out, std::string_view text, EncodeSet set);

// Forbidden host code points, and the forbidden domain code points (those, C0 controls, "%", DEL).
bool is_forbidden_host_char(unsigned char byte);
bool is_forbidden_domain_char(unsigned char byte);

std::string percent_decode(std::string_view text);

// Decodes one code point at `pos` and moves past it. An ill-formed sequence yields U+FFFD and
// moves past its maximal subpart, as the Encoding Standard's UTF-8 decoder does.
char32_t next_code_point(std::string_view text, std::size_t& pos);
std::u32string decode_utf8(std::string_view text);
void append_utf8(std::string& out, char32_t cp);
// `text` with every ill-formed sequence replaced by U+FFFD (the text itself when it is well-formed).
std::string scrub_utf8(std::string text);

inline bool is_ascii_digit(int c) {
    return c >= '0' && c <= '9';
}
inline bool is_ascii_alpha(int c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
inline bool is_ascii_hex(int c) {
    return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
inline char ascii_lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}
int hex_value(int c);

} // namespace qelt::url::detail
