// Main-window, session, progress, notification, update-stop and sign-in commands (main thread).

#include "main/commands/commands.hpp"

namespace qelt::host::commands {

Result<Json> open_in_main(AppContext&, const Call& call, std::optional<std::string>) {
    return not_available(call.name);
}

Result<Json> session_ended(AppContext&, const Call& call, bool) {
    return not_available(call.name);
}

Result<Json> set_work_progress(AppContext&, const Call& call, std::uint32_t) {
    return not_available(call.name);
}

Result<Json> notify_open(AppContext&, const Call& call, std::string, std::string, std::optional<std::string>,
                         std::optional<std::string>) {
    return not_available(call.name);
}

Result<Json> update_cancel(AppContext&, const Call& call) {
    return not_available(call.name);
}

Result<Json> auth_callback_take(AppContext&, const Call& call) {
    return not_available(call.name);
}

} // namespace qelt::host::commands
