#include "browser/agent_open.hpp"

#include <algorithm>

#include "browser/agent_handlers.hpp"
#include "browser/agent_tabs.hpp"
#include "browser/agent_window.hpp"

namespace qelt::browser {

namespace {

// Runs a main-thread view operation and waits for its outcome.
template <class F> Status on_main_status(const AgentApp& app, F fn) {
    return TRY(on_main(app, std::move(fn)));
}

Status navigate(const AgentApp& app, const std::string& label, const std::string& address) {
    return on_main_status(app, [&] { return app.views->navigate(label, address); });
}

void close_views(const AgentApp& app, std::vector<std::string> labels) {
    for (auto& label : labels)
        app.main->post([views = app.views, log = app.log, label = std::move(label)] {
            log_failure(*log, "[agent-browser] closing " + label, views->close(label));
        });
}

// Window mode after a failed child view: the agent window shows the address, and the list holds
// its label alone. The tab views that leave the list are closed, so none stays over the panel.
Status fall_back_to_window(const AgentApp& app, const std::string& why, const url::Url& address) {
    app.log->line("[agent-browser] дочерний WebView не создался (" + escape_line_breaks(why) +
                  ") - отдельное окно");
    const std::string window(platform::agent_window_label);
    if (app.views->exists(window)) {
        if (auto moved = navigate(app, window, address.href()); !moved)
            return moved;
    } else if (auto made = create_agent_window(app, address); !made) {
        return fail(made.error());
    }
    std::vector<std::string> dropped;
    {
        auto held = app.state->tabs.lock();
        if (!held)
            return fail(held.error());
        auto& tabs = **held;
        for (auto& label : tabs.tabs)
            if (label != window)
                dropped.push_back(std::move(label));
        tabs.windowed = true;
        tabs.tabs = {window};
        tabs.active = window;
    }
    close_views(app, std::move(dropped));
    return {};
}

// Steps 3 to 9: a new tab view, or the agent window in window mode or as the fallback.
Status open_new(const AgentApp& app, std::string_view window, const url::Url& address) {
    std::string label;
    std::optional<PanelRect> bounds;
    std::size_t count = 0;
    bool windowed = false;
    {
        auto held = app.state->tabs.lock();
        if (!held)
            return fail(held.error());
        auto& tabs = **held;
        prune_tabs(app, tabs);
        // The number is used up even when the opening fails below.
        ++tabs.next_tab;
        label = std::string(platform::agent_tab_prefix) + std::to_string(tabs.next_tab);
        bounds = tabs.panel_bounds;
        count = tabs.tabs.size();
        windowed = tabs.windowed;
    }
    if (windowed) {
        const std::string agent(platform::agent_window_label);
        if (!app.views->exists(agent))
            return fail(std::string(window_gone_text));
        return navigate(app, agent, address.href());
    }
    if (count >= max_tabs)
        return fail(too_many_tabs_text());

    platform::AgentViewOptions options;
    options.label = label;
    options.url = address.href();
    options.data_dir = agent_data_dir(app);
    options.handlers = agent_view_handlers(app, label);
    platform::ViewRect rect{0, 0, 1, 1};
    if (bounds)
        rect = {bounds->x, bounds->y, std::max(bounds->width, 1.0), std::max(bounds->height, 1.0)};
    auto added = on_main_status(app, [&] {
        auto made = app.views->add_child(options, window, rect);
        // Hidden until a panel rectangle is known.
        if (made && !bounds)
            log_failure(*app.log, "[agent-browser] hiding " + label, app.views->hide(label));
        return made;
    });
    if (!added)
        return fall_back_to_window(app, added.error(), address);

    auto held = app.state->tabs.lock();
    if (!held) {
        // Unlisted, the view would stay over the panel for good.
        close_views(app, {label});
        return fail(held.error());
    }
    auto& tabs = **held;
    tabs.host_label = std::string(window);
    tabs.tabs.push_back(label);
    tabs.active = label;
    return {};
}

} // namespace

std::string too_many_tabs_text() {
    return "Открыто уже " + std::to_string(max_tabs) + " вкладок - закройте лишние";
}

Status agent_open_url(const AgentApp& app, std::string_view window, const url::Url& address, bool new_tab) {
    attach_to_host(app, window);
    auto current = current_tab(app);
    if (current && !new_tab) {
        if (auto moved = navigate(app, *current, address.href()); !moved)
            return moved;
    } else if (auto opened = open_new(app, window, address); !opened) {
        return opened;
    }
    layout_tabs(app);
    emit_tabs(app);
    return {};
}

} // namespace qelt::browser
