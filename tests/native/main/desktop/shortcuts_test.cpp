/*
 * Checks the way of a global shortcut from stored text to registered key: reading the settings
 * file, parsing, registering at start-up with fallbacks, and reporting the outcome to the settings
 * page. The registrar is passed in as a function, so conflicts are played out without a window
 * system. The key map that comes out holds only what was really registered, and the labels and the
 * payload are built from it.
 */
#include "main/desktop/shortcuts.hpp"
#include "platform/accelerator.hpp"

#include <fstream>
#include <gtest/gtest.h>
#include <set>

namespace qelt::host {
namespace {

TEST(AcceleratorLabel, Table) {
    // A label is made from any text, even one the parser refuses. With no key the last part stays
    // empty, as in "Ctrl + Alt + ", and with two keys the later one wins, so "Shift+A+B" reads
    // "Shift + B".
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"CommandOrControl+Shift+Space", "Ctrl + Shift + Пробел"},
        {"Control+Alt+Space", "Ctrl + Alt + Пробел"},
        {"Super+Control+Q", "Win + Ctrl + Q"},
        {"Alt+Shift+D", "Alt + Shift + D"},
        {"Control+Digit1", "Ctrl + 1"},
        {"Control+KeyD", "Ctrl + D"},
        {"Control+Alt", "Ctrl + Alt + "},
        {" cmdorctrl + option + F12 ", "Ctrl + Alt + F12"},
        {"Shift+A+B", "Shift + B"},
        {"Control+Ж", "Ctrl + Ж"},
        {"F5", "F5"},
    };
    for (auto [accel, label] : cases) {
        EXPECT_EQ(accelerator_label(accel), label) << accel;
    }
}

TEST(Accelerator, ParsesTheFormsTheSettingsScreenComposes) {
    using platform::parse_accelerator;
    auto quick = parse_accelerator("CommandOrControl+Shift+Space");
    ASSERT_TRUE(quick);
    EXPECT_EQ(quick->modifiers, platform::mod_control | platform::mod_shift);
    EXPECT_EQ(quick->keysym, "space");
    // The key name follows X11 naming: letters in lower case, "Return" for Enter, and punctuation
    // spelled out. In "Control++" the second plus is the key itself.
    const std::pair<std::string_view, std::string_view> keys[] = {
        {"super+control+alt+shift+q", "q"},
        {"Alt+Shift+D", "d"},
        {"Control+F24", "F24"},
        {"Control+Enter", "Return"},
        {"Control+Tab", "Tab"},
        {"Control+,", "comma"},
        {"Control+Digit7", "7"},
        {"Control++", "plus"},
    };
    for (auto [text, sym] : keys) {
        auto parsed = parse_accelerator(text);
        ASSERT_TRUE(parsed) << text << ": " << parsed.error();
        EXPECT_EQ(parsed->keysym, sym) << text;
    }
    // A combination needs exactly one key, and it has to come last. F24 is the highest function
    // key, so F25 fails.
    for (std::string_view bad :
         {"", "Control+Alt", "Control+F25", "Control+Nope", "Control+A+B", "Control++Shift"}) {
        EXPECT_FALSE(parse_accelerator(bad)) << bad;
    }
}

struct Registrations {
    std::set<std::string> taken; // accelerators another program holds
    std::vector<std::string> log;
    std::vector<std::string> tried;

    // Plays the system's part. The function keeps a pointer to this object, which must outlive it,
    // and records each attempt in `tried` before judging it.
    ShortcutRegistrar registrar() {
        return [this](std::string_view, std::string_view accel) -> Status {
            tried.emplace_back(accel);
            if (!platform::parse_accelerator(accel)) {
                return fail("Такое сочетание не подходит");
            }
            // `insert` both tests and claims: `second` is false when the combination is already
            // held, whether by another program or by an earlier action of ours.
            if (!taken.insert(std::string(accel)).second) {
                return fail("Сочетание занято системой или другой программой - выберите другое");
            }
            return {};
        };
    }
    std::function<void(std::string)> logger() {
        return [this](std::string line) { log.push_back(std::move(line)); };
    }
};

