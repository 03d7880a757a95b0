// The desktop commands that wait: paste, uploads, downloads and updates (async pool).

#include "main/commands/commands.hpp"

namespace qelt::host::commands {

Result<Json> paste_text(AppContext&, const Call& call, std::string, std::optional<bool>) {
    return not_available(call.name);
}

Result<Json> upload_file(AppContext&, const Call& call, std::string, std::optional<std::string>, std::string,
                         std::optional<std::string>, std::string, std::optional<Json>, Channel) {
    return not_available(call.name);
}

Result<Json> download_save(AppContext&, const Call& call, std::string, std::optional<std::string>,
                           std::string, Channel) {
    return not_available(call.name);
}

Result<Json> download_open(AppContext&, const Call& call, std::string, std::optional<std::string>,
                           std::string, Channel) {
    return not_available(call.name);
}

Result<Json> update_check(AppContext&, const Call& call) {
    return not_available(call.name);
}

Result<Json> update_install(AppContext&, const Call& call, Channel) {
    return not_available(call.name);
}

} // namespace qelt::host::commands
