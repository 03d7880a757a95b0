/*
 * Checks both directions of the tray menu: building the item list for a quick-window shortcut, and
 * turning an item id back into a typed command. The two are joined by the ids alone, so a renamed
 * id has to change on both sides.
 */
#include "main/desktop/tray_menu.hpp"

#include <gtest/gtest.h>

namespace qelt::host {
namespace {

TEST(TrayMenu, ItemsInOrderWithTheQuickShortcut) {
    auto items = tray_menu_items("Ctrl + Shift + Пробел");
    std::vector<std::string> ids;
    for (const auto& item : items) {
        // Separators are written as "-", so a single comparison covers item order and grouping.
        ids.push_back(item.separator() ? "-" : item.id);
    }
    EXPECT_EQ(ids, (std::vector<std::string>{"toggle", "new_chat", "quick", "screen_ask", "screenshot", "-",
                                             "studio", "code", "-", "settings", "quit"}));
    EXPECT_EQ(items[2].text, "Быстрый вопрос (Ctrl + Shift + Пробел)");
    EXPECT_EQ(items[9].text, "Настройки…");
    // With no shortcut the brackets go too, not just the text inside them.
    EXPECT_EQ(tray_menu_items("")[2].text, "Быстрый вопрос");
}

TEST(TrayMenu, CommandsForIds) {
    using namespace tray;
    EXPECT_TRUE(std::holds_alternative<Toggle>(tray_menu_command("toggle")));
    EXPECT_TRUE(std::holds_alternative<ShowMain>(tray_menu_command("open")));
    EXPECT_TRUE(std::holds_alternative<Quit>(tray_menu_command("quit")));
    EXPECT_TRUE(std::holds_alternative<ToggleQuick>(tray_menu_command("quick")));
    EXPECT_TRUE(std::holds_alternative<ScreenAsk>(tray_menu_command("screen_ask")));
    // Some ids change spelling on the way to the action ("new_chat" becomes "new-chat"), while
    // others such as "go-3" pass through as they are.
    const std::pair<std::string_view, std::string_view> actions[] = {
        {"new_chat", "new-chat"}, {"chat_window", "chat-window"},
        {"settings", "settings"}, {"screenshot", "screenshot"},
        {"go-3", "go-3"},         {"code", "code"},
    };
    for (auto [id, action] : actions) {
        EXPECT_EQ(tray_menu_command(id), Command(AppAction{std::string(action)})) << id;
    }
    // Ids are matched whole: "settingsx" and "quitnow" begin with known ids and still give no
    // command.
    for (std::string_view ignored : {"go", "window", "del", "pin", "settingsx", "quitnow", ""}) {
        EXPECT_TRUE(std::holds_alternative<std::monostate>(tray_menu_command(ignored))) << ignored;
    }
}

} // namespace
} // namespace qelt::host
