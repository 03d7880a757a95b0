// The session, main-window, progress, notification, update-stop and sign-in commands, and the
// small inline ones: token, quick popup, pill, shortcut pause and label.

#include "tests/native/support/command_bench.hpp"

#include "main/app/service_url.hpp"
#include "main/storage/token_vault.hpp"

#include <tuple>

namespace qelt::testing {
namespace {

// Picks out events by name and keeps their order, so comparing the result also checks which event
// came first, undisturbed by other events.
std::vector<RecordedEvent> named(const std::vector<RecordedEvent>& all,
                                 std::initializer_list<std::string_view> names) {
    std::vector<RecordedEvent> out;
    for (const auto& e : all) {
        if (std::ranges::find(names, e.name) != names.end()) {
            out.push_back(e);
        }
    }
    return out;
}

TEST(SessionEnded, ExpiredClosesChatWindowsKeepsPreviewsAndShowsMain) {
    Bench b;
    ASSERT_TRUE(b.h.call("open_chat_window", {{"chatId", "a"}}));
    ASSERT_TRUE(b.h.call("open_chat_window", {{"chatId", "b"}}));
    std::string preview = "https://" + host::ServiceHosts::of_build().app + "/p";
    ASSERT_TRUE(b.h.call("open_site_preview", {{"id", "p"}, {"url", preview}, {"title", "P"}}));
    // The windows start opposite to the expected end state, main hidden and quick shown, so both
    // visibility checks below prove a change.
    ASSERT_TRUE(b.h.shell().hide("main"));
    ASSERT_TRUE(b.h.shell().show("quick"));
    // A close handler that would keep windows does not matter: chat windows are destroyed.
    b.h.shell().set_close_handler([](std::string_view) { return false; });

    ASSERT_EQ(b.h.call("session_ended", {{"expired", true}}), Json(nullptr));
    // Both chat windows are gone, while the site preview and the three standing windows remain.
    EXPECT_EQ(b.labels(), (std::vector<std::string>{"main", "quick", "dictate", "site-p"}));
    EXPECT_FALSE(b.visible("quick"));
    EXPECT_TRUE(b.visible("main"));
    EXPECT_EQ(named(b.h.events(), {"quick-reset", "session-ended"}),
              (std::vector<RecordedEvent>{{std::nullopt, "quick-reset", nullptr},
                                          {std::nullopt, "session-ended", Json{{"expired", true}}}}));
    // Shown only: not focused.
    auto calls = b.h.shell().calls();
    // A focus call after the show would be the last one recorded and fail this check.
    EXPECT_EQ(calls.back(), "show main");
}

TEST(SessionEnded, NotExpiredLeavesMainHidden) {
    Bench b;
    ASSERT_TRUE(b.h.shell().hide("main"));
    ASSERT_TRUE(b.h.call("session_ended", {{"expired", false}}));
    EXPECT_FALSE(b.visible("main"));
    // The event is sent in this case too; the flag in its payload tells pages which kind of ending
    // it was.
    EXPECT_EQ(named(b.h.events(), {"session-ended"}).at(0).payload, Json({{"expired", false}}));
}

TEST(AuthCallback, HandedOutOnce) {
    Bench b;
    EXPECT_EQ(b.h.call("auth_callback_take"), Json(nullptr));
    b.desktop().handle_deep_link("qelt://auth?code=1");
    // A newer link replaces one not yet collected, so code=1 is lost and code=2 is handed out.
    // Taking it empties the slot, hence null the second time.
    b.desktop().handle_deep_link("qelt://auth?code=2");
    EXPECT_EQ(b.h.call("auth_callback_take"), Json("qelt://auth?code=2"));
    EXPECT_EQ(b.h.call("auth_callback_take"), Json(nullptr));
}

TEST(OpenInMain, OpenChatOrNewChat) {
    Bench b;
    ASSERT_TRUE(b.h.shell().show("quick"));
    // An empty string and null mean different things: "" is still a chat id and gives open-chat,
    // while null gives new-chat.
    ASSERT_TRUE(b.h.call("open_in_main", {{"chatId", ""}}));
    ASSERT_TRUE(b.h.call("open_in_main", {{"chatId", nullptr}}));
    EXPECT_FALSE(b.visible("quick"));
    EXPECT_EQ(named(b.h.events(), {"app-action"}),
              (std::vector<RecordedEvent>{
                  {std::nullopt, "app-action", Json{{"action", "open-chat"}, {"arg", ""}}},
                  {std::nullopt, "app-action", Json{{"action", "new-chat"}, {"arg", nullptr}}}}));
    // Without "main" nothing is sent.
    ASSERT_TRUE(b.h.shell().destroy("main"));
    // The argument may also be left out. With no main window the call still succeeds but the event
    // count stays at 2.
    ASSERT_TRUE(b.h.call("open_in_main"));
    EXPECT_EQ(named(b.h.events(), {"app-action"}).size(), 2u);
}

TEST(WorkProgress, BusyWhileCountingAndFailuresIgnored) {
    Bench b;
    // Any count above zero means busy, so 1 and 7 both give true and 0 gives false.
    for (int count : {1, 7, 0}) {
        ASSERT_EQ(b.h.call("set_work_progress", {{"count", count}}), Json(nullptr));
    }
    using Set = platform::fake::FakeTaskbarProgress::Set;
    EXPECT_EQ(b.taskbar.calls, (std::vector<Set>{{"main", true}, {"main", true}, {"main", false}}));
    b.taskbar.failure = "no bus";
    EXPECT_EQ(b.h.call("set_work_progress", {{"count", 2}}), Json(nullptr));
    EXPECT_FALSE(b.h.call("set_work_progress", {{"count", -1}}));
    // Three calls from the loop plus the failing one make 4. The count of -1 is refused before it
    // reaches the taskbar.
    EXPECT_EQ(b.taskbar.calls.size(), 4u);
}

TEST(NotifyOpen, RemembersTheActionForTheClick) {
    Bench b;
    ASSERT_EQ(b.h.call("notify_open",
                       {{"title", "Готово"}, {"body", "Картинка"}, {"action", "open-chat"}, {"arg", "c9"}}),
              Json(nullptr));
    ASSERT_EQ(b.notifications.shown.size(), 1u);
    EXPECT_EQ(b.notifications.shown[0].title, "Готово");
    // The action is not sent when the notification is shown, but when it is clicked, found again
    // by the notification's id.
    b.notifications.click(b.notifications.shown[0].id);
    bool sent = false;
    for (const auto& d : b.h.shell().deliveries()) {
        // Results are accumulated because other deliveries may be recorded as well; one exact
        // match to main is enough.
        sent |= d.label == "main" && d.event == "app-action" &&
                d.payload == Json{{"action", "open-chat"}, {"arg", "c9"}};
    }
    EXPECT_TRUE(sent);
    // Unlike the taskbar, a notification failure is reported to the caller with its own text.
    b.notifications.failure = "no notification server";
    auto failed = b.h.call("notify_open", {{"title", "t"}, {"body", "b"}});
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "no notification server");
}

TEST(UpdateCancel, AbortsTheRunningDownloadOnce) {
    Bench b;
    EXPECT_EQ(b.h.call("update_cancel"), Json(nullptr));
    // Copies of a handle share one abort flag: the stored copy is aborted by the command, and this
    // local one shows it. The slot is emptied too, so a later cancel finds nothing to stop.
    AbortHandle handle;
    **b.h.state().update.download.lock() = handle;
    EXPECT_EQ(b.h.call("update_cancel"), Json(nullptr));
    EXPECT_TRUE(handle.aborted());
    EXPECT_FALSE(b.h.state().update.download.copy()->has_value());
}

TEST(Token, StoredClearedAndRefusedWithoutADataFolder) {
    Bench b;
    EXPECT_EQ(b.h.call("token_get"), Json(nullptr));
    ASSERT_EQ(b.h.call("token_set", {{"token", "t-123"}}), Json(nullptr));
    // An argument the command does not know is ignored.
    EXPECT_EQ(b.h.call("token_get", {{"extra", 1}}), Json("t-123"));
    EXPECT_EQ(Bench::read_file(b.data("session"))->find("t-123"), std::string::npos); // sealed
    // Clearing the token also removes this list of folders, so the file is put in place first to
    // make its removal visible.
    Bench::write_file(b.data("folders.json"), R"(["/w/p1"])");
    ASSERT_EQ(b.h.call("token_clear"), Json(nullptr));
    EXPECT_EQ(b.h.call("token_get"), Json(nullptr));
    EXPECT_FALSE(fs::exists(b.data("folders.json")));

    platform::NoKeyStore keys;
    // A vault with no data folder has nowhere to write, so storing a token fails with a message,
    // while clearing one still succeeds.
    host::SessionVault nowhere(host::DataFolder{}, keys);
    b.services.vault = &nowhere;
    auto refused = b.h.call("token_set", {{"token", "t"}});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "нет папки данных");
    EXPECT_EQ(b.h.call("token_clear"), Json(nullptr));
}

