#pragma once

// The commands that move files between this computer and the service: `upload_file` (a local file
// posted as a multipart form or as the raw body, with progress and cancellation by id),
// `download_save` (the save dialog "Сохранить", then the streamed download), `download_open` (a
// download into the private temporary folder, then the system's opener) and their shared routine
// `fetch_to_file` (a partial file "part-qelt" beside the target, renamed over it at the end).
//
// Threads: every function here blocks until its work has ended; the dispatcher runs them on the
// asynchronous worker pool, never on the main thread. `upload_cancel` is the exception: it only
// marks an id and runs on the main thread.

#include "base/result.hpp"
#include "base/url/url.hpp"
#include "main/app/app_state.hpp"
#include "main/app/service_url.hpp"
#include "platform/bridge.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace qelt::host {

namespace fs = std::filesystem;

// What the transfer commands need of the rest of the host; the command table fills it from the
// desktop services, tests fill it with their own.
struct TransferContext {
    ServiceHosts hosts = ServiceHosts::of_build();
    // Whether `upload_file` may read this path: one the user picked, dropped or captured in this
    // run, or one inside the pages' file-system scope. Unset: every path is refused.
    std::function<bool(const fs::path&)> may_read;
    // The save dialog: title, initial file name, owner window label. The answer is a local path or a
    // file URL, none when the user cancelled. It blocks until the user has answered.
    std::function<std::optional<std::string>(std::string_view title, std::string_view initial_name,
                                             std::string_view owner_label)>
        save_dialog;
    // Hands a file to the program the system registers for its type.
    std::function<Status(const fs::path&)> open_path;
    // The private temporary folder; empty: `private_temp_dir()`.
    fs::path temp_dir;
    // Milliseconds since 1970 (0 before it); unset: the system clock.
    std::function<std::uint64_t()> now_ms;
    // The ids of uploads to stop (the application state's set); none: no upload is ever stopped.
    CancelledUploads* cancelled = nullptr;
    // The partial names of running downloads (the application state's); none: a download only
    // checks that its partial name is not on disk.
    PartialNames* partial_names = nullptr;
};

struct UploadArgs {
    std::string url;
    std::optional<std::string> token;
    std::string path;
    std::optional<std::string> content_type;
    std::string id;
    platform::Json form; // null: raw mode
    std::shared_ptr<platform::Channel> on_progress;
};

struct DownloadArgs {
    std::string url;
    std::optional<std::string> token;
    std::string name;
    std::shared_ptr<platform::Channel> on_progress;
};

// {"body": the reply as text, "status": its code}; a status outside 2xx is an ordinary reply.
Result<platform::Json> upload_file(const UploadArgs& args, const TransferContext& context);
// Marks the id so that its upload stops at its next file piece; replies null.
platform::Json upload_cancel(CancelledUploads& cancelled, const std::string& id);
// The saved file's path, or null when the dialog was cancelled.
Result<platform::Json> download_save(const DownloadArgs& args, const TransferContext& context,
                                     std::string_view owner_label);
// Null once the file was downloaded and handed to the opener.
Result<platform::Json> download_open(const DownloadArgs& args, const TransferContext& context);

// Downloads `address` into `destination` through a partial file beside it, whose name it claims in
// `names` while it runs. `progress` and `names` may be null.
Status fetch_to_file(const url::Url& address, std::string_view token, const fs::path& destination,
                     platform::Channel* progress, PartialNames* names);

// The name offered for a download: the nine characters that file names cannot hold on the
// service's main platform and every control character become a space, then white space (in the
// Unicode sense) is trimmed from both ends.
std::string safe_file_name(std::string_view name);

// The destination with its extension replaced by "part-qelt" (a dot and "part-qelt" appended when
// the name has none; a leading dot starts no extension).
fs::path partial_path_for(const fs::path& destination);

// The per-user temporary folder (mode 0700, owner checked) under $TMPDIR or /tmp.
Result<fs::path> private_temp_dir();

} // namespace qelt::host
