#pragma once

// The pages' notification service over the shell's notifications. Page notifications take ids
// from a range of their own, so a click on one (which the host answers by showing the main window
// when it knows no action for the id) never runs the action of a notification the host showed.
//
// Main thread, like `Notifications`.

#include "platform/desktop.hpp"
#include "platform/shell_services.hpp"

#include <cstdint>

namespace qelt::platform {

class ShellNotifier final : public Notifier {
  public:
    static constexpr std::uint32_t first_id = 0x40000000;
    explicit ShellNotifier(Notifications& notifications) : notifications_(notifications) {}
    Status notify(std::string_view title, std::string_view body) override {
        return notifications_.show(next_id_++, std::string(title), std::string(body));
    }

  private:
    Notifications& notifications_;
    std::uint32_t next_id_ = first_id;
};

} // namespace qelt::platform
