/*
 * Wires the start-up objects together, mostly by reference: the structs filled here hold pointers,
 * references and lambdas that reach back into the shell, the desktop pieces, the runtime and the
 * pages' services, so those must outlive them. The single instance takes two steps: the claim may
 * yield a listener early, and listening starts only once a shell and a desktop exist to receive
 * launches. The private temporary folder arrives as a Result, and each function that takes it has
 * its own fallback when it failed.
 */
#include "main/app/startup.hpp"

#include <cstdio>
#include <cstdlib>

#include "base/files.hpp"
#include "base/spawn.hpp"
#include "config/app_config.hpp"
#include "config/app_icon.hpp"
#include "main/capture/screen_capture.hpp"
#include "main/commands/transfer_commands.hpp"
#include "main/desktop/url_scheme.hpp"
#include "main/storage/data_files.hpp"

namespace qelt::host {

namespace {

// Without an XDG folder the path starts at the root: ".cache" then gives "/.cache", followed by
// the identifier and "EBWebView".
fs::path webview_dir(XdgFolder which, const char* below_home) {
    auto base = xdg_folder(which).value_or(fs::path("/") / below_home);
    return base / std::string(config::identifier) / "EBWebView";
}

} // namespace

InstanceStart claim_instance(const std::vector<std::string>& args, LogSink& log) {
    auto folder = platform::instance_folder();
    // With no folder to claim in, the program starts as a plain first instance: not handed over,
    // and without a listener.
    if (!folder)
        return {};
    std::error_code ec;
    // The error code keeps current_path from throwing; on failure the working directory is passed
    // on as an empty string.
    platform::SecondLaunch self{args, fs::current_path(ec).string()};
    auto claim = platform::claim_single_instance(*folder, self);
    if (!claim) {
        log.line("[instance] " + claim.error());
        return {};
    }
    if (std::holds_alternative<platform::HandedOver>(*claim))
        return {.handed_over = true};
    return {.listener = std::move(std::get<std::unique_ptr<platform::InstanceListener>>(*claim))};
}

fs::path webview_data_dir() {
    return webview_dir(XdgFolder::data, ".local/share");
}

fs::path webview_cache_dir() {
    return webview_dir(XdgFolder::cache, ".cache");
}

fs::path own_executable(const char* argv0) {
    std::error_code ec;
    auto path = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::absolute(argv0) : path;
}

platform::PluginServicesOptions plugin_options(const Result<fs::path>& temp, platform::Desktop desktop,
                                               platform::EventSink& events, ThreadPool& io,
                                               TimerService& timers) {
    platform::PluginServicesOptions options;
    // A failed private folder is replaced here by the system's, whereas desktop_services leaves
    // temp_dir empty in the same case.
    options.folders = platform::ServiceFolders::from_environment(temp ? *temp : fs::temp_directory_path());
    options.folders.webview_data = {webview_data_dir(), webview_cache_dir()};
    options.desktop = desktop;
    options.events = &events;
    options.io = &io;
    options.timers = &timers;
    return options;
}

DesktopServices desktop_services(platform::DesktopPieces& pieces, platform::PluginServices& pages,
                                 SessionVault& vault, DataFolder folder, const Result<fs::path>& temp) {
    // These are borrowed pointers: pieces, pages and vault keep ownership, and only folder is
    // moved in.
    DesktopServices services{.clipboard = pieces.clipboard.get(),
                             .keyboard = pieces.keyboard.get(),
                             .foreground = pieces.foreground.get(),
                             .dialogs = pieces.dialogs.get(),
                             .opener = pieces.opener.get(),
                             .fs_scope = &pages.fs_scope(),
                             .taskbar = pieces.taskbar.get(),
                             .vault = &vault,
                             .folder = std::move(folder)};
    services.may_read = scope_reader(pages.fs_scope());
    services.temp_dir = temp ? *temp : fs::path();
    // _Exit runs no destructors or atexit handlers and need not flush stdio, so the stores and the
    // open streams are flushed first.
    services.exit_process = [&pages](int code) {
        pages.flush_stores();
        std::fflush(nullptr);
        std::_Exit(code);
    };
    return services;
}

// The pieces bound to references here are dereferenced without a check, so shortcuts, tray,
// notifications, foreground and opener must be non-null.
DesktopParts desktop_parts(platform::Shell& shell, platform::DesktopPieces& pieces, HostRuntime& runtime,
                           platform::PluginServices& pages, LogSink& log, DataFolder folder,
                           fs::path executable, std::function<void(int)> exit) {
    return DesktopParts{
        .shell = shell,
        .shortcuts = *pieces.shortcuts,
        .tray = *pieces.tray,
        .notifications = *pieces.notifications,
        .foreground = *pieces.foreground,
        .log = log,
        .state = runtime.state(),
        .folder = std::move(folder),
        .open_external =
            [&opener = *pieces.opener, &log](const std::string& url) {
                // The outcome comes through a callback, so a failure reaches the log and not the
                // caller.
                opener.open_url("main", url, [&log](Status opened) {
                    if (!opened)
                        log.line("[opener] " + opened.error());
                });
            },
        .run_task = [&runtime](std::function<void()> task) { runtime.tasks().post(std::move(task)); },
        .after = [&runtime](std::chrono::milliseconds delay,
                            std::function<void()> fn) { runtime.after(delay, std::move(fn)); },
        .exit = std::move(exit),
        .grant_folder =
            [&pages, &log](const std::string& granted_folder) {
                // A refused grant is logged and start-up goes on.
                if (auto granted = pages.fs_scope().allow_tree(granted_folder); !granted)
                    log.line("[start] folder not granted: " + granted_folder + ": " + granted.error());
            },
        .register_url_scheme =
            [executable = std::move(executable)] {
                return register_url_scheme(executable, user_applications_folder(), run_and_wait);
            },
        .capture_for_quick = [&context = runtime.context()] { capture_for_quick(context); },
    };
}

void listen_for_launches(InstanceStart& instance, platform::Shell& shell, Desktop& desktop) {
    if (!instance.listener)
        return;
    // The callback only posts to the main thread, so desktop is not touched from the listener's
    // thread. Both references are kept for as long as launches can arrive.
    instance.listener->start([&shell, &desktop](platform::SecondLaunch launch) {
        shell.main_thread().post(
            [&desktop, args = std::move(launch.args)] { desktop.on_second_instance(args); });
    });
}

fs::path tray_icon_file(const Result<fs::path>& temp, LogSink& log) {
    auto png = config::app_icon_png();
    if (!temp || !png)
        return {};
    auto path = *temp / "qelt-tray-icon.png";
    // Only the owner may read or write the file. The path is returned after a failed write too; an
    // empty path means that the folder or the embedded icon was missing.
    if (auto written = write_data_file(path, *png, fs::perms(0600)); !written)
        log.line("[start] tray icon not written: " + written.error());
    return path;
}

} // namespace qelt::host
