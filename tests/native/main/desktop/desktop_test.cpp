/*
 * Runs a whole `Desktop` over in-memory platform parts and checks start-up, windows, shortcuts,
 * tray, notifications, links and saved state. `Rig` holds the parts and the lists that the
 * callbacks write to; `start()` wires them into a `Desktop` and runs its setup, so it has to come
 * before any use of `desktop`. A test then plays the user through the fakes, by a key press, a
 * tray click or a focus change, and reads the effect back from the shell. Delayed work waits in
 * `later` until the test runs it.
 */
#include "main/desktop/desktop.hpp"

#include <fstream>
#include <gtest/gtest.h>

#include "platform/fake/fake_shell.hpp"
#include "platform/fake/fake_shell_services.hpp"

namespace qelt::host {
namespace {

using platform::fake::FakeShell;

// `desktop` is declared last and so is destroyed first, while the fakes and the lists its
// callbacks reach through `this` are still alive. Keep it last when adding members.
struct Rig {
    // The process id and the test name keep parallel runs apart. Two rigs in one test share this
    // folder, and creating or destroying either one empties it.
    fs::path root =
        fs::temp_directory_path() / ("qelt-desktop-" + std::to_string(::getpid()) + "-" +
                                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
    FakeShell shell;
    platform::fake::FakeShortcuts shortcuts;
    platform::fake::FakeTray tray;
    platform::fake::FakeNotifications notifications;
    platform::fake::FakeForeground foreground;
    MemoryLogSink log;
    AppState state;
    std::vector<std::string> opened;
    std::vector<int> exits;
    std::vector<std::function<void()>> later;
    std::vector<std::string> granted;
    int captures = 0;
    std::unique_ptr<Desktop> desktop;

    Rig() {
        // Files left by an earlier run would change the start-up, for example a stored shortcut
        // choice or a tray hint already claimed.
        fs::remove_all(root);
        shell.monitor = platform::MonitorInfo{0, 0, 1024, 768, 1.0};
    }
    ~Rig() { fs::remove_all(root); }

    DataFolder folder() const { return {root}; }

    // Files that setup reads must be written before this call. One callback runs its task at once
    // on the calling thread; the delayed one ignores the time and queues the task, so a test
    // decides when the delay is over.
    Desktop& start(std::vector<std::string> args = {}) {
        desktop = std::make_unique<Desktop>(DesktopParts{
            shell,
            shortcuts,
            tray,
            notifications,
            foreground,
            log,
            state,
            folder(),
            [this](const std::string& u) { opened.push_back(u); },
            [this](std::function<void()> task) { task(); },
            [this](std::chrono::milliseconds, std::function<void()> fn) { later.push_back(std::move(fn)); },
            [this](int code) { exits.push_back(code); },
            [this](const std::string& f) { granted.push_back(f); },
            [] { return Status{}; },
            [this] { ++captures; },
        });
        // A failure is reported with EXPECT because ASSERT returns without a value and cannot be
        // used in a function that returns one.
        auto ok = desktop->setup(args);
        EXPECT_TRUE(ok) << (ok ? "" : ok.error());
        return *desktop;
    }

    // Also false for a window that does not exist, so a test that means "hidden but alive" has to
    // check `has_window` as well.
    bool visible(std::string_view label) const {
        for (const auto& w : shell.windows()) {
            if (w.label == label) {
                return w.visible;
            }
        }
        return false;
    }

    // Counts run from the start of the rig, since deliveries are not cleared between steps; later
    // checks in a test include the earlier events.
    std::vector<FakeShell::Delivery> to_main(std::string_view event) const {
        std::vector<FakeShell::Delivery> out;
        for (auto& d : shell.deliveries()) {
            if (d.label == "main" && d.event == event) {
                out.push_back(d);
            }
        }
        return out;
    }
};

TEST(Desktop, StartUpBuildsTheThreeWindowsShortcutsAndTray) {
    Rig rig;
    rig.start();
    auto windows = rig.shell.windows();
    ASSERT_EQ(windows.size(), 3u);
    EXPECT_EQ(windows[0].label, "main");
    EXPECT_EQ(windows[0].url, "qelt-app://localhost/index.html");
    EXPECT_EQ(windows[0].title, "Квелт");
    // The window is fitted to the rig's small monitor: 90 % of 1024 is 921.6 and 90 % of 768 is
    // 691.2, both with the fraction dropped.
    EXPECT_EQ(rig.shell.window_state("main")->inner_width, 921);
    EXPECT_EQ(rig.shell.window_state("main")->inner_height, 691);
    // The dictation pill loads the same page as the quick popup and differs by its query.
    EXPECT_EQ(windows[2].url, "qelt-app://localhost/quick.html?mode=dictate");
    EXPECT_TRUE(rig.visible("main"));
    EXPECT_FALSE(rig.visible("quick"));
    EXPECT_FALSE(rig.visible("dictate"));
    EXPECT_EQ(rig.log.lines(), (std::vector<std::string>{"[shortcut] quick: CommandOrControl+Shift+Space",
                                                         "[shortcut] screen: Control+Alt+Space",
                                                         "[shortcut] dictate: Alt+Shift+D"}));
    EXPECT_EQ(rig.tray.id, "tray");
    EXPECT_EQ(rig.tray.tooltip, "Квелт");
    // The menu text names the combination that was really registered, in its readable form.
    EXPECT_EQ(rig.tray.menu()[2].text, "Быстрый вопрос (Ctrl + Shift + Пробел)");
    // The tray's quick item follows `TrayQuick`.
    (**rig.state.tray_quick.lock())->operator()("Быстрый вопрос");
    EXPECT_EQ(rig.tray.menu()[2].text, "Быстрый вопрос");
}

TEST(Desktop, HiddenStartAndProjectFoldersGrantedAgain) {
    Rig rig;
    fs::create_directories(rig.root);
    std::ofstream(rig.root / "folders.json") << R"(["/w/p1","/w/p2"])";
    // The flag works at any position, and an unknown argument before it does no harm.
    rig.start({"/usr/bin/qelt-desktop", "--x", "--hidden"});
    EXPECT_FALSE(rig.visible("main"));
    EXPECT_EQ(rig.granted, (std::vector<std::string>{"/w/p1", "/w/p2"}));
    rig.desktop->handle_tray_menu("toggle");
    EXPECT_TRUE(rig.visible("main"));
    rig.desktop->handle_tray_menu("toggle");
    EXPECT_FALSE(rig.visible("main"));
}

TEST(Desktop, QuickDefaultHeldElsewhereFallsBackAndScreenStaysUnassigned) {
    Rig rig;
    // The fake keeps a combination in parsed form, as modifiers and key name. With
    // Ctrl+Shift+Space held, quick takes its second choice, Control+Alt+Space. That is also the
    // default of screen, which comes later and finds it gone.
    rig.shortcuts.taken_elsewhere.insert({platform::mod_control | platform::mod_shift, "space"});
    rig.start();
    auto keys = rig.state.keys.copy();
    EXPECT_EQ(keys->at("quick"), "Control+Alt+Space");
    EXPECT_FALSE(keys->contains("screen"));
}

TEST(Desktop, ClosingMainHidesItAndTheHintComesOnce) {
    Rig rig;
    rig.start();
    // False tells the shell to keep the window. Hiding it leaves the program running in the tray.
    EXPECT_FALSE(rig.desktop->on_close_request("main"));
    EXPECT_FALSE(rig.visible("main"));
    EXPECT_TRUE(rig.shell.has_window("main"));
    ASSERT_EQ(rig.notifications.shown.size(), 1u);
    EXPECT_EQ(rig.notifications.shown[0].title, "Квелт работает в фоне");
    EXPECT_EQ(
        rig.notifications.shown[0].body,
        "Значок Квелт - в трее, у часов, быстрый вопрос - Ctrl + Shift + Пробел. Выйти - через меню значка.");
    rig.desktop->on_close_request("main");
    // The first close claimed the hint for this data folder, so the second adds nothing.
    EXPECT_EQ(rig.notifications.shown.size(), 1u);
    // The popup and the pill only hide.
    EXPECT_FALSE(rig.desktop->on_close_request("quick"));
    EXPECT_FALSE(rig.desktop->on_close_request("dictate"));
    EXPECT_TRUE(rig.shell.has_window("quick"));
    // A chat window may really close. The answer depends on the label alone; no such window is
    // open here.
    EXPECT_TRUE(rig.desktop->on_close_request("chat-7"));
}

TEST(Desktop, QuickPopupPlacementForegroundAndFocusLoss) {
    Rig rig;
    rig.start();
    // A scale other than 1 shows that sizes are turned into physical pixels before the popup is
    // placed.
    rig.shell.cursor_monitor = platform::MonitorInfo{0, 0, 1920, 1040, 1.25};
    rig.foreground.active = 0xABC; // another application
    rig.desktop->toggle_quick_window();
    EXPECT_TRUE(rig.visible("quick"));
    // A centred popup 900 pixels wide gives (1920 - 900) / 2 = 510, and 900 is 720 at scale 1.25.
    // The top edge, 208, is a fifth of 1040.
    EXPECT_EQ(rig.shell.window_state("quick")->x, 510);
    EXPECT_EQ(rig.shell.window_state("quick")->y, 208);
    // The window that was in front is remembered before the popup takes the focus.
    EXPECT_EQ(rig.desktop->last_foreground(), 0xABCu);
    EXPECT_EQ(rig.to_main("quick-show").size(), 1u);
    // A focus loss hides the popup a moment later, when the focus has not come back meanwhile.
    rig.shell.focus_changed("quick", false);
    // Nothing has run from `later` yet, so the popup is still there.
    EXPECT_TRUE(rig.visible("quick"));
    // The list is emptied before its tasks run, so a task that queues another one does not change
    // the vector being walked.
    for (auto& task : std::exchange(rig.later, {})) {
        task();
    }
    EXPECT_FALSE(rig.visible("quick"));
    // The focus loss came from the grab of the quick shortcut: its press keeps the popup hidden.
    ASSERT_TRUE(rig.shortcuts.press(*platform::parse_accelerator("CommandOrControl+Shift+Space"), true));
    // A plain toggle would find the popup hidden and open it again. The count of "quick-show"
    // staying at 1 confirms that it did not.
    EXPECT_FALSE(rig.visible("quick"));
    EXPECT_EQ(rig.to_main("quick-show").size(), 1u);
    // Opened while our own main window is in front: nothing to go back to.
    rig.foreground.active = rig.shell.window_state("main")->native_id;
    rig.desktop->show_quick_window();
    EXPECT_EQ(rig.desktop->last_foreground(), std::nullopt);
    rig.desktop->toggle_quick_window();
    EXPECT_FALSE(rig.visible("quick"));
}

// Dictation lasts as long as the key is held: press sends "start" and release sends "stop". The
// other two shortcuts are used on press alone.
TEST(Desktop, DictationKeyPlacesThePillAndSendsStartAndStop) {
    Rig rig;
    rig.start();
    rig.shell.cursor_monitor = platform::MonitorInfo{0, 0, 1920, 1040, 1.5};
    auto dictate = platform::parse_accelerator("Alt+Shift+D");
    ASSERT_TRUE(rig.shortcuts.press(*dictate, true));
    EXPECT_TRUE(rig.visible("dictate"));
    // A pill 450 pixels wide, or 300 at scale 1.5, is centred at (1920 - 450) / 2 = 735. Its top
    // edge is 165 pixels above the bottom of the area, or 110 before scaling.
    EXPECT_EQ(rig.shell.window_state("dictate")->x, 735);
    EXPECT_EQ(rig.shell.window_state("dictate")->y, 875);
    ASSERT_TRUE(rig.shortcuts.press(*dictate, false));
    auto events = rig.to_main("dictate");
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].payload, "start");
    EXPECT_EQ(events[1].payload, "stop");
    auto quick = platform::parse_accelerator("CommandOrControl+Shift+Space");
    rig.shortcuts.press(*quick, true);
    EXPECT_TRUE(rig.visible("quick"));
    auto screen = platform::parse_accelerator("Control+Alt+Space");
    rig.shortcuts.press(*screen, true);
    EXPECT_EQ(rig.captures, 1);
}

TEST(Desktop, TrayCommands) {
    Rig rig;
    rig.start();
    // A "go-" id is passed to the page as an app action under its own name, with a null argument.
    rig.tray.activate("go-3");
    auto actions = rig.to_main("app-action");
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0].payload, (platform::Json{{"action", "go-3"}, {"arg", nullptr}}));
    rig.tray.activate("window"); // a page's menu id
    // The count is unchanged, so the foreign id sent nothing.
    EXPECT_EQ(rig.to_main("app-action").size(), 1u);
    // A visible but minimised main window is restored, not hidden.
    rig.shell.geometry["main"].minimized = true;
    rig.tray.activate("toggle");
    // Toggling by visibility alone would have hidden the window here, as a minimised one still
    // counts as visible.
    EXPECT_TRUE(rig.visible("main"));
    EXPECT_FALSE(rig.shell.geometry["main"].minimized);
    rig.tray.activate("screen_ask");
    EXPECT_EQ(rig.captures, 1);
    rig.tray.activate("quit");
    EXPECT_EQ(rig.exits, std::vector<int>{0});
}

