// The agent browser's commands that open pages, place and list its tabs, and the four that answer
// at once on the main thread (the read-only list, human control, show and close).

#include <algorithm>
#include <cmath>

#include "browser/address_policy.hpp"
#include "browser/agent_open.hpp"
#include "browser/agent_tabs.hpp"
#include "browser/agent_window.hpp"
#include "main/app/desktop_services.hpp"
#include "main/commands/agent_browser.hpp"
#include "main/commands/commands.hpp"

namespace qelt::host::commands {

namespace {

using platform::agent_window_label;

// This label can also stand in the tab list. Such an entry is the window itself, so the closing
// commands compare against it and destroy it through the shell instead of closing a view.
const std::string agent_window(agent_window_label);

// The main-thread part of showing the agent window: shown, unminimised and focused.
void bring_forward(AppContext& ctx) {
    // The three steps are independent: a failure is logged and the next step is still tried.
    log_failure(ctx.log, "[agent-browser] showing the window", ctx.shell.show(agent_window));
    log_failure(ctx.log, "[agent-browser] unminimising the window", ctx.shell.unminimize(agent_window));
    log_failure(ctx.log, "[agent-browser] focusing the window", ctx.shell.focus(agent_window));
}

} // namespace

// The handle holds pointers into ctx, so neither it nor a callback that captured a copy may
// outlive ctx. The values are matched to the fields of AgentApp by position, so a change of order
// there must be repeated here. The folder stays unset when the program has no services.
browser::AgentApp agent_app(AppContext& ctx) {
    std::optional<std::filesystem::path> folder;
    if (ctx.services)
        folder = ctx.services->folder.dir;
    return {&ctx.state.agent, ctx.agent_views, &ctx.shell, &ctx.events,
            &ctx.main,        &ctx.tasks,      &ctx.log,   folder};
}

// Replaces the whole list instead of adding to it. The entries are prepared before the lock is
// taken, so the lock is held only for the move.
Result<Json> agent_browser_config(AppContext& ctx, const Call&, std::vector<std::string> domains) {
    auto kept = browser::read_only_entries(domains);
    // A poisoned list keeps what it had; the call still succeeds.
    if (auto held = ctx.state.agent.read_only_domains.lock())
        **held = std::move(kept);
    return Json(nullptr);
}

// The flag changes before any window work, so commands running meanwhile already see who has
// control. With an agent window the title follows the flag both ways, but the window comes forward
// only when a person takes over. Without one, taking over focuses the current tab's view, and
// giving back does nothing more.
Result<Json> agent_browser_human(AppContext& ctx, const Call&, bool on) {
    auto app = agent_app(ctx);
    ctx.state.agent.human.exchange(on);
    if (ctx.shell.has_window(agent_window)) {
        log_failure(ctx.log, "[agent-browser] the window's title",
                    ctx.shell.set_title(agent_window,
                                        on ? browser::human_window_title : browser::agent_window_title));
        if (on)
            bring_forward(ctx);
    } else if (on) {
        if (auto tab = browser::current_tab(app))
            log_failure(ctx.log, "[agent-browser] focusing " + *tab, ctx.agent_views->focus(*tab));
    }
    return Json(nullptr);
}

// With an agent window the answer is true, even if a step of bringing it forward failed. Without
// one, the open event is sent whether or not a tab exists, and the answer tells whether there is a
// current tab.
Result<Json> agent_browser_show(AppContext& ctx, const Call&) {
    if (ctx.shell.has_window(agent_window)) {
        bring_forward(ctx);
        return Json(true);
    }
    auto app = agent_app(ctx);
    browser::emit_agent_event(app, Json{{"kind", "open"}});
    return Json(browser::current_tab(app).has_value());
}

Result<Json> agent_browser_close(AppContext& ctx, const Call&) {
    auto app = agent_app(ctx);
    ctx.state.agent.human.store(false);
    // The labels are moved out under a short lock, so other commands find an empty list while the
    // views close. If the lock cannot be had, the list here stays empty and no view is closed, but
    // the window still is.
    std::vector<std::string> taken;
    if (auto held = ctx.state.agent.tabs.lock())
        taken = std::exchange((**held).tabs, {});
    // No lock while views and the window close.
    for (const auto& label : taken)
        if (label != agent_window && ctx.agent_views->exists(label))
            log_failure(ctx.log, "[agent-browser] closing " + label, ctx.agent_views->close(label));
    if (ctx.shell.has_window(agent_window))
        log_failure(ctx.log, "[agent-browser] closing the window", ctx.shell.destroy(agent_window));
    // The host, the panel and the tab counter stay: the next tab takes the next number.
    if (auto held = ctx.state.agent.tabs.lock()) {
        auto& tabs = **held;
        tabs.active.reset();
        tabs.titles.clear();
        tabs.windowed = false;
    }
    // Sent after the lock's scope has ended and the state is reset, so listeners are told of the
    // final state.
    browser::emit_tabs(app);
    return Json(nullptr);
}

// Unlike agent_browser_go, this is refused while a person has control, and it announces the
// opening with an event. A read-only site may still be opened; the reply just says so.
Result<Json> agent_browser_open(AppContext& ctx, const Call& call, std::string url,
                                std::optional<bool> new_tab) {
    auto app = agent_app(ctx);
    // Before the address is looked at: a person's control comes first.
    if (auto refused = browser::human_control_error(ctx.state.agent))
        return fail(*refused);
    auto address = browser::normalize_agent_url(url);
    if (!address)
        return fail(address.error());
    // Judged by the host of the requested address, so a later redirect does not change the flag in
    // this reply.
    const bool read_only = browser::is_read_only_host(ctx.state.agent, address->host);
    if (auto opened = browser::agent_open_url(app, call.caller.label, *address, new_tab.value_or(false));
        !opened)
        return fail(opened.error());
    browser::emit_agent_event(app, Json{{"kind", "open"}});
    // The reply does not wait for this task. The window is looked up when the task runs, as it may
    // have come or gone since; ctx is captured by reference and must still exist then.
    ctx.main.post([&ctx] {
        if (ctx.shell.has_window(agent_window))
            log_failure(ctx.log, "[agent-browser] showing the window", ctx.shell.show(agent_window));
    });
    return Json{{"url", address->href()}, {"readOnly", read_only}};
}

// Has no check for human control, so it also works while a person is in charge. It answers with
// the state of the tabs instead of the address.
Result<Json> agent_browser_go(AppContext& ctx, const Call& call, std::string url,
                              std::optional<bool> new_tab) {
    auto app = agent_app(ctx);
    auto address = browser::normalize_agent_url(url);
    if (!address)
        return fail(address.error());
    if (auto opened = browser::agent_open_url(app, call.caller.label, *address, new_tab.value_or(false));
        !opened)
        return fail(opened.error());
    return browser::tabs_state(app);
}

// Records where the calling window wants the tab views, then applies it. The lock covers only the
// state change and is released before the views are attached and laid out.
Result<Json> agent_browser_panel(AppContext& ctx, const Call& call, double x, double y, double width,
                                 double height, bool visible) {
    auto app = agent_app(ctx);
    const std::string& window = call.caller.label;
    {
        // A poisoned lock ends the command here, before any view is touched.
        auto held = ctx.state.agent.tabs.lock();
        if (!held)
            return fail(held.error());
        auto& tabs = **held;
        if (!visible) {
            // Another window cannot hide the tab views that the host shows.
            if (tabs.host_label && *tabs.host_label != window)
                return Json(nullptr);
            tabs.visible = false;
        } else {
            tabs.visible = true;
            // One non-finite number leaves the earlier bounds in force, though the panel still
            // becomes visible. Negative values are cut to 0 one by one: x = -5 with width 300
            // gives x = 0 and width 300, not 295.
            if (std::isfinite(x) && std::isfinite(y) && std::isfinite(width) && std::isfinite(height))
                tabs.panel_bounds = browser::PanelRect{std::max(x, 0.0), std::max(y, 0.0),
                                                       std::max(width, 0.0), std::max(height, 0.0)};
        }
    }
    if (visible)
        browser::attach_to_host(app, window);
    // Runs for hiding too, since the flag set above only takes effect in the views through the
    // layout.
    browser::layout_tabs(app);
    return Json(nullptr);
}

// The operation is checked before any state is touched, and a missing id counts as an empty label.
// Selecting a label that is not listed changes nothing and is not an error; the reply then shows
// the tabs as they are.
Result<Json> agent_browser_tab(AppContext& ctx, const Call&, std::string op, std::optional<std::string> id) {
    if (op != "select" && op != "close" && op != "list")
        return fail("Нет действия " + op);
    auto app = agent_app(ctx);
    const std::string target = id.value_or("");
    if (op == "select") {
        auto held = ctx.state.agent.tabs.lock();
        if (!held)
            return fail(held.error());
        auto& tabs = **held;
        if (std::ranges::find(tabs.tabs, target) != tabs.tabs.end())
            tabs.active = target;
    } else if (op == "close") {
        if (!platform::is_agent_label(target))
            return fail(std::string("Нет такой вкладки"));
        // The view or window closes later on the main thread, while the list is updated right
        // away, so the reply can leave out a tab whose view still exists.
        if (ctx.agent_views->exists(target))
            ctx.main.post([&ctx, target] {
                if (target == agent_window)
                    log_failure(ctx.log, "[agent-browser] closing the window",
                                ctx.shell.destroy(agent_window));
                else
                    log_failure(ctx.log, "[agent-browser] closing " + target, ctx.agent_views->close(target));
            });
        auto held = ctx.state.agent.tabs.lock();
        if (!held)
            return fail(held.error());
        auto& tabs = **held;
        auto at = std::ranges::find(tabs.tabs, target);
        const bool was_listed = at != tabs.tabs.end();
        // Taken before the erase, which invalidates the iterator.
        const auto position = static_cast<std::size_t>(at - tabs.tabs.begin());
        std::erase(tabs.tabs, target);
        if (tabs.active == target) {
            // The tab that moves into the closed one's place becomes active, or the new last one.
            // With A, B, C: closing active B (position 1) selects C; closing active C (position 2)
            // selects min(2, 1) = 1, which is B.
            if (was_listed && !tabs.tabs.empty())
                tabs.active = tabs.tabs[std::min(position, tabs.tabs.size() - 1)];
            else
                tabs.active.reset();
        }
        // Control goes back to the agent when no tab is left.
        if (tabs.tabs.empty())
            ctx.state.agent.human.store(false);
    }
    browser::layout_tabs(app);
    Json reply = browser::tabs_state(app);
    // A plain listing changes no tabs, so it sends no event; the other operations do, even when
    // they found nothing to change.
    if (op != "list")
        browser::emit_tabs(app);
    return reply;
}

} // namespace qelt::host::commands
