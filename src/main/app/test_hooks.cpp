/*
 * Gives host tests a way to watch and drive the program. The opener wrapper records addresses in a
 * file, and the control hook turns JSON requests into calls on the tray, the desktop, the shell
 * and the pages' services. The hook holds these by reference, so they must outlive the returned
 * hooks.
 */
#include "main/app/test_hooks.hpp"

#if QELT_TEST_HOOKS

#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/files.hpp"
#include "main/desktop/desktop.hpp"

namespace qelt::host {

namespace {

using platform::Json;

class LoggingOpener final : public platform::Opener {
  public:
    LoggingOpener(std::string path, std::unique_ptr<platform::Opener> inner)
        : path_(std::move(path)), inner_(std::move(inner)) {}
    // The file is opened and closed on each call, so the line is handed to the system before done
    // runs and a test may read it from then on. The precision in the format is needed because a
    // string_view need not end in a null.
    void open_url(std::string_view, std::string_view url, Opened done) override {
        std::FILE* f = std::fopen(path_.c_str(), "a");
        if (!f)
            return done(fail("the opener log does not open"));
        std::fprintf(f, "%.*s\n", int(url.size()), url.data());
        std::fclose(f);
        done({});
    }
    void open_path(std::string_view path, Opened done) override { inner_->open_path(path, std::move(done)); }
    void reveal(std::string_view path, Opened done) override { inner_->reveal(path, std::move(done)); }

  private:
    std::string path_;
    std::unique_ptr<platform::Opener> inner_;
};

// The key is looked up only after contains has found it, so the later typed reads meet a value of
// the type they ask for.
bool has_text(const Json& request, const char* key) {
    return request.contains(key) && request[key].is_string();
}

bool has_int(const Json& request, const char* key) {
    return request.contains(key) && request[key].is_number_integer();
}

} // namespace

std::unique_ptr<platform::Opener> test_opener(std::unique_ptr<platform::Opener> inner) {
    const char* path = std::getenv("QELT_OPENER_LOG");
    // A variable that is set but empty counts as unset.
    if (!path || !*path)
        return inner;
    return std::make_unique<LoggingOpener>(path, std::move(inner));
}

platform::ControlHooks control_hooks(platform::Shell& shell, platform::Tray& tray, Desktop& desktop,
                                     platform::PluginServices& pages) {
    // The answer has three forms: a value (null when there is nothing to tell), a failure text
    // from the shell, or nullopt for an op not handled here. A known op with a missing or wrongly
    // typed field also ends as nullopt: "move" with x given as "5" matches no branch.
    auto extra = [&tray, &desktop, &shell, &pages](std::string_view op,
                                                   const Json& request) -> std::optional<Result<Json>> {
        if (op == "tray") {
            Json items = Json::array();
            for (const auto& item : tray.menu())
                items.push_back({{"id", item.id}, {"text", item.text}});
            return Json(items);
        }
        if (op == "tray_activate" && has_text(request, "id")) {
            // The id is one that the "tray" op lists.
            tray.activate(request["id"].get<std::string>());
            return Json(nullptr);
        }
        if (op == "close" && has_text(request, "label"))
            return Json(desktop.on_close_request(request["label"].get<std::string>()));
        if (op == "move" && has_text(request, "label") && has_int(request, "x") && has_int(request, "y")) {
            if (auto moved = shell.move(request["label"].get<std::string>(), request["x"].get<int>(),
                                        request["y"].get<int>());
                !moved)
                return fail(moved.error());
            return Json(nullptr);
        }
        // The window's close button: its close handler decides.
        if (op == "window_close" && has_text(request, "label")) {
            if (auto closed = shell.close(request["label"].get<std::string>()); !closed)
                return fail(closed.error());
            return Json(nullptr);
        }
        if (op == "drop" && has_text(request, "label") && request.contains("paths") &&
            request["paths"].is_array()) {
            // Entries that are not strings are skipped: ["a", 1, "b"] drops two files.
            std::vector<std::string> paths;
            for (const auto& path : request["paths"])
                if (path.is_string())
                    paths.push_back(path.get<std::string>());
            pages.drag_drop(request["label"].get<std::string>(), platform::PluginServices::DragKind::drop,
                            paths);
            return Json(nullptr);
        }
        return std::nullopt;
    };
    return platform::ControlHooks{shell, {}, std::move(extra)};
}

} // namespace qelt::host

#endif
