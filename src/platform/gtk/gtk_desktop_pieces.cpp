// The desktop side's GTK and X11 pieces, made together after the shell.

#include "platform/gtk/gtk_desktop_services.hpp"
#include "platform/gtk/gtk_secret_key_store.hpp"
#include "platform/gtk/gtk_shell.hpp"
#include "platform/gtk/gtk_shell_services.hpp"

namespace qelt::platform::gtk {

// Builds every piece in one call. `shell` is captured by reference in the lookup and also lends
// its main thread to the clipboard and the foreground piece, so it must outlive the returned
// pieces.
DesktopPieces make_gtk_desktop_pieces(GtkShell& shell, const std::string& app_name,
                                      const std::string& launcher_entry,
                                      const std::filesystem::path& tray_icon) {
    // The dialogs, the opener and the popup menu keep copies of this lookup and call it with a
    // label later.
    auto window_of = [&shell](std::string_view label) { return shell.gtk_window(label); };
    // Designated initialisers must follow the member order of DesktopPieces, and the makers run in
    // that order.
    return DesktopPieces{
        .dialogs = make_gtk_dialogs(window_of),
        .opener = make_gtk_opener(window_of),
        .menus = make_gtk_popup_menu(window_of),
        .window_ops = make_gtk_window_ops(window_of),
        .notifications = make_notifications(app_name),
        .clipboard = make_gtk_clipboard(shell.main_thread()),
        .keyboard = make_xtest_keyboard(),
        .foreground = make_x11_foreground(shell.main_thread()),
        .shortcuts = make_x11_shortcuts(),
        .tray = make_tray(tray_icon),
        .taskbar = make_launcher_entry_progress(launcher_entry),
        .key_store = make_secret_key_store(),
    };
}

} // namespace qelt::platform::gtk
