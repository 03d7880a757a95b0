// shortcuts_get and shortcut_set over the fake global shortcuts, the tray and shortcuts.json.

#include "tests/native/support/command_bench.hpp"

namespace qelt::testing {
namespace {

// The text must parse, because the result is dereferenced unchecked.
platform::Accelerator key(std::string_view text) {
    return *platform::parse_accelerator(text);
}

// Gives the modifiers and keysym pair by which the fake shortcuts list keys held by other
// programs, so spelling and letter case do not matter.
std::pair<std::uint8_t, std::string> taken(std::string_view text) {
    auto a = key(text);
    return {a.modifiers, a.keysym};
}

TEST(Shortcuts, GetListsWhatIsHeld) {
    Bench b;
    auto map = b.h.call("shortcuts_get");
    ASSERT_TRUE(map);
    // The default is given as display text, not as an accelerator that could be passed back to
    // shortcut_set.
    EXPECT_EQ((*map)["quick"], Json({{"accel", "CommandOrControl+Shift+Space"},
                                     {"label", "Ctrl + Shift + Пробел"},
                                     {"default", "Ctrl + Shift + Пробел"}}));
    EXPECT_EQ((*map)["dictate"]["default"], "Alt + Shift + D");
}

TEST(Shortcuts, ClashWithAnotherActionInOtherCaseIsRefused) {
    Bench b;
    // Equals the "Control+Alt+Space" already held for another action once spaces and case are set
    // aside, so the clash is judged on the parsed key, not the text. A refusal leaves the held
    // keys, the stored state and the file untouched.
    auto reply = b.h.call("shortcut_set", {{"kind", "dictate"}, {"accel", " control+ALT+space "}});
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error(), "Это сочетание уже занято другим действием Квелт");
    EXPECT_TRUE(b.shortcuts.held(key("Control+Alt+Space")));
    EXPECT_TRUE(b.shortcuts.held(key("Alt+Shift+D")));
    EXPECT_EQ(b.h.state().keys.copy()->at("dictate"), "Alt+Shift+D");
    EXPECT_FALSE(fs::exists(b.data("shortcuts.json")));

    // Action names are case-sensitive: "quick" exists, "Quick" does not.
    for (std::string kind : {"Quick", "screenshot"}) {
        auto unknown = b.h.call("shortcut_set", {{"kind", kind}, {"accel", "F5"}});
        ASSERT_FALSE(unknown);
        EXPECT_EQ(unknown.error(), "Неизвестное действие");
    }
    // Its own accelerator is no clash: it is taken again.
    EXPECT_TRUE(b.h.call("shortcut_set", {{"kind", "dictate"}, {"accel", "alt+shift+d"}}));
    // The text is kept as the caller wrote it, not rewritten to a standard spelling.
    EXPECT_EQ(b.h.state().keys.copy()->at("dictate"), "alt+shift+d");
}

TEST(Shortcuts, RefusedAcceleratorLeavesEverythingAsItWas) {
    Bench b;
    // The unusual spacing is deliberate input: a rewrite would produce compact JSON, so byte
    // equality proves the file was not written at all.
    const std::string stored = "{\n  \"screen\": \"Control+Alt+Space\", \"other\": \"x\"\n}";
    Bench::write_file(b.data("shortcuts.json"), stored);
    b.shortcuts.taken_elsewhere.insert(taken("Alt+Shift+Q"));
    auto reply = b.h.call("shortcut_set", {{"kind", "quick"}, {"accel", "Alt+Shift+Q"}});
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error(), "Сочетание занято системой или другой программой - выберите другое");
    EXPECT_EQ(Bench::read_file(b.data("shortcuts.json")), stored);
    // The old key is both recorded and held again after the new one was refused.
    EXPECT_EQ(b.h.state().keys.copy()->at("quick"), "CommandOrControl+Shift+Space");
    EXPECT_TRUE(b.shortcuts.held(key("CommandOrControl+Shift+Space")));

