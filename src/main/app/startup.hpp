#pragma once

// The platform-free steps of start-up that the composition root strings together: the single
// instance, the folders of the web views and the pages' services, and the tray icon file.
//
// Main thread, before the main loop runs.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/log.hpp"
#include "base/result.hpp"
#include "base/thread_pool.hpp"
#include "base/timers.hpp"
#include "main/app/desktop_services.hpp"
#include "main/app/host_runtime.hpp"
#include "main/desktop/desktop.hpp"
#include "platform/desktop_pieces.hpp"
#include "platform/services.hpp"
#include "platform/single_instance.hpp"

namespace qelt::host {

namespace fs = std::filesystem;

// The single-instance claim: `handed_over` when a running instance took the arguments (this process
// ends with 0); else the listener for later launches, none when the socket could not be made
// (logged as "[instance] ...").
struct InstanceStart {
    bool handed_over = false;
    std::unique_ptr<platform::InstanceListener> listener;
};
InstanceStart claim_instance(const std::vector<std::string>& args, LogSink& log);

// The web views' own profile folders; the file-system scope always denies them to pages.
fs::path webview_data_dir();
fs::path webview_cache_dir();

// The running executable (/proc/self/exe), else argv[0] made absolute.
fs::path own_executable(const char* argv0);

// The options of the pages' services over the private temporary folder (the system's temporary
// folder when that could not be made).
platform::PluginServicesOptions plugin_options(const Result<fs::path>& temp, platform::Desktop desktop,
                                               platform::EventSink& events, ThreadPool& io,
                                               TimerService& timers);

// What the command bodies use of the desktop: the platform's pieces, the pages' file-system scope
// (which also bounds what uploads may read), the session vault and the data folder. An installed
// update flushes the pages' stores and ends the process at once.
DesktopServices desktop_services(platform::DesktopPieces& pieces, platform::PluginServices& pages,
                                 SessionVault& vault, DataFolder folder, const Result<fs::path>& temp);

// The desktop side's parts over the runtime and the pages' services: outside addresses go to the
// opener, granted project folders to the file-system scope, and `exit` ends the main loop with a
// code.
DesktopParts desktop_parts(platform::Shell& shell, platform::DesktopPieces& pieces, HostRuntime& runtime,
                           platform::PluginServices& pages, LogSink& log, DataFolder folder,
                           fs::path executable, std::function<void(int)> exit);

// Hands later launches, which the listener hears on its own thread, to `desktop` on the main thread.
void listen_for_launches(InstanceStart& instance, platform::Shell& shell, Desktop& desktop);

// The tray indicator shows an icon file: the embedded icon, written to the private temporary
// folder. Empty when there is none; a failed write is logged.
fs::path tray_icon_file(const Result<fs::path>& temp, LogSink& log);

} // namespace qelt::host
