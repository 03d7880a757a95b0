/*
 * Adapts the table's transfer and update calls to the functions that do the work, which never see
 * the command context. Each call builds a fresh context or settings object whose callbacks hide
 * the thread change: a callback posts the dialog or the opener to the main thread and blocks its
 * worker on a future until the answer comes. Cancellation works through shared state, since the
 * objects built here point at the upload and update state that the cancel commands also use.
 */
#include "main/commands/transfer_commands.hpp"

#include <future>

#include "main/app/desktop_services.hpp"
#include "main/transfers/transfers.hpp"
#include "main/update/update.hpp"

namespace qelt::host {

namespace {

// Opens `path` with the opener on the main thread; this worker waits for the outcome.
Status open_and_wait(AppContext& ctx, platform::Opener& opener, const fs::path& path) {
    // Never call this on the main thread: the wait would block the very loop that has to run the
    // posted task. The promise is shared because the opener may call back after the posted task
    // has returned.
    auto outcome = std::make_shared<std::promise<Status>>();
    auto future = outcome->get_future();
    // The path travels as a string of the task's own, but the opener goes by reference and must
    // outlive the task.
    ctx.main.post([&opener, outcome, path = path.string()] {
        opener.open_path(path, [outcome](Status opened) { outcome->set_value(std::move(opened)); });
    });
    try {
        return future.get();
    } catch (const std::future_error&) {
        return fail("the main loop ended before the file was opened");
    }
}

// The context of one call, over the desktop services of the command context. Without them the
// dialog, the opener and file reads are refused.
TransferContext transfer_context(AppContext& ctx) {
    // These are pointers into the shared state, not copies, so a cancel that arrives on another
    // thread reaches a transfer already running.
    TransferContext context;
    context.cancelled = &ctx.state.uploads;
    context.partial_names = &ctx.state.partial_names;
    if (!ctx.services)
        return context;
    const DesktopServices& installed = *ctx.services;
    context.may_read = installed.may_read;
    context.temp_dir = installed.temp_dir;
    if (installed.dialogs) {
        // The callback keeps a reference to the command context, so the transfer context must not
        // outlive it.
        context.save_dialog = [&ctx, dialogs = installed.dialogs](
                                  std::string_view title, std::string_view initial, std::string_view owner) {
            // The dialog lives on the main thread; this worker waits for the user's answer.
            auto answer = std::make_shared<std::promise<std::optional<std::string>>>();
            auto future = answer->get_future();
            // The title, initial name and owner come in as views and are copied, because the task
            // runs later on another thread.
            ctx.main.post([dialogs, answer, title = std::string(title), initial = std::string(initial),
                           owner = std::string(owner)]() mutable {
                dialogs->save(
                    owner, platform::SaveDialogOptions{title, initial, {}},
                    [answer](std::optional<std::string> path) { answer->set_value(std::move(path)); });
            });
            try {
                return future.get();
            } catch (const std::future_error&) {
                return std::optional<std::string>(); // the main loop ended before the dialog answered
            }
        };
    }
    if (installed.opener) {
        context.open_path = [&ctx, opener = installed.opener](const fs::path& path) {
            return open_and_wait(ctx, *opener, path);
        };
    }
    return context;
}

// The build's own settings are the base; the services replace the temporary folder and the exit
// function, and add the package opener when there is one.
UpdateSettings update_settings(AppContext& ctx) {
    UpdateSettings settings = UpdateSettings::of_build();
    if (ctx.services) {
        settings.temp_dir = ctx.services->temp_dir;
        settings.exit_process = ctx.services->exit_process;
        if (auto* opener = ctx.services->opener) {
            // The desktop's software installer: the default application of the package's type.
            settings.open_package = [&ctx, opener](const fs::path& package) {
                // The outcome shrinks to a yes or no here, so the opener's error text does not
                // reach the updater.
                return open_and_wait(ctx, *opener, package).has_value();
            };
        }
    }
    return settings;
}

} // namespace

// The returned function refers to the scope, which must outlive it. An error from the check counts
// as a refusal.
std::function<bool(const std::filesystem::path&)> scope_reader(const platform::PathScope& scope) {
    return [&scope](const std::filesystem::path& path) { return scope.check(path.string()).has_value(); };
}

namespace transfer_commands {

Result<Json> upload_file(AppContext& ctx, const Call&, std::string url, std::optional<std::string> token,
                         std::string path, std::optional<std::string> content_type, std::string id,
                         std::optional<Json> form, Channel on_progress) {
    // A missing form becomes JSON null, so the upload sees one value for "no form".
    UploadArgs args{std::move(url),          std::move(token), std::move(path),
                    std::move(content_type), std::move(id),    form.value_or(Json(nullptr)),
                    std::move(on_progress)};
    return host::upload_file(args, transfer_context(ctx));
}

// The label of the calling window goes along here and not in download_open; the save dialog
// callback takes such a label as its owner.
Result<Json> download_save(AppContext& ctx, const Call& call, std::string url,
                           std::optional<std::string> token, std::string name, Channel on_progress) {
    return host::download_save({std::move(url), std::move(token), std::move(name), std::move(on_progress)},
                               transfer_context(ctx), call.caller.label);
}

Result<Json> download_open(AppContext& ctx, const Call&, std::string url, std::optional<std::string> token,
                           std::string name, Channel on_progress) {
    return host::download_open({std::move(url), std::move(token), std::move(name), std::move(on_progress)},
                               transfer_context(ctx));
}

// Check, install and cancel all work on the same update state, which is how a cancel reaches an
// install in progress. The settings are built anew for each call.
Result<Json> update_check(AppContext& ctx, const Call&) {
    return host::update_check(ctx.state.update, update_settings(ctx));
}

Result<Json> update_install(AppContext& ctx, const Call&, Channel on_progress) {
    return host::update_install(ctx.state.update, update_settings(ctx), std::move(on_progress));
}

Result<Json> update_cancel(AppContext& ctx, const Call&) {
    return host::update_cancel(ctx.state.update);
}

} // namespace transfer_commands
} // namespace qelt::host
