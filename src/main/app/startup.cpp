#include "main/app/startup.hpp"

#include "base/files.hpp"
#include "config/app_config.hpp"
#include "config/app_icon.hpp"
#include "main/storage/data_files.hpp"

namespace qelt::host {

namespace {

fs::path webview_dir(XdgFolder which, const char* below_home) {
    auto base = xdg_folder(which).value_or(fs::path("/") / below_home);
    return base / std::string(config::identifier) / "EBWebView";
}

} // namespace

InstanceStart claim_instance(const std::vector<std::string>& args, LogSink& log) {
    auto folder = platform::instance_folder();
    if (!folder)
        return {};
    std::error_code ec;
    platform::SecondLaunch self{args, fs::current_path(ec).string()};
    auto claim = platform::claim_single_instance(*folder, self);
    if (!claim) {
        log.line("[instance] " + claim.error());
        return {};
    }
    if (std::holds_alternative<platform::HandedOver>(*claim))
        return {.handed_over = true};
    return {.listener = std::move(std::get<std::unique_ptr<platform::InstanceListener>>(*claim))};
}

fs::path webview_data_dir() {
    return webview_dir(XdgFolder::data, ".local/share");
}

fs::path webview_cache_dir() {
    return webview_dir(XdgFolder::cache, ".cache");
}

fs::path own_executable(const char* argv0) {
    std::error_code ec;
    auto path = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::absolute(argv0) : path;
}

platform::PluginServicesOptions plugin_options(const Result<fs::path>& temp, platform::Desktop desktop,
                                               platform::EventSink& events, ThreadPool& io,
                                               TimerService& timers) {
    platform::PluginServicesOptions options;
    options.folders = platform::ServiceFolders::from_environment(temp ? *temp : fs::temp_directory_path());
    options.folders.webview_data = {webview_data_dir(), webview_cache_dir()};
    options.desktop = desktop;
    options.events = &events;
    options.io = &io;
    options.timers = &timers;
    return options;
}

fs::path tray_icon_file(const Result<fs::path>& temp, LogSink& log) {
    auto png = config::app_icon_png();
    if (!temp || !png)
        return {};
    auto path = *temp / "qelt-tray-icon.png";
    if (auto written = write_data_file(path, *png, fs::perms(0600)); !written)
        log.line("[start] tray icon not written: " + written.error());
    return path;
}

} // namespace qelt::host
