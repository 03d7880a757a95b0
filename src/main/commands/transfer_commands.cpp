#include "main/commands/transfer_commands.hpp"

#include <future>
#include <mutex>

#include "main/transfers/transfers.hpp"
#include "main/update/update.hpp"

namespace qelt::host {

namespace {

std::mutex services_lock;
TransferServices& services() {
    static TransferServices installed;
    return installed;
}

TransferServices current_services() {
    std::lock_guard guard(services_lock);
    return services();
}

// The context of one call, over the services installed at start-up.
TransferContext transfer_context(AppContext& ctx) {
    TransferServices installed = current_services();
    TransferContext context;
    context.may_read = installed.may_read;
    context.temp_dir = installed.temp_dir;
    if (installed.dialogs) {
        context.save_dialog = [&ctx, dialogs = installed.dialogs](
                                  std::string_view title, std::string_view initial, std::string_view owner) {
            // The dialog lives on the main thread; this worker waits for the user's answer.
            auto answer = std::make_shared<std::promise<std::optional<std::string>>>();
            auto future = answer->get_future();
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
        context.open_path = [&ctx, opener = installed.opener](const fs::path& path) -> Status {
            auto opened = ctx.main.call([&] { return opener->open_path(path.string()); });
            if (!opened)
                return fail(opened.error());
            return *opened;
        };
    }
    return context;
}

UpdateSettings update_settings() {
    UpdateSettings settings = UpdateSettings::of_build();
    TransferServices installed = current_services();
    settings.temp_dir = installed.temp_dir;
    settings.exit_process = installed.exit_process;
    return settings;
}

} // namespace

void install_transfer_services(TransferServices installed) {
    std::lock_guard guard(services_lock);
    services() = std::move(installed);
}

std::function<bool(const std::filesystem::path&)> scope_reader(const platform::PathScope& scope) {
    return [&scope](const std::filesystem::path& path) { return scope.check(path.string()).has_value(); };
}

namespace transfer_commands {

Result<Json> upload_file(AppContext& ctx, const Call&, std::string url, std::optional<std::string> token,
                         std::string path, std::optional<std::string> content_type, std::string id,
                         std::optional<Json> form, Channel on_progress) {
    UploadArgs args{std::move(url),          std::move(token), std::move(path),
                    std::move(content_type), std::move(id),    form.value_or(Json(nullptr)),
                    std::move(on_progress)};
    return host::upload_file(args, transfer_context(ctx));
}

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

Result<Json> update_check(AppContext& ctx, const Call&) {
    return host::update_check(ctx.state.update, update_settings());
}

Result<Json> update_install(AppContext& ctx, const Call&, Channel on_progress) {
    return host::update_install(ctx.state.update, update_settings(), std::move(on_progress));
}

Result<Json> update_cancel(AppContext& ctx, const Call&) {
    return host::update_cancel(ctx.state.update);
}

} // namespace transfer_commands
} // namespace qelt::host