    auto unparsable = b.h.call("shortcut_set", {{"kind", "quick"}, {"accel", "Ctrl+Nonsense+"}});
    ASSERT_FALSE(unparsable);
    EXPECT_EQ(unparsable.error(), "Такое сочетание не подходит");
    EXPECT_EQ(Bench::read_file(b.data("shortcuts.json")), stored);
}

TEST(Shortcuts, FailedRollBackLeavesNoStaleKey) {
    Bench b;
    // The old accelerator is lost to another program the moment it is let go.
    b.shortcuts.taken_elsewhere.insert(taken("Alt+Shift+Q"));
    // The bench already holds this key, so the entry matters only when it is taken again. Q is
    // refused, then the return to the old key is refused as well, which leaves quick with no key:
    // no entry in the state, an empty accel and a tray text without a key.
    b.shortcuts.taken_elsewhere.insert(taken("CommandOrControl+Shift+Space"));
    auto reply = b.h.call("shortcut_set", {{"kind", "quick"}, {"accel", "Alt+Shift+Q"}});
    ASSERT_FALSE(reply);
    EXPECT_FALSE(b.shortcuts.held(key("CommandOrControl+Shift+Space")));
    EXPECT_FALSE(b.h.state().keys.copy()->contains("quick"));
    EXPECT_EQ((*b.h.call("shortcuts_get"))["quick"]["accel"], "");
    EXPECT_EQ(b.tray_text("quick"), "Быстрый вопрос");
}

TEST(Shortcuts, SwitchingQuickOffAndResettingIt) {
    Bench b;
    // Blank text is trimmed to "" and means off, which is stored as an empty entry. Null, used
    // further down, means back to the default and removes the entry, so off and default stay
    // distinct in the file.
    auto off = b.h.call("shortcut_set", {{"kind", "quick"}, {"accel", "   "}});
    ASSERT_TRUE(off);
    EXPECT_EQ((*off)["quick"], Json({{"accel", ""}, {"label", ""}, {"default", "Ctrl + Shift + Пробел"}}));
    EXPECT_EQ(Bench::read_file(b.data("shortcuts.json")), R"({"quick":""})");
    EXPECT_EQ(b.tray_text("quick"), "Быстрый вопрос");
    EXPECT_FALSE(b.shortcuts.held(key("CommandOrControl+Shift+Space")));
    EXPECT_EQ(b.h.state().keys.copy()->at("quick"), "");

    // A new key for "screen" keeps the other entries of the file.
    ASSERT_TRUE(b.h.call("shortcut_set", {{"kind", "screen"}, {"accel", "Super+Shift+S"}}));
    // The file is merged, not replaced: the empty quick entry survives next to the new one.
    EXPECT_EQ(Bench::read_file(b.data("shortcuts.json")), R"({"quick":"","screen":"Super+Shift+S"})");
    EXPECT_FALSE(b.shortcuts.held(key("Control+Alt+Space")));

    // A reset takes the first default only and removes the key from the file.
    auto reset = b.h.call("shortcut_set", {{"kind", "quick"}, {"accel", nullptr}});
    ASSERT_TRUE(reset);
    EXPECT_EQ((*reset)["quick"]["accel"], "CommandOrControl+Shift+Space");
    EXPECT_EQ(Bench::read_file(b.data("shortcuts.json")), R"({"screen":"Super+Shift+S"})");
    EXPECT_EQ(b.tray_text("quick"), "Быстрый вопрос (Ctrl + Shift + Пробел)");
    // The key is not just listed again but live: pressing it opens the quick window.
    EXPECT_TRUE(b.shortcuts.press(key("CommandOrControl+Shift+Space"), true));
    EXPECT_TRUE(b.visible("quick"));
}

TEST(Shortcuts, MalformedFileIsReplaced) {
    Bench b;
    Bench::write_file(b.data("shortcuts.json"), "[not an object");
    ASSERT_TRUE(b.h.call("shortcut_set", {{"kind", "dictate"}, {"accel", "F8"}}));
    // Unreadable content does not block the change; the file starts over with just the new entry.
    EXPECT_EQ(Bench::read_file(b.data("shortcuts.json")), R"({"dictate":"F8"})");
}

} // namespace
} // namespace qelt::testing
