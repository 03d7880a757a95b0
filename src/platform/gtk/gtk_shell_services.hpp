#pragma once

// The GTK/X11 implementations of the shell services. Create them on the main thread after GTK
// is initialised.

#include "base/main_thread.hpp"
#include "platform/shell_services.hpp"

#include <filesystem>
#include <memory>

namespace qelt::platform::gtk {

// XGrabKey on the root window, with every NumLock/CapsLock variant, press and release.
std::unique_ptr<GlobalShortcuts> make_x11_shortcuts();
// The GTK clipboard, reached from any thread through the main thread.
std::unique_ptr<Clipboard> make_gtk_clipboard(MainThread& main);
// XTest keystrokes on a connection of their own (any thread).
std::unique_ptr<Keyboard> make_xtest_keyboard();
// _NET_ACTIVE_WINDOW (or the input focus) and activation requests, on the main thread (callable
// from any thread).
std::unique_ptr<Foreground> make_x11_foreground(MainThread& main);
// Ayatana AppIndicator when an indicator host runs on the session bus, else GtkStatusIcon.
// `icon_png` is the icon file the indicator shows.
std::unique_ptr<Tray> make_tray(const std::filesystem::path& icon_png);
// org.freedesktop.Notifications through libnotify, with a default action for clicks.
std::unique_ptr<Notifications> make_notifications(const std::string& app_name);

} // namespace qelt::platform::gtk
