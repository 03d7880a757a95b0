/*
 * Turns one line of JSON into a call on the shell, the agent views or a host hook, and the outcome
 * into one JSON answer. The line must parse to an object with a string `op`, then the branch for
 * that operation checks the arguments it needs; a failed check answers with an error before the
 * shell or a hook is called. Every branch but eval responds before the function returns, while
 * eval hands its answer to a completion callback. No state is kept here between requests.
 */
#include "platform/control_protocol.hpp"

#include "base/files.hpp"

namespace qelt::platform {

void handle_control_request(ControlHooks& hooks, std::string_view line, std::function<void(Json)> respond) {
    // With exceptions off, malformed text gives a discarded value, which is not an object:
    // `{"id":1,` ends as "bad request" with a null id instead of throwing.
    auto request = Json::parse(line, nullptr, false);
    // Read before the checks below, so a rejected request such as `{"id":7}` is still answered
    // under id 7.
    Json id = request.is_object() && request.contains("id") ? request["id"] : Json(nullptr);
    auto ok = [id](Json value) { return Json{{"id", id}, {"ok", true}, {"value", std::move(value)}}; };
    auto error = [id](std::string text) {
        return Json{{"id", id}, {"ok", false}, {"error", std::move(text)}};
    };
    if (!request.is_object() || !request.contains("op") || !request["op"].is_string()) {
        respond(error("bad request"));
        return;
    }
    const auto op = request["op"].get<std::string>();
    if (op == "eval") {
        if (!request.contains("label") || !request["label"].is_string() || !request.contains("script") ||
            !request["script"].is_string()) {
            respond(error("eval needs label and script"));
            return;
        }
        const auto label = request["label"].get<std::string>();
        // Captured by value, since the script may finish after this function's locals are gone.
        auto done = [respond, ok, error](Result<Json> result) {
            respond(result ? ok(std::move(*result)) : error(result.error()));
        };
        // The shell wins when both know the label. A label that neither knows goes to the shell
        // too, so its answer comes from there.
        if (!hooks.shell.has_window(label) && hooks.agent_views && hooks.agent_views->exists(label))
            hooks.agent_views->eval(label, request["script"].get<std::string>(), std::move(done));
        else
            hooks.shell.eval(label, request["script"].get<std::string>(), std::move(done));
    } else if (op == "windows") {
        Json list = Json::array();
        for (const auto& w : hooks.shell.windows())
            list.push_back({{"label", w.label}, {"url", w.url}, {"title", w.title}, {"visible", w.visible}});
        respond(ok(std::move(list)));
    } else if (op == "state") {
        // A missing label, one that is not a string and a window without state all end as none and
        // share one error text.
        auto state = request.contains("label") && request["label"].is_string()
                         ? hooks.shell.window_state(request["label"].get<std::string>())
                         : std::nullopt;
        if (!state) {
            respond(error("no state for that window"));
            return;
        }
        respond(ok({{"x", state->x},
                    {"y", state->y},
                    {"outerWidth", state->outer_width},
                    {"outerHeight", state->outer_height},
                    {"innerWidth", state->inner_width},
                    {"innerHeight", state->inner_height},
                    {"visible", state->visible},
                    {"minimized", state->minimized},
                    {"maximized", state->maximized},
                    {"fullscreen", state->fullscreen},
                    {"focused", state->focused},
                    {"decorated", state->decorated},
                    {"nativeId", state->native_id}}));
    } else if (op == "events") {
        // Without a recorder the answer is an empty list, not an error.
        respond(ok(hooks.recorded_events ? hooks.recorded_events() : Json::array()));
    } else if (op == "emit") {
        if (!request.contains("event") || !request["event"].is_string()) {
            respond(error("emit needs event"));
            return;
        }
        hooks.shell.events().emit(request["event"].get<std::string>(),
                                  request.value("payload", Json(nullptr)));
        respond(ok(nullptr));
    } else if (op == "bridge_secret") {
        auto secret = request.contains("label") && request["label"].is_string()
                          ? hooks.shell.bridge_secret(request["label"].get<std::string>())
                          : std::nullopt;
        respond(secret ? ok(*secret) : error("no bridge for that window"));
    } else if (op == "snapshot" && hooks.snapshot) {
        // Without the hook "snapshot" falls through to `extra`, and if that declines it, to the
        // unknown op error.
        if (!request.contains("label") || !request["label"].is_string() || !request.contains("path") ||
            !request["path"].is_string()) {
            respond(error("snapshot needs label and path"));
            return;
        }
        auto png = hooks.snapshot(request["label"].get<std::string>());
        if (png) {
            // A failed write replaces the pixels with its own error, so the one answer below
            // covers both failures.
            if (auto written = write_file_atomic(request["path"].get<std::string>(), *png); !written)
                png = fail(written.error());
        }
        respond(png ? ok(nullptr) : error(png.error()));
    } else if (op == "quit") {
        // The answer goes first, because it might not get out once the main loop has been told to
        // end.
        respond(ok(nullptr));
        hooks.shell.quit();
    } else if (auto answer = hooks.extra ? hooks.extra(op, request) : std::nullopt) {
        // The outer optional says whether the host knows the op, the inner result holds its value
        // or error text; hence the double dereference.
        respond(*answer ? ok(**answer) : error(answer->error()));
    } else {
        respond(error("unknown op " + op));
    }
}

} // namespace qelt::platform
