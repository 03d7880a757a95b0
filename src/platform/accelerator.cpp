/*
 * Turns a shortcut text into a set of modifier bits and one keysym name. The parser walks the text
 * from one "+" to the next, trims each part and looks it up first as a modifier, then as a key.
 * Lookups run on a lower-cased copy, while error texts quote the caller's spelling. A helper that
 * finds nothing answers with 0 or an empty string, and the parser alone turns that into an error.
 * Nothing is kept between calls.
 */
#include "platform/accelerator.hpp"

#include <algorithm>
#include <array>
#include <utility>

namespace qelt::platform {
namespace {

// Works on bytes and ignores the locale: only A to Z change, so the bytes of a non-ASCII UTF-8
// character pass through intact.
std::string lower_ascii(std::string_view s) {
    std::string out(s);
    std::ranges::transform(out, out.begin(),
                           [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
    return out;
}

// The result is a view into the caller's text, so it must not outlive that text. A part made only
// of blanks comes back empty.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) {
        s.remove_prefix(1);
    }
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) {
        s.remove_suffix(1);
    }
    return s;
}

// Expects a name already in lower case. Each table entry carries a non-zero bit, which leaves 0
// free to mean "not a modifier".
std::uint8_t modifier_of(std::string_view lower) {
    static constexpr std::array<std::pair<std::string_view, std::uint8_t>, 14> table{{
        {"shift", mod_shift},
        {"control", mod_control},
        {"ctrl", mod_control},
        {"commandorcontrol", mod_control},
        {"commandorctrl", mod_control},
        {"cmdorctrl", mod_control},
        {"cmdorcontrol", mod_control},
        {"alt", mod_alt},
        {"option", mod_alt},
        {"altgr", mod_alt},
        {"super", mod_super},
        {"meta", mod_super},
        {"cmd", mod_super},
        {"command", mod_super},
    }};
    for (auto [name, mod] : table) {
        if (name == lower) {
            return mod;
        }
    }
    return 0;
}

// Named keys and punctuation, by their lower-cased accelerator names.
std::string keysym_of(std::string_view part) {
    // The array size must match the number of entries: a larger one would add pairs with empty
    // names. "+" has no entry because it separates the parts; the parser passes "plus" instead.
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 50> named{{
        {"space", "space"},
        {"enter", "Return"},
        {"return", "Return"},
        {"tab", "Tab"},
        {"escape", "Escape"},
        {"esc", "Escape"},
        {"backspace", "BackSpace"},
        {"delete", "Delete"},
        {"del", "Delete"},
        {"insert", "Insert"},
        {"home", "Home"},
        {"end", "End"},
        {"pageup", "Prior"},
        {"pagedown", "Next"},
        {"up", "Up"},
        {"down", "Down"},
        {"left", "Left"},
        {"right", "Right"},
        {"arrowup", "Up"},
        {"arrowdown", "Down"},
        {"arrowleft", "Left"},
        {"arrowright", "Right"},
        {"plus", "plus"},
        {"minus", "minus"},
        {"printscreen", "Print"},
        {"capslock", "Caps_Lock"},
        {"numlock", "Num_Lock"},
        {"scrolllock", "Scroll_Lock"},
        {",", "comma"},
        {".", "period"},
        {"/", "slash"},
        {";", "semicolon"},
        {"'", "apostrophe"},
        {"[", "bracketleft"},
        {"]", "bracketright"},
        {"\\", "backslash"},
        {"-", "minus"},
        {"=", "equal"},
        {"`", "grave"},
        {"~", "asciitilde"},
        {"!", "exclam"},
        {"@", "at"},
        {"#", "numbersign"},
        {"$", "dollar"},
        {"%", "percent"},
        {"^", "asciicircum"},
        {"&", "ampersand"},
        {"*", "asterisk"},
        {"(", "parenleft"},
        {")", "parenright"},
    }};
    std::string lower = lower_ascii(part);
    for (auto [name, sym] : named) {
        if (name == lower) {
            return std::string(sym);
        }
    }
    auto is_letter = [](char c) { return c >= 'a' && c <= 'z'; };
    auto is_digit = [](char c) { return c >= '0' && c <= '9'; };
    // A letter's keysym is its lower-case form, so "D" gives "d" and does not imply Shift.
    if (lower.size() == 1 && (is_letter(lower[0]) || is_digit(lower[0]))) {
        return lower;
    }
    // "KeyD" and "Digit7", as key-event codes name them.
    if (lower.size() == 4 && lower.starts_with("key") && is_letter(lower[3])) {
        return lower.substr(3);
    }
    if (lower.size() == 6 && lower.starts_with("digit") && is_digit(lower[5])) {
        return lower.substr(5);
    }
    // The length limit leaves one or two digits, so `stoi` can neither throw nor overflow. Going
    // through the number drops a leading zero: "F05" gives "F5", while "F0" and "F25" are refused.
    if (lower.size() >= 2 && lower.size() <= 3 && lower[0] == 'f' &&
        std::ranges::all_of(lower.substr(1), is_digit)) {
        int n = std::stoi(lower.substr(1));
        if (n >= 1 && n <= 24) {
            return "F" + std::to_string(n);
        }
    }
    return {};
}

} // namespace

Result<Accelerator> parse_accelerator(std::string_view text) {
    Accelerator out;
    bool have_key = false;
    std::size_t start = 0;
    // `start` may equal the size, so that the empty part of an empty text or after the last "+" in
    // "Control+" is seen and refused.
    while (start <= text.size()) {
        std::size_t plus = text.find('+', start);
        // "Control++" names the plus key: an empty part right before the end is that key.
        std::string_view part =
            trim(text.substr(start, plus == std::string_view::npos ? plus : plus - start));
        // In "Control++" the second part starts at 8, where the next "+" also stands; 8 + 1 is the
        // size, so the part becomes "plus" and the loop ends.
        if (part.empty() && plus != std::string_view::npos && plus + 1 == text.size()) {
            part = "plus";
            plus = std::string_view::npos;
        }
        if (part.empty()) {
            return fail("empty part in accelerator \"" + std::string(text) + "\"");
        }
        if (auto mod = modifier_of(lower_ascii(part))) {
            // Bits are merged, so a repeated modifier is harmless and modifiers may also follow
            // the key. "Ctrl+Shift+F5" gives 2 | 1 = 3 with keysym "F5".
            out.modifiers |= mod;
        } else {
            if (have_key) {
                return fail("more than one key in accelerator \"" + std::string(text) + "\"");
            }
            out.keysym = keysym_of(part);
            if (out.keysym.empty()) {
                return fail("unknown key \"" + std::string(part) + "\"");
            }
            have_key = true;
        }
        if (plus == std::string_view::npos) {
            break;
        }
        start = plus + 1;
    }
    // Reached with modifiers alone, such as "Ctrl+Shift".
    if (!have_key) {
        return fail("no key in accelerator \"" + std::string(text) + "\"");
    }
    return out;
}

} // namespace qelt::platform
