// The agent browser's tabs, window and commands through the dispatcher, over the in-memory shell
// and agent views. The commands that run as tasks wait for the main thread, which the harness
// pumps while it waits for their replies.

#include "tests/native/support/command_bench.hpp"

#include "browser/agent_window.hpp"

namespace qelt::testing {
namespace {

using browser::AgentTabs;

// Adds the agent browser's commands and events to the common bench. The command helpers return the
// dispatcher's reply unchecked, so each test decides whether a refusal is expected. Event lists
// run from the start of the test, which is why tests note a count first and then compare against
// it.
class AgentBench : public Bench {
  public:
    platform::fake::FakeAgentViews& views() { return h.agent_views(); }

    // The "agent-browser" events so far.
    std::vector<Json> agent_events() {
        std::vector<Json> out;
        for (const auto& e : h.events())
            if (e.name == "agent-browser")
                out.push_back(e.payload);
        return out;
    }
    // Pumps until `n` agent events have come (the broadcasts of handlers come from a task).
    std::vector<Json> wait_agent_events(std::size_t n) {
        // The result of the wait is dropped: after five seconds the events so far are returned
        // even if fewer than `n` came. Callers assert the size before they index. `n` counts from
        // the start of the test, so pass the earlier count plus the new events expected.
        h.main().run_until([&] { return agent_events().size() >= n; }, 5s);
        return agent_events();
    }
    std::vector<std::string> kinds() {
        std::vector<std::string> out;
        for (const auto& e : agent_events())
            out.push_back(e.value("kind", ""));
        return out;
    }
    // Returns a copy, and the lock is held only while the copy is made, so a later command can
    // take it again. The copy does not follow later changes; call this again after each command.
    // It needs a lock that can be taken, so it has no use after `poison_tabs`.
    AgentTabs tabs() { return **h.state().agent.tabs.lock(); }

    Result<Json> open(std::string url, bool new_tab = false, std::string label = "main") {
        return h.call("agent_browser_open", {{"url", url}, {"newTab", new_tab}}, label);
    }
    Result<Json> panel(double x, double y, double w, double hgt, bool visible, std::string label = "main") {
        return h.call("agent_browser_panel",
                      {{"x", x}, {"y", y}, {"width", w}, {"height", hgt}, {"visible", visible}}, label);
    }
    // Without an id the key is left out altogether instead of being sent as null, which lets a
    // test send a close that names no tab.
    Result<Json> tab(std::string op, std::optional<std::string> id = std::nullopt) {
        Json args{{"op", op}};
        if (id)
            args["id"] = *id;
        return h.call("agent_browser_tab", args);
    }
    // Runs a handler of a view's, on the main thread (the test's thread).
    platform::AgentViewHandlers handlers(std::string_view label) { return views().view(label)->handlers; }

