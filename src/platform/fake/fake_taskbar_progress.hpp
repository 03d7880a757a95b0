#pragma once

// The in-memory taskbar progress: it records each state it is given and can be told to fail.

#include "platform/taskbar_progress.hpp"

#include <optional>
#include <string>
#include <vector>

namespace qelt::platform::fake {

class FakeTaskbarProgress final : public TaskbarProgress {
  public:
    struct Set {
        std::string window;
        bool busy = false;
        bool operator==(const Set&) const = default;
    };
    Status set_busy(std::string_view window, bool busy) override;

    std::vector<Set> calls;
    std::optional<std::string> failure; // set: every call fails with it (and is still recorded)
};

} // namespace qelt::platform::fake
