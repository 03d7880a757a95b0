// Chat windows and site previews through the dispatcher, over the in-memory shell.

#include "tests/native/support/command_bench.hpp"

#include "main/app/service_url.hpp"

namespace qelt::testing {
namespace {

// Builds an address on the app host this build is set up with, so the cases hold whatever that
// host is. The scheme goes in unchanged, which lets a test pass "http" to be refused or "HTTPS" to
// be normalised.
std::string service_url(std::string_view scheme, std::string_view path = "/sites/7/draft") {
    return std::string(scheme) + "://" + host::ServiceHosts::of_build().app + std::string(path);
}

// Each id breaks the rule in its own way: a space, one character too many, nothing at all, a
// slash, and letters outside Latin. The id becomes part of the window label and of the page's
// query, so it is refused before a window exists.
TEST(ChatWindow, RefusesIdsOutsideTheRule) {
    Bench b;
    for (std::string id :
         {std::string("a b"), std::string(81, 'x'), std::string(), std::string("a/b"), std::string("чат")}) {
        auto reply = b.h.call("open_chat_window", {{"chatId", id}});
        ASSERT_FALSE(reply) << id;
        EXPECT_EQ(reply.error(), "неверный чат") << id;
    }
    // Only the start-up windows are left, so no refusal came after a window had been made.
    EXPECT_EQ(b.labels(), (std::vector<std::string>{"main", "quick", "dictate"}));
    // 80 characters of every allowed kind pass.
    std::string longest = "aZ09-_" + std::string(74, 'q');
    // Six mixed characters and 74 more make exactly 80, the longest id allowed; the 81 above are
    // one over.
    EXPECT_TRUE(b.h.call("open_chat_window", {{"chatId", longest}}));
    EXPECT_TRUE(b.h.shell().has_window("chat-" + longest));
}

// A second call for an open chat succeeds with the same null reply, but it adds no window and
// leaves the title alone.
TEST(ChatWindow, OpensOnceWithItsFirstTitleAndGuards) {
    Bench b;
    ASSERT_EQ(b.h.call("open_chat_window", {{"chatId", "abc"}, {"title", "  Первый  "}}), Json(nullptr));
    ASSERT_EQ(b.h.call("open_chat_window", {{"chatId", "abc"}, {"title", "Второй"}}), Json(nullptr));
    EXPECT_EQ(b.labels(), (std::vector<std::string>{"main", "quick", "dictate", "chat-abc"}));
    auto options = b.h.shell().options("chat-abc");
    ASSERT_TRUE(options);
    EXPECT_EQ(options->url, "qelt-app://localhost/index.html?chat=abc");
    // Index 3 is the chat, because the start-up windows take 0 to 2. The title keeps its outer
    // spaces: blanks are looked at only to decide whether there is a title.
    EXPECT_EQ(b.h.shell().windows()[3].title, "  Первый  ");
    EXPECT_EQ(std::tie(options->width, options->height, options->min_width, options->min_height),
              std::tuple(860, 780, 480, 400));
    EXPECT_FALSE(options->decorated);
    EXPECT_TRUE(options->transparent);
    EXPECT_FALSE(options->isolated);
    auto calls = b.h.shell().calls();
    // The searches below stop at the first focus call, and `std::find` returns that end point on a
    // miss. "Not equal to focus" therefore proves that show and unminimize both came earlier.
    auto focus = std::ranges::find(calls, "focus chat-abc");
    ASSERT_NE(focus, calls.end());
    EXPECT_NE(std::find(calls.begin(), focus, "show chat-abc"), focus);
    EXPECT_NE(std::find(calls.begin(), focus, "unminimize chat-abc"), focus);

    // The program's own guards: an outside address opens in the browser, not in the window.
    EXPECT_FALSE(b.desktop().on_navigation("chat-abc", "https://example.com/x",
                                           platform::Shell::Navigation::navigate));
    EXPECT_EQ(b.opened, std::vector<std::string>{"https://example.com/x"});
    EXPECT_FALSE(b.desktop().on_navigation("chat-abc", "https://example.com/y",
                                           platform::Shell::Navigation::load_started));
    // At load_started the page is already on its way, so refusing is not enough: the window has to
    // be sent back to its own start address, chat id included.
    EXPECT_EQ(b.h.shell().windows()[3].url, "qelt-app://localhost/index.html?chat=abc");
}

TEST(ChatWindow, BlankOrMissingTitleGivesTheDefault) {
    Bench b;
    // Each case needs its own id, since a chat that is already open keeps its first title and
    // would not show the default.
    for (Json args : {Json{{"chatId", "a1"}}, Json{{"chatId", "a2"}, {"title", nullptr}},
                      Json{{"chatId", "a3"}, {"title", " \t"}}}) {
        ASSERT_TRUE(b.h.call("open_chat_window", args));
    }
    for (const auto& w : b.h.shell().windows()) {
        if (w.label.starts_with("chat-")) {
            EXPECT_EQ(w.title, "Квелт - чат") << w.label;
        }
    }
}

TEST(ChatWindow, ShellFailureIsTheReply) {
    Bench b;
    // The shell's own text must come back as the reply, with no general message put over it.
    b.h.shell().fail("create", "no display");
    auto reply = b.h.call("open_chat_window", {{"chatId", "abc"}});
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error(), "no display");
}

TEST(SitePreview, OnlyHttpsOnAServiceHost) {
    Bench b;
    struct Case {
        std::string url, error;
    };
    // The cases are the right host without TLS, a foreign host, an unlisted subdomain of the
    // service's domain, and text that is no address. The last one fails in the parser, and the
    // parser's wording is passed on in place of the general refusal.
    for (const auto& c : {Case{service_url("http"), "Этот адрес нельзя открыть в окне"},
                          Case{"https://example.com/sites/7", "Этот адрес нельзя открыть в окне"},
                          Case{"https://other." + host::ServiceHosts::of_build().bare + "/",
                               "Этот адрес нельзя открыть в окне"},
                          Case{"no url here", "relative URL without a base"}}) {
        auto reply = b.h.call("open_site_preview", {{"id", "s1"}, {"url", c.url}, {"title", "Сайт"}});
        ASSERT_FALSE(reply) << c.url;
        EXPECT_EQ(reply.error(), c.error) << c.url;
    }
    EXPECT_EQ(b.labels(), (std::vector<std::string>{"main", "quick", "dictate"}));
}

TEST(SitePreview, CleanedLabelOwnContextAndReplacement) {
    Bench b;
    // The slash, the space and the Cyrillic letter are dropped from the id, so "x/y Ж-1" becomes
    // "xy-1" and the label "site-xy-1". The upper-case scheme passes and is stored in lower case.
    ASSERT_EQ(
        b.h.call("open_site_preview", {{"id", "x/y Ж-1"}, {"url", service_url("HTTPS")}, {"title", "Сайт"}}),
        Json(nullptr));
    auto first = b.h.shell().options("site-xy-1");
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->isolated);
    EXPECT_EQ(first->url, service_url("https"));
    EXPECT_EQ(first->title, "Сайт - предпросмотр");
    EXPECT_EQ(std::tie(first->width, first->height, first->min_width, first->min_height),
              std::tuple(1280, 860, 360, 400));
    EXPECT_TRUE(first->decorated);