TEST(QuickWindow, ResizeClampsAndHideCommands) {
    Bench b;
    ASSERT_TRUE(b.h.shell().move("quick", 480, 200));
    // Growing and shrinking alike; the place stays where it was.
    const std::pair<double, int> heights[] = {{50, 120},  {1000, 640}, {300, 300}, {300.4, 300},
                                              {150, 150}, {231, 231},  {120, 120}};
    // Heights are held within 120 to 640: 50 gives 120, 1000 gives 640, and 300.4 becomes 300.
    // Width stays 720 and the position 480, 200 for each of them.
    for (auto [asked, got] : heights) {
        ASSERT_EQ(b.h.call("quick_resize", {{"height", asked}}), Json(nullptr));
        auto state = b.h.shell().window_state("quick");
        EXPECT_EQ(std::tuple(state->x, state->y, state->inner_width, state->inner_height),
                  std::tuple(480, 200, 720, got))
            << asked;
    }
    ASSERT_TRUE(b.h.shell().show("quick"));
    ASSERT_TRUE(b.h.shell().show("dictate"));
    ASSERT_TRUE(b.h.call("quick_hide"));
    ASSERT_TRUE(b.h.call("dictate_hide"));
    EXPECT_FALSE(b.visible("quick"));
    EXPECT_FALSE(b.visible("dictate"));
    ASSERT_TRUE(b.h.shell().destroy("quick"));
    ASSERT_TRUE(b.h.shell().destroy("dictate"));
    // Hiding or resizing a window that no longer exists is a plain success, not an error.
    for (auto name : {"quick_hide", "dictate_hide"}) {
        EXPECT_EQ(b.h.call(name), Json(nullptr));
    }
    EXPECT_EQ(b.h.call("quick_resize", {{"height", 200}}), Json(nullptr));
}

