// The program's entry point: one instance per user, the GTK shell, the command dispatcher, the
// pages' platform services and the desktop side (windows, tray, shortcuts, notifications, deep
// links).
//
//   qelt-desktop [--hidden] [qelt:...]
//
// Test builds (QELT_TEST_HOOKS) also open the control socket named by QELT_CONTROL_SOCKET.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/log.hpp"
#include "base/spawn.hpp"
#include "base/thread_pool.hpp"
#include "base/timers.hpp"
#include "config/app_config.hpp"
#include "config/app_icon.hpp"
#include "config/assets.hpp"
#include "config/csp.hpp"
#include "config/service_hosts.hpp"
#include "main/app/app_context.hpp"
#include "main/app/app_state.hpp"
#include "main/app/desktop_services.hpp"
#include "main/capture/screen_capture.hpp"
#include "main/commands/command_table.hpp"
#include "main/commands/dispatcher.hpp"
#include "main/commands/transfer_commands.hpp"
#include "main/desktop/desktop.hpp"
#include "main/desktop/tray_menu.hpp"
#include "main/desktop/url_scheme.hpp"
#include "main/storage/data_files.hpp"
#include "main/transfers/transfers.hpp"
#include "platform/gtk/gtk_desktop_services.hpp"
#include "platform/gtk/gtk_secret_key_store.hpp"
#include "platform/gtk/gtk_shell.hpp"
#include "platform/gtk/gtk_shell_services.hpp"
#include "platform/local_pages.hpp"
#include "platform/services.hpp"
#include "platform/single_instance.hpp"
#include "platform/svc_autostart.hpp"
#include "platform/svc_notifier.hpp"
#include "platform/taskbar_progress.hpp"
#if QELT_TEST_HOOKS
#include "platform/gtk/gtk_control_socket.hpp"
#endif

namespace {

namespace fs = std::filesystem;
using namespace qelt;
using Json = nlohmann::json;

std::string env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// $XDG_<kind>_HOME or its default under the home folder.
fs::path xdg_dir(const char* variable, const char* fallback) {
    if (auto value = env(variable); !value.empty() && fs::path(value).is_absolute())
        return value;
    return fs::path(env("HOME")) / fallback;
}

// The web views' own profile folders; the file-system scope always denies them to pages.
fs::path webview_data_dir() {
    return xdg_dir("XDG_DATA_HOME", ".local/share") / std::string(config::identifier) / "EBWebView";
}
fs::path webview_cache_dir() {
    return xdg_dir("XDG_CACHE_HOME", ".cache") / std::string(config::identifier) / "EBWebView";
}

fs::path own_executable(const char* argv0) {
    std::error_code ec;
    auto path = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::absolute(argv0) : path;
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
    settings.data_dir = webview_data_dir().string();
    settings.cache_dir = webview_cache_dir().string();
    settings.ca_file = env("QELT_CA_FILE");
    settings.trusted_hosts = {std::string(config::service_domain()), config::app_host()};
    settings.prefetch_origins = {origin};
#if QELT_TEST_HOOKS
    settings.record_events = true;
#endif
    return settings;
}

#if QELT_TEST_HOOKS
class LoggingOpener final : public platform::Opener {
  public:
    LoggingOpener(std::string path, std::unique_ptr<platform::Opener> inner)
        : path_(std::move(path)), inner_(std::move(inner)) {}
    Status open_url(std::string_view, std::string_view url) override {
        std::FILE* f = std::fopen(path_.c_str(), "a");
        if (!f)
            return fail("the opener log does not open");
        std::fprintf(f, "%.*s\n", int(url.size()), url.data());
        std::fclose(f);
        return {};
    }
    Status open_path(std::string_view path) override { return inner_->open_path(path); }
    Status reveal(std::string_view path) override { return inner_->reveal(path); }

