/*
 * Does the byte work of URL parsing: percent-encoding and decoding, tests for forbidden bytes, and
 * conversion between UTF-8 and code points. The forbidden-byte tests read one table built at
 * compile time. next_code_point holds the decoding rules; decode_utf8 and scrub_utf8 step through
 * text with it, and append_utf8 goes the other way.
 */
#include "base/url/encoding.hpp"

#include <array>

namespace qelt::url::detail {
namespace {

// The length is given because the first character is NUL, where a plain literal would end.
constexpr std::string_view forbidden_host_chars{"\0\t\n\r #/:<>?@[\\]^|", 17};

// Bit 0: forbidden host code point; bit 1: forbidden domain code point.
constexpr std::array<unsigned char, 256> make_forbidden_table() {
    std::array<unsigned char, 256> forbidden{};
    for (char c : forbidden_host_chars) {
        // 3 sets both bits, so a forbidden host byte is a forbidden domain byte too. The lines
        // below add bit 1 alone: "/" ends as 3, "%" as 2.
        forbidden[static_cast<unsigned char>(c)] = 3;
    }
    for (int c = 0; c < 0x20; ++c) {
        forbidden[c] |= 2;
    }
    forbidden['%'] |= 2;
    forbidden[0x7F] |= 2;
    return forbidden;
}

constexpr auto forbidden_table = make_forbidden_table();

} // namespace

void append_encoded(std::string& out, std::string_view text, EncodeSet set) {
    // Start of the bytes not yet copied. For "a b" in the path set, the space at 1 copies "a",
    // adds "%20" and moves run to 2; the last append adds "b".
    std::size_t run = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (!in_encode_set(byte, set))
            continue;
        out.append(text, run, i - run);
        append_encoded(out, byte, set);
        run = i + 1;
    }
    out.append(text, run, text.size() - run);
}

bool is_forbidden_host_char(unsigned char byte) {
    return forbidden_table[byte] & 1;
}

bool is_forbidden_domain_char(unsigned char byte) {
    return forbidden_table[byte] & 2;
}

int hex_value(int c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

std::string percent_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // "%41" gives 4 * 16 + 1 = 65, "A". A "%" without two hex digits after it, as in "%4" or
        // "%zz", is copied unchanged.
        if (text[i] == '%' && i + 2 < text.size() && is_ascii_hex(text[i + 1]) && is_ascii_hex(text[i + 2])) {
            out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// pos must be below text.size(), since the first byte is read without a check. It is consumed even
// when ill-formed, so loops over the text always advance.
char32_t next_code_point(std::string_view text, std::size_t& pos) {
    constexpr char32_t replacement = 0xFFFD;
    auto byte = static_cast<unsigned char>(text[pos++]);
    if (byte < 0x80) {
        return byte;
    }
    int needed = 0;
    // Bounds for the next byte, narrowed after some lead bytes: 0xE0 and 0xF0 exclude overlong
    // forms, 0xED surrogates, and 0xF4 values above U+10FFFF. After the first continuation byte
    // the full range applies again.
    unsigned char lower = 0x80;
    unsigned char upper = 0xBF;
    char32_t cp = 0;
    if (byte >= 0xC2 && byte <= 0xDF) {
        needed = 1;
        cp = byte & 0x1F;
    } else if (byte >= 0xE0 && byte <= 0xEF) {
        lower = byte == 0xE0 ? 0xA0 : 0x80;
        upper = byte == 0xED ? 0x9F : 0xBF;
        needed = 2;
        cp = byte & 0x0F;
    } else if (byte >= 0xF0 && byte <= 0xF4) {
        lower = byte == 0xF0 ? 0x90 : 0x80;
        upper = byte == 0xF4 ? 0x8F : 0xBF;
        needed = 3;
        cp = byte & 0x07;
    } else {
        // Continuation bytes, 0xC0, 0xC1 and 0xF5 upwards cannot start a sequence.
        return replacement;
    }
    for (int seen = 0; seen < needed; ++seen) {
        if (pos >= text.size()) {
            return replacement;
        }
        auto next = static_cast<unsigned char>(text[pos]);
        if (next < lower || next > upper) {
            return replacement; // the offending byte starts the next sequence
        }
        lower = 0x80;
        upper = 0xBF;
        // Each byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        cp = (cp << 6) | (next & 0x3F);
        ++pos;
    }
    return cp;
}

std::u32string decode_utf8(std::string_view text) {
    std::u32string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        out += next_code_point(text, pos);
    }
    return out;
}

// cp is not checked: callers must pass a value up to U+10FFFF that is no surrogate.
void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// The first pass only looks, so well-formed text comes back without a second string being built.
std::string scrub_utf8(std::string text) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        if (static_cast<unsigned char>(text[pos]) < 0x80) {
            ++pos;
            continue;
        }
        std::size_t start = pos;
        char32_t cp = next_code_point(text, pos);
        // U+FFFD from a replaced sequence, rather than a well-formed one, ends the fast scan.
        if (cp == 0xFFFD && std::string_view(text).substr(start, pos - start) != "\xEF\xBF\xBD") {
            // Steps back to the start of the bad sequence, so the loop below decodes it again and
            // writes its U+FFFD.
            pos = start;
            break;
        }
    }
    if (pos >= text.size()) {
        return text;
    }
    std::string_view rest(text);
    std::string out(rest.substr(0, pos));
    while (pos < rest.size()) {
        append_utf8(out, next_code_point(rest, pos));
    }
    return out;
}

} // namespace qelt::url::detail
