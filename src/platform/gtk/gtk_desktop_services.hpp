#pragma once

// The GTK implementations of the pages' desktop pieces (platform/desktop.hpp), and the signal
// wiring that turns a window's resizes and file drops into the services' window events.
//
// Main thread only; create them after GTK is initialised. Windows are found by label through the
// shell's lookup, so a window that has gone is "no window <label>".

#include "platform/desktop.hpp"
#include "platform/desktop_pieces.hpp"
#include "platform/services.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

typedef struct _GtkWindow GtkWindow;
typedef struct _GtkWidget GtkWidget;

namespace qelt::platform::gtk {

class GtkShell;

// The GtkWindow of a label, or null.
using WindowLookup = std::function<GtkWindow*(std::string_view label)>;

// GtkFileChooserNative (the portal's dialog where one runs, else GTK's own) and GtkMessageDialog,
// modal over the calling window.
std::unique_ptr<Dialogs> make_gtk_dialogs(WindowLookup windows);
// The default handler of an address or of a file's type, watched for a quick failure, and the file
// manager's ShowItems call (else the folder itself) to reveal an item.
std::unique_ptr<Opener> make_gtk_opener(WindowLookup windows);
// A GtkMenu popped up at the pointer.
std::unique_ptr<PopupMenu> make_gtk_popup_menu(WindowLookup windows);
// Iconify, maximise, close (as the close button does), the dark-theme preference, move drags.
std::unique_ptr<WindowOps> make_gtk_window_ops(WindowLookup windows);

// Every GTK and X11 piece of the desktop side, over the shell's windows and main thread:
// notifications under `app_name`, taskbar progress for the launcher entry `launcher_entry`, and the
// tray showing the icon file `tray_icon`.
DesktopPieces make_gtk_desktop_pieces(GtkShell& shell, const std::string& app_name,
                                      const std::string& launcher_entry,
                                      const std::filesystem::path& tray_icon);

// Sends "window-resized" when the window's size changes and "drag-drop" while files are dragged
// over `view` and dropped on it. `services` must outlive the widgets.
void attach_window_events(GtkWidget* window, GtkWidget* view, std::string label, PluginServices& services);

// Lets a press near an edge or corner of the frameless, resizable `window` resize it (the system's
// resize drag), over the web view `view` that fills it. Framed and fixed-size windows are left alone.
void attach_resize_edges(GtkWidget* window, GtkWidget* view);

// A fixed-size window (one the person cannot resize) is a resizable GTK window held at one size by
// equal minimum and maximum size hints, so that the program alone changes its size. A window GTK is
// told is not resizable gets at least its natural size, and a web view's natural height is one its
// page had earlier, so such a window would grow but not shrink back.
// `hold_window_size` marks `window` fixed-size and holds it at `width` by `height` (logical).
void hold_window_size(GtkWidget* window, int width, int height);
bool window_size_held(GtkWidget* window);

} // namespace qelt::platform::gtk
