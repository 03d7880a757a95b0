/*
 * Supplies the tray menu's rows and translates a clicked id into a command value that the caller
 * carries out. The two halves meet only in the id strings: a row added to tray_menu_items does
 * nothing until tray_menu_command knows its id.
 */
#include "main/desktop/tray_menu.hpp"

#include <array>

namespace qelt::host {

std::string tray_quick_text(std::string_view quick_label) {
    if (quick_label.empty()) {
        return "Быстрый вопрос";
    }
    return "Быстрый вопрос (" + std::string(quick_label) + ")";
}

std::vector<TrayItem> tray_menu_items(std::string_view quick_label) {
    return {
        {"toggle", "Показать / скрыть Квелт"},
        {"new_chat", "Новый чат"},
        {"quick", tray_quick_text(quick_label)},
        {"screen_ask", "Спросить про экран"},
        {"screenshot", "Снимок экрана в чат"},
        {"", ""},
        {"studio", "Студия"},
        {"code", "Код"},
        {"", ""},
        {"settings", "Настройки…"},
        {"quit", "Выход"},
    };
}

// Also accepts ids that the tray menu does not list, such as "open", "search" or "chat_window". An
// empty id matches no branch and gives std::monostate.
tray::Command tray_menu_command(std::string_view id) {
    if (id == "toggle") {
        return tray::Toggle{};
    }
    if (id == "open") {
        return tray::ShowMain{};
    }
    if (id == "quit") {
        return tray::Quit{};
    }
    if (id == "quick") {
        return tray::ToggleQuick{};
    }
    if (id == "screen_ask") {
        return tray::ScreenAsk{};
    }
    // Here the action is spelled with a hyphen, unlike the menu id, so it cannot join the
    // same_name list below.
    if (id == "new_chat") {
        return tray::AppAction{"new-chat"};
    }
    if (id == "chat_window") {
        return tray::AppAction{"chat-window"};
    }
    static constexpr std::array<std::string_view, 7> same_name{"settings", "search", "studio",    "sidebar",
                                                               "voice",    "code",   "screenshot"};
    for (auto name : same_name) {
        if (id == name) {
            return tray::AppAction{std::string(id)};
        }
    }
    // The whole id is passed on, prefix included, without checking what follows "go-".
    if (id.starts_with("go-")) {
        return tray::AppAction{std::string(id)};
    }
    return std::monostate{};
}

} // namespace qelt::host
