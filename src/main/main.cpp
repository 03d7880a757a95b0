// The program's entry point and composition root: one instance per user, the GTK backend's
// pieces, the runtime that runs the commands, the pages' platform services and the desktop side
// (windows, tray, shortcuts, notifications, deep links).
//
//   qelt-desktop [--hidden] [qelt:...]
//
// Test builds (QELT_TEST_HOOKS) also open the control socket named by QELT_CONTROL_SOCKET.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/log.hpp"
#include "base/sodium_ready.hpp"
#include "base/spawn.hpp"
#include "config/app_config.hpp"
#include "config/app_icon.hpp"
#include "config/assets.hpp"
#include "config/csp.hpp"
#include "config/service_hosts.hpp"
#include "main/app/desktop_services.hpp"
#include "main/app/host_runtime.hpp"
#include "main/app/startup.hpp"
#include "main/app/test_hooks.hpp"
#include "main/capture/screen_capture.hpp"
#include "main/commands/transfer_commands.hpp"
#include "main/desktop/desktop.hpp"
#include "main/desktop/url_scheme.hpp"
#include "main/storage/data_files.hpp"
#include "main/storage/token_vault.hpp"
#include "main/transfers/transfers.hpp"
#include "platform/gtk/gtk_desktop_services.hpp"
#include "platform/gtk/gtk_secret_key_store.hpp"
#include "platform/gtk/gtk_shell.hpp"
#include "platform/gtk/gtk_shell_services.hpp"
#include "platform/services.hpp"
#include "platform/single_instance.hpp"
#include "platform/svc_autostart.hpp"
#include "platform/svc_notifier.hpp"
#include "platform/taskbar_progress.hpp"
#if QELT_TEST_HOOKS
#include "platform/gtk/gtk_control_socket.hpp"
#endif

namespace fs = std::filesystem;
using namespace qelt;

