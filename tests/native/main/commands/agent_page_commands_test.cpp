// The agent browser's page commands (navigation, waiting, page actions, the screenshot) through the
// dispatcher, over the in-memory agent views, whose pages answer as the page script would. The
// waits pause on the harness's timers, which run by its fake clock: the bench moves the clock to
// the next timer whenever nothing else is left to run, so a fifteen-second wait takes no time.

#include "tests/native/support/command_bench.hpp"

#include "browser/page_script.hpp"

#include <atomic>

namespace qelt::testing {
namespace {

const std::string closed = "Браузер закрыт - открой страницу заново через browser_open";
const std::string human_text = "Сейчас браузером управляет человек - дождись, пока он вернёт управление";
const std::string read_only_text =
    "Этот сайт (банк, госуслуги, налоговая или оплата) агенту доступен только для "
    "просмотра: нажимать и вводить здесь может только человек - через «Взять управление»";
const std::string screenshot_text = "Снимок страницы пока доступен только на macOS - используй browser_read";

// One page operation as it reached the page: its name and its arguments.
struct Reached {
    std::string op;
    Json args;
    Json origin; // the only origin a click or a typing may act in; null for the other operations
};

class PageBench : public Bench {
  public:
    explicit PageBench(std::size_t task_threads = 16) : Bench(task_threads) {
        h.agent_views().set_eval_answer([this](std::string_view, std::string_view script) -> Result<Json> {
            auto reached = decode_call(script);
            std::lock_guard hold(mutex_);
            reached_.push_back(reached);
            return page(reached);
        });
    }

    platform::fake::FakeAgentViews& views() { return h.agent_views(); }

    // What the page answers: {"ok":true,"v":...} from the value given, or a page failure.
    std::function<Result<Json>(const Reached&)> answer = [](const Reached&) -> Result<Json> {
        return Json(nullptr);
    };

    std::vector<Reached> reached() {
        std::lock_guard hold(mutex_);
        return reached_;
    }
    std::vector<std::string> ops() {
        std::vector<std::string> out;
        for (const auto& r : reached())
            out.push_back(r.op);
        return out;
    }

    void open(const std::string& url) {
        auto opened = h.call("agent_browser_open", {{"url", url}});
        ASSERT_TRUE(opened) << opened.error();
    }
    Result<Json> call(std::string op, Json args = Json::object()) {
        return h.call("agent_browser_call", {{"op", op}, {"args", args}});
    }
    Result<Json> wait(Json args) {
        const auto id = h.invoke("agent_browser_wait", std::move(args));
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (h.answer_count(id) == 0 && std::chrono::steady_clock::now() < deadline) {
            if (settled(0))
                step();
        }
        return h.wait(id);
    }

    // Whether, within a short slice of pumping the main thread, nothing is left to run but at
    // least `timers` timers (`0`: any number above none). A page's answer is queued for the main
    // thread before the call's own time-out timer could be seen, so a settled bench holds only
    // the waits' pauses (or a page that is silent indeed).
    bool settled(std::size_t timers) {
        auto& t = h.context().timers;
        auto done = [&] {
            const auto n = t.scheduled();
            return h.main().queued() == 0 && (timers == 0 ? n > 0 : n == timers);
        };
        return h.main().run_until(done, 2ms) && done();
    }
    // Pumps until exactly `timers` timers are scheduled and nothing else runs.
    bool parked(std::size_t timers) {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (std::chrono::steady_clock::now() < deadline) {
            if (settled(timers))
                return true;
        }
        return false;
    }
    // Moves the fake clock to the next timer, runs `at_wait` for the step's length and then the
    // timers that are due.
    void step() {
        auto& t = h.context().timers;
        auto due = t.next_due();
        if (!due)
            return;
        const auto by = std::chrono::duration_cast<std::chrono::milliseconds>(*due - h.clock().now());
        h.clock().set(*due);
        if (auto it = at_wait.find(static_cast<long>(by.count())); it != at_wait.end())
            it->second();
        t.run_due();
    }

  private:
    // The call script is "return (" script ")(" op "," args "," attr "," origin ")".
    static Reached decode_call(std::string_view script) {
        const std::string head = "return (" + std::string(browser::page_script()) + ")(";
        EXPECT_TRUE(script.starts_with(head));
        auto rest = script.substr(head.size());
        auto whole = Json::parse("[" + std::string(rest.substr(0, rest.size() - 1)) + "]");
        EXPECT_TRUE(whole[2].get<std::string>().starts_with("data-v"));
        return {whole[0].get<std::string>(), whole[1], whole[3]};
    }
    Result<Json> page(const Reached& reached) {
        auto v = answer(reached);
        if (!v)
            return Json(Json{{"ok", false}, {"error", v.error()}}.dump());
        return Json(Json{{"ok", true}, {"v", *v}}.dump());
    }

