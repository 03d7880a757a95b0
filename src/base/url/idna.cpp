// Domain to ASCII: UTS #46 ToASCII with CheckHyphens, UseSTD3ASCIIRules and VerifyDnsLength off,
// CheckBidi and CheckJoiners on, nontransitional.
//
// libidn2 holds the UTS #46 mapping table, but its lookup adds the stricter IDNA2008 tests (it
// refuses symbols such as U+2603, hyphens at the edges of a label, names longer than DNS allows,
// and applies the bidi rule per label instead of per domain). So libidn2 maps single code points
// here, and the validity checks, the bidi rule, the joiner rules and Punycode are done in this file
// with libunistring's character properties.

#include "base/url/encoding.hpp"
#include "base/url/host.hpp"
#include "base/url/punycode.hpp"

#include <cstdlib>
#include <idn2.h>
#include <memory>
#include <mutex>
#include <optional>
#include <unictype.h>
#include <uninorm.h>
#include <unordered_map>
#include <vector>

namespace qelt::url::detail {
namespace {

// Most code points in all Unicode labels of a domain together. Punycode costs grow with the
// square of a label's length, so longer names are refused rather than converted. The limit
// applies to the Unicode form, which a serialised host gives back unchanged when it is parsed
// again, so a host that parsed once always parses again.
constexpr std::size_t max_unicode_length = 4096;

bool has_forbidden_domain_char(std::string_view text) {
    for (char c : text) {
        if (is_forbidden_domain_char(static_cast<unsigned char>(c))) {
            return true;
        }
    }
    return false;
}

bool starts_with_xn(std::u32string_view label) {
    return label.size() >= 4 && (label[0] == 'x' || label[0] == 'X') &&
           (label[1] == 'n' || label[1] == 'N') && label[2] == '-' && label[3] == '-';
}

// Whether an ASCII domain has no A-label, so that ToASCII only lower-cases it.
bool is_plain_ascii(std::string_view domain) {
    std::size_t start = 0;
    for (std::size_t i = 0; i <= domain.size(); ++i) {
        if (i == domain.size() || domain[i] == '.') {
            auto label = domain.substr(start, i - start);
            if (label.size() >= 4 && ascii_lower(label[0]) == 'x' && ascii_lower(label[1]) == 'n' &&
                label[2] == '-' && label[3] == '-') {
                return false;
            }
            start = i + 1;
        } else if (static_cast<unsigned char>(domain[i]) >= 0x80) {
            return false;
        }
    }
    return true;
}

// The four code points that nontransitional processing keeps and transitional processing maps.
bool is_deviation(char32_t cp) {
    return cp == 0xDF || cp == 0x3C2 || cp == 0x200C || cp == 0x200D;
}

// The UTS #46 mapping of one non-ASCII code point that is no deviation, or nothing when it is
// disallowed. libidn2 maps "0<cp>0" in transitional mode, which skips its IDNA2008 tests; the
// digits keep the label from starting or ending with a mark or a hyphen and compose with nothing.
std::optional<std::u32string> probe_mapping(char32_t cp) {
    std::string probe = "0";
    append_utf8(probe, cp);
    probe += '0';
    char* out = nullptr;
    int rc = idn2_lookup_u8(reinterpret_cast<const uint8_t*>(probe.c_str()),
                            reinterpret_cast<uint8_t**>(&out), IDN2_TRANSITIONAL);
    std::unique_ptr<char, decltype(&idn2_free)> owned(out, &idn2_free);
    if (rc != IDN2_OK || out == nullptr) {
        return std::nullopt;
    }
    std::u32string mapped;
    std::string_view text(out);
    std::size_t start = 0;
    while (true) {
        std::size_t dot = text.find('.', start);
        auto label = text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        if (label.starts_with("xn--")) {
            auto decoded = punycode_decode(label.substr(4), 64);
            if (!decoded) {
                return std::nullopt;
            }
            mapped += *decoded;
        } else {
            for (char c : label) {
                mapped += static_cast<char32_t>(static_cast<unsigned char>(c));
            }
        }
        if (dot == std::string_view::npos) {
            break;
        }
        mapped += U'.';
        start = dot + 1;
    }
    if (mapped.size() < 2 || mapped.front() != U'0' || mapped.back() != U'0') {
        return std::nullopt;
    }
    return mapped.substr(1, mapped.size() - 2);
}

std::optional<std::u32string> map_code_point(char32_t cp) {
    // Mappings are few and asked for again and again; the cache is bounded against odd input.
    static std::mutex mutex;
    static std::unordered_map<char32_t, std::optional<std::u32string>> cache;
    {
        std::lock_guard lock(mutex);
        if (auto found = cache.find(cp); found != cache.end()) {
            return found->second;
        }
    }
    auto mapped = probe_mapping(cp);
    std::lock_guard lock(mutex);
    if (cache.size() >= 4096) {
        cache.clear();
    }
    cache.emplace(cp, mapped);
    return mapped;
}

// Status "valid" (or "deviation") under nontransitional processing without STD3 rules.
bool is_valid_code_point(char32_t cp) {
    if (cp < 0x80) {
        return !(cp >= 'A' && cp <= 'Z');
    }
    if (is_deviation(cp)) {
        return true;
    }
    auto mapped = map_code_point(cp);
    return mapped && mapped->size() == 1 && (*mapped)[0] == cp;
}

std::u32string nfc(const std::u32string& text) {
    std::size_t length = 0;
    auto* normalized = u32_normalize(UNINORM_NFC, reinterpret_cast<const uint32_t*>(text.data()), text.size(),
                                     nullptr, &length);
    if (normalized == nullptr) {
        return text;
    }
    std::u32string out(reinterpret_cast<const char32_t*>(normalized), length);
    std::free(normalized);
    return out;
}

bool is_mark(char32_t cp) {
    return uc_is_general_category(cp, UC_CATEGORY_M);
}

// The CONTEXTJ rules of RFC 5892 for ZERO WIDTH NON-JOINER and ZERO WIDTH JOINER.
bool joiners_allowed(std::u32string_view label) {
    for (std::size_t i = 0; i < label.size(); ++i) {
        if (label[i] != 0x200C && label[i] != 0x200D) {
            continue;
        }
        if (i > 0 && uc_combining_class(label[i - 1]) == UC_CCC_VR) {
            continue;
        }
        if (label[i] == 0x200D) {
            return false;
        }
        // ZWNJ between a left- or dual-joining and a right- or dual-joining character, with
        // transparent ones skipped on either side.
        std::size_t before = i;
        while (before > 0 && uc_joining_type(label[before - 1]) == UC_JOINING_TYPE_T) {
            --before;
        }
        if (before == 0) {
            return false;
        }
        int left = uc_joining_type(label[before - 1]);
        if (left != UC_JOINING_TYPE_L && left != UC_JOINING_TYPE_D) {
            return false;
        }
        std::size_t after = i + 1;
        while (after < label.size() && uc_joining_type(label[after]) == UC_JOINING_TYPE_T) {
            ++after;
        }
        if (after == label.size()) {
            return false;
        }
        int right = uc_joining_type(label[after]);
        if (right != UC_JOINING_TYPE_R && right != UC_JOINING_TYPE_D) {
            return false;
        }
    }
    return true;
}

bool is_rtl_class(int c) {
    return c == UC_BIDI_R || c == UC_BIDI_AL || c == UC_BIDI_AN;
}

// The six conditions of the bidi rule (RFC 5893, section 2) for one label of a bidi domain name.
bool satisfies_bidi_rule(std::u32string_view label) {
    const int first = uc_bidi_class(label.front());
    if (first != UC_BIDI_L && first != UC_BIDI_R && first != UC_BIDI_AL) {
        return false;
    }
    const bool rtl = first != UC_BIDI_L;
    bool has_en = false;
    bool has_an = false;
    for (char32_t cp : label) {
        int c = uc_bidi_class(cp);
        bool allowed = rtl ? (c == UC_BIDI_R || c == UC_BIDI_AL || c == UC_BIDI_AN || c == UC_BIDI_EN ||
                              c == UC_BIDI_ES || c == UC_BIDI_CS || c == UC_BIDI_ET || c == UC_BIDI_ON ||
                              c == UC_BIDI_BN || c == UC_BIDI_NSM)
                           : (c == UC_BIDI_L || c == UC_BIDI_EN || c == UC_BIDI_ES || c == UC_BIDI_CS ||
                              c == UC_BIDI_ET || c == UC_BIDI_ON || c == UC_BIDI_BN || c == UC_BIDI_NSM);
        if (!allowed) {
            return false;
        }
        has_en = has_en || c == UC_BIDI_EN;
        has_an = has_an || c == UC_BIDI_AN;
    }
    if (rtl && has_en && has_an) {
        return false;
    }
    std::size_t end = label.size();
    while (end > 0 && uc_bidi_class(label[end - 1]) == UC_BIDI_NSM) {
        --end;
    }
    if (end == 0) {
        return false;
    }
    const int last = uc_bidi_class(label[end - 1]);
    return rtl ? (last == UC_BIDI_R || last == UC_BIDI_AL || last == UC_BIDI_EN || last == UC_BIDI_AN)
               : (last == UC_BIDI_L || last == UC_BIDI_EN);
}

// The validity criteria of UTS #46 section 4.1 that apply with the Standard's flags. Labels that
// came out of Punycode are also checked for NFC and for code points that mapping would change.
bool is_valid_label(std::u32string_view label, bool decoded) {
    if (label.empty()) {
        return true;
    }
    if (decoded) {
        std::u32string copy(label);
        if (nfc(copy) != copy) {
            return false;
        }
        for (char32_t cp : label) {
            if (!is_valid_code_point(cp)) {
                return false;
            }
        }
    }
    if (starts_with_xn(label) || label.find(U'.') != std::u32string_view::npos || is_mark(label.front())) {
        return false;
    }
    return joiners_allowed(label);
}

bool is_ascii(std::u32string_view text) {
    for (char32_t cp : text) {
        if (cp >= 0x80) {
            return false;
        }
    }
    return true;
}

std::optional<std::string> uts46_to_ascii(std::string_view domain) {
    // Map, then normalise.
    std::u32string mapped;
    for (char32_t cp : decode_utf8(domain)) {
        if (cp < 0x80) {
            mapped += (cp >= U'A' && cp <= U'Z') ? static_cast<char32_t>(cp + 32) : cp;
        } else if (is_deviation(cp)) {
            mapped += cp;
        } else if (auto m = map_code_point(cp)) {
            mapped += *m;
        } else {
            return std::nullopt;
        }
    }
    mapped = nfc(mapped);

    // Break into labels, then convert A-labels to Unicode and validate.
    std::vector<std::u32string> labels;
    for (std::size_t start = 0;;) {
        std::size_t dot = mapped.find(U'.', start);
        labels.push_back(
            mapped.substr(start, dot == std::u32string::npos ? std::u32string::npos : dot - start));
        if (dot == std::u32string::npos) {
            break;
        }
        start = dot + 1;
    }
    bool bidi_domain = false;
    std::size_t budget = max_unicode_length;
    for (auto& label : labels) {
        if (starts_with_xn(label)) {
            if (!is_ascii(label)) {
                return std::nullopt;
            }
            std::string ascii(label.begin() + 4, label.end());
            auto decoded = punycode_decode(ascii, budget);
            if (!decoded || decoded->empty() || is_ascii(*decoded) || !is_valid_label(*decoded, true)) {
                return std::nullopt;
            }
            label = std::move(*decoded);
        } else if (label.size() > budget || !is_valid_label(label, false)) {
            return std::nullopt;
        }
        budget -= label.size();
        for (char32_t cp : label) {
            bidi_domain = bidi_domain || is_rtl_class(uc_bidi_class(cp));
        }
    }
    if (bidi_domain) {
        for (const auto& label : labels) {
            if (!label.empty() && !satisfies_bidi_rule(label)) {
                return std::nullopt;
            }
        }
    }

    std::string out;
    for (std::size_t i = 0; i < labels.size(); ++i) {
        if (i > 0) {
            out += '.';
        }
        if (is_ascii(labels[i])) {
            for (char32_t cp : labels[i]) {
                out += static_cast<char>(cp);
            }
        } else {
            auto encoded = punycode_encode(labels[i]);
            if (!encoded) {
                return std::nullopt;
            }
            out += "xn--";
            out += *encoded;
        }
    }
    return out;
}

} // namespace

std::expected<std::string, std::string> domain_to_ascii(std::string_view domain) {
    std::string result;
    if (is_plain_ascii(domain)) {
        result.reserve(domain.size());
        for (char c : domain) {
            result += ascii_lower(c);
        }
    } else if (auto ascii = uts46_to_ascii(domain)) {
        result = std::move(*ascii);
    } else {
        return std::unexpected("invalid international domain name");
    }
    if (result.empty()) {
        return std::unexpected("empty host");
    }
    if (has_forbidden_domain_char(result)) {
        return std::unexpected("invalid domain character");
    }
    return result;
}

} // namespace qelt::url::detail
