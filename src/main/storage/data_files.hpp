#pragma once

// The host's own small files in the user's data folder: the granted project folders, the chosen
// shortcuts, the first-close marker and the sealed session token (token_vault.hpp), all written
// through the one atomic write.

#include "base/result.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qelt::host {

namespace fs = std::filesystem;

// The data folder, resolved once by the caller ($XDG_DATA_HOME/ai.qelt.desktop); none when it
// cannot be resolved, in which case every operation below behaves as "no data folder".
struct DataFolder {
    std::optional<fs::path> dir;

    std::optional<fs::path> file(std::string_view name) const;
    std::optional<fs::path> session_path() const { return file("session"); }
    std::optional<fs::path> folders_path() const { return file("folders.json"); }
    std::optional<fs::path> shortcuts_path() const { return file("shortcuts.json"); }
    std::optional<fs::path> tray_hint_path() const { return file("tray-hint"); }
    std::optional<fs::path> key_path() const { return file("session-key"); }
};

// The data folder of this user: $XDG_DATA_HOME (or ~/.local/share) joined with the identifier.
DataFolder resolve_data_folder();

// The atomic write (base/files.hpp) with the data folder's rules: missing parent folders created
// with mode 0700, the file given `mode`.
Status write_data_file(const fs::path& path, std::string_view bytes, fs::perms mode = fs::perms(0600));

// The entries of folders.json; empty when the file is missing, unreadable or not an array of texts.
std::vector<std::string> read_folders(const DataFolder& folder);

// The project-folder list after a pick: the text once, at the front, at most 50 entries.
std::vector<std::string> push_project_folder(std::vector<std::string> list, const std::string& picked);

// The compact JSON text of folders.json.
std::string folders_json(const std::vector<std::string>& list);

} // namespace qelt::host