TEST(Desktop, WindowStateIsSavedAtQuitAndRestoredButNeverVisibility) {
    {
        Rig rig;
        rig.start();
        rig.shell.move("main", 40, 30);
        // The popup is moved too, to show that it is left out of the file even when its place has
        // changed.
        rig.shell.move("quick", 5, 5);
        rig.tray.activate("quit");
        std::ifstream in(rig.root / ".window-state.json");
        auto doc = nlohmann::json::parse(in);
        EXPECT_EQ(doc["main"]["x"], 40);
        EXPECT_FALSE(doc.contains("quick"));
        EXPECT_FALSE(doc.contains("dictate"));
        // Visibility is not stored, so a saved state cannot show the window on a start with
        // "--hidden".
        EXPECT_FALSE(doc["main"].contains("visible"));
        // The copy goes outside the rig's folder because the destructor deletes that folder at the
        // end of this block.
        fs::copy_file(rig.root / ".window-state.json", fs::temp_directory_path() / "qelt-ws-keep.json",
                      fs::copy_options::overwrite_existing);
    }
    Rig next;
    // The new rig has just emptied its folder, so the saved state goes in after construction and
    // before `start()`.
    fs::create_directories(next.root);
    fs::copy_file(fs::temp_directory_path() / "qelt-ws-keep.json", next.root / ".window-state.json");
    next.start({"--hidden"});
    EXPECT_EQ(next.shell.window_state("main")->x, 40);
    EXPECT_EQ(next.shell.window_state("main")->y, 30);
    EXPECT_FALSE(next.visible("main"));
    fs::remove(fs::temp_directory_path() / "qelt-ws-keep.json");
}

