// Chat and site-preview windows (main thread).

#include "main/commands/commands.hpp"

namespace qelt::host::commands {

Result<Json> open_chat_window(AppContext&, const Call& call, std::string, std::optional<std::string>) {
    return not_available(call.name);
}

Result<Json> open_site_preview(AppContext&, const Call& call, std::string, std::string, std::string) {
    return not_available(call.name);
}

} // namespace qelt::host::commands