    // The same site again: the old preview goes, the new one shows the new address and title.
    ASSERT_TRUE(b.h.call("open_site_preview",
                         {{"id", "xy-1"}, {"url", service_url("https", "/sites/7/v2")}, {"title", ""}}));
    // The id "xy-1" cleans to the same label as "x/y Ж-1", so the two calls mean one preview.
    // Unlike an open chat, the preview takes over the new content.
    EXPECT_EQ(b.labels(), (std::vector<std::string>{"main", "quick", "dictate", "site-xy-1"}));
    EXPECT_EQ(b.h.shell().windows()[3].url, service_url("https", "/sites/7/v2"));
    // An empty title gets no default here; the suffix is simply added to it.
    EXPECT_EQ(b.h.shell().windows()[3].title, " - предпросмотр");

    // At most 80 characters are kept; an id of nothing allowed gives "site-".
    ASSERT_TRUE(b.h.call("open_site_preview",
                         {{"id", std::string(100, 'k')}, {"url", service_url("https")}, {"title", "t"}}));
    EXPECT_TRUE(b.h.shell().has_window("site-" + std::string(80, 'k')));
    ASSERT_TRUE(
        b.h.call("open_site_preview", {{"id", "/ Ж"}, {"url", service_url("https")}, {"title", "t"}}));
    EXPECT_TRUE(b.h.shell().has_window("site-"));
    // Previews follow no guards of ours.
    EXPECT_TRUE(b.desktop().on_navigation("site-xy-1", "https://example.com/",
                                          platform::Shell::Navigation::navigate));
}

} // namespace
} // namespace qelt::testing
