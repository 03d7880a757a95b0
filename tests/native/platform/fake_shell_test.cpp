/*
 * Drives the fake shell the way the app and its pages would, then checks what the shell recorded.
 * The fixture opens four windows and installs a handler that echoes page calls. Calls from pages
 * go through page_invoke() to that handler, while events and channel messages end up in lists that
 * the tests read back. Work that the shell puts off, such as eval answers, waits in a queue until
 * the test runs it. Worker threads are joined before their results are compared, so the expected
 * order is fixed.
 */
#include "platform/fake/fake_shell.hpp"

#include <gtest/gtest.h>
#include <numeric>
#include <thread>

#include "platform/local_pages.hpp"

namespace qelt::platform::fake {
namespace {

// Records every call and answers with the arguments, or opens the call's channel and sends to it.
class EchoHandler final : public InvokeHandler {
  public:
    void invoke(const Caller& caller, std::string_view name, Json args, Reply reply) override {
        calls.push_back(caller.label + " " + caller.url + " " + std::string(name));
        if (name == "progress") {
            auto channel = caller.open_channel(args.at("id").get<std::uint64_t>());
            // The worker holds its own copies of the channel and the reply and is joined at once.
            // Sends and reply thus come from another thread, yet are finished when invoke()
            // returns.
            std::thread([channel, reply] {
                for (int i = 0; i < 100; ++i)
                    channel->send(i);
                reply(Json("done"));
            }).join();
            return;
        }
        reply(args);
    }
    // One "label url name" entry per call, in order of arrival; the arguments are left out.
    std::vector<std::string> calls;
};

// Three windows show the app's own page and chat-9 a web address, so a test can tell a rule about
// labels from a rule about addresses.
struct ShellTest : ::testing::Test {
    void SetUp() override {
        shell.set_invoke_handler(&handler);
        ASSERT_TRUE(shell.create_window({.label = "main", .url = page_url("/index.html")}));
        ASSERT_TRUE(shell.create_window({.label = "site-1", .url = page_url("/index.html")}));
        ASSERT_TRUE(shell.create_window({.label = "agent-tab-1", .url = page_url("/index.html")}));
        ASSERT_TRUE(shell.create_window({.label = "chat-9", .url = "https://example.com/"}));
    }
    FakeShell shell;
    EchoHandler handler;
};

TEST_F(ShellTest, WindowOperationsAreRecordedAndCanFail) {
    EXPECT_TRUE(shell.set_title("main", "Квелт"));
    EXPECT_TRUE(shell.hide("main"));
    // An unknown label is an error that names the label.
    EXPECT_EQ(shell.show("nope").error(), "no window nope");
    EXPECT_EQ(shell.create_window({.label = "main"}).error(), "window main exists");
    // A planted failure stays until succeed() lifts it, so focus on the open main window fails
    // first and then works.
    shell.fail("focus", "no focus today");
    EXPECT_EQ(shell.focus("main").error(), "no focus today");
    shell.succeed("focus");
    EXPECT_TRUE(shell.focus("main"));
    // The front window is main, the first one made in SetUp, with its new title and the state that
    // hide() left.
    EXPECT_EQ(shell.windows().front(),
              (WindowInfo{"main", "qelt-app://localhost/index.html", "Квелт", false}));

    bool asked = false;
    // Returning false vetoes the close. close("main") still reports success although the window
    // stays, so callers cannot take success to mean the window is gone.
    shell.set_close_handler([&](std::string_view label) {
        asked = true;
        return label != "main";
    });
    EXPECT_TRUE(shell.close("main"));
    EXPECT_TRUE(asked);
    EXPECT_TRUE(shell.has_window("main"));
    EXPECT_TRUE(shell.close("site-1"));
    EXPECT_FALSE(shell.has_window("site-1"));
    auto calls = shell.calls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "destroy site-1"), 1);
}