  private:
    std::string path_;
    std::unique_ptr<platform::Opener> inner_;
};
#endif

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);

    // A second launch hands its arguments to the running instance and ends before it makes any
    // window, shortcut or tray icon.
    std::unique_ptr<platform::InstanceListener> instance;
    if (auto folder = platform::instance_folder()) {
        std::error_code ec;
        platform::SecondLaunch self{args, fs::current_path(ec).string()};
        auto claim = platform::claim_single_instance(*folder, self);
        if (claim && std::holds_alternative<platform::HandedOver>(*claim))
            return 0;
        if (claim)
            instance = std::move(std::get<std::unique_ptr<platform::InstanceListener>>(*claim));
        else
            stderr_log().line("[instance] " + claim.error());
    }

    auto shell_made = platform::gtk::GtkShell::create(shell_settings());
    if (!shell_made) {
        std::fprintf(stderr, "qelt-desktop: %s\n", shell_made.error().c_str());
        return 1;
    }
    auto& shell = **shell_made;

    auto& log = stderr_log();
    ThreadPool tasks(
        {.name = "tasks", .min_threads = 2, .max_threads = 8, .on_error = [&log](std::string_view m) {
             log.line("[tasks] " + std::string(m));
         }});
    ThreadPool blocking(
        {.name = "blocking", .min_threads = 1, .max_threads = 4, .on_error = [&log](std::string_view m) {
             log.line("[tasks] " + std::string(m));
         }});
    TimerService timers;
    host::AppState state;
    host::AppContext context{.main = shell.main_thread(),
                             .tasks = tasks,
                             .blocking = blocking,
                             .timers = timers,
                             .events = shell.events(),
                             .log = log,
                             .state = state,
                             .shell = shell};
    host::Dispatcher dispatcher(context, host::default_command_table());
    shell.set_invoke_handler(&dispatcher);

    // The pages' platform services ("plugin:" names), behind the capability grant.
    auto window_of = [&shell](std::string_view label) { return shell.gtk_window(label); };
    auto dialogs = platform::gtk::make_gtk_dialogs(window_of);
    std::unique_ptr<platform::Opener> opener = platform::gtk::make_gtk_opener(window_of);
#if QELT_TEST_HOOKS
    // Test builds write the addresses to QELT_OPENER_LOG, one a line, instead of opening them.
    if (auto log_path = env("QELT_OPENER_LOG"); !log_path.empty())
        opener = std::make_unique<LoggingOpener>(log_path, std::move(opener));
