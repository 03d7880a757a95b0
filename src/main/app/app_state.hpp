#pragma once

// The shared state records that start-up registers and the commands share. Each sits behind its
// own poisonable lock; a record that a failed task left poisoned counts as empty for everyone but
// the agent-browser commands, which report `poisoned_lock_text`.

#include "base/abort.hpp"
#include "base/poisonable_mutex.hpp"
#include "browser/agent_state.hpp"
#include "main/desktop/shortcuts.hpp"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace qelt::host {

// `Keys`: action name ("quick", "screen", "dictate") -> the accelerator registered for it; the
// empty text means none. Filled at start-up, changed by `shortcut_set`.
using Keys = PoisonableMutex<KeyMap>;

// `TrayQuick`: sets the text of the tray menu item "quick"; empty until start-up builds the tray.
// Main thread: the setter touches a menu item.
using TrayQuickText = std::function<void(std::string_view text)>;
using TrayQuick = PoisonableMutex<std::optional<TrayQuickText>>;

// An available update as `update_check` found it; `UpdateInfo` {version, notes} is its page form.
// The updater adds what it needs to download and check the package.
struct FoundUpdate {
    std::string version;
    std::string notes;
    std::string package_url;         // the package address chosen for this platform (https)
    std::string signature;           // the package's minisign signature text, as the manifest gave it
    std::optional<std::string> date; // the manifest's pub_date
};

// `UpdState`: the update found by the last check, and the abort handle of the running update
// download (put in by `update_install`, taken out and used by `update_cancel`).
struct UpdState {
    PoisonableMutex<std::optional<FoundUpdate>> found;
    PoisonableMutex<std::optional<AbortHandle>> download;
};

// The partial paths ("<name>.part-qelt") that running downloads write, so that two downloads never
// share one, even after one of them has renamed or removed its file. Thread-safe.
class PartialNames {
  public:
    bool claim(const std::filesystem::path& path) {
        std::lock_guard guard(lock_);
        return paths_.insert(path).second;
    }
    void release(const std::filesystem::path& path) {
        std::lock_guard guard(lock_);
        paths_.erase(path);
    }

  private:
    std::mutex lock_;
    std::set<std::filesystem::path> paths_;
};

// The ids of uploads that are to stop. `upload_cancel` adds (main thread), the upload body tests
// once per file piece and the upload removes its own id when its request has ended (pool threads).
// Thread-safe; the lock is held for one test, insertion or removal. A poisoned lock answers "not
// cancelled" and skips insertions and removals.
class CancelledUploads {
  public:
    void add(const std::string& id) {
        if (auto guard = ids_.lock())
            (*guard)->insert(id);
    }
    bool contains(const std::string& id) {
        auto guard = ids_.lock();
        return guard && (*guard)->contains(id);
    }
    void remove(const std::string& id) {
        if (auto guard = ids_.lock())
            (*guard)->erase(id);
    }

    // The lock itself (tests poison it).
    PoisonableMutex<std::unordered_set<std::string>>& lock() { return ids_; }

  private:
    PoisonableMutex<std::unordered_set<std::string>> ids_;
};

// The records, made once at start-up and handed to every command.
struct AppState {
    Keys keys;
    TrayQuick tray_quick;
    UpdState update;
    browser::AgentBrowser agent;
    CancelledUploads uploads;
    PartialNames partial_names;
    // Held while folders.json is read, changed and written back, so that two picks keep both.
    std::mutex folders_file;
    // The global shortcuts are released while settings records a new key (`shortcuts_pause`).
    std::atomic<bool> shortcuts_paused{false};
};

} // namespace qelt::host