// Answers go through the queue: none has arrived after three eval() calls, and run_pending()
// delivers all three in call order.
TEST_F(ShellTest, EvalAnswersOnTheMainThread) {
    shell.set_eval_answer([](std::string_view, std::string_view script) -> Result<Json> {
        if (script == "document.title")
            return Json("Квелт");
        return qelt::fail("ReferenceError");
    });
    std::vector<Result<Json>> answers;
    shell.eval("main", "document.title", [&](Result<Json> r) { answers.push_back(r); });
    shell.eval("main", "nope()", [&](Result<Json> r) { answers.push_back(r); });
    // A missing window is reported through the callback as well, not by calling it before eval()
    // returns.
    shell.eval("gone", "1", [&](Result<Json> r) { answers.push_back(r); });
    EXPECT_TRUE(answers.empty());
    shell.queue().run_pending();
    ASSERT_EQ(answers.size(), 3u);
    EXPECT_EQ(*answers[0], Json("Квелт"));
    EXPECT_EQ(answers[1].error(), "ReferenceError");
    EXPECT_EQ(answers[2].error(), "no window gone");
}

TEST_F(ShellTest, OnlyTheTopFrameOfAnOwnViewIsAnswered) {
    std::vector<std::string> answered;
    // Adds "!" to the name when the reply is a failure, so a call refused with an error would
    // still show up in the list.
    auto record = [&](std::string who) {
        return [&, who](Result<Json> r) { answered.push_back(who + (r ? "" : "!")); };
    };
    shell.page_invoke("main", "echo", Json{{"a", 1}}, record("main"));
    shell.page_invoke("main", "echo", Json::object(), record("main-iframe"), /*top_frame=*/false);
    shell.page_invoke("site-1", "echo", Json::object(), record("site"));
    shell.page_invoke("agent-tab-1", "echo", Json::object(), record("agent-tab"));
    shell.page_invoke("chat-9", "echo", Json::object(), record("chat-on-the-web"));
    // The other four calls get no reply at all, not even an error, and the handler never sees
    // them. Site-1 and agent-tab-1 show the app's own page, so the address alone does not earn an
    // answer.
    EXPECT_EQ(answered, std::vector<std::string>{"main"});
    EXPECT_EQ(handler.calls, std::vector<std::string>{"main qelt-app://localhost/index.html echo"});
}

TEST_F(ShellTest, ChannelMessagesKeepTheirOrder) {
    // Starts as a failure, so the check below proves that the callback ran before page_invoke()
    // returned.
    Result<Json> reply = qelt::fail("unanswered");
    shell.page_invoke("main", "progress", Json{{"id", 5}}, [&](Result<Json> r) { reply = r; });
    ASSERT_TRUE(reply);
    EXPECT_EQ(*reply, Json("done"));
    // The id 5 from the arguments comes back in each message, next to the values 0 to 99 in send
    // order.
    auto messages = shell.channel_messages();
    ASSERT_EQ(messages.size(), 100u);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(messages[i], (FakeShell::ChannelMessage{"main", 5, i}));
}

TEST_F(ShellTest, EventsGoToOwnViewsInSendOrder) {
    ASSERT_TRUE(shell.create_window({.label = "quick", .url = page_url("/quick.html")}));
    std::thread worker([&] {
        for (int i = 0; i < 50; ++i)
            shell.events().emit("tick", i);
    });
    // Joining first puts all ticks ahead of the events sent from this thread.
    worker.join();
    shell.events().emit("agent-browser", Json{{"kind", "x"}});
    shell.events().emit_to("quick", "quick-show", nullptr);
    // Site-1 is open, yet an event addressed to it is dropped: it has no entry in the expected
    // list.
    shell.events().emit_to("site-1", "quick-show", nullptr);
    std::string reply;
    // An event emitted by a page reaches both own views, the sending one included.
    shell.page_message("main", Json{{"k", "emit"}, {"event", "msg-update-remote"}, {"payload", 1}},
                       [&](std::string text) { reply = text; });
    EXPECT_EQ(reply, "null");

    std::vector<int> main_ticks, quick_ticks;
    std::vector<std::string> rest;
    for (const auto& d : shell.deliveries()) {
        if (d.event == "tick")
            (d.label == "main" ? main_ticks : quick_ticks).push_back(d.payload.get<int>());
        else
            rest.push_back(d.label + " " + d.event);
    }
    std::vector<int> in_order(50);
    std::iota(in_order.begin(), in_order.end(), 0);
    EXPECT_EQ(main_ticks, in_order);
    EXPECT_EQ(quick_ticks, in_order);
    EXPECT_EQ(rest, (std::vector<std::string>{"main agent-browser", "quick agent-browser", "quick quick-show",
                                              "main msg-update-remote", "quick msg-update-remote"}));
}

} // namespace
} // namespace qelt::platform::fake
