// The program's entry point and composition root: one instance per user, the GTK backend's
// pieces, the runtime that runs the commands, the pages' platform services and the desktop side
// (windows, tray, shortcuts, notifications, deep links).
//
//   qelt-desktop [--hidden] [qelt:...]
//
// Test builds (QELT_TEST_HOOKS) also open the control socket named by QELT_CONTROL_SOCKET.

#include <cstdlib>
#include <string>
#include <vector>

#include "base/log.hpp"
#include "base/sodium_ready.hpp"
#include "config/app_config.hpp"
#include "config/app_icon.hpp"
#include "config/assets.hpp"
#include "config/csp.hpp"
#include "config/service_hosts.hpp"
#include "main/app/host_runtime.hpp"
#include "main/app/startup.hpp"
#include "main/app/test_hooks.hpp"
#include "main/desktop/url_scheme.hpp"
#include "main/transfers/transfers.hpp"
#include "platform/gtk/gtk_desktop_services.hpp"
#include "platform/gtk/gtk_shell.hpp"
#include "platform/services.hpp"
#include "platform/svc_autostart.hpp"
#include "platform/svc_notifier.hpp"
#if QELT_TEST_HOOKS
#include "platform/gtk/gtk_control_socket.hpp"
#endif

using namespace qelt;

namespace {

// Collects what the GTK shell needs at creation, which is why it takes nothing from the runtime or
// the desktop, both built later.
platform::gtk::ShellSettings shell_settings() {
    platform::gtk::ShellSettings settings;
    settings.assets = [](std::string_view path) { return config::assets::get(path); };
    settings.csp = config::content_security_policy();
    settings.page_config = {{"serviceOrigin", config::service_origin()}};
    settings.icon_png = config::app_icon_png();
    settings.data_dir = host::webview_data_dir().string();
    settings.cache_dir = host::webview_cache_dir().string();
    // A variable that is set but empty still counts as set; only an absent one leaves the shell's
    // default.
    if (const char* ca_file = std::getenv("QELT_CA_FILE"))
        settings.ca_file = ca_file;
    settings.trusted_hosts = {std::string(config::service_domain()), config::app_host()};
    settings.prefetch_origins = {config::service_origin()};
#if QELT_TEST_HOOKS
    settings.record_events = true;
#endif
    return settings;
}

} // namespace

// Wires the parts together as locals that point at each other, so declaration order matters:
// destruction runs in reverse, and whatever is borrowed must be declared before its borrower.
// Returns 1 when a part cannot be created, 101 when the desktop's setup fails, and otherwise the
// code given to the quit callback.
int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    auto& log = stderr_log();
    // libsodium has to be initialised before its other functions are used, so this comes ahead of
    // all the other parts.
    if (auto ready = sodium_ready(); !ready) {
        log.line("qelt-desktop: " + ready.error());
        return 1;
    }
    // A second launch hands its arguments to the running instance and ends before it makes any
    // window, shortcut or tray icon.
    auto instance = host::claim_instance(args, log);
    // Handing over counts as success, hence 0.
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
    const auto temp = host::private_temp_dir();
    auto pieces = platform::gtk::make_gtk_desktop_pieces(shell, std::string(config::product_name),
                                                         std::string(host::scheme_entry_name),
                                                         host::tray_icon_file(temp, log));
#if QELT_TEST_HOOKS
    // The replacement must happen before the raw opener pointer is taken for the plugin options
    // below; otherwise the pages would keep a pointer to the opener that was moved away.
    pieces.opener = host::test_opener(std::move(pieces.opener));
#endif

    // The pages' platform services ("plugin:" names), behind the capability grant.
    platform::ShellNotifier notifier(*pieces.notifications);
    const auto executable = host::own_executable(argv[0]);
    platform::XdgAutostart autostart(platform::XdgAutostart::user_folder(), executable);
    // Passes the full argument list including argv[0], unlike `args`, which leaves it out.
    platform::ExecRestart restart(executable, std::vector<std::string>(argv, argv + argc));
    // The services receive plain pointers to the pieces, notifier, restart and autostart objects,
    // all declared earlier so that they outlive them.
    auto services = platform::PluginServices::create(
        host::plugin_options(temp,
                             {pieces.dialogs.get(), pieces.opener.get(), &notifier, pieces.window_ops.get(),
                              pieces.menus.get(), &restart, &autostart},
                             shell.events(), runtime.blocking(), runtime.timers()));
    if (!services) {
        log.line("qelt-desktop: " + services.error());
        return 1;
    }
    auto& pages = **services;
    runtime.dispatcher().set_plugin_handler(&pages);
    shell.serve_bodies(
        [&pages](std::string_view label, std::string_view token) { return pages.claim_body(label, token); });
    // Registered before desktop.setup and shell.run, so that windows created from then on get
    // their events attached. The callback holds `pages` by reference.
    shell.on_window_created([&pages](std::string_view label, GtkWidget* window, GtkWidget* view) {
        platform::gtk::attach_window_events(window, view, std::string(label), pages);
    });

    // The desktop side: fixed windows, tray, shortcuts, notifications, deep links.
    const auto data_folder = host::resolve_data_folder();
    host::SessionVault vault(data_folder, *pieces.key_store, log);
    auto desktop_services = host::desktop_services(pieces, pages, vault, data_folder, temp);
    // The context exists before the services and the desktop do, so its pointers are filled in
    // step by step; this one must be set before commands that need it can run.
    context.services = &desktop_services;
    context.agent_views = &shell.agent_views();
    int exit_code = 0;
    // The callback stores the code before it asks the shell to quit, because main reads exit_code
    // after shell.run returns. exit_code is captured by reference and therefore declared before
    // the desktop.
    host::Desktop desktop(host::desktop_parts(shell, pieces, runtime, pages, log, data_folder, executable,
                                              [&shell, &exit_code](int code) {
                                                  exit_code = code;
                                                  shell.quit();
                                              }));
    context.desktop = &desktop;

#if QELT_TEST_HOOKS
    // Kept in a local declared after the desktop and pages it works on, so it is destroyed before
    // them.
    auto control =
        platform::gtk::listen_for_tests(shell, host::control_hooks(shell, *pieces.tray, desktop, pages));
    if (!control) {
        log.line("qelt-desktop: " + control.error());
        return 1;
    }
#endif

    if (auto started = desktop.setup(args); !started) {
        log.line("не удалось запустить Квелт: " + started.error());
        return 101;
    }
    // Comes after setup, so the arguments of a later launch reach a desktop that is already set
    // up.
    host::listen_for_launches(instance, shell, desktop);
    shell.run();
    // The stores are flushed while the runtime is still up, since the page services were built on
    // its blocking and timer facilities. The runtime is then stopped before the locals it points
    // to, such as the pages and the desktop, are destroyed.
    pages.flush_stores();
    runtime.stop();
    return exit_code;
}