TEST(StartupShortcuts, DefaultsWithoutAStoredChoice) {
    Registrations r;
    auto keys = register_startup_shortcuts({}, r.registrar(), r.logger());
    EXPECT_EQ(keys, (KeyMap{{"quick", "CommandOrControl+Shift+Space"},
                            {"screen", "Control+Alt+Space"},
                            {"dictate", "Alt+Shift+D"}}));
    EXPECT_EQ(r.log, (std::vector<std::string>{"[shortcut] quick: CommandOrControl+Shift+Space",
                                               "[shortcut] screen: Control+Alt+Space",
                                               "[shortcut] dictate: Alt+Shift+D"}));
    EXPECT_EQ(quick_shortcut_text(keys), "Ctrl + Shift + Пробел");
}

// Quick loses its default and takes Control+Alt+Space. Screen, registered next, has no other
// candidate and is left out of the map.
TEST(StartupShortcuts, QuickFallsBackAndScreenIsLeftWithout) {
    Registrations r;
    r.taken.insert("CommandOrControl+Shift+Space");
    auto keys = register_startup_shortcuts({}, r.registrar(), r.logger());
    EXPECT_EQ(keys.at("quick"), "Control+Alt+Space");
    EXPECT_FALSE(keys.contains("screen"));
    EXPECT_EQ(r.log.front(),
              "[shortcut] quick CommandOrControl+Shift+Space: Сочетание занято системой или другой "
              "программой - выберите другое");
    auto payload = shortcuts_payload(keys);
    // An action without a key still gets an entry, with empty texts and its default, so the page
    // can offer the default again.
    EXPECT_EQ(payload["screen"],
              (nlohmann::json{{"accel", ""}, {"label", ""}, {"default", "Ctrl + Alt + Пробел"}}));
    EXPECT_EQ(payload["quick"]["label"], "Ctrl + Alt + Пробел");
    EXPECT_EQ(payload["quick"]["default"], "Ctrl + Shift + Пробел");
}

TEST(StartupShortcuts, StoredChoiceIsTheOnlyCandidate) {
    Registrations r;
    auto keys =
        register_startup_shortcuts({{"dictate", ""}, {"quick", "Control+Nope"}}, r.registrar(), r.logger());
    // Off means not registered at all; a stored text that does not parse does not fall back.
    EXPECT_EQ(keys, (KeyMap{{"screen", "Control+Alt+Space"}}));
    // Dictate, stored as empty, was not even tried. Quick was tried once with its stored text,
    // which left Control+Alt+Space free for screen, the one action without a stored choice.
    EXPECT_EQ(r.tried, (std::vector<std::string>{"Control+Nope", "Control+Alt+Space"}));
}

TEST(ShortcutsPayload, UnusableKeysReportNothingRegistered) {
    // No map at all stands for keys that could not be used; the payload keeps its shape, and the
    // defaults are still reported.
    auto payload = shortcuts_payload(std::nullopt);
    for (auto action : shortcut_actions) {
        EXPECT_EQ(payload[std::string(action)]["accel"], "");
    }
    EXPECT_EQ(payload["dictate"]["default"], "Alt + Shift + D");
    EXPECT_EQ(quick_shortcut_text(std::nullopt), "");
    EXPECT_EQ(quick_shortcut_text(KeyMap{{"quick", ""}}), "");
}

TEST(ReadShortcuts, AcceptsOnlyAnObjectOfTexts) {
    auto root = std::filesystem::temp_directory_path() / ("qelt-shortcuts-" + std::to_string(::getpid()));
    std::filesystem::create_directories(root);
    DataFolder folder{root};
    // One value of the wrong type discards the whole file. An empty text is kept, because it means
    // "switched off", while a missing entry means "use the default".
    const std::pair<std::string, KeyMap> cases[] = {
        {R"({"quick":"","dictate":"Alt+D"})", {{"quick", ""}, {"dictate", "Alt+D"}}},
        {R"({"quick":1})", {}},
        {R"(["quick"])", {}},
        {"garbage", {}},
    };
    for (const auto& [content, want] : cases) {
        // The temporary stream closes at the end of this statement, so the content is on disk
        // before it is read. Opening it also cuts off the previous case's text.
        std::ofstream(*folder.shortcuts_path()) << content;
        EXPECT_EQ(read_shortcuts(folder), want) << content;
    }
    std::filesystem::remove_all(root);
    // With the folder gone the file is missing, which reads as no stored choice.
    EXPECT_TRUE(read_shortcuts(folder).empty());
}

} // namespace
} // namespace qelt::host
