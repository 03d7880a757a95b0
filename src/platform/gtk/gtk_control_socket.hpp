#pragma once

// The control socket of test builds: a Unix socket that speaks platform/control_protocol.hpp on
// the main loop. Made only when the program was built with QELT_TEST_HOOKS.

#include <memory>
#include <string>

#include "platform/control_protocol.hpp"

namespace qelt::platform::gtk {

class ControlSocket {
  public:
    // Listens at `path` (mode 0600, replacing a stale socket file). Main thread.
    static Result<std::unique_ptr<ControlSocket>> listen(const std::string& path, ControlHooks hooks);
    ~ControlSocket();

    struct native;

  private:
    explicit ControlSocket(std::unique_ptr<native> n);
    std::unique_ptr<native> native_;
};

class GtkShell;

// Listens at the path in QELT_CONTROL_SOCKET (none when it is unset), with `hooks` given the
// shell's delivered events, its windows' pictures and its agent views.
Result<std::unique_ptr<ControlSocket>> listen_for_tests(GtkShell& shell, ControlHooks hooks);

} // namespace qelt::platform::gtk
