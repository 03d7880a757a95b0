#pragma once

// The three global shortcuts: the action table with its defaults, the stored choice in
// shortcuts.json, start-up registration with its fallbacks, display labels and the reply record
// of the shortcut commands. Everything here is pure; the grabs themselves are the platform's.

#include "base/result.hpp"
#include "main/storage/data_files.hpp"

#include <array>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace qelt::host {

// The actions in table order: the order of registration and of the reply record.
inline constexpr std::array<std::string_view, 3> shortcut_actions{"quick", "screen", "dictate"};

// Action name -> registered accelerator; an empty text means the action is switched off.
using KeyMap = std::map<std::string, std::string, std::less<>>;

std::optional<std::string_view> shortcut_action(std::string_view name);
std::span<const std::string_view> default_accelerators(std::string_view action);

// "CommandOrControl+Shift+Space" -> "Ctrl + Shift + Пробел".
std::string accelerator_label(std::string_view accelerator);

// The content of shortcuts.json; empty when it is missing or not an object of texts.
KeyMap read_shortcuts(const DataFolder& folder);

// Registers one accelerator for an action; the error is the text the page or the log shows.
using ShortcutRegistrar = std::function<Status(std::string_view action, std::string_view accelerator)>;

// Start-up registration: the stored text, nothing for a switched-off action, else the defaults
// in order; logs "[shortcut] " lines through `log`. Returns the winners, the new `Keys`.
KeyMap register_startup_shortcuts(const KeyMap& stored, const ShortcutRegistrar& register_one,
                                  const std::function<void(std::string)>& log);

// The reply of shortcuts_get and shortcut_set. `keys` is none when the record is unusable.
nlohmann::json shortcuts_payload(const std::optional<KeyMap>& keys);

// The label of the registered quick accelerator, or "".
std::string quick_shortcut_text(const std::optional<KeyMap>& keys);

} // namespace qelt::host
