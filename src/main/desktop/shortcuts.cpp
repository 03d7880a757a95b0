/*
 * Turns accelerator texts into registered shortcuts and into the labels shown for them. The map
 * from read_shortcuts is the input of register_startup_shortcuts, which tries candidates through
 * the caller's registrar and returns those that took. Such a map then feeds shortcuts_payload and
 * quick_shortcut_text, both of which build labels with accelerator_label. No state is kept between
 * calls; shortcut_actions fixes which actions exist and the order in which they are tried.
 */
#include "main/desktop/shortcuts.hpp"

#include <fstream>

namespace qelt::host {
namespace {

// The second choice is also the only default of "screen"; "quick" is registered first, so it tries
// this combination before "screen" does.
constexpr std::array<std::string_view, 2> quick_defaults{"CommandOrControl+Shift+Space", "Control+Alt+Space"};
constexpr std::array<std::string_view, 1> screen_defaults{"Control+Alt+Space"};
constexpr std::array<std::string_view, 1> dictate_defaults{"Alt+Shift+D"};

std::string_view trim(std::string_view s) {
    constexpr std::string_view blanks = " \t\r\n\v\f";
    auto first = s.find_first_not_of(blanks);
    // Without this exit a blank text would call substr with npos, which throws std::out_of_range.
    if (first == std::string_view::npos) {
        return {};
    }
    return s.substr(first, s.find_last_not_of(blanks) - first + 1);
}

std::string lower_ascii(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = char(c - 'A' + 'a');
        }
    }
    return out;
}

// Expects lower-case input. The returned views point at literals, so accelerator_label may keep
// them after its lower-cased temporary is gone; an empty view means the part is not a modifier.
std::string_view modifier_label(std::string_view lower) {
    if (lower == "cmd" || lower == "command" || lower == "meta" || lower == "super") {
        return "Win";
    }
    if (lower == "alt" || lower == "option") {
        return "Alt";
    }
    if (lower == "ctrl" || lower == "control" || lower == "cmdorctrl" || lower == "cmdorcontrol" ||
        lower == "commandorctrl" || lower == "commandorcontrol") {
        return "Ctrl";
    }
    if (lower == "shift") {
        return "Shift";
    }
    return {};
}

std::string key_label(std::string_view key) {
    if (key == "Space") {
        return "Пробел";
    }
    // Short names such as "D" or "F5" pass unchanged. Below, "KeyD" becomes "D" and "Digit5"
    // becomes "5"; the exact lengths keep longer names with those prefixes whole.
    if (key.size() < 3) {
        return std::string(key);
    }
    if (key.size() == 4 && key.starts_with("Key")) {
        return std::string(1, key[3]);
    }
    if (key.size() == 6 && key.starts_with("Digit")) {
        return std::string(1, key[5]);
    }
    return std::string(key);
}

} // namespace

std::optional<std::string_view> shortcut_action(std::string_view name) {
    for (auto action : shortcut_actions) {
        if (action == name) {
            return action;
        }
    }
    return std::nullopt;
}

// Every name in shortcut_actions needs a non-empty branch here, because shortcuts_payload calls
// front() on the result. An unknown name gives an empty span.
std::span<const std::string_view> default_accelerators(std::string_view action) {
    if (action == "quick") {
        return quick_defaults;
    }
    if (action == "screen") {
        return screen_defaults;
    }
    if (action == "dictate") {
        return dictate_defaults;
    }
    return {};
}

std::string accelerator_label(std::string_view accelerator) {
    std::vector<std::string_view> modifiers;
    std::string key;
    std::size_t start = 0;
    // For "CommandOrControl+Shift+Space" the pluses are found at 16 and 22, so the parts start at
    // 0, 17 and 23. Modifiers collect in written order, and the last part that is not a modifier
    // becomes the key.
    for (;;) {
        std::size_t plus = accelerator.find('+', start);
        auto part = trim(accelerator.substr(start, plus == std::string_view::npos ? plus : plus - start));
        if (auto mod = modifier_label(lower_ascii(part)); !mod.empty()) {
            modifiers.push_back(mod);
        } else {
            key = key_label(part);
        }
        if (plus == std::string_view::npos) {
            break;
        }
        start = plus + 1;
    }
    std::string out;
    for (auto mod : modifiers) {
        out += mod;
        out += " + ";
    }
    if (modifiers.empty()) {
        return key;
    }
    return out + key;
}

KeyMap read_shortcuts(const DataFolder& folder) {
    auto path = folder.shortcuts_path();
    if (!path) {
        return {};
    }
    std::ifstream in(*path, std::ios::binary);
    if (!in) {
        return {};
    }
    std::string text{std::istreambuf_iterator<char>(in), {}};
    auto doc = nlohmann::json::parse(text, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) {
        return {};
    }
    KeyMap out;
    for (const auto& [name, value] : doc.items()) {
        // One value that is not a text discards the whole file, so the caller sees no stored
        // choice and the defaults apply to every action.
        if (!value.is_string()) {
            return {};
        }
        out[name] = value.get<std::string>();
    }
    return out;
}

KeyMap register_startup_shortcuts(const KeyMap& stored, const ShortcutRegistrar& register_one,
                                  const std::function<void(std::string)>& log) {
    KeyMap winners;
    for (auto action : shortcut_actions) {
        std::vector<std::string> candidates;
        // A stored text is the sole candidate: if it fails, the defaults are not tried. A stored
        // empty text leaves no candidates, and only an action absent from the map gets its
        // defaults.
        if (auto it = stored.find(action); it != stored.end()) {
            if (!it->second.empty()) {
                candidates.push_back(it->second);
            }
        } else {
            for (auto accel : default_accelerators(action)) {
                candidates.emplace_back(accel);
            }
        }
        for (const auto& accel : candidates) {
            auto result = register_one(action, accel);
            if (result) {
                log("[shortcut] " + std::string(action) + ": " + accel);
                winners[std::string(action)] = accel;
                break;
            }
            log("[shortcut] " + std::string(action) + " " + accel + ": " + result.error());
        }
    }
    return winners;
}

nlohmann::json shortcuts_payload(const std::optional<KeyMap>& keys) {
    nlohmann::json out = nlohmann::json::object();
    for (auto action : shortcut_actions) {
        std::string accel;
        // An unusable record and an action without a winner both end as an empty accelerator and
        // label, while the default label is still filled in.
        if (keys) {
            if (auto it = keys->find(action); it != keys->end()) {
                accel = it->second;
            }
        }
        out[std::string(action)] = {
            {"accel", accel},
            {"label", accel.empty() ? std::string() : accelerator_label(accel)},
            {"default", accelerator_label(default_accelerators(action).front())},
        };
    }
    return out;
}

std::string quick_shortcut_text(const std::optional<KeyMap>& keys) {
    if (!keys) {
        return {};
    }
    auto it = keys->find("quick");
    if (it == keys->end() || it->second.empty()) {
        return {};
    }
    return accelerator_label(it->second);
}

} // namespace qelt::host
