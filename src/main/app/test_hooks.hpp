#pragma once

// What test builds (QELT_TEST_HOOKS) add to the program: the opener log and the host's own
// operations of the control socket that host tests drive. Release builds compile none of it.
//
// Main thread.

#if QELT_TEST_HOOKS

#include <functional>
#include <memory>

#include "platform/control_protocol.hpp"
#include "platform/desktop.hpp"
#include "platform/services.hpp"
#include "platform/shell_services.hpp"

namespace qelt::host {

class Desktop;

// With QELT_OPENER_LOG set, an opener that appends each address it is given to that file, one a
// line, instead of opening it; paths still go to `inner`. Otherwise `inner` itself.
std::unique_ptr<platform::Opener> test_opener(std::unique_ptr<platform::Opener> inner);

// The control socket's hooks: the protocol's own ops and the host's ops "tray", "tray_activate"
// {id}, "close" {label} (true when the window may close), "move" {label, x, y} and "window_close"
// {label} (as the close button does), and "drop" {label, paths}: the files dropped on a window, handed
// on as the window's own drop handler hands them once it has read them from the drag. The backend
// adds what only it knows (delivered events, window pictures, agent views).
platform::ControlHooks control_hooks(platform::Shell& shell, platform::Tray& tray, Desktop& desktop,
                                     platform::PluginServices& pages);

} // namespace qelt::host

#endif