    // Makes the tab lock fail for the rest of the test. The guard lives inside the try block, so
    // the exception destroys it while unwinding, and that is what poisons the lock. Throwing after
    // the guard was released would leave the lock usable.
    void poison_tabs() {
        try {
            auto held = h.state().agent.tabs.lock();
            throw std::runtime_error("a task failed inside");
        } catch (const std::runtime_error&) {
        }
    }
};

TEST(AgentOpen, FirstTabBeforeAnyPanelIsHiddenAndAnnounced) {
    AgentBench b;
    // The address is completed on the way: the blanks are trimmed, https is added, the host
    // becomes lower case and the path becomes "/".
    auto reply = b.open(" Example.COM ");
    ASSERT_TRUE(reply) << reply.error();
    EXPECT_EQ(*reply, (Json{{"url", "https://example.com/"}, {"readOnly", false}}));
    // No panel has given a rectangle yet, so the view is created as a single pixel at the origin
    // and hidden at once. The list is compared whole, so any additional call to the views fails
    // here.
    EXPECT_EQ(b.views().calls(), (std::vector<std::string>{"add agent-tab-1 main 0,0,1x1", "hide agent-tab-1",
                                                           "hide agent-tab-1", "url agent-tab-1"}));
    auto view = b.views().view("agent-tab-1");
    ASSERT_TRUE(view);
    EXPECT_FALSE(view->visible);
    EXPECT_EQ(view->data_dir, (b.data("agent-browser")).string());
    // "tabs", then "open" with nothing else; keys in byte order.
    auto events = b.agent_events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(
        events[0].dump(),
        R"({"active":"agent-tab-1","human":false,"kind":"tabs","tabs":[{"id":"agent-tab-1","readOnly":false,)"
        R"("title":"","url":"https://example.com/"}],"visible":false,"windowed":false})");
    EXPECT_EQ(events[1], (Json{{"kind", "open"}}));
    auto tabs = b.tabs();
    EXPECT_EQ(tabs.tabs, std::vector<std::string>{"agent-tab-1"});
    EXPECT_EQ(tabs.host_label, "main");
}

TEST(AgentOpen, RefusalsChangeNothingAndSendNothing) {
    AgentBench b;
    struct Case {
        std::string url;
        std::string error;
    };
    // The second case shows that neither capitals nor a final dot get a localhost name past the
    // check. The third shows that the error quotes the address as it was sent: its two blanks
    // follow the space after the colon.
    for (const auto& c : std::vector<Case>{{"ftp://x", "Открывать можно только адреса http и https"},
                                           {"http://a.LOCALHOST.", "Этот адрес нельзя открыть"},
                                           {"  ", "Неверный адрес:   "}}) {
        auto reply = b.open(c.url);
        ASSERT_FALSE(reply) << c.url;
        EXPECT_EQ(reply.error(), c.error);
    }
    // A person's control comes before the address is looked at; the address bar still works.
    ASSERT_EQ(b.h.call("agent_browser_human", {{"on", true}}), Json(nullptr));
    auto refused = b.open("ftp://x");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Сейчас браузером управляет человек - дождись, пока он вернёт управление");
    // Covers the switch of control as well: with no tab or window open, turning it on touches no
    // view and sends no event.
    EXPECT_TRUE(b.views().calls().empty());
    EXPECT_TRUE(b.agent_events().empty());

    // The address bar is held to a looser rule than `agent_browser_open`: a localhost address
    // passes, and passes while a person has control. With no tab open it also creates one. The
    // reply is the tab list without "kind", and no "open" event follows the "tabs" one.
    auto went = b.h.call("agent_browser_go", {{"url", "http://localhost:8123"}});
    ASSERT_TRUE(went) << went.error();
    EXPECT_EQ((*went)["human"], true);
    EXPECT_EQ((*went)["tabs"][0]["url"], "http://localhost:8123/");
    EXPECT_FALSE(went->contains("kind"));
    EXPECT_EQ(b.kinds(), std::vector<std::string>{"tabs"});
}

TEST(AgentOpen, CurrentTabNavigatesUnlessANewTabIsAsked) {
    AgentBench b;
    ASSERT_TRUE(b.open("a.example"));
    // A null `newTab` counts as false, so the tab already there navigates.
    ASSERT_TRUE(b.h.call("agent_browser_open", {{"url", "b.example"}, {"newTab", nullptr}}));
    EXPECT_EQ(b.views().view("agent-tab-1")->url, "https://b.example/");
    // Despite its name, `next_tab` holds the last number given out: after agent-tab-1 it is 1, and
    // navigating in place does not move it.
    EXPECT_EQ(b.tabs().next_tab, 1u);
    ASSERT_TRUE(b.open("c.example", true));
    auto tabs = b.tabs();
    EXPECT_EQ(tabs.tabs, (std::vector<std::string>{"agent-tab-1", "agent-tab-2"}));
    EXPECT_EQ(tabs.active, "agent-tab-2");
    // A tab view that vanished is pruned; the last tab left becomes active.
    b.views().vanish("agent-tab-2");
    ASSERT_TRUE(b.open("d.example"));
    EXPECT_EQ(b.views().view("agent-tab-1")->url, "https://d.example/");
    EXPECT_EQ(b.tabs().tabs, std::vector<std::string>{"agent-tab-1"});
}

TEST(AgentOpen, TwelveTabsAtMostAndNumbersKeepCounting) {
    AgentBench b;
    for (int i = 1; i <= 12; ++i)
        ASSERT_TRUE(b.open("site" + std::to_string(i) + ".example", true));
    const auto sent = b.agent_events().size();
    // The refusal sends no event but does use up number 13, which matters for the last opening of
    // this test.
    auto refused = b.open("13.example", true);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Открыто уже 12 вкладок - закройте лишние");
    EXPECT_EQ(b.agent_events().size(), sent);
    // Without a new tab the current one navigates instead.
    ASSERT_TRUE(b.open("13.example"));
    ASSERT_TRUE(b.tab("close", "agent-tab-3"));
    ASSERT_TRUE(b.open("14.example", true));
    // Numbers are not reused. The closed agent-tab-3 leaves a gap, 13 went to the refused opening,
    // and navigating in place took none, so this tab is 14.
    EXPECT_EQ(b.tabs().active, "agent-tab-14");
    EXPECT_TRUE(b.views().view("agent-tab-14"));
}

TEST(AgentOpen, FallsBackToTheAgentWindowAndClosesTheDroppedTabs) {
    AgentBench b;
    ASSERT_TRUE(b.open("a.example"));
    // The failure stays in force until `succeed("add")` further down, so each attempt to create a
    // tab view before that fails too.
    b.views().fail("add", "no child view");
    ASSERT_TRUE(b.open("b.example", true));
    EXPECT_EQ(b.h.log_lines(),
              std::vector<std::string>{
                  "[agent-browser] дочерний WebView не создался (no child view) - отдельное окно"});
    auto tabs = b.tabs();
    EXPECT_TRUE(tabs.windowed);
    EXPECT_EQ(tabs.tabs, std::vector<std::string>{"agent-browser"});
    EXPECT_EQ(tabs.active, "agent-browser");
    // The tab view left the list, and it does not stay over the panel.
    b.h.main().run_pending();
    EXPECT_FALSE(b.views().view("agent-tab-1"));

    auto window = b.views().window_options();
    ASSERT_TRUE(window);
    EXPECT_EQ(window->title, "Квелт - браузер агента");
    EXPECT_EQ(std::tie(window->width, window->height, window->min_width, window->min_height),
              std::tuple(1200, 860, 480, 400));
    EXPECT_EQ(window->view.data_dir, (b.data("agent-browser")).string());
    EXPECT_EQ(window->view.url, "https://b.example/");

    // In window mode every opening goes to the window, new tab or not.
    ASSERT_TRUE(b.open("c.example", true));
    // The window's view is navigated and the list still has its one entry, although a new tab was
    // asked for.
    EXPECT_EQ(b.views().view("agent-browser")->url, "https://c.example/");
    EXPECT_EQ(b.tabs().tabs, std::vector<std::string>{"agent-browser"});

    // The user closes the window while holding control: "closed", then "tabs" with human false.
    ASSERT_EQ(b.h.call("agent_browser_human", {{"on", true}}), Json(nullptr));
    EXPECT_EQ(b.h.shell().windows().back().title, "Квелт - браузер: управляете вы");
    const auto before = b.agent_events().size();
    ASSERT_TRUE(b.h.shell().close("agent-browser"));
    // The events about the closed window come from a task, so they have to be waited for. Indexing
    // from `before` skips those of the openings above.
    auto events = b.wait_agent_events(before + 2);
    ASSERT_EQ(events.size(), before + 2);
    EXPECT_EQ(events[before], (Json{{"kind", "closed"}}));
    EXPECT_EQ(events[before + 1]["kind"], "tabs");
    EXPECT_EQ(events[before + 1]["human"], false);
    EXPECT_EQ(events[before + 1]["windowed"], false);
    EXPECT_FALSE(b.h.state().agent.human.load());

    // With the window gone, the next opening tries a tab view again.
    b.views().succeed("add");
    ASSERT_TRUE(b.open("d.example"));
    // The two openings in between left no tab view, yet the counter went on from 1, so this tab
    // gets 4 and not 2.
    EXPECT_EQ(b.tabs().tabs, std::vector<std::string>{"agent-tab-4"});
}

TEST(AgentPanel, ShowsOnlyTheActiveTabOverAPanelOfAtLeast40) {
    AgentBench b;
    ASSERT_TRUE(b.open("a.example"));
    ASSERT_TRUE(b.open("b.example", true));
    b.views().clear_calls();
    // A negative corner is moved to 0 while the size stays as sent, so -12,-3,400x40 is stored as
    // 0,0,400x40. The height of exactly 40 is still enough to show the tab.
    ASSERT_EQ(b.panel(-12, -3, 400, 40, true), Json(nullptr));
    b.h.main().run_pending();
    EXPECT_EQ(b.tabs().panel_bounds, (browser::PanelRect{0, 0, 400, 40}));
    // The order matters to what is seen: the other tab is hidden first, and the active one gets
    // its place before it is shown, so it does not appear at its old rectangle.
    EXPECT_EQ(
        b.views().calls(),
        (std::vector<std::string>{"hide agent-tab-1", "bounds agent-tab-2 0,0,400x40", "show agent-tab-2"}));

    struct Case {
        double width, height;
        bool shown;
    };
    // The first two panels are tall enough but too narrow, 39.9 being just under the limit. The
    // third shows that a hidden tab comes back once the panel grows.
    for (const auto& c : std::vector<Case>{{30, 500, false}, {39.9, 300, false}, {300, 400, true}}) {
        ASSERT_TRUE(b.panel(10, 20, c.width, c.height, true));
        b.h.main().run_pending();
        EXPECT_EQ(b.views().view("agent-tab-2")->visible, c.shown) << c.width << "x" << c.height;
        EXPECT_FALSE(b.views().view("agent-tab-1")->visible);
    }
    // Not numbers keep the rectangle.
    ASSERT_TRUE(b.panel(std::nan(""), 0, 10, 10, true));
    // The call succeeded, but one bad number discards the whole rectangle, including its valid
    // width and height of 10. What remains is the last case of the loop above.
    EXPECT_EQ(b.tabs().panel_bounds, (browser::PanelRect{10, 20, 300, 400}));

    // Another window cannot hide the host's tabs; the host can.
    ASSERT_TRUE(
        b.h.shell().create_window({.label = "chat-7", .url = "qelt-app://localhost/index.html?chat=7"}));
    // The request is answered as a success and then ignored, so a window that is not the host gets
    // no error for it.
    ASSERT_EQ(b.panel(0, 0, 0, 0, false, "chat-7"), Json(nullptr));
    EXPECT_TRUE(b.tabs().visible);
    ASSERT_EQ(b.panel(0, 0, 0, 0, false), Json(nullptr));
    b.h.main().run_pending();
    EXPECT_FALSE(b.tabs().visible);
    EXPECT_FALSE(b.views().view("agent-tab-2")->visible);

    // A second window that shows the panel takes the tab views, pages and all.
    b.views().clear_calls();
    ASSERT_TRUE(b.panel(5, 6, 200, 100, true, "chat-7"));
    b.h.main().run_pending();
    EXPECT_EQ(b.tabs().host_label, "chat-7");
    EXPECT_EQ(b.views().view("agent-tab-1")->parent, "chat-7");
    EXPECT_EQ(b.views().view("agent-tab-2")->parent, "chat-7");
    EXPECT_EQ(b.views().calls().front(), "reparent agent-tab-1 chat-7");
    EXPECT_TRUE(b.views().view("agent-tab-2")->visible);
    // The address is unchanged because the view itself was moved to the other window. Creating it
    // anew there would lose the page's state.
    EXPECT_EQ(b.views().view("agent-tab-2")->url, "https://b.example/");

    // A missing argument changes nothing.
    auto missing = b.h.call("agent_browser_panel", {{"x", 0}, {"y", 0}, {"width", 1}, {"visible", true}});
    ASSERT_FALSE(missing);
    EXPECT_EQ(b.tabs().panel_bounds, (browser::PanelRect{5, 6, 200, 100}));
}

TEST(AgentTab, SelectCloseAndList) {
    AgentBench b;
    for (auto site : {"1.example", "2.example", "3.example"})
        ASSERT_TRUE(b.open(site, true));
    ASSERT_TRUE(b.tab("select", "agent-tab-2"));
    // Listing must only read, so the number of events is taken before it and compared after it.
    auto sent = b.agent_events().size();
    auto listed = b.tab("list");
    ASSERT_TRUE(listed);
    EXPECT_EQ((*listed)["active"], "agent-tab-2");
    EXPECT_EQ(b.agent_events().size(), sent);

    // Closing the active tab makes the one after it active; the last: the one before it.
    auto closed = b.tab("close", "agent-tab-2");
    ASSERT_TRUE(closed);
    EXPECT_EQ((*closed)["active"], "agent-tab-3");
    EXPECT_EQ((*closed)["tabs"].size(), 2u);
    EXPECT_EQ(b.agent_events().size(), sent + 1);
    // The reply already lacks the closed tab, but its view is removed by work queued for the main
    // thread, so the queue has to run before the check.
    b.h.main().run_pending();
    EXPECT_FALSE(b.views().view("agent-tab-2"));
    // The list is now tabs 1 and 3 with 3 active. Nothing follows 3, so the choice falls back to
    // 1.
    EXPECT_EQ((*b.tab("close", "agent-tab-3"))["active"], "agent-tab-1");
    // Selecting an unknown id is no error: the reply is the current list with the active tab
    // unchanged.
    EXPECT_EQ((*b.tab("select", "agent-tab-9"))["active"], "agent-tab-1");

    // The app's own window has the label "main", so a close that took any label could shut it; the
    // check after the loop confirms that it is still there. Operation names are matched exactly,
    // capitals included.
    for (auto [op, id, error] : std::vector<std::tuple<std::string, std::optional<std::string>, std::string>>{
             {"close", "main", "Нет такой вкладки"},
             {"close", std::nullopt, "Нет такой вкладки"},
             {"List", std::nullopt, "Нет действия List"},
             {"open", "agent-tab-1", "Нет действия open"}}) {
        auto reply = b.tab(op, id);
        ASSERT_FALSE(reply) << op;
        EXPECT_EQ(reply.error(), error);
    }
    EXPECT_TRUE(b.h.shell().has_window("main"));

    // Closing the last tab hands control back to the agent.
    ASSERT_TRUE(b.h.call("agent_browser_human", {{"on", true}}));
    auto last = b.tab("close", "agent-tab-1");
    ASSERT_TRUE(last);
    EXPECT_EQ((*last)["tabs"], Json::array());
    EXPECT_EQ((*last)["active"], nullptr);
    EXPECT_FALSE(b.h.state().agent.human.load());
    // Closing a tab id that is not in the list succeeds here, unlike "main" or a missing id above,
    // so a repeated close does no harm.
    EXPECT_TRUE(b.tab("close", "agent-tab-9"));
}

TEST(AgentCommands, HumanShowAndClose) {
    AgentBench b;
    // No window, no tab: the flag alone, then the "open" notice and false.
    ASSERT_EQ(b.h.call("agent_browser_human", {{"on", true}}), Json(nullptr));
    EXPECT_TRUE(b.h.state().agent.human.load());
    EXPECT_EQ(b.h.call("agent_browser_show"), Json(false));
    // This is the complete list, so switching control on sent nothing and only the show request
    // was announced.
    EXPECT_EQ(b.agent_events(), (std::vector<Json>{Json{{"kind", "open"}}}));
    ASSERT_TRUE(b.h.call("agent_browser_human", {{"on", false}}));

    ASSERT_TRUE(b.open("a.example"));
    ASSERT_TRUE(b.h.call("agent_browser_human", {{"on", true}}));
    // Taking control with a tab open moves the keyboard focus to that tab, as the last call to the
    // views.
    EXPECT_EQ(b.views().calls().back(), "focus agent-tab-1");
    EXPECT_EQ(b.h.call("agent_browser_show"), Json(true));

    ASSERT_TRUE(b.panel(0, 0, 300, 300, true));
    // The second round closes a browser that is already closed. It has to succeed in the same way
    // and announce the empty list again.
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(b.h.call("agent_browser_close"), Json(nullptr));
        EXPECT_FALSE(b.h.state().agent.human.load());
        auto last = b.agent_events().back();
        EXPECT_EQ(last["kind"], "tabs");
        EXPECT_EQ(last["tabs"], Json::array());
        EXPECT_EQ(last["active"], nullptr);
    }
    EXPECT_FALSE(b.views().view("agent-tab-1"));
    // The panel placement and the counter survive: the next tab is number 2, shown at once.
    auto kept = b.tabs();
    EXPECT_EQ(kept.host_label, "main");
    EXPECT_TRUE(kept.visible);
    ASSERT_TRUE(b.open("b.example"));
    b.h.main().run_pending();
    EXPECT_EQ(b.tabs().active, "agent-tab-2");
    EXPECT_TRUE(b.views().view("agent-tab-2")->visible);
}

TEST(AgentCommands, CloseAndShowInWindowMode) {
    AgentBench b;
    b.views().fail("add", "no child view");
    ASSERT_TRUE(b.open("a.example"));
    ASSERT_TRUE(b.h.call("agent_browser_human", {{"on", false}}));
    EXPECT_EQ(b.h.shell().windows().back().title, "Квелт - браузер агента");
    const auto sent = b.agent_events().size();
    // In window mode there is no panel to bring up, so showing succeeds without the "open" event.
    EXPECT_EQ(b.h.call("agent_browser_show"), Json(true));
    EXPECT_EQ(b.agent_events().size(), sent);
    ASSERT_EQ(b.h.call("agent_browser_close"), Json(nullptr));
    EXPECT_FALSE(b.h.shell().has_window("agent-browser"));
    // The window is closed through the shell. A separate close of its view would be a second close
    // of the same thing, so none may be recorded.
    EXPECT_EQ(std::ranges::count(b.views().calls(), "close agent-browser"), 0);
    // The tab state leaves window mode only when the queued work about the closed window has run.
    b.h.main().run_pending();
    EXPECT_FALSE(b.tabs().windowed);
}

TEST(AgentHandlers, LoadsTitlesNewWindowsAndDownloads) {
    AgentBench b;
    ASSERT_TRUE(b.open("a.example"));
    // A copy of the handlers, so the test can call them as the view would. Here `h` hides nothing
    // of the harness, which stays reachable as `b.h`.
    auto h = b.handlers("agent-tab-1");
    auto sent = b.agent_events().size();
    h.page_load("agent-tab-1", "https://a.example/", false);
    h.page_load("agent-tab-1", "https://a.example/", true);
    // Three events are due: the start of the load gives one "tabs", and its end gives one "tabs"
    // and one "load".
    auto events = b.wait_agent_events(sent + 3);
    ASSERT_EQ(events.size(), sent + 3);
    // One "load" for the finished load; a "tabs" for each notice.
    EXPECT_EQ(std::ranges::count(b.kinds(), "load"), 1);
    // The opening had sent two events, "tabs" and "open", so `sent` is 2. With the two notices
    // that makes three "tabs", which is `sent` + 1.
    EXPECT_EQ(std::ranges::count(b.kinds(), "tabs"), static_cast<long>(sent) + 1);
    EXPECT_NE(std::ranges::find(
                  events, Json{{"kind", "load"}, {"tab", "agent-tab-1"}, {"url", "https://a.example/"}}),
              events.end());

    // Each of these letters takes two bytes in UTF-8, so 200 of them are 400 bytes. That the title
    // is kept up to the added "x" shows that the limit counts characters, and that no letter is
    // cut in half.
    std::string cyrillic;
    for (int i = 0; i < 200; ++i)
        cyrillic += "ж";
    h.title("agent-tab-1", cyrillic + "x");
    events = b.wait_agent_events(sent + 4);
    EXPECT_EQ(b.tabs().titles["agent-tab-1"], cyrillic);

    // A new window loads in the same view; an address the policy refuses, or a page-made document,
    // does nothing.
    h.new_window("https://b.example/popup");
    EXPECT_EQ(b.views().view("agent-tab-1")->url, "https://b.example/popup");
    for (auto refused : {"http://x.localhost/", "data:text/html,hi", "file:///etc/passwd"}) {
        h.new_window(refused);
        EXPECT_EQ(b.views().view("agent-tab-1")->url, "https://b.example/popup") << refused;
        // It is enough that one of the two handlers refuses, so this does not fix which of them
        // does it for which address.
        EXPECT_FALSE(h.navigation(refused) && h.top_navigation(refused)) << refused;
    }
    EXPECT_FALSE(h.download("https://a.example/file.zip"));

    // With the main lock poisoned, a title change stores nothing and the broadcast still goes.
    b.poison_tabs();
    sent = b.agent_events().size();
    h.title("agent-tab-1", "new");
    events = b.wait_agent_events(sent + 1);
    ASSERT_EQ(events.size(), sent + 1);
    // Without the lock the event is reduced to an empty list: "active", "human", "visible" and
    // "windowed" are missing, so a receiver cannot count on those keys.
    EXPECT_EQ(events.back(), (Json{{"kind", "tabs"}, {"tabs", Json::array()}}));
}

TEST(AgentCommands, PoisonedTabLock) {
    AgentBench b;
    ASSERT_TRUE(b.open("a.example"));
    b.poison_tabs();
    // All three commands run, in this order, before the loop looks at the first reply. They need
    // the tab state to do their work, so each reports the failed lock.
    for (auto reply : {b.open("b.example"), b.tab("select", "agent-tab-1"), b.panel(0, 0, 50, 50, true)}) {
        ASSERT_FALSE(reply);
        EXPECT_EQ(reply.error(), "poisoned lock: another task failed inside");
    }
    // Listing, showing and closing do not report the lock. They answer as if no tab were open, and
    // closing still sends its event.
    EXPECT_EQ(*b.tab("list"), (Json{{"tabs", Json::array()}}));
    EXPECT_EQ(b.h.call("agent_browser_show"), Json(false));
    EXPECT_EQ(b.h.call("agent_browser_close"), Json(nullptr));
    EXPECT_EQ(b.agent_events().back(), (Json{{"kind", "tabs"}, {"tabs", Json::array()}}));
}

TEST(AgentCommands, ReadOnlyListIsReplacedWhole) {
    AgentBench b;
    ASSERT_EQ(b.h.call("agent_browser_config", {{"domains", {"bank.example", " WWW.Shop.example ", ""}}}),
              Json(nullptr));
    EXPECT_EQ(**b.h.state().agent.read_only_domains.lock(),
              (std::vector<std::string>{"bank.example", "shop.example"}));
    auto reply = b.open("https://www.x.bank.example/");
    ASSERT_TRUE(reply);
    EXPECT_EQ((*reply)["readOnly"], true);
    // A domain covers its subdomains but matches only at a dot: x.bank.example falls under
    // bank.example, while notbank.example merely ends with the same letters.
    EXPECT_EQ((*b.open("https://notbank.example/"))["readOnly"], false);
    EXPECT_EQ((*b.open("https://pay.shop.example/"))["readOnly"], true);
    auto events = b.agent_events();
    // The last opening sent "tabs" and then "open", so the tab list is the event before the last.
    EXPECT_EQ(events[events.size() - 2]["tabs"][0]["readOnly"], true);
    // One entry that is not a string refuses the whole list. The valid a.example is not taken over
    // either, and the two earlier domains stay.
    ASSERT_FALSE(b.h.call("agent_browser_config", {{"domains", {"a.example", 2}}}));
    EXPECT_EQ(b.h.state().agent.read_only_domains.lock().value()->size(), 2u);
    ASSERT_TRUE(b.h.call("agent_browser_config", {{"domains", Json::array()}}));
    EXPECT_TRUE(b.h.state().agent.read_only_domains.lock().value()->empty());
}

} // namespace
} // namespace qelt::testing
