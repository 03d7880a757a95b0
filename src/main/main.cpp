// The program's entry point: the GTK shell, the command dispatcher and the main window.
//
//   qelt-desktop [--hidden]
//
// Test builds (QELT_TEST_HOOKS) also open the control socket named by QELT_CONTROL_SOCKET.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "base/log.hpp"
#include "base/thread_pool.hpp"
#include "base/timers.hpp"
#include "config/app_config.hpp"
#include "config/app_icon.hpp"
#include "config/assets.hpp"
#include "config/csp.hpp"
#include "config/service_hosts.hpp"
#include "main/app_context.hpp"
#include "main/app_state.hpp"
#include "main/command_table.hpp"
#include "main/data_files.hpp"
#include "main/dispatcher.hpp"
#include "main/transfers.hpp"
#include "platform/gtk/gtk_shell.hpp"
#include "platform/gtk/shell_services_gtk.hpp"
#include "platform/gtk/svc_desktop_gtk.hpp"
#include "platform/local_pages.hpp"
#include "platform/services.hpp"
#include "platform/svc_autostart.hpp"
#include "platform/svc_notifier.hpp"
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

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    const bool hidden = std::find(args.begin(), args.end(), "--hidden") != args.end();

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
    auto opener = platform::gtk::make_gtk_opener(window_of);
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
    // The project folders granted before stay readable and writable for the pages.
    for (const auto& folder : host::read_folders(host::resolve_data_folder()))
        if (auto granted = (*services)->fs_scope().allow_tree(folder); !granted)
            log.line("[start] folder not granted: " + folder + ": " + granted.error());
    shell.on_window_created([&services](std::string_view label, GtkWidget* window, GtkWidget* view) {
        platform::gtk::attach_window_events(window, view, std::string(label), **services);
    });
    // Closing the main window ends the program until the tray takes over closing.
    shell.set_close_handler([&shell](std::string_view label) {
        if (label == "main")
            shell.quit();
        return true;
    });

#if QELT_TEST_HOOKS
    std::unique_ptr<platform::gtk::ControlSocket> control;
    if (auto path = env("QELT_CONTROL_SOCKET"); !path.empty()) {
        auto listening = platform::gtk::ControlSocket::listen(
            path,
            platform::ControlHooks{
                shell, [&shell] {
                    Json list = Json::array();
                    for (const auto& e : shell.recorded_events())
                        list.push_back({{"label", e.label}, {"event", e.event}, {"payload", e.payload}});
                    return list;
                }});
        if (!listening) {
            std::fprintf(stderr, "qelt-desktop: %s\n", listening.error().c_str());
            return 1;
        }
        control = std::move(*listening);
    }
#endif

    auto created = shell.create_window({.label = "main",
                                        .url = platform::page_url("/index.html"),
                                        .title = std::string(config::product_name),
                                        .width = 1200,
                                        .height = 800,
                                        .min_width = 400,
                                        .min_height = 400,
                                        .visible = !hidden});
    if (!created) {
        std::fprintf(stderr, "qelt-desktop: %s\n", created.error().c_str());
        return 1;
    }
    shell.run();
    (*services)->flush_stores();
    tasks.shutdown(ThreadPool::Drain::drop_queued);
    blocking.shutdown(ThreadPool::Drain::drop_queued);
    return 0;
}