namespace {

std::string env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

platform::gtk::ShellSettings shell_settings() {
    platform::gtk::ShellSettings settings;
    settings.assets = [](std::string_view path) { return config::assets::get(path); };
    settings.csp = config::content_security_policy();
    // The service origin the pages talk to; QELT_SERVICE_ORIGIN moves it to a local stand-in
    // (with a port) in development and tests.
    std::string origin = env("QELT_SERVICE_ORIGIN");
    if (origin.empty())
        origin = config::app_origin();
    settings.page_config = {{"serviceOrigin", origin}};
    settings.icon_png = config::app_icon_png();
    settings.data_dir = host::webview_data_dir().string();
    settings.cache_dir = host::webview_cache_dir().string();
    settings.ca_file = env("QELT_CA_FILE");
    settings.trusted_hosts = {std::string(config::service_domain()), config::app_host()};
    settings.prefetch_origins = {origin};
#if QELT_TEST_HOOKS
    settings.record_events = true;
#endif
    return settings;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    auto& log = stderr_log();
    if (auto ready = sodium_ready(); !ready) {
        log.line("qelt-desktop: " + ready.error());
        return 1;
    }
    // A second launch hands its arguments to the running instance and ends before it makes any
    // window, shortcut or tray icon.
    auto instance = host::claim_instance(args, log);
    if (instance.handed_over)
        return 0;

    auto shell_made = platform::gtk::GtkShell::create(shell_settings());
    if (!shell_made) {
        log.line("qelt-desktop: " + shell_made.error());
        return 1;
    }
    auto& shell = **shell_made;
    host::HostRuntime runtime(shell, log);
    auto& context = runtime.context();

    // The pages' platform services ("plugin:" names), behind the capability grant.
    auto window_of = [&shell](std::string_view label) { return shell.gtk_window(label); };
    auto dialogs = platform::gtk::make_gtk_dialogs(window_of);
    std::unique_ptr<platform::Opener> opener = platform::gtk::make_gtk_opener(window_of);
#if QELT_TEST_HOOKS
    opener = host::test_opener(std::move(opener));
#endif
    auto menus = platform::gtk::make_gtk_popup_menu(window_of);
    auto window_ops = platform::gtk::make_gtk_window_ops(window_of);
    auto notifications = platform::gtk::make_notifications(std::string(config::product_name));
    platform::ShellNotifier notifier(*notifications);
    const auto executable = host::own_executable(argv[0]);
    platform::XdgAutostart autostart(platform::XdgAutostart::user_folder(), executable);
    platform::ExecRestart restart(executable, std::vector<std::string>(argv, argv + argc));
    const auto temp = host::private_temp_dir();
    auto services = platform::PluginServices::create(host::plugin_options(
        temp, {dialogs.get(), opener.get(), &notifier, window_ops.get(), menus.get(), &restart, &autostart},
        shell.events(), runtime.blocking(), runtime.timers()));
    if (!services) {
        log.line("qelt-desktop: " + services.error());
        return 1;
    }
    auto& pages = **services;
    runtime.dispatcher().set_plugin_handler(&pages);
    shell.on_window_created([&pages](std::string_view label, GtkWidget* window, GtkWidget* view) {
        platform::gtk::attach_window_events(window, view, std::string(label), pages);
    });

    // The desktop side: fixed windows, tray, shortcuts, notifications, deep links.
    const auto data_folder = host::resolve_data_folder();
    auto clipboard = platform::gtk::make_gtk_clipboard(shell.main_thread());
    auto keyboard = platform::gtk::make_xtest_keyboard();
    auto foreground = platform::gtk::make_x11_foreground(shell.main_thread());
    auto shortcuts = platform::gtk::make_x11_shortcuts();
    auto taskbar = platform::gtk::make_launcher_entry_progress(std::string(host::scheme_entry_name));
    auto key_store = platform::gtk::make_secret_key_store();
    host::SessionVault vault(data_folder, *key_store, log);
    auto tray = platform::gtk::make_tray(host::tray_icon_file(temp, log));

    host::DesktopServices desktop_services{.clipboard = clipboard.get(),
                                           .keyboard = keyboard.get(),
                                           .foreground = foreground.get(),
                                           .dialogs = dialogs.get(),
                                           .opener = opener.get(),
                                           .fs_scope = &pages.fs_scope(),
                                           .taskbar = taskbar.get(),
                                           .vault = &vault,
                                           .folder = data_folder};
    // Uploads read only what the pages may read; an installed update ends the program.
    desktop_services.may_read = host::scope_reader(pages.fs_scope());
    desktop_services.temp_dir = temp ? *temp : fs::path();
    desktop_services.exit_process = [&pages](int code) {
        pages.flush_stores();
        std::fflush(nullptr);
        std::_Exit(code);
    };
    context.services = &desktop_services;
    context.agent_views = &shell.agent_views();

    int exit_code = 0;
    host::Desktop desktop(host::DesktopParts{
        .shell = shell,
        .shortcuts = *shortcuts,
        .tray = *tray,
        .notifications = *notifications,
        .foreground = *foreground,
        .log = log,
        .state = runtime.state(),
        .folder = data_folder,
        .open_external =
            [&opener, &log](const std::string& url) {
                if (auto opened = opener->open_url("main", url); !opened)
                    log.line("[opener] " + opened.error());
            },
        .run_task = [&runtime](std::function<void()> task) { runtime.tasks().post(std::move(task)); },
        .after = [&runtime](std::chrono::milliseconds delay,
                            std::function<void()> fn) { runtime.after(delay, std::move(fn)); },
        .exit =
            [&shell, &exit_code](int code) {
                exit_code = code;
                shell.quit();
            },
        .grant_folder =
            [&pages, &log](const std::string& folder) {
                if (auto granted = pages.fs_scope().allow_tree(folder); !granted)
                    log.line("[start] folder not granted: " + folder + ": " + granted.error());
            },
        .register_url_scheme =
            [&executable] {
                return host::register_url_scheme(executable, host::user_applications_folder(), run_and_wait);
            },
        .capture_for_quick = [&context] { host::capture_for_quick(context); },
    });
    context.desktop = &desktop;

#if QELT_TEST_HOOKS
    std::unique_ptr<platform::gtk::ControlSocket> control;
    if (const char* path = std::getenv("QELT_CONTROL_SOCKET"); path && *path) {
        auto hooks = host::control_hooks(
            shell, *tray, desktop,
            [&shell] {
                auto list = platform::Json::array();
                for (const auto& e : shell.recorded_events())
                    list.push_back({{"label", e.label}, {"event", e.event}, {"payload", e.payload}});
                return list;
            },
            [&shell](std::string_view label) { return shell.snapshot_png(label); });
        hooks.agent_views = &shell.agent_views();
        auto listening = platform::gtk::ControlSocket::listen(path, std::move(hooks));
        if (!listening) {
            log.line("qelt-desktop: " + listening.error());
            return 1;
        }
        control = std::move(*listening);
    }
#endif

    if (auto started = desktop.setup(args); !started) {
        log.line("не удалось запустить Квелт: " + started.error());
        return 101;
    }
    if (instance.listener)
        instance.listener->start([&shell, &desktop](platform::SecondLaunch launch) {
            shell.main_thread().post(
                [&desktop, args = std::move(launch.args)] { desktop.on_second_instance(args); });
        });
    shell.run();
    pages.flush_stores();
    runtime.stop();
    return exit_code;
}