TEST(Desktop, NotificationClicks) {
    Rig rig;
    rig.start();
    // The first notification carries an action for its click and the second carries none. Ids are
    // given in order from 1.
    ASSERT_TRUE(rig.desktop->show_notification("Видео готово", "Откройте чат", "go-7", std::nullopt));
    ASSERT_TRUE(rig.desktop->show_notification("Ответ готов", "…", std::nullopt, std::nullopt));
    EXPECT_EQ(rig.notifications.shown[0].id, 1u);
    EXPECT_EQ(rig.notifications.shown[1].id, 2u);
    rig.shell.hide("main");
    rig.notifications.click(1);
    // A click does not use the entry up, so the same notification sends its action twice.
    rig.notifications.click(1);
    auto actions = rig.to_main("app-action");
    ASSERT_EQ(actions.size(), 2u);
    EXPECT_EQ(actions[1].payload, (platform::Json{{"action", "go-7"}, {"arg", nullptr}}));
    EXPECT_TRUE(rig.visible("main"));
    rig.shell.hide("main");
    rig.notifications.click(2);
    EXPECT_TRUE(rig.visible("main"));
    // A click without an action brings the main window forward and sends nothing.
    EXPECT_EQ(rig.to_main("app-action").size(), 2u);
}

TEST(Desktop, SecondLaunchAndSignInLinks) {
    Rig rig;
    rig.start({"--hidden"});
    // The link goes two ways: an event to the main window at once, and a stored copy for the page
    // to fetch.
    rig.desktop->on_second_instance({"/usr/bin/qelt-desktop", "qelt://auth?state=x&code=y"});
    EXPECT_TRUE(rig.visible("main"));
    auto callbacks = rig.to_main("auth-callback");
    ASSERT_EQ(callbacks.size(), 1u);
    EXPECT_EQ(callbacks[0].payload, "qelt://auth?state=x&code=y");
    EXPECT_EQ(rig.desktop->take_auth_url(), "qelt://auth?state=x&code=y");
    // Taking the stored address clears it, so one sign-in link is not handled twice.
    EXPECT_EQ(rig.desktop->take_auth_url(), std::nullopt);
    rig.shell.hide("main");
    // The flag counts only for the first launch. Starting the program again shows the window even
    // with "--hidden".
    rig.desktop->on_second_instance({"/usr/bin/qelt-desktop", "--hidden"});
    EXPECT_TRUE(rig.visible("main"));
    // A link given at start is taken too.
    Rig started;
    started.start({"qelt:auth?code=1"});
    EXPECT_EQ(started.desktop->take_auth_url(), "qelt:auth?code=1");
}

