/*
 * Keeps the shared tab record in step with the views that still exist, and turns it into view
 * placement and tab-state events. The tab list is pruned under the tab lock before it is used.
 * Calls that wait for the main thread come after the lock is released and work on copies, because
 * that thread takes the same lock; posted tasks may be queued while it is held.
 */
#include "browser/agent_tabs.hpp"

#include <algorithm>

#include "browser/address_policy.hpp"

namespace qelt::browser {

namespace {

bool listed(const AgentTabs& tabs, std::string_view label) {
    return std::ranges::find(tabs.tabs, label) != tabs.tabs.end();
}

// The address of a view, read on the main thread; empty when it is gone or unreadable.
std::string view_url(const AgentApp& app, const std::string& label) {
    if (!app.views->exists(label))
        return {};
    // There are two layers of failure, that of reaching the main thread and that of reading the
    // address; both give an empty string.
    auto read = on_main(app, [&app, &label] { return app.views->url(label); });
    if (!read || !*read)
        return {};
    return **read;
}

} // namespace

// The caller holds the tab lock. `exists` is the one view call open to other threads, so nothing
// here waits for the main thread.
void prune_tabs(const AgentApp& app, AgentTabs& tabs) {
    std::erase_if(tabs.tabs, [&](const std::string& label) { return !app.views->exists(label); });
    // Window mode ends with its last view, so the next opening tries a child view again.
    if (tabs.tabs.empty())
        tabs.windowed = false;
    // A lost active tab is replaced by the last one in the list: with agent-tab-1 and agent-tab-3
    // left and agent-tab-2 active, agent-tab-3 becomes active. An empty list leaves none.
    if (!tabs.active || !listed(tabs, *tabs.active))
        tabs.active = tabs.tabs.empty() ? std::nullopt : std::optional(tabs.tabs.back());
    std::erase_if(tabs.titles, [&](const auto& entry) { return !listed(tabs, entry.first); });
}

Json tabs_state(const AgentApp& app) {
    AgentTabs copy;
    {
        auto held = app.state->tabs.lock();
        // A poisoned lock gives an empty tab list and no other keys.
        if (!held)
            return Json{{"tabs", Json::array()}};
        auto& tabs = **held;
        prune_tabs(app, tabs);
        copy.tabs = tabs.tabs;
        copy.active = tabs.active;
        copy.titles = tabs.titles;
        copy.visible = tabs.visible;
        copy.windowed = tabs.windowed;
    }
    Json list = Json::array();
    for (const auto& label : copy.tabs) {
        // A view that closed after the copy was taken stays in this list with an empty address.
        std::string url = view_url(app, label);
        // A blob document counts as its origin's site.
        std::string host;
        if (auto parsed = url::parse(url))
            host = document_host(*parsed);
        auto title = copy.titles.find(label);
        list.push_back({{"id", label},
                        {"url", url},
                        {"title", title == copy.titles.end() ? std::string() : title->second},
                        {"readOnly", is_read_only_host(*app.state, host)}});
    }
    return Json{{"tabs", std::move(list)},
                {"active", copy.active ? Json(*copy.active) : Json(nullptr)},
                {"windowed", copy.windowed},
                {"visible", copy.visible},
                {"human", app.state->human.load()}};
}

Result<std::string> current_tab(const AgentApp& app) {
    std::string label;
    {
        auto held = TRY(app.state->tabs.lock());
        auto& tabs = *held;
        prune_tabs(app, tabs);
        if (!tabs.active)
            return fail(std::string(browser_closed_text));
        label = *tabs.active;
    }
    // The lock is free again by now, so the view may have closed since the prune.
    if (!app.views->exists(label))
        return fail(std::string(browser_closed_text));
    return label;
}

void eval_in_view(const AgentApp& app, std::string label, std::string script, platform::EvalDone done) {
    app.main->post([views = app.views, label = std::move(label), script = std::move(script),
                    done = std::move(done)]() mutable { views->eval(label, script, std::move(done)); });
}

void attach_to_host(const AgentApp& app, std::string_view window) {
    std::vector<std::string> labels;
    {
        auto held = app.state->tabs.lock();
        if (!held)
            return;
        auto& tabs = **held;
        // An unset host never equals the window, so the first call gets past this test and records
        // it.
        if (tabs.windowed || tabs.host_label == window)
            return;
        prune_tabs(app, tabs);
        labels = tabs.tabs;
        tabs.host_label = std::string(window);
    }
    // Each move waits for the main thread, which takes the main lock too: so without the lock.
    for (const auto& label : labels) {
        if (!app.views->exists(label))
            continue;
        // The outer result belongs to the main-thread call, the inner one to the move itself.
        // Either failure is only logged, and the remaining tabs are still moved.
        auto moved = on_main(
            app, [&app, &label, window = std::string(window)] { return app.views->reparent(label, window); });
        log_failure(*app.log, "[agent-browser] moving " + label + " into " + std::string(window),
                    moved ? *moved : Status(fail(moved.error())));
    }
}

void layout_tabs(const AgentApp& app) {
    auto held = app.state->tabs.lock();
    if (!held)
        return;
    auto& tabs = **held;
    prune_tabs(app, tabs);
    if (tabs.windowed)
        return;
    // NaN fails both comparisons, so it never counts.
    const bool usable = tabs.panel_bounds && tabs.panel_bounds->width >= min_panel_size &&
                        tabs.panel_bounds->height >= min_panel_size;
    for (const auto& label : tabs.tabs) {
        if (!app.views->exists(label))
            continue;
        // At most one tab is shown, and the others are hidden. With no usable rectangle or a
        // hidden panel, even the active tab is hidden.
        if (usable && tabs.visible && tabs.active == label) {
            const auto& b = *tabs.panel_bounds;
            platform::ViewRect rect{b.x, b.y, b.width, b.height};
            // The task runs later, without the lock, so it holds its own copies of the label and
            // rectangle. Bounds are set before showing, so the view does not appear at its old
            // place.
            app.main->post([views = app.views, log = app.log, label, rect] {
                log_failure(*log, "[agent-browser] placing " + label, views->set_bounds(label, rect));
                log_failure(*log, "[agent-browser] showing " + label, views->show(label));
            });
        } else {
            app.main->post([views = app.views, log = app.log, label] {
                log_failure(*log, "[agent-browser] hiding " + label, views->hide(label));
            });
        }
    }
}

void emit_agent_event(const AgentApp& app, Json payload) {
    app.events->emit(platform::agent_event, std::move(payload));
}

void emit_tabs(const AgentApp& app) {
    Json state = tabs_state(app);
    state["kind"] = "tabs";
    emit_agent_event(app, std::move(state));
}

// The task copies the handle, since it can run after the caller has returned.
void spawn_emit_tabs(const AgentApp& app) {
    app.tasks->post([app] { emit_tabs(app); });
}

} // namespace qelt::browser
