/*
 * Carries window geometry between the shell, a label-keyed map and a JSON file in the data folder.
 * For saving, remember_open_windows merges captured states into the map and write_window_states
 * stores it; for restoring, read_window_states yields the map and restore_window_state applies one
 * entry. The label filter sits in the reading, writing and merging functions, so
 * capture_window_state and restore_window_state act on whatever label they are given.
 */
#include "main/desktop/window_state.hpp"

#include <cmath>
#include <fstream>

namespace qelt::host {

bool keeps_window_state(std::string_view label) {
    return label != "quick" && label != "dictate";
}

SavedWindows read_window_states(const DataFolder& folder) {
    auto path = folder.file(window_state_file);
    if (!path) {
        return {};
    }
    std::ifstream in(*path, std::ios::binary);
    if (!in) {
        return {};
    }
    auto doc = nlohmann::json::parse(in, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) {
        return {};
    }
    SavedWindows out;
    for (const auto& [label, entry] : doc.items()) {
        if (!keeps_window_state(label) || !entry.is_object()) {
            continue;
        }
        SavedWindow w;
        // A missing or mistyped field leaves the default in place. A width of 800.5 is not an
        // integer, so it stays 0 and the size check below drops the entry.
        auto number = [&](const char* key, int& into) {
            if (entry.contains(key) && entry[key].is_number_integer()) {
                into = entry[key].get<int>();
            }
        };
        auto flag = [&](const char* key, bool& into) {
            if (entry.contains(key) && entry[key].is_boolean()) {
                into = entry[key].get<bool>();
            }
        };
        number("x", w.x);
        number("y", w.y);
        number("width", w.width);
        number("height", w.height);
        flag("maximized", w.maximized);
        flag("decorated", w.decorated);
        flag("fullscreen", w.fullscreen);
        // One bad entry is skipped alone; the other windows are still restored.
        if (w.width > 0 && w.height > 0) {
            out[label] = w;
        }
    }
    return out;
}

Status write_window_states(const DataFolder& folder, const SavedWindows& windows) {
    auto path = folder.file(window_state_file);
    // Reading treats a missing folder as nothing saved, but a save that cannot happen is reported
    // as an error.
    if (!path) {
        return fail("нет папки данных");
    }
    nlohmann::json doc = nlohmann::json::object();
    for (const auto& [label, w] : windows) {
        if (!keeps_window_state(label)) {
            continue;
        }
        doc[label] = {{"x", w.x},
                      {"y", w.y},
                      {"width", w.width},
                      {"height", w.height},
                      {"maximized", w.maximized},
                      {"decorated", w.decorated},
                      {"fullscreen", w.fullscreen}};
    }
    return write_data_file(*path, doc.dump());
}

std::optional<SavedWindow> capture_window_state(const platform::Shell& shell, std::string_view label) {
    auto state = shell.window_state(label);
    if (!state || state->inner_width <= 0 || state->inner_height <= 0) {
        return std::nullopt;
    }
    // The size is stored in logical pixels so that it suits a monitor of another scale: 1500
    // physical pixels at scale 1.5 are kept as 1000. Without a usable monitor scale the physical
    // size is kept as it is. The position stays physical.
    double scale = 1;
    if (auto monitor = shell.window_monitor(label); monitor && monitor->scale > 0) {
        scale = monitor->scale;
    }
    return SavedWindow{state->x,
                       state->y,
                       static_cast<int>(std::lround(state->inner_width / scale)),
                       static_cast<int>(std::lround(state->inner_height / scale)),
                       state->maximized,
                       state->decorated,
                       state->fullscreen};
}

// Each step runs whatever became of the one before, so a refused resize does not prevent the move.
// The normal size and position are requested before the maximised or full-screen state.
void restore_window_state(platform::Shell& shell, std::string_view label, const SavedWindow& saved,
                          LogSink& log) {
    log_failure(log, "[window] restore size", shell.resize(label, saved.width, saved.height));
    log_failure(log, "[window] restore position", shell.move(label, saved.x, saved.y));
    // Only a true flag is applied; a saved false leaves the window as it was created.
    if (saved.maximized) {
        log_failure(log, "[window] restore maximized", shell.set_maximized(label, true));
    }
    if (saved.fullscreen) {
        log_failure(log, "[window] restore full screen", shell.set_fullscreen(label, true));
    }
}

void remember_open_windows(const platform::Shell& shell, SavedWindows& windows) {
    for (const auto& info : shell.windows()) {
        if (!keeps_window_state(info.label)) {
            continue;
        }
        // A window without usable geometry keeps its earlier entry instead of losing it.
        if (auto saved = capture_window_state(shell, info.label)) {
            windows[info.label] = *saved;
        }
    }
}

} // namespace qelt::host
