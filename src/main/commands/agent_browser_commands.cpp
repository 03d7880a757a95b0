// The agent browser's page commands: navigation, waiting, page actions and the screenshot. The
// last three answer later: their pauses and page calls run on the program's timers, and each step
// on a short task of the async pool, so no thread waits for a page. The others are in
// agent_browser_tab_commands.cpp; `agent_app` (agent_browser.hpp) gives the agent browser's handle.

#include <algorithm>
#include <array>
#include <memory>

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
            return fail(platform::no_view_text(tab));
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

// The wait's clock: the services' own when the program has them (tests move a fake clock there),
// else the steady clock.
std::chrono::steady_clock::time_point monotonic(const AppContext& ctx) {
    return ctx.services ? ctx.services->monotonic() : std::chrono::steady_clock::now();
}

// One wait in flight: a pause on the timers, then a poll of the page, until the page has what the
// wait wants or the limit has passed.
struct Wait : std::enable_shared_from_this<Wait> {
    AppContext& ctx;
    browser::AgentApp app;
    Later answer;
    std::chrono::milliseconds limit;
    std::chrono::steady_clock::time_point start;
    bool wants_text;
    std::string op;
    Json args;

    Wait(AppContext& ctx, Later answer, std::chrono::milliseconds limit, std::optional<std::string> text)
        : ctx(ctx), app(agent_app(ctx)), answer(std::move(answer)), limit(limit), start(monotonic(ctx)),
          wants_text(text && !browser::trim_white_space(*text).empty()),
          op(wants_text ? "has" : "state"), args{{"text", wants_text ? *text : std::string()}} {}

    void pause() {
        ctx.timers.after(poll_pause,
                         [self = shared_from_this()] { self->ctx.tasks.post([self] { self->poll(); }); });
    }

    void poll() {
        auto tab = browser::current_tab(app);
        if (!tab)
            return answer(fail(tab.error()));
        browser::page_call(app, ctx.timers, *tab, op, args, browser::page_answer_limit, std::nullopt,
                           [self = shared_from_this()](Result<Json> got) { self->judge(std::move(got)); });
    }

    void judge(Result<Json> got) {
        const auto waited = monotonic(ctx) - start;
        if (!got) {
            if (waited >= limit)
                return answer(fail(std::string(never_answered_text)));
            return pause();
        }
        const Json& v = *got;
        if (wants_text && v.is_object() && v.value("found", Json()) == Json(true))
            return answer(v);
        if (!wants_text && v.is_object() && v.value("readyState", Json()) == Json("complete") &&
            waited >= least_loaded_wait)
            return answer(v);
        if (waited >= limit)
            return answer(v);
        pause();
    }
};

} // namespace

Result<Json> agent_browser_nav(AppContext& ctx, const Call&, std::string op) {
    auto app = agent_app(ctx);
    const std::string tab = TRY(browser::current_tab(app));
    if (op != "back" && op != "forward" && op != "stop" && op != "reload")
        return fail(no_such_operation(op));
    TRY(hand_over(app, tab, op));
    return Json(nullptr);
}

Status agent_browser_wait(AppContext& ctx, const Call&, Later answer, std::optional<std::uint64_t> ms,
                          std::optional<std::string> text) {
    const auto limit =
        std::chrono::milliseconds(ms ? std::clamp(*ms, least_wait_ms, most_wait_ms) : default_wait_ms);
    std::make_shared<Wait>(ctx, std::move(answer), limit, std::move(text))->pause();
    return {};
}

Status agent_browser_call(AppContext& ctx, const Call&, Later answer, std::string op, Json args) {
    auto app = agent_app(ctx);
    if (auto refused = browser::human_control_error(*app.state))
        return fail(*refused);
    const std::string tab = TRY(browser::current_tab(app));
    if (std::ranges::find(page_operations, op) == page_operations.end())
        return fail(no_such_operation(op));
    std::optional<std::string> origin;
    if (op == "click" || op == "type")
        origin = TRY(acting_origin(app, tab));
    browser::page_call(app, ctx.timers, tab, op, args, browser::page_answer_limit, origin,
                       [app, tab, answer = std::move(answer)](Result<Json> value) {
                           // The flag tells the site that the tab shows now, which a click may have
                           // changed.
                           if (value && value->is_object()) {
                               if (auto shown = tab_shown(app, tab))
                                   (*value)["readOnly"] = read_only_shown(app, *shown);
                           }
                           answer(std::move(value));
                       });
    return {};
}

Status agent_browser_screenshot(AppContext& ctx, const Call&, Later answer, std::optional<double>) {
    auto app = agent_app(ctx);
    const std::string tab = TRY(browser::current_tab(app));
    browser::page_call(app, ctx.timers, tab, "state", Json::object(), browser::page_answer_limit,
                       std::nullopt, [answer = std::move(answer)](Result<Json> value) {
                           if (!value)
                               return answer(std::move(value));
                           answer(fail(std::string(screenshot_text)));
                       });
    return {};
}

} // namespace qelt::host::commands