TEST(Desktop, NavigationGuards) {
    Rig rig;
    rig.start();
    using N = platform::Shell::Navigation;
    EXPECT_TRUE(rig.desktop->on_navigation("main", "qelt-app://localhost/index.html#x", N::navigate));
    EXPECT_FALSE(rig.desktop->on_navigation("main", "https://localhost:8443/about", N::navigate));
    EXPECT_FALSE(rig.desktop->on_navigation("main", "file:///etc/passwd", N::navigate));
    // A new window is refused even for an address of the program's own; being one, it does not go
    // to the browser either.
    EXPECT_FALSE(rig.desktop->on_navigation("main", "about:blank", N::new_window));
    // A load that has begun gets both remedies: the address goes to the browser, and the pill is
    // sent back, which the "navigate dictate" call below confirms.
    EXPECT_FALSE(rig.desktop->on_navigation("dictate", "https://example.com/", N::load_started));
    EXPECT_EQ(rig.opened, (std::vector<std::string>{"https://localhost:8443/about", "https://example.com/"}));
    auto calls = rig.shell.calls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "navigate dictate"), calls.end());
    // Windows without guards (a site preview) are left alone.
    EXPECT_TRUE(rig.desktop->on_navigation("site-1", "https://example.com/", N::navigate));
}

} // namespace
} // namespace qelt::host
