/*
 * Converts one label between Unicode and Punycode (RFC 3492), without the "xn--" prefix, which
 * callers add or strip. Both directions walk the same sequence of states, a code point `n` and an
 * insert position, and the text stores the steps between insertions as variable-length numbers.
 * They share adapt and threshold and must call them with matching values, or encoded text would
 * not decode to the same label.
 */
#include "base/url/punycode.hpp"

#include <cstdint>
#include <limits>

namespace qelt::url::detail {
namespace {

constexpr std::uint32_t base = 36;
constexpr std::uint32_t tmin = 1;
constexpr std::uint32_t tmax = 26;
constexpr std::uint32_t skew = 38;
constexpr std::uint32_t damp = 700;
constexpr std::uint32_t initial_bias = 72;
constexpr std::uint32_t initial_n = 128;
constexpr std::uint32_t max_value = std::numeric_limits<std::uint32_t>::max();

// Sets the bias for the next number from the size of the last one. For delta 745, 6 points and
// `first`, 745 / 700 = 1, 1 / 6 adds 0, the loop is skipped as 1 is below 455, and 36 * 1 / 39
// gives bias 0.
std::uint32_t adapt(std::uint32_t delta, std::uint32_t points, bool first) {
    delta = first ? delta / damp : delta / 2;
    delta += delta / points;
    std::uint32_t k = 0;
    while (delta > ((base - tmin) * tmax) / 2) {
        delta /= base - tmin;
        k += base;
    }
    return k + (base - tmin + 1) * delta / (delta + skew);
}

std::uint32_t threshold(std::uint32_t k, std::uint32_t bias) {
    if (k <= bias) {
        return tmin;
    }
    if (k >= bias + tmax) {
        return tmax;
    }
    return k - bias;
}

char encode_digit(std::uint32_t d) {
    return static_cast<char>(d < 26 ? 'a' + d : '0' + (d - 26));
}

std::optional<std::uint32_t> decode_digit(char c) {
    if (c >= '0' && c <= '9') {
        return static_cast<std::uint32_t>(c - '0' + 26);
    }
    if (c >= 'a' && c <= 'z') {
        return static_cast<std::uint32_t>(c - 'a');
    }
    if (c >= 'A' && c <= 'Z') {
        return static_cast<std::uint32_t>(c - 'A');
    }
    return std::nullopt;
}

} // namespace

std::optional<std::string> punycode_encode(std::u32string_view input) {
    std::string out;
    for (char32_t c : input) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        }
    }
    const auto basic = static_cast<std::uint32_t>(out.size());
    std::uint32_t handled = basic;
    if (basic > 0) {
        out += '-';
    }
    std::uint32_t n = initial_n;
    std::uint32_t delta = 0;
    std::uint32_t bias = initial_bias;
    while (handled < input.size()) {
        std::uint32_t m = max_value;
        for (char32_t c : input) {
            if (c >= n && c < m) {
                m = c;
            }
        }
        if (m - n > (max_value - delta) / (handled + 1)) {
            return std::nullopt;
        }
        // Each step of `n` passes handled + 1 insert positions. For "bücher", n goes from 128 to
        // 252 with five basic characters done, so delta grows by 124 * 6 = 744; the "b" before the
        // "ü" makes it 745, written as "kva".
        delta += (m - n) * (handled + 1);
        n = m;
        for (char32_t c : input) {
            if (c < n && ++delta == 0) {
                return std::nullopt;
            }
            if (c == n) {
                std::uint32_t q = delta;
                for (std::uint32_t k = base;; k += base) {
                    std::uint32_t t = threshold(k, bias);
                    if (q < t) {
                        break;
                    }
                    out += encode_digit(t + (q - t) % (base - t));
                    q = (q - t) / (base - t);
                }
                out += encode_digit(q);
                bias = adapt(delta, handled + 1, handled == basic);
                delta = 0;
                ++handled;
            }
        }
        ++delta;
        ++n;
    }
    return out;
}

std::optional<std::u32string> punycode_decode(std::string_view input, std::size_t max_length) {
    std::u32string out;
    std::size_t digits_from = 0;
    // The basic code points before the last delimiter; a delimiter at the very start has none
    // before it and is then read as a (bad) digit.
    if (auto dash = input.rfind('-'); dash != std::string_view::npos && dash > 0) {
        for (std::size_t j = 0; j < dash; ++j) {
            if (static_cast<unsigned char>(input[j]) >= 0x80) {
                return std::nullopt;
            }
            out += static_cast<char32_t>(input[j]);
        }
        if (out.size() > max_length) {
            return std::nullopt;
        }
        // Digits are letters and 0 to 9, so the last hyphen is the delimiter and earlier ones
        // belong to the label.
        digits_from = dash + 1;
    }
    std::uint32_t n = initial_n;
    std::uint32_t i = 0;
    std::uint32_t bias = initial_bias;
    for (std::size_t in = digits_from; in < input.size();) {
        const std::uint32_t old_i = i;
        std::uint32_t w = 1;
        for (std::uint32_t k = base;; k += base) {
            if (in >= input.size()) {
                return std::nullopt;
            }
            auto digit = decode_digit(input[in++]);
            // Dividing tests that i + digit * w fits in 32 bits without computing a product that
            // could wrap.
            if (!digit || *digit > (max_value - i) / w) {
                return std::nullopt;
            }
            i += *digit * w;
            std::uint32_t t = threshold(k, bias);
            if (*digit < t) {
                break;
            }
            if (w > max_value / (base - t)) {
                return std::nullopt;
            }
            w *= base - t;
        }
        const auto length = static_cast<std::uint32_t>(out.size() + 1);
        // `old_i` is 0 for the first insertion alone, because `i` moves past each inserted
        // character; this matches handled == basic in the encoder.
        bias = adapt(i - old_i, length, old_i == 0);
        if (i / length > max_value - n) {
            return std::nullopt;
        }
        // `i` counts positions over whole passes: with "bcher" in `out`, 745 / 6 = 124 raises n to
        // 252 and 745 % 6 = 1 puts the "ü" after the "b".
        n += i / length;
        i %= length;
        if (n < 0x80 || n > 0x10FFFF || (n >= 0xD800 && n <= 0xDFFF)) {
            return std::nullopt;
        }
        // Tested before the insertion, which shifts the tail, so the limit also bounds the work on
        // long input.
        if (out.size() >= max_length) {
            return std::nullopt;
        }
        out.insert(out.begin() + i, static_cast<char32_t>(n));
        ++i;
    }
    return out;
}

} // namespace qelt::url::detail
