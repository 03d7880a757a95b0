// The shortcut settings commands (main thread).

#include "main/app/desktop_services.hpp"
#include "main/commands/commands.hpp"
#include "main/desktop/desktop.hpp"
#include "main/desktop/tray_menu.hpp"

#include <nlohmann/json.hpp>

namespace qelt::host::commands {

namespace {

std::optional<KeyMap> keys_copy(AppContext& ctx) {
    auto keys = ctx.state.keys.copy();
    return keys ? std::optional<KeyMap>(std::move(*keys)) : std::nullopt;
}

std::string trimmed(std::string_view text) {
    constexpr std::string_view space = " \t\n\r\f\v";
    auto first = text.find_first_not_of(space);
    if (first == std::string_view::npos) {
        return {};
    }
    auto last = text.find_last_not_of(space);
    return std::string(text.substr(first, last - first + 1));
}

char ascii_lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool same_ignoring_ascii_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return ascii_lower(x) == ascii_lower(y);
           });
}

// Sets the action's entry of `Keys`; `text` none removes it. Skipped on a poisoned lock.
void set_key(AppContext& ctx, std::string_view action, std::optional<std::string> text) {
    auto keys = ctx.state.keys.lock();
    if (!keys) {
        return;
    }
    if (text) {
        (**keys)[std::string(action)] = std::move(*text);
    } else if (auto it = (*keys)->find(action); it != (*keys)->end()) {
        (*keys)->erase(it);
    }
}

void refresh_tray(AppContext& ctx) {
    auto text = tray_quick_text(quick_shortcut_text(keys_copy(ctx)));
    std::optional<TrayQuickText> setter;
    if (auto slot = ctx.state.tray_quick.lock()) {
        setter = **slot;
    }
    // The menu item is set after the lock is released.
    if (setter && *setter) {
        (*setter)(text);
    }
}

} // namespace

Result<Json> shortcuts_get(AppContext& ctx, const Call&) {
    return shortcuts_payload(keys_copy(ctx));
}

Result<Json> shortcut_set(AppContext& ctx, const Call&, std::string kind, std::optional<std::string> accel) {
    auto action = shortcut_action(kind);
    if (!action) {
        return fail("Неизвестное действие");
    }
    if (!ctx.desktop) {
        return fail("Сочетания клавиш недоступны");
    }
    const std::string wanted = accel ? trimmed(*accel) : std::string(default_accelerators(*action).front());
    std::string old;
    auto keys = keys_copy(ctx);
    if (keys) {
        if (auto it = keys->find(*action); it != keys->end()) {
            old = it->second;
        }
        if (!wanted.empty()) {
            for (const auto& [other, text] : *keys) {
                if (other != *action && same_ignoring_ascii_case(text, wanted)) {
                    return fail("Это сочетание уже занято другим действием Квелт");
                }
            }
        }
    }

    if (!old.empty()) {
        ctx.desktop->unregister_shortcut(old);
    }
    if (!wanted.empty()) {
        if (auto registered = ctx.desktop->register_shortcut(*action, wanted); !registered) {
            if (!old.empty() && !ctx.desktop->register_shortcut(*action, old)) {
                // The old accelerator could not be taken back either: the action has no live
                // shortcut now, so `Keys` (and the tray) must not name one.
                set_key(ctx, *action, std::nullopt);
                refresh_tray(ctx);
            }
            return fail(registered.error());
        }
    }
    set_key(ctx, *action, wanted);

    // The file keeps the user's choice: a reset removes the key, so that the next start tries
    // every default again.
    if (ctx.services) {
        if (auto path = ctx.services->folder.shortcuts_path()) {
            auto stored = read_shortcuts(ctx.services->folder);
            if (accel) {
                stored[std::string(*action)] = wanted;
            } else if (auto it = stored.find(*action); it != stored.end()) {
                stored.erase(it);
            }
            log_failure(ctx.log, "[shortcut_set] shortcuts.json not written",
                        write_data_file(*path, nlohmann::json(stored).dump()));
        }
    }
    refresh_tray(ctx);
    return shortcuts_payload(keys_copy(ctx));
}

} // namespace qelt::host::commands
