#pragma once

// The host's own small files in the user's data folder: the sealed session token, the granted
// project folders, the chosen shortcuts and the first-close marker, all written through one
// atomic write routine.
//
// The session token is sealed with libsodium's secretbox under a per-user key. The key lives in
// the Secret Service when one answers, else in the 0600 file `session-key` beside the token. The
// token is never logged.

#include "base/result.hpp"
#include "platform/key_store.hpp"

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

// The temporary path of an atomic write: the extension replaced by "tmp", or ".tmp" added to a
// name without one (folders.json -> folders.tmp, session -> session.tmp).
fs::path temporary_path_for(const fs::path& target);

// The atomic write (base/files.hpp) with the data folder's rules: the temporary path above, missing
// parent folders created with mode 0700, the file given `mode`.
Status write_data_file(const fs::path& path, std::string_view bytes, fs::perms mode = fs::perms(0600));

// The entries of folders.json; empty when the file is missing, unreadable or not an array of texts.
std::vector<std::string> read_folders(const DataFolder& folder);

// The project-folder list after a pick: the text once, at the front, at most 50 entries.
std::vector<std::string> push_project_folder(std::vector<std::string> list, const std::string& picked);

// The compact JSON text of folders.json.
std::string folders_json(const std::vector<std::string>& list);

// The sealed session token. Calls run on the main thread (the token commands), never overlapping.
class SessionVault {
  public:
    SessionVault(DataFolder folder, platform::KeyStore& keys) : folder_(std::move(folder)), keys_(keys) {}

    // The stored token trimmed of white space, or none. A file that cannot be unsealed is kept
    // as it is: a passing fault must not lose the sign-in.
    std::optional<std::string> read_session_token();
    // Seals and stores the token as given; "нет папки данных" without a data folder.
    Status write_session_token(std::string_view token);
    // Forgets the token and the granted project-folder list. Never fails.
    void clear_session_files();

    // Sealing, exposed for tests: the sealed form starts with a version tag.
    std::optional<std::string> seal(std::string_view plain);
    std::optional<std::string> unseal(std::string_view sealed);
    static bool looks_sealed(std::string_view bytes);

  private:
    std::optional<std::string> key();

    DataFolder folder_;
    platform::KeyStore& keys_;
    std::optional<std::string> key_;
};

} // namespace qelt::host
