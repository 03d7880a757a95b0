#pragma once

// The taskbar button's progress state of a window: busy (an indeterminate progress with no value)
// or none. On Linux it is the launcher-entry signal on the session bus, which docks and task
// managers show on the program's launcher; the in-memory backend records the calls.
//
// Threads: main thread only.

#include "base/result.hpp"

#include <memory>
#include <string>
#include <string_view>

namespace qelt::platform {

class TaskbarProgress {
  public:
    virtual ~TaskbarProgress() = default;
    // `busy` true: the indeterminate state; false: no progress shown. The window is a label.
    virtual Status set_busy(std::string_view window, bool busy) = 0;
};

namespace gtk {
// Made by the GTK backend (platform/gtk/gtk_taskbar_progress.cpp): emits
// com.canonical.Unity.LauncherEntry.Update for "application://<desktop_id>" on the session bus.
// Without a session bus every call fails with the bus's message.
std::unique_ptr<TaskbarProgress> make_launcher_entry_progress(std::string desktop_id);
} // namespace gtk

} // namespace qelt::platform
