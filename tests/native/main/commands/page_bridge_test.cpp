// Calls that come from a page through the in-memory shell's bridge reach the dispatcher only from
// the top frame of an own view.

#include <gtest/gtest.h>

#include "tests/native/support/harness.hpp"

namespace qelt::testing {
namespace {

TEST(PageBridge, OwnTopFrameReachesTheDispatcherOtherFramesNothing) {
    Harness h;
    platform::WindowOptions main;
    main.label = "main";
    main.url = "qelt-app://localhost/index.html";
    ASSERT_TRUE(h.shell().create_window(main));

    std::vector<Result<Json>> replies;
    h.shell().page_invoke("main", "log_line", {{"line", "from the page"}},
                          [&](Result<Json> r) { replies.push_back(std::move(r)); });
    h.shell().page_invoke(
        "main", "log_line", {{"line", "from an iframe"}},
        [&](Result<Json> r) { replies.push_back(std::move(r)); }, false);
    h.shell().page_invoke("main", "no_such_command", Json::object(),
                          [&](Result<Json> r) { replies.push_back(std::move(r)); });
    ASSERT_TRUE(h.main().run_until([&] { return replies.size() >= 2; }, 5s));
    h.main().run_pending();

    ASSERT_EQ(replies.size(), 2u) << "the iframe's call gets no answer";
    EXPECT_EQ(replies[0], Result<Json>(nullptr));
    EXPECT_EQ(replies[1], Result<Json>(fail("Command no_such_command not found")));
    EXPECT_EQ(h.log_lines(), std::vector<std::string>{"[ui] from the page"});
}

} // namespace
} // namespace qelt::testing
