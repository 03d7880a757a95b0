/*
 * Trims, lower-cases and cuts UTF-8 text by code point rather than by byte. Trimming and cutting
 * share one decoding step that moves forward through the text, while lower-casing leaves the whole
 * mapping to libunistring.
 */
#include "browser/text.hpp"

#include <cstdlib>
#include <memory>
#include <unicase.h>
#include <unictype.h>
#include <uninorm.h>
#include <unistr.h>

namespace qelt::browser {

namespace {

const std::uint8_t* bytes(std::string_view text) {
    return reinterpret_cast<const std::uint8_t*>(text.data());
}

// The length in bytes of the code point at `pos`, and the code point.
std::size_t step(std::string_view text, std::size_t pos, ucs4_t& cp) {
    int n = u8_mbtouc(&cp, bytes(text) + pos, text.size() - pos);
    // Advancing by at least one byte keeps the callers' loops from standing still.
    return n > 0 ? static_cast<std::size_t>(n) : 1;
}

} // namespace

std::string_view trim_white_space(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        ucs4_t cp = 0;
        std::size_t n = step(text, begin, cp);
        if (!uc_is_property_white_space(cp))
            break;
        begin += n;
    }
    // `end` moves only past characters that are not white space, so inner spaces stay: for "  a b
    // " it goes from 2 to 3 to 5, giving "a b". Text of white space alone leaves it at `begin`, an
    // empty view.
    std::size_t end = begin;
    for (std::size_t pos = begin; pos < text.size();) {
        ucs4_t cp = 0;
        std::size_t n = step(text, pos, cp);
        pos += n;
        if (!uc_is_property_white_space(cp))
            end = pos;
    }
    return text.substr(begin, end - begin);
}

std::string lower_case(std::string_view text) {
    if (text.empty())
        return {};
    std::size_t length = 0;
    // Given no result buffer, the library allocates one with malloc, hence the `free` deleter.
    std::unique_ptr<std::uint8_t, decltype(&std::free)> out(
        u8_tolower(bytes(text), text.size(), nullptr, nullptr, nullptr, &length), &std::free);
    if (!out) // out of memory, or ill-formed input: the ASCII mapping at least
    {
        std::string ascii(text);
        for (auto& c : ascii)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c + 32);
        return ascii;
    }
    return std::string(reinterpret_cast<const char*>(out.get()), length);
}

// Counts code points, not visible characters, so a separate combining accent can be cut from its
// letter. "aé" with a precomposed é and count 2 takes 1 + 2 = 3 bytes.
std::string first_code_points(std::string_view text, std::size_t count) {
    std::size_t pos = 0;
    for (std::size_t i = 0; i < count && pos < text.size(); ++i) {
        ucs4_t cp = 0;
        pos += step(text, pos, cp);
    }
    return std::string(text.substr(0, pos));
}

} // namespace qelt::browser
