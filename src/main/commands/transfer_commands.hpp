#pragma once

// The command-table bodies of the transfer and update commands: `upload_file`, `download_save`,
// `download_open`, `update_check`, `update_install` and `update_cancel`. They adapt the table's
// calls to transfers/transfers.hpp and update/update.hpp and reach the desktop services through the
// command context.
//
// Threads: `update_cancel` runs on the main thread; the other bodies run on the async pool and post
// the dialog and the opener to the main thread.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "main/commands/command_table.hpp"
#include "platform/desktop.hpp"
#include "platform/glob.hpp"

namespace qelt::host {

// `may_read` over the pages' file-system scope: the path, resolved, must be inside it.
std::function<bool(const std::filesystem::path&)> scope_reader(const platform::PathScope& scope);

namespace transfer_commands {

using Channel = std::shared_ptr<platform::Channel>;

Result<Json> upload_file(AppContext&, const Call&, std::string url, std::optional<std::string> token,
                         std::string path, std::optional<std::string> content_type, std::string id,
                         std::optional<Json> form, Channel on_progress);
Result<Json> download_save(AppContext&, const Call&, std::string url, std::optional<std::string> token,
                           std::string name, Channel on_progress);
Result<Json> download_open(AppContext&, const Call&, std::string url, std::optional<std::string> token,
                           std::string name, Channel on_progress);
Result<Json> update_check(AppContext&, const Call&);
Result<Json> update_install(AppContext&, const Call&, Channel on_progress);
Result<Json> update_cancel(AppContext&, const Call&);

} // namespace transfer_commands
} // namespace qelt::host