    std::mutex mutex_;
    std::vector<Reached> reached_;
};

Json page_state(std::string ready = "complete") {
    return {{"url", "https://example.org/"},
            {"title", "t"},
            {"readyState", ready},
            {"vw", 800},
            {"vh", 600},
            {"scrollY", 0},
            {"height", 600}};
}

TEST(AgentCall, RefusesInOrderHumanTabOperationThenReadOnlySite) {
    PageBench b;
    EXPECT_EQ(b.call("Read"), fail(closed));
    b.h.state().agent.human = true;
    EXPECT_EQ(b.call("Read"), fail(human_text));
    b.h.state().agent.human = false;

    b.open("https://example.org/");
    for (std::string op : {"Read", "read ", "", "eval"})
        EXPECT_EQ(b.call(op), fail("Нет действия " + op)) << op;
    b.h.state().agent.human = true;
    EXPECT_EQ(b.call("read"), fail(human_text));
    b.h.state().agent.human = false;

    ASSERT_TRUE(b.views().navigate("agent-tab-1", "https://www.pay.example.com/order"));
    EXPECT_EQ(b.call("click", {{"target", 1}}), fail(read_only_text));
    EXPECT_EQ(b.call("type", {{"target", 1}, {"text", "x"}}), fail(read_only_text));
    EXPECT_TRUE(b.ops().empty()) << "a refused call reached the page";

    // Reading passes there, and says so.
    b.answer = [](const Reached&) -> Result<Json> { return Json{{"count", 0}}; };
    EXPECT_EQ(b.call("read", {{"maxChars", 500}}), (Json{{"count", 0}, {"readOnly", true}}));
    ASSERT_EQ(b.reached().size(), 1u);
    EXPECT_EQ(b.reached()[0].args, (Json{{"maxChars", 500}}));
}

TEST(AgentCall, PassesArgumentsAndAnswersAndMarksObjectsWithTheLiveSite) {
    PageBench b;
    b.open("https://example.org/");
    const Json values[] = {nullptr, Json::array({1}), "текст", true, 7};
    for (const auto& value : values) {
        b.answer = [&](const Reached&) -> Result<Json> { return value; };
        EXPECT_EQ(b.call("state"), value) << value.dump();
    }
    // A readOnly that the page made up is replaced.
    b.answer = [](const Reached&) -> Result<Json> { return Json{{"clicked", "Купить"}, {"readOnly", true}}; };
    EXPECT_EQ(b.call("click", {{"target", 3}}), (Json{{"clicked", "Купить"}, {"readOnly", false}}));
    // Without an address the object goes back as the page gave it.
    b.views().fail("url", "no address");
    EXPECT_EQ(b.call("read"), (Json{{"clicked", "Купить"}, {"readOnly", true}}));
    EXPECT_EQ(b.call("click"), fail("no address"));
    b.views().succeed("url");

    // Arguments reach the page as sent; its errors come back as they are.
    b.answer = [](const Reached& r) -> Result<Json> {
        if (!r.args.is_object())
            return fail("Cannot read properties of null (reading 'target')");
        return fail("Элемент [" + r.args["target"].dump() +
                    "] не найден - страница изменилась. Прочитай её заново (browser_read)");
    };
    EXPECT_EQ(b.call("inspect", nullptr), fail("Cannot read properties of null (reading 'target')"));
    EXPECT_EQ(b.call("inspect", {{"target", 12}}),
              fail("Элемент [12] не найден - страница изменилась. Прочитай её заново (browser_read)"));
    EXPECT_EQ(b.reached().back().args, (Json{{"target", 12}}));
}

TEST(AgentCall, ClicksAndTypingActOnlyInTheDocumentJudged) {
    PageBench b;
    b.open("https://example.org/");
    b.answer = [](const Reached&) -> Result<Json> { return Json{{"clicked", "Купить"}}; };
    const std::string loading =
        "Страница сменилась или ещё загружается - подожди (browser_wait) и прочитай её заново (browser_read)";
    struct Case {
        std::string address;
        bool pending;
        Result<Json> want;
    };
    const Case cases[] = {
        // The document still shown may be the read-only one: nothing acts until it is replaced.
        {"https://example.org/next", true, fail(loading)},
        // Documents that inherit an origin are judged by it; one without a host is never acted on.
        {"blob:https://www.pay.example.com/1d2e", false, fail(read_only_text)},
        {"about:blank", false, fail(read_only_text)},
        {"data:text/html,<button>x</button>", false, fail(read_only_text)},
        {"http://[::ffff:127.0.0.1]:8080/", false, fail(read_only_text)},
        {"https://www.gov.uk/", false, fail(read_only_text)},
        {"https://gov.ru/", false, fail(read_only_text)},
    };
    ASSERT_TRUE(b.h.call("agent_browser_config", {{"domains", Json::array({"127.0.0.1"})}}));
    for (const auto& c : cases) {
        ASSERT_TRUE(b.views().navigate("agent-tab-1", c.address));
        b.views().set_pending("agent-tab-1", c.pending);
        for (std::string op : {"click", "type"})
            EXPECT_EQ(b.call(op, {{"target", 1}, {"text", "x"}}), c.want) << op << " " << c.address;
    }
    EXPECT_TRUE(b.ops().empty()) << "a refused call reached the page";

    // An allowed document: the page script gets the origin judged, and acts only in it.
    ASSERT_TRUE(b.views().navigate("agent-tab-1", "blob:https://shop.example:8443/1d2e"));
    b.views().set_pending("agent-tab-1", false);
    EXPECT_EQ(b.call("click", {{"target", 1}}), (Json{{"clicked", "Купить"}, {"readOnly", false}}));
    EXPECT_EQ(b.call("read"), (Json{{"clicked", "Купить"}, {"readOnly", false}}));
    ASSERT_EQ(b.reached().size(), 2u);
    EXPECT_EQ(b.reached()[0].origin, "https://shop.example:8443");
    EXPECT_EQ(b.reached()[1].origin, nullptr);
}

TEST(AgentNav, HandsTheNavigationToTheCurrentTab) {
    PageBench b;
    EXPECT_EQ(b.h.call("agent_browser_nav", {{"op", "Back"}}), fail(closed));
    b.open("https://example.org/");
    b.h.state().agent.human = true; // the user's own navigation goes on while they have control
    std::vector<std::string> scripts;
    b.views().set_eval_answer([&](std::string_view, std::string_view script) -> Result<Json> {
        scripts.emplace_back(script);
        return Json(nullptr);
    });
    for (std::string op : {"back", "forward", "stop", "reload"})
        EXPECT_EQ(b.h.call("agent_browser_nav", {{"op", op}}), Json(nullptr)) << op;
    EXPECT_EQ(scripts, (std::vector<std::string>{"history.back()", "history.forward()", "window.stop()"}));
    EXPECT_EQ(b.views().calls().back(), "reload agent-tab-1");
    for (std::string op : {"Back", " back", ""})
        EXPECT_EQ(b.h.call("agent_browser_nav", {{"op", op}}), fail("Нет действия " + op)) << op;
    b.views().fail("reload", "the view cannot reload");
    EXPECT_EQ(b.h.call("agent_browser_nav", {{"op", "reload"}}), fail("the view cannot reload"));
    EXPECT_FALSE(b.h.call("agent_browser_nav", Json::object()));
}

TEST(AgentWait, EndsOnTheTextOnALoadedPageAfter600MsOrAtTheLimit) {
    struct Case {
        const char* name;
        Json args;
        std::function<Result<Json>(int poll)> page; // poll counts from 1
        Result<Json> want;
        std::chrono::milliseconds ends_at;
        std::string op;
    };
    auto with_found = [](bool found) {
        auto v = page_state();
        v["found"] = found;
        return v;
    };
    const Case cases[] = {
        {"ms 0: the first poll's answer",
         {{"ms", 0}},
         [](int) { return page_state("loading"); },
         page_state("loading"),
         250ms,
         "state"},
        {"loaded: never before 600 ms", {}, [](int) { return page_state(); }, page_state(), 750ms, "state"},
        {"loading to the limit",
         {{"ms", 1000}},
         [](int) { return page_state("loading"); },
         page_state("loading"),
         1000ms,
         "state"},
        {"the text on the third poll",
         {{"text", "Готово"}},
         [&](int n) { return with_found(n >= 3); },
         with_found(true),
         750ms,
         "has"},
        {"the text never comes",
         {{"ms", 20000}, {"text", "Готово"}},
         [&](int) { return with_found(false); },
         with_found(false),
         15000ms,
         "has"},
        {"blank text is none",
         {{"text", "  \t "}, {"ms", nullptr}},
         [](int) { return page_state(); },
         page_state(),
         750ms,
         "state"},
        {"every poll fails",
         {{"ms", 0}},
         [](int) -> Result<Json> { return fail("boom"); },
         fail("Страница так и не ответила"),
         250ms,
         "state"},
        {"fails, then answers at the limit",
         {{"ms", 700}},
         [](int n) -> Result<Json> {
             if (n < 3)
                 return fail("boom");
             return page_state("loading");
         },
         page_state("loading"),
         750ms,
         "state"},
    };
    for (const auto& c : cases) {
        PageBench b;
        b.open("https://example.org/");
        int polls = 0;
        b.answer = [&](const Reached&) { return c.page(++polls); };
        const auto start = b.elapsed();
        EXPECT_EQ(b.wait(c.args), c.want) << c.name;
        EXPECT_EQ(b.elapsed() - start, c.ends_at) << c.name;
        for (const auto& r : b.reached()) {
            EXPECT_EQ(r.op, c.op) << c.name;
            EXPECT_EQ(r.args, (Json{{"text", c.op == "has" ? "Готово" : ""}})) << c.name;
        }
    }
}

TEST(AgentWait, SendsTheTextUntrimmedAndSeesTheTabGo) {
    PageBench b;
    EXPECT_EQ(b.wait({{"ms", 5000}}), fail(closed));
    EXPECT_EQ(b.elapsed(), 250ms);

    b.open("https://example.org/");
    b.answer = [](const Reached&) -> Result<Json> { return Json{{"found", false}}; };
    b.at_wait[250] = [&] {
        if (b.reached().size() == 2)
            b.views().vanish("agent-tab-1");
    };
    EXPECT_EQ(b.wait({{"text", " Готово "}}), fail(closed));
    ASSERT_EQ(b.reached().size(), 2u);
    EXPECT_EQ(b.reached()[0].args, (Json{{"text", " Готово "}}));

    for (Json bad : {Json(-1), Json(2.5), Json("3000")})
        EXPECT_FALSE(b.wait({{"ms", bad}})) << bad.dump();
    EXPECT_FALSE(b.wait({{"text", 5}}));
    EXPECT_EQ(b.reached().size(), 2u);
}

// Waits in flight hold no worker: a dozen of them, on an async pool of two threads, all rest on
// the timers together and all end when the page has the text.
TEST(AgentWait, ManyWaitsRestOnTimersNotOnThreads) {
    constexpr std::size_t waits = 12;
    PageBench b(2);
    b.open("https://example.org/");
    std::atomic<bool> ready = false;
    b.answer = [&](const Reached&) -> Result<Json> { return Json{{"found", ready.load()}}; };
    std::vector<std::size_t> ids;
    for (std::size_t i = 0; i < waits; ++i)
        ids.push_back(b.h.invoke("agent_browser_wait", {{"text", "Готово"}, {"ms", 15000}}));
    for (int round = 1; round <= 3; ++round) {
        ASSERT_TRUE(b.parked(waits)) << "round " << round;
        b.step();
    }
    ASSERT_TRUE(b.parked(waits));
    EXPECT_EQ(b.reached().size(), 3 * waits);
    for (auto id : ids)
        EXPECT_EQ(b.h.answer_count(id), 0u);

    ready = true;
    b.step();
    ASSERT_TRUE(b.h.wait_all());
    for (auto id : ids)
        EXPECT_EQ(b.h.wait(id), (Json{{"found", true}}));
    EXPECT_EQ(b.reached().size(), 4 * waits);
    EXPECT_EQ(b.elapsed(), 1000ms);
}

TEST(AgentScreenshot, RefusesOnceTheTabAnswers) {
    PageBench b;
    EXPECT_EQ(b.h.call("agent_browser_screenshot", {{"maxPx", 1280}}), fail(closed));
    b.open("https://example.org/");
    b.h.state().agent.human = true;
    b.answer = [](const Reached&) -> Result<Json> { return page_state(); };
    for (Json args : {Json::object(), Json{{"maxPx", nullptr}}, Json{{"maxPx", 0}}, Json{{"maxPx", 100000}}})
        EXPECT_EQ(b.h.call("agent_browser_screenshot", args), fail(screenshot_text)) << args.dump();
    EXPECT_EQ(b.ops(), std::vector<std::string>(4, "state"));
    EXPECT_EQ(b.reached()[0].args, Json::object());
    EXPECT_FALSE(b.h.call("agent_browser_screenshot", {{"maxPx", "1280"}}));
    b.answer = [](const Reached&) -> Result<Json> { return fail("Ошибка на странице"); };
    EXPECT_EQ(b.h.call("agent_browser_screenshot", Json::object()), fail("Ошибка на странице"));
}

} // namespace
} // namespace qelt::testing
