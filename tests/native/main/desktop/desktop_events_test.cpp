/*
 * Checks what the desktop sends to its pages, with an in-memory shell that logs window calls and a
 * recorder that keeps events. An app action first brings the main window forward and then sends
 * its event; if there is no main window, it stops before both.
 */
#include "main/desktop/desktop_events.hpp"

#include <gtest/gtest.h>

#include "tests/native/support/harness.hpp"

namespace qelt::testing {
namespace {

class DesktopEvents : public ::testing::Test {
  protected:
    void add_main(bool visible) {
        platform::WindowOptions main;
        main.label = "main";
        main.url = "qelt-app://localhost/index.html";
        main.visible = visible;
        ASSERT_TRUE(h.shell().create_window(main));
    }
    // Drops the create records, so the tests compare only the calls made by the code they check.
    std::vector<std::string> calls_after_create() {
        auto calls = h.shell().calls();
        std::erase_if(calls, [](const std::string& c) { return c.starts_with("create "); });
        return calls;
    }

    Harness h;
    RecordingEvents events;
};

TEST_F(DesktopEvents, AppActionShowsAndFocusesMainBeforeTheEvent) {
    add_main(false);
    host::emit_app_action(h.shell(), events, h.log(), "open-chat", "c42");
    host::emit_app_action(h.shell(), events, h.log(), "new-chat", std::nullopt);
    EXPECT_EQ(calls_after_create(),
              (std::vector<std::string>{"show main", "focus main", "show main", "focus main"}));
    // No window label is set on either event, and a missing argument is sent as an explicit null,
    // so the page finds both fields each time.
    EXPECT_EQ(events.events(),
              (std::vector<RecordedEvent>{
                  {std::nullopt, "app-action", {{"action", "open-chat"}, {"arg", "c42"}}},
                  {std::nullopt, "app-action", {{"action", "new-chat"}, {"arg", nullptr}}}}));
    EXPECT_TRUE(h.shell().windows().front().visible);
}

TEST_F(DesktopEvents, WithoutMainNothingIsShownOrSent) {
    EXPECT_FALSE(host::show_main(h.shell(), h.log()));
    host::emit_app_action(h.shell(), events, h.log(), "open-chat", "c1");
    EXPECT_TRUE(events.events().empty());
    EXPECT_TRUE(calls_after_create().empty());
}

TEST_F(DesktopEvents, FailingWindowStepsAreIgnored) {
    add_main(true);
    h.shell().fail("show", "the window manager said no");
    // The result tells whether a main window exists, not whether the steps worked: show fails
    // here, focus is still tried, and the event below still goes out.
    EXPECT_TRUE(host::show_main(h.shell(), h.log()));
    EXPECT_EQ(calls_after_create(), (std::vector<std::string>{"show main", "focus main"}));
    host::emit_app_action(h.shell(), events, h.log(), "settings", std::nullopt);
    EXPECT_EQ(events.events().size(), 1u);
}

TEST_F(DesktopEvents, SignalHasANullPayload) {
    host::emit_signal(events, host::event::quick_reset);
    EXPECT_EQ(events.events(), (std::vector<RecordedEvent>{{std::nullopt, "quick-reset", nullptr}}));
}

} // namespace
} // namespace qelt::testing
