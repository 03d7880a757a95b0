// The shortcut settings commands (main thread).

#include "main/commands/commands.hpp"

namespace qelt::host::commands {

Result<Json> shortcuts_get(AppContext&, const Call& call) {
    return not_available(call.name);
}

Result<Json> shortcut_set(AppContext&, const Call& call, std::string, std::optional<std::string>) {
    return not_available(call.name);
}

} // namespace qelt::host::commands
