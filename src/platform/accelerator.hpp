#pragma once

// Accelerator texts such as "CommandOrControl+Shift+Space": modifier names and one key name
// joined by "+", names compared without regard to ASCII case. "CommandOrControl" is Control here.

#include "base/result.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace qelt::platform {

enum Modifier : std::uint8_t {
    mod_shift = 1 << 0,
    mod_control = 1 << 1,
    mod_alt = 1 << 2,
    mod_super = 1 << 3,
};

struct Accelerator {
    std::uint8_t modifiers = 0;
    // The key as an X keysym name ("space", "d", "F5", "Return", "comma"): the backend turns it
    // into a key code.
    std::string keysym;

    bool operator==(const Accelerator&) const = default;
};

// Parses an accelerator text; the error names the part that is not understood.
Result<Accelerator> parse_accelerator(std::string_view text);

} // namespace qelt::platform