TEST(ShortcutsPause, ReleasesAndTakesBackTheSameKeys) {
    Bench b;
    auto quick = *platform::parse_accelerator("CommandOrControl+Shift+Space");
    auto dictate = *platform::parse_accelerator("Alt+Shift+D");
    auto keys_before = b.h.state().keys.copy();
    ASSERT_TRUE(b.shortcuts.held(quick));
    ASSERT_TRUE(b.h.call("shortcuts_pause", {{"paused", true}}));
    // A repeated pause must not lose track of what to take back, since a single resume has to
    // restore both keys.
    ASSERT_TRUE(b.h.call("shortcuts_pause", {{"paused", true}}));
    EXPECT_FALSE(b.shortcuts.held(quick));
    EXPECT_FALSE(b.shortcuts.held(dictate));
    ASSERT_TRUE(b.h.call("shortcuts_pause", {{"paused", false}}));
    EXPECT_TRUE(b.shortcuts.held(quick));
    EXPECT_TRUE(b.shortcuts.held(dictate));
    // Pausing releases the system-wide keys but leaves the configured ones alone; the contents are
    // compared with the copy taken at the start.
    EXPECT_EQ(*b.h.state().keys.copy(), *keys_before);
    // A resumed dictation shortcut still reaches its action.
    EXPECT_TRUE(b.shortcuts.press(dictate, true));
    EXPECT_TRUE(b.visible("dictate"));
}

TEST(ShortcutsPause, ResumingKeysThatWereNotPausedKeepsThemAndLogsNothing) {
    Bench b;
    auto quick = *platform::parse_accelerator("CommandOrControl+Shift+Space");
    // Counted after the bench is built, so lines logged during setup do not matter. Resuming keys
    // that are still held must not try to register them again and log a failure.
    const auto lines = b.h.log_lines().size();
    ASSERT_TRUE(b.h.call("shortcuts_pause", {{"paused", false}}));
    ASSERT_TRUE(b.h.call("shortcuts_pause", {{"paused", false}}));
    EXPECT_TRUE(b.shortcuts.held(quick));
    EXPECT_EQ(b.h.log_lines().size(), lines) << b.h.log_lines().back();
}

TEST(QuickShortcutLabel, ShowsTheRegisteredQuickKey) {
    Bench b;
    // The stored accelerator "CommandOrControl+Shift+Space" is turned into display text; an empty
    // one, meaning no key, gives an empty label.
    EXPECT_EQ(b.h.call("quick_shortcut_label"), Json("Ctrl + Shift + Пробел"));
    (**b.h.state().keys.lock())["quick"] = "";
    EXPECT_EQ(b.h.call("quick_shortcut_label"), Json(""));
}

} // namespace
} // namespace qelt::testing
