// The agent browser's page commands: navigation, waiting, page actions and the screenshot, on
// the async pool. The others are in agent_browser_tab_commands.cpp; `agent_app` (agent_browser.hpp)
// gives the agent browser's handle.

#include <algorithm>
#include <array>
#include <thread>

#include "base/url/url.hpp"
#include "browser/address_policy.hpp"
#include "browser/agent_tabs.hpp"
#include "browser/page_call.hpp"
#include "browser/text.hpp"
#include "main/app/desktop_services.hpp"
#include "main/commands/agent_browser.hpp"
#include "main/commands/commands.hpp"

namespace qelt::host::commands {

namespace {

using namespace std::chrono_literals;

constexpr std::string_view read_only_site_text =
    "Этот сайт (банк, госуслуги, налоговая или оплата) агенту доступен только для просмотра: нажимать "
    "и вводить здесь может только человек - через «Взять управление»";
constexpr std::string_view never_answered_text = "Страница так и не ответила";
constexpr std::string_view page_loading_text =
    "Страница сменилась или ещё загружается - подожди (browser_wait) и прочитай её заново (browser_read)";
constexpr std::string_view screenshot_text =
    "Снимок страницы пока доступен только на macOS - используй browser_read";

constexpr std::array page_operations{"state", "has", "back", "read", "inspect", "click", "type", "scroll"};

// The wait's pause before every poll, its limits, and the least time before a loaded page ends a
// wait without a text.
constexpr auto poll_pause = 250ms;
constexpr std::uint64_t default_wait_ms = 3000, least_wait_ms = 200, most_wait_ms = 15000;
constexpr auto least_loaded_wait = 600ms;

std::string no_such_operation(std::string_view op) {
    return "Нет действия " + std::string(op);
}

// Whether the agent may only read in a document at this address: its origin's host is read-only,
// or it has none (an address the parser refuses has none either).
bool read_only_address(const browser::AgentApp& app, std::string_view address) {
    auto parsed = url::parse(address);
    return !parsed || browser::is_read_only_document(*app.state, *parsed);
}

// What the tab view shows, read on the main thread: its address, and whether a navigation is
// pending (then the address is the coming page's while the document shown is still the old one).
struct Shown {
    bool pending;
    std::string address;
};
Result<Shown> tab_shown(const browser::AgentApp& app, const std::string& tab) {
    auto seen = TRY(browser::on_main(app, [&]() -> Result<Shown> {
        auto pending = TRY(app.views->navigation_pending(tab));
        auto address = TRY(app.views->url(tab));
        return Shown{pending, std::move(address)};
    }));
    return seen;
}

// Whether the agent may only read in what the tab shows: while a navigation is pending, or in a
// read-only document.
bool read_only_shown(const browser::AgentApp& app, const Shown& shown) {
    return shown.pending || read_only_address(app, shown.address);
}

// Before a click or a typing: the origin of the document they may act in, or the refusal. A
// pending navigation refuses; the page script checks the origin again in the document it runs
// in, so a document that changed after this look is not acted on either.
Result<std::string> acting_origin(const browser::AgentApp& app, const std::string& tab) {
    auto looked = TRY(tab_shown(app, tab));
    if (looked.pending)
        return fail(std::string(page_loading_text));
    auto parsed = url::parse(looked.address);
    if (!parsed || browser::is_read_only_document(*app.state, *parsed))
        return fail(std::string(read_only_site_text));
    return parsed->origin().serialize();
}

// Hands a navigation of the tab view to it on the main thread; does not wait for the navigation.
Status hand_over(const browser::AgentApp& app, const std::string& tab, std::string_view op) {
    return TRY(browser::on_main(app, [&]() -> Status {
        if (op == "reload")
            return app.views->reload(tab);
        if (!app.views->exists(tab))
            return fail("no view " + tab);
        const std::string script = op == "back"      ? "history.back()"
                                   : op == "forward" ? "history.forward()"
                                                     : "window.stop()";
        app.views->eval(tab, script, [log = app.log, tab, op = std::string(op)](Result<Json> done) {
            log_failure(*log, "[agent-browser] " + op + " in " + tab,
                        done ? Status() : Status(fail(done.error())));
        });
        return {};
    }));
}

// The wait's pause and clock: the services' own when the program has them (tests move a fake
// clock there), else the steady clock.
void pause(const AppContext& ctx, std::chrono::milliseconds duration) {
    if (ctx.services)
        ctx.services->wait(duration);
    else
        std::this_thread::sleep_for(duration);
}
std::chrono::steady_clock::time_point monotonic(const AppContext& ctx) {
    return ctx.services ? ctx.services->monotonic() : std::chrono::steady_clock::now();
}

} // namespace

Result<Json> agent_browser_nav(AppContext& ctx, const Call&, std::string op) {
    auto app = agent_app(ctx);
    const std::string tab = TRY(browser::current_tab(app));
    if (op != "back" && op != "forward" && op != "stop" && op != "reload")
        return fail(no_such_operation(op));
    TRY(hand_over(app, tab, op));
    return Json(nullptr);
}

Result<Json> agent_browser_wait(AppContext& ctx, const Call&, std::optional<std::uint64_t> ms,
                                std::optional<std::string> text) {
    auto app = agent_app(ctx);
    const auto limit =
        std::chrono::milliseconds(ms ? std::clamp(*ms, least_wait_ms, most_wait_ms) : default_wait_ms);
    const auto start = monotonic(ctx);
    const bool wants_text = text && !browser::trim_white_space(*text).empty();
    const std::string op = wants_text ? "has" : "state";
    const Json args{{"text", wants_text ? *text : std::string()}};
    for (;;) {
        pause(ctx, poll_pause);
        const std::string tab = TRY(browser::current_tab(app));
        auto answer = browser::page_call(app, ctx.blocking, tab, op, args);
        const auto waited = monotonic(ctx) - start;
        if (!answer) {
            if (waited >= limit)
                return fail(std::string(never_answered_text));
            continue;
        }
        const Json& v = *answer;
        if (wants_text && v.is_object() && v.value("found", Json()) == Json(true))
            return v;
        if (!wants_text && v.is_object() && v.value("readyState", Json()) == Json("complete") &&
            waited >= least_loaded_wait)
            return v;
        if (waited >= limit)
            return v;
    }
}

Result<Json> agent_browser_call(AppContext& ctx, const Call&, std::string op, Json args) {
    auto app = agent_app(ctx);
    if (auto refused = browser::human_control_error(*app.state))
        return fail(*refused);
    const std::string tab = TRY(browser::current_tab(app));
    if (std::ranges::find(page_operations, op) == page_operations.end())
        return fail(no_such_operation(op));
    std::optional<std::string> origin;
    if (op == "click" || op == "type")
        origin = TRY(acting_origin(app, tab));
    auto value =
        TRY(browser::page_call(app, ctx.blocking, tab, op, args, browser::page_answer_limit, origin));
    // The flag tells the site that the tab shows now, which a click may have changed.
    if (value.is_object()) {
        if (auto shown = tab_shown(app, tab))
            value["readOnly"] = read_only_shown(app, *shown);
    }
    return value;
}

Result<Json> agent_browser_screenshot(AppContext& ctx, const Call&, std::optional<double>) {
    auto app = agent_app(ctx);
    const std::string tab = TRY(browser::current_tab(app));
    TRY(browser::page_call(app, ctx.blocking, tab, "state", Json::object()));
    return fail(std::string(screenshot_text));
}

} // namespace qelt::host::commands
