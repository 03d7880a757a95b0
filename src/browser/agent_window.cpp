/*
 * Creates the fallback agent window and resets shared state when it is destroyed. Creation visits
 * the main thread twice and waits both times: once to read the main window's placement, once to
 * build the window from the filled options. The position is computed between the two visits, and a
 * missing placement only leaves it unset.
 */
#include "browser/agent_window.hpp"

#include <algorithm>
#include <cmath>

#include "browser/agent_handlers.hpp"
#include "browser/agent_tabs.hpp"

namespace qelt::browser {

namespace {

constexpr int gap = 8;

// The main window's placement data, when it is shown and the shell answers every query.
std::optional<MainPlacement> main_placement(const AgentApp& app) {
    auto asked = on_main(app, [&app]() -> std::optional<MainPlacement> {
        auto state = app.shell->window_state("main");
        if (!state || !state->visible)
            return std::nullopt;
        auto monitor = app.shell->window_monitor("main");
        if (!monitor)
            return std::nullopt;
        return MainPlacement{*monitor, state->x, state->y, state->outer_width};
    });
    return asked ? *asked : std::nullopt;
}

} // namespace

std::optional<std::pair<int, int>> agent_window_position(const std::optional<MainPlacement>& main) {
    if (!main || !(main->monitor.scale > 0))
        return std::nullopt;
    // Shell values are physical pixels, the window's sizes logical ones, so all are divided by the
    // scale first. At scale 1.5, a main window at x 150 and 900 wide gives 100 + 600 + 8 = 708;
    // 708 + 1200 = 1908 fits a monitor 2880 (1920 logical) wide.
    const double f = main->monitor.scale;
    const double mx = main->monitor.x / f, my = main->monitor.y / f;
    const double mw = main->monitor.width / f, mh = main->monitor.height / f;
    const double px = main->x / f, py = main->y / f, pw = main->outer_width / f;
    const double x = px + pw + gap;
    if (mx + mw < x + agent_window_width || my + mh < py + agent_window_height)
        return std::nullopt;
    return std::pair{static_cast<int>(std::lround(x)), static_cast<int>(std::lround(std::max(py, my)))};
}

platform::AgentWindowOptions min_size_400(platform::AgentWindowOptions options, double width) {
    options.min_width = static_cast<int>(std::lround(width));
    options.min_height = 400;
    return options;
}

std::optional<std::string> agent_data_dir(const AgentApp& app) {
    if (!app.data_folder)
        return std::nullopt;
    return (*app.data_folder / std::string(platform::agent_window_label)).string();
}

Result<std::string> create_agent_window(const AgentApp& app, const url::Url& address) {
    const std::string label(platform::agent_window_label);
    platform::AgentWindowOptions options;
    options.view.label = label;
    options.view.url = address.href();
    options.title = std::string(agent_window_title);
    options.width = agent_window_width;
    options.height = agent_window_height;
    options = min_size_400(std::move(options), 480);
    options.view.handlers = agent_view_handlers(app, label);
    options.view.data_dir = agent_data_dir(app);
    options.position = agent_window_position(main_placement(app));
    // The callback outlives this call, so it holds its own copy of `app`.
    options.destroyed = [app] { agent_window_destroyed(app); };
    // The inner TRY passes on a failed hand-over to the main thread, the outer one the shell's own
    // error. Capturing `options` by reference relies on the wait.
    TRY(TRY(on_main(app, [&app, &options] { return app.views->create_window(options); })));
    return label;
}

void agent_window_destroyed(const AgentApp& app) {
    // Cleared before the events, so that the tab state sent last no longer reports human control.
    app.state->human.store(false);
    emit_agent_event(app, Json{{"kind", "closed"}});
    emit_tabs(app);
}

} // namespace qelt::browser
