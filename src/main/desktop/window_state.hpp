#pragma once

// The window-state file ".window-state.json" in the data folder: size, position, maximised,
// decorations and full-screen state of the program's windows by label, saved when the program
// quits and applied when a window is created again. Visibility is never kept, and "quick" and
// "dictate" are never kept at all.

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "base/log.hpp"
#include "main/storage/data_files.hpp"
#include "platform/shell.hpp"

namespace qelt::host {

struct SavedWindow {
    int x = 0, y = 0;          // outer position, physical pixels
    int width = 0, height = 0; // inner size, logical pixels
    bool maximized = false, decorated = true, fullscreen = false;
    bool operator==(const SavedWindow&) const = default;
};

using SavedWindows = std::map<std::string, SavedWindow, std::less<>>;

inline constexpr std::string_view window_state_file = ".window-state.json";

// Whether a window's state is kept between runs.
bool keeps_window_state(std::string_view label);

// The file's content; empty when it is missing or not understood. Entries for windows that are
// never kept are dropped.
SavedWindows read_window_states(const DataFolder& folder);
Status write_window_states(const DataFolder& folder, const SavedWindows& windows);

// The state to keep for a window of the shell, or none when it has no geometry.
std::optional<SavedWindow> capture_window_state(const platform::Shell& shell, std::string_view label);

// Applies a saved state to a just-created window; failures are ignored.
void restore_window_state(platform::Shell& shell, std::string_view label, const SavedWindow& saved,
                          LogSink& log);

// Captures every kept window of the shell into `windows` (entries of closed windows stay).
void remember_open_windows(const platform::Shell& shell, SavedWindows& windows);

} // namespace qelt::host
