/*
 * Builds the callbacks an agent view carries: addresses are checked against the navigation policy,
 * and page loads and titles turn into events and tab-state broadcasts. The callbacks outlive the
 * call that makes them, so they capture copies of the handle and the label, not references. They
 * run on the main thread, and the tab-state work they cause goes to the task pool.
 */
#include "browser/agent_handlers.hpp"

#include "browser/address_policy.hpp"
#include "browser/agent_tabs.hpp"
#include "browser/text.hpp"

namespace qelt::browser {

namespace {

bool allowed(std::string_view address, bool top) {
    auto parsed = url::parse(address);
    if (!parsed)
        return false;
    return top ? is_allowed_top_navigation(*parsed) : is_allowed_navigation(*parsed);
}

} // namespace

platform::AgentViewHandlers agent_view_handlers(const AgentApp& app, std::string label) {
    platform::AgentViewHandlers h;
    h.navigation = [](std::string_view address) { return allowed(address, false); };
    // A data document may fill a frame of a page, never the tab itself.
    h.top_navigation = [](std::string_view address) { return allowed(address, true); };
    // The page's new window never opens; an allowed address loads in the same view instead.
    h.new_window = [app, label = std::move(label)](std::string_view address) {
        if (!allowed(address, true) || !app.views->exists(label))
            return;
        log_failure(*app.log, "[agent-browser] the new window's address in " + label,
                    app.views->navigate(label, address));
    };
    h.download = [](std::string_view) { return false; };
    h.page_load = [app](std::string_view view, std::string_view address, bool finished) {
        // The start of a load only refreshes the tab state; its finish also sends a "load" event
        // first.
        if (finished) {
            auto parsed = url::parse(address);
            emit_agent_event(app, Json{{"kind", "load"},
                                       {"tab", std::string(view)},
                                       {"url", parsed ? parsed->href() : std::string(address)}});
        }
        spawn_emit_tabs(app);
    };
    h.title = [app](std::string_view view, std::string_view title) {
        // With a poisoned lock the title is dropped, but the broadcast still goes out.
        if (auto held = app.state->tabs.lock())
            (**held).titles[std::string(view)] = first_code_points(title, max_title_chars);
        spawn_emit_tabs(app);
    };
    return h;
}

} // namespace qelt::browser
