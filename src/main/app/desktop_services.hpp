#pragma once

// The desktop pieces that the command bodies use beyond the shell and the `Desktop`: the
// clipboard, synthetic keystrokes, the foreground window, the folder dialog, the pages'
// file-system scope, the taskbar progress, the session-token vault and the data folder, with the
// clock and the sleep that the timed waits use. The run function fills it from the platform
// services; tests fill it with fakes and a fake clock. A missing piece makes the steps that need
// it do nothing (or answer as the command's rules say for a failure of that piece).
//
// Threads: the pointers are set once before the first command and not changed afterwards; each
// service keeps its own thread rules (see platform/shell_services.hpp and platform/desktop.hpp).

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "base/result.hpp"
#include "main/storage/data_files.hpp"
#include "main/storage/token_vault.hpp"
#include "platform/desktop.hpp"
#include "platform/glob.hpp"
#include "platform/shell_services.hpp"
#include "platform/taskbar_progress.hpp"

namespace qelt::host {

struct DesktopServices {
    platform::Clipboard* clipboard = nullptr;     // any thread but the main thread
    platform::Keyboard* keyboard = nullptr;       // any thread (the blocking pool)
    platform::Foreground* foreground = nullptr;   // any thread
    platform::Dialogs* dialogs = nullptr;         // main thread: the folder and save dialogs
    platform::Opener* opener = nullptr;           // main thread: opens the file of `download_open`
    platform::PathScope* fs_scope = nullptr;      // the pages' file-system scope; thread-safe
    platform::TaskbarProgress* taskbar = nullptr; // main thread
    SessionVault* vault = nullptr;                // main thread: the token commands
    DataFolder folder;                            // folders.json and shortcuts.json

    // The paths `upload_file` may read (picked, dropped or captured in this run, or in the pages'
    // file-system scope); unset: none.
    std::function<bool(const std::filesystem::path&)> may_read;
    // The per-user temporary folder; empty: private_temp_dir().
    std::filesystem::path temp_dir;
    // Ends the program once an update's installer runs (the shell's clean exit with this code).
    std::function<void(int)> exit_process;

    // The region-capture tool, started without waiting for it. Unset: the command in
    // QELT_SNIP_COMMAND, else the first known tool on PATH, started detached.
    std::function<Status()> start_snip_tool;
    // The capture folder; empty: "qelt-shots" in the private temporary folder.
    std::filesystem::path capture_dir;

    // Timed waits and the clocks they are measured on; unset: the real ones. Tests give a fake
    // clock whose sleep only moves the clock, so the two-minute limit takes no time.
    std::function<void(std::chrono::milliseconds)> sleep;
    std::function<std::chrono::steady_clock::time_point()> steady_now;
    std::function<std::chrono::system_clock::time_point()> wall_now;

    void wait(std::chrono::milliseconds duration) const {
        if (sleep) {
            sleep(duration);
        } else {
            std::this_thread::sleep_for(duration);
        }
    }
    std::chrono::steady_clock::time_point monotonic() const {
        return steady_now ? steady_now() : std::chrono::steady_clock::now();
    }
    std::chrono::system_clock::time_point wall_clock() const {
        return wall_now ? wall_now() : std::chrono::system_clock::now();
    }
};

} // namespace qelt::host
