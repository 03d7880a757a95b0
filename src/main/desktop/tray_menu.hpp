#pragma once

// The tray icon's menu as data, and what each menu id asks for. The handler receives the ids of
// every native menu of the program (the pages' pop-up menus too); ids it does not know do nothing.

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace qelt::host {

struct TrayItem {
    std::string id; // empty for a separator
    std::string text;
    bool separator() const { return id.empty(); }
};

inline constexpr std::string_view tray_id = "tray";
inline constexpr std::string_view tray_tooltip = "Квелт";

// "Быстрый вопрос (Ctrl + Shift + Пробел)", or "Быстрый вопрос" without a quick shortcut.
std::string tray_quick_text(std::string_view quick_label);

// The menu in its order.
std::vector<TrayItem> tray_menu_items(std::string_view quick_label);

namespace tray {
struct Toggle {
    bool operator==(const Toggle&) const = default;
}; // show "main" when hidden or minimised, else hide it
struct ShowMain {
    bool operator==(const ShowMain&) const = default;
};
struct Quit {
    bool operator==(const Quit&) const = default;
};
struct ToggleQuick {
    bool operator==(const ToggleQuick&) const = default;
};
struct ScreenAsk {
    bool operator==(const ScreenAsk&) const = default;
};                 // a screen capture for the quick popup, as a task
struct AppAction { // show "main" and send app-action {action, arg: null}
    std::string action;
    bool operator==(const AppAction&) const = default;
};
using Command = std::variant<std::monostate, Toggle, ShowMain, Quit, ToggleQuick, ScreenAsk, AppAction>;
} // namespace tray

// What a menu id asks for; std::monostate for ids of other menus.
tray::Command tray_menu_command(std::string_view id);

} // namespace qelt::host