#endif
    auto menus = platform::gtk::make_gtk_popup_menu(window_of);
    auto window_ops = platform::gtk::make_gtk_window_ops(window_of);
    auto notifications = platform::gtk::make_notifications(std::string(config::product_name));
    platform::ShellNotifier notifier(*notifications);
    const auto executable = own_executable(argv[0]);
    platform::XdgAutostart autostart(platform::XdgAutostart::user_folder(), executable);
    platform::ExecRestart restart(executable, std::vector<std::string>(argv, argv + argc));
    auto temp = host::private_temp_dir();
    platform::PluginServicesOptions options;
    options.folders = platform::ServiceFolders::from_environment(temp ? *temp : fs::temp_directory_path());
    options.folders.webview_data = {webview_data_dir(), webview_cache_dir()};
    options.desktop = {dialogs.get(), opener.get(), &notifier, window_ops.get(),
                       menus.get(),   &restart,     &autostart};
    options.events = &shell.events();
    options.io = &blocking;
    options.timers = &timers;
    auto services = platform::PluginServices::create(std::move(options));
    if (!services) {
        std::fprintf(stderr, "qelt-desktop: %s\n", services.error().c_str());
        return 1;
    }
    dispatcher.set_plugin_handler(services->get());
    // Uploads read only what the pages may read; an installed update ends the program.
    host::install_transfer_services({.dialogs = dialogs.get(),
                                     .opener = opener.get(),
                                     .may_read = host::scope_reader((*services)->fs_scope()),
                                     .temp_dir = temp ? *temp : fs::path(),
                                     .exit_process = [&services](int code) {
                                         (*services)->flush_stores();
                                         std::fflush(nullptr);
                                         std::_Exit(code);
                                     }});
    shell.on_window_created([&services](std::string_view label, GtkWidget* window, GtkWidget* view) {
        platform::gtk::attach_window_events(window, view, std::string(label), **services);
    });
    // The desktop side: fixed windows, tray, shortcuts, notifications, deep links.
    const auto data_folder = host::resolve_data_folder();
    auto clipboard = platform::gtk::make_gtk_clipboard(shell.main_thread());
    auto keyboard = platform::gtk::make_xtest_keyboard();
    auto foreground = platform::gtk::make_x11_foreground(shell.main_thread());
    auto shortcuts = platform::gtk::make_x11_shortcuts();
    auto taskbar = platform::gtk::make_launcher_entry_progress(std::string(host::scheme_entry_name));
    auto key_store = platform::gtk::make_secret_key_store();
    host::SessionVault vault(data_folder, *key_store);
    // The tray indicator shows an icon file: the embedded one, written to the private folder.
    fs::path tray_icon;
    if (auto png = config::app_icon_png(); temp && png) {
        tray_icon = *temp / "qelt-tray-icon.png";
        (void)host::write_file_atomic(tray_icon, *png, fs::perms(0600));
    }
    auto tray = platform::gtk::make_tray(tray_icon);

    host::DesktopServices desktop_services;
    desktop_services.clipboard = clipboard.get();
    desktop_services.keyboard = keyboard.get();
    desktop_services.foreground = foreground.get();
    desktop_services.dialogs = dialogs.get();
    desktop_services.fs_scope = &(*services)->fs_scope();
    desktop_services.taskbar = taskbar.get();
    desktop_services.vault = &vault;
    desktop_services.folder = data_folder;
    context.services = &desktop_services;

    int exit_code = 0;
    host::Desktop desktop(host::DesktopParts{
        .shell = shell,
        .shortcuts = *shortcuts,
        .tray = *tray,
        .notifications = *notifications,
        .foreground = *foreground,
        .log = log,
        .state = state,
        .folder = data_folder,
        .open_external = [&opener](const std::string& url) { (void)opener->open_url("main", url); },
        .run_task = [&tasks](std::function<void()> task) { tasks.post(std::move(task)); },
        .after =
            [&timers, &shell](std::chrono::milliseconds delay, std::function<void()> fn) {
                timers.after(delay, [&shell, fn = std::move(fn)]() mutable {
                    shell.main_thread().post(std::move(fn));
                });
            },
        .exit =
            [&shell, &exit_code](int code) {
                exit_code = code;
                shell.quit();
            },
        .grant_folder =
            [&services, &log](const std::string& folder) {
                if (auto granted = (*services)->fs_scope().allow_tree(folder); !granted)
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
    if (auto path = env("QELT_CONTROL_SOCKET"); !path.empty()) {
        auto listening = platform::gtk::ControlSocket::listen(
            path,
            platform::ControlHooks{
                shell,
                [&shell] {
                    Json list = Json::array();
                    for (const auto& e : shell.recorded_events())
                        list.push_back({{"label", e.label}, {"event", e.event}, {"payload", e.payload}});
                    return list;
                },
                [&tray, &desktop, &shell](std::string_view op,
                                          const Json& request) -> std::optional<Result<Json>> {
                    if (op == "tray") {
                        Json items = Json::array();
                        for (const auto& item : tray->menu())
                            items.push_back({{"id", item.id}, {"text", item.text}});
                        return Json(items);
                    }
                    if (op == "tray_activate" && request.contains("id") && request["id"].is_string()) {
                        tray->activate(request["id"].get<std::string>());
                        return Json(nullptr);
                    }
                    if (op == "close" && request.contains("label") && request["label"].is_string()) {
                        auto label = request["label"].get<std::string>();
                        if (desktop.on_close_request(label))
                            return Json(false);
                        return Json(true);
                    }
                    if (op == "move" && request.contains("label") && request["label"].is_string() &&
                        request.contains("x") && request["x"].is_number_integer() && request.contains("y") &&
                        request["y"].is_number_integer()) {
                        if (auto moved = shell.move(request["label"].get<std::string>(),
                                                    request["x"].get<int>(), request["y"].get<int>());
                            !moved)
                            return fail(moved.error());
                        return Json(nullptr);
                    }
                    return std::nullopt;
                }});
        if (!listening) {
            std::fprintf(stderr, "qelt-desktop: %s\n", listening.error().c_str());
            return 1;
        }
        control = std::move(*listening);
    }
#endif

    if (auto started = desktop.setup(args); !started) {
        std::fprintf(stderr, "не удалось запустить Квелт: %s\n", started.error().c_str());
        return 101;
    }
    if (instance)
        instance->start([&shell, &desktop](platform::SecondLaunch launch) {
            shell.main_thread().post(
                [&desktop, args = std::move(launch.args)] { desktop.on_second_instance(args); });
        });
    shell.run();
    (*services)->flush_stores();
    tasks.shutdown(ThreadPool::Drain::drop_queued);
    blocking.shutdown(ThreadPool::Drain::drop_queued);
    return exit_code;
}
