#pragma once

// The platform's desktop pieces that the host runs on, made together by the backend after its
// shell (platform/gtk/gtk_desktop_services.hpp) and handed to the composition root, which owns them
// for the program's life.

#include <memory>

#include "platform/desktop.hpp"
#include "platform/key_store.hpp"
#include "platform/shell_services.hpp"
#include "platform/taskbar_progress.hpp"

namespace qelt::platform {

struct DesktopPieces {
    // The pages' pieces (platform/desktop.hpp).
    std::unique_ptr<Dialogs> dialogs;
    std::unique_ptr<Opener> opener;
    std::unique_ptr<PopupMenu> menus;
    std::unique_ptr<WindowOps> window_ops;
    // The shell services (platform/shell_services.hpp).
    std::unique_ptr<Notifications> notifications;
    std::unique_ptr<Clipboard> clipboard;
    std::unique_ptr<Keyboard> keyboard;
    std::unique_ptr<Foreground> foreground;
    std::unique_ptr<GlobalShortcuts> shortcuts;
    std::unique_ptr<Tray> tray;
    std::unique_ptr<TaskbarProgress> taskbar;
    // Where the session-sealing key is kept.
    std::unique_ptr<KeyStore> key_store;
};

} // namespace qelt::platform
