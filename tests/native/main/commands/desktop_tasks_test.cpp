// The task commands of the desktop side: paste into the previous application, the screen capture
// (the command and the quick popup's question) and the project-folder picker.

#include "tests/native/support/command_bench.hpp"

#include <png.h>
#include <regex>

#include "main/capture/screen_capture.hpp"
#include "main/transfers/transfers.hpp"

namespace qelt::testing {
namespace {

using namespace std::chrono_literals;

// --- paste_text ---------------------------------------------------------------------------------

struct PasteBench : Bench {
    // The active window is set first, because the next call records whichever window is in front
    // at that moment. The handle 0x77 is what the tests later look for among the raised windows.
    PasteBench() {
        foreground.active = 0x77; // another application's window
        desktop().remember_foreground_window();
    }
};

TEST(Paste, QuickFocusedBringsThePreviousWindowBackThenPastes) {
    PasteBench b;
    ASSERT_TRUE(b.h.shell().show("quick"));
    ASSERT_TRUE(b.h.shell().show("dictate"));
    b.h.shell().focus_changed("quick", true);
    // The keystroke goes out 220 ms after the hides, with the previous window in front.
    std::vector<std::uint64_t> raised_before_wait;
    // The hook runs when the code under test waits 220 ms. Copying the raised windows at that
    // point proves that 0x77 was brought back before the wait and not after it.
    b.at_wait[220] = [&] { raised_before_wait = b.foreground.raised; };
    auto reply = b.h.call("paste_text", {{"text", "привет\nмир"}});
    ASSERT_TRUE(reply) << reply.error();
    EXPECT_EQ(*reply, "pasted");
    EXPECT_EQ(b.clipboard.read_text(), "привет\nмир");
    // One entry means the window was raised a single time.
    EXPECT_EQ(raised_before_wait, std::vector<std::uint64_t>{0x77});
    EXPECT_EQ(b.keyboard.pastes, 1);
    EXPECT_FALSE(b.visible("quick"));
    EXPECT_FALSE(b.visible("dictate"));
    // The total equals the one wait before the keystroke, so a paste without restore waits for
    // nothing else.
    EXPECT_EQ(b.elapsed(), 220ms);
}

// Whether the previous window is raised depends on which window has the focus. With "main" focused
// the paste goes to our own window and nothing is raised; after it loses the focus the same
// command raises 0x77.
TEST(Paste, FromThePillOverOurOwnFocusedWindowNoSwitch) {
    PasteBench b;
    b.h.shell().focus_changed("main", true);
    ASSERT_EQ(b.h.call("paste_text", {{"text", "x"}}), Json("pasted"));
    EXPECT_TRUE(b.foreground.raised.empty());
    // With no window of ours focused the previous one comes back.
    b.h.shell().focus_changed("main", false);
    ASSERT_EQ(b.h.call("paste_text", {{"text", "y"}}), Json("pasted"));
    EXPECT_EQ(b.foreground.raised, std::vector<std::uint64_t>{0x77});
}

// Goes through three outcomes on one bench, so each part starts with the clipboard the part before
// it left behind.
TEST(Paste, RestoreOnlyWhileTheClipboardStillHoldsThePastedText) {
    PasteBench b;
    b.clipboard.set_text("old");
    ASSERT_EQ(b.h.call("paste_text", {{"text", "new"}, {"restore", true}}), Json("pasted"));
    EXPECT_EQ(b.clipboard.read_text(), "old");
    // 220 ms before the keystroke plus 700 ms before the old text is put back make 920 ms.
    EXPECT_EQ(b.elapsed(), 920ms);

    // Something copied within the 700 ms stays.
    b.at_wait[700] = [&] { b.clipboard.set_text("copied meanwhile"); };
    // The clipboard holds "old" again when this call starts, so a restore without the check would
    // bring back "old" over the newer copy.
    ASSERT_EQ(b.h.call("paste_text", {{"text", "new"}, {"restore", true}}), Json("pasted"));
    EXPECT_EQ(b.clipboard.read_text(), "copied meanwhile");

    // Without `restore` the pasted text stays.
    b.at_wait.clear();
    // Null counts as not given here, because restore is optional. The hook was cleared first, or
    // it could replace the text again.
    ASSERT_EQ(b.h.call("paste_text", {{"text", "kept"}, {"restore", nullptr}}), Json("pasted"));
    EXPECT_EQ(b.clipboard.read_text(), "kept");
}

// A failed keystroke is not an error reply: the answer "clipboard" tells the page that the text is
// there but was not pasted. The old text is not put back, even though restore was asked for.
TEST(Paste, FailedKeystrokeLeavesTheTextOnTheClipboard) {
    PasteBench b;
    b.clipboard.set_text("old");
    b.keyboard.failure = "XTest is not available";
    ASSERT_EQ(b.h.call("paste_text", {{"text", "t"}, {"restore", true}}), Json("clipboard"));
    EXPECT_EQ(b.clipboard.read_text(), "t");
    EXPECT_EQ(b.h.log_lines(), std::vector<std::string>{"[paste] XTest is not available"});
}

// The popup is still visible after the error, which shows that the clipboard is written before any
// window is hidden.
TEST(Paste, ClipboardRefusalTouchesNothing) {
    PasteBench b;
    ASSERT_TRUE(b.h.shell().show("quick"));
    b.clipboard.writable = false;
    auto reply = b.h.call("paste_text", {{"text", "t"}});
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error(), "Не удалось положить текст в буфер обмена");
    EXPECT_TRUE(b.visible("quick"));
    EXPECT_EQ(b.keyboard.pastes, 0);
}

// --- Screen capture -----------------------------------------------------------------------------

platform::RgbaImage test_image(std::uint64_t width, std::uint64_t height) {
    // The pixels start empty and are appended row by row without padding, four bytes each, so 64
    // by 48 gives 12288 bytes.
    platform::RgbaImage image{width, height, {}};
    for (std::uint64_t y = 0; y < height; ++y) {
        for (std::uint64_t x = 0; x < width; ++x) {
            // The four bytes are red, green, blue and alpha. The pixel at x 1, y 2 becomes 4, 10,
            // 3, 0xff. Columns and rows use different factors, so swapped axes would show, and the
            // alternating alpha reveals a lost alpha channel.
            image.pixels += static_cast<char>(x * 4);
            image.pixels += static_cast<char>(y * 5);
            image.pixels += static_cast<char>((x + y) & 0xff);
            image.pixels += static_cast<char>(x % 2 ? 0xff : 0x80);
        }
    }
    return image;
}

// Reads the file back through libpng independently of the code that wrote it. Nothing is returned
// if the file cannot be opened or decoded.
std::optional<platform::RgbaImage> decode_png(const fs::path& file) {
    png_image image{};
    // libpng refuses the structure unless its version is set, with the rest zeroed, before the
    // first call.
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, file.c_str())) {
        return std::nullopt;
    }
    // Must come after the header is read, which fills in the file's own format, and before the
    // size below, which is computed from this field.
    image.format = PNG_FORMAT_RGBA;
    platform::RgbaImage out{image.width, image.height, std::string(PNG_IMAGE_SIZE(image), '\0')};
    // A stride of 0 means tightly packed rows, the same layout test_image builds, so the two can
    // be compared byte by byte.
    if (!png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr)) {
        return std::nullopt;
    }
    return out;
}

TEST(ScreenCapture, SnipBecomesAPngWithTheSamePixels) {
    Bench b;
    b.snip_image = test_image(64, 48);
    auto reply = b.h.call("screenshot_capture");
    ASSERT_TRUE(reply) << reply.error();
    ASSERT_TRUE(reply->is_string());
    const fs::path file = reply->get<std::string>();
    EXPECT_EQ(file.parent_path(), b.shots());
    EXPECT_TRUE(std::regex_match(file.filename().string(), std::regex(R"(snimok-\d+\.png)")));
    auto decoded = decode_png(file);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(std::tie(decoded->width, decoded->height), std::tuple(64u, 48u));
    // Compared inside EXPECT_TRUE, so a mismatch does not print thousands of raw bytes.
    EXPECT_TRUE(decoded->pixels == b.snip_image->pixels);
    // "main" was off the screen while the tool ran and came back afterwards.
    EXPECT_EQ(b.main_visible_at_snip, false);
    EXPECT_TRUE(b.visible("main"));
    // The snip stays on the clipboard.
    EXPECT_TRUE(b.clipboard.read_image());
}

// With the folder setting cleared, the capture goes to qelt-shots under the private temporary
// folder.
TEST(ScreenCapture, DefaultCaptureFolderIsPrivate) {
    Bench b;
    b.services.capture_dir.clear();
    b.snip_image = test_image(2, 2);
    auto reply = b.h.call("screenshot_capture");
    ASSERT_TRUE(reply && reply->is_string()) << (reply ? reply->dump() : reply.error());
    const fs::path file = reply->get<std::string>();
    EXPECT_EQ(file.parent_path(), *host::private_temp_dir() / "qelt-shots");
    // The permissions must be exactly read, write and search for the owner, with nothing for group
    // or others.
    EXPECT_EQ(fs::status(file.parent_path()).permissions() & fs::perms::all, fs::perms::owner_all);
    // This capture is in the default folder and not in b.shots(), so the test removes it itself.
    fs::remove(file);
}

// Running out of time is a successful reply of null, not an error. The time is the bench's own,
// and the two bounds leave less than a second for the last check of the clipboard.
TEST(ScreenCapture, NoNewImageIsNullAfterTwoMinutesAndNoFile) {
    Bench b;
    b.clipboard.set_image(test_image(8, 8)); // the same image stays: nothing new
    ASSERT_TRUE(b.h.shell().hide("main"));
    EXPECT_EQ(b.h.call("screenshot_capture"), Json(nullptr));
    EXPECT_GE(b.elapsed(), 120s + 250ms);
    EXPECT_LT(b.elapsed(), 121s);
    EXPECT_TRUE(fs::is_empty(b.shots()));
    // Hidden before and nothing captured: "main" stays hidden.
    EXPECT_FALSE(b.visible("main"));
}

// Fixes the limit at one day: a file aged 86401 s goes, one aged exactly 86400 s stays, and a time
// in the future does not count as old.
TEST(ScreenCapture, PrunesCapturesOlderThanADay) {
    Bench b;
    fs::create_directories(b.shots());
    auto old_file = b.shots() / "snimok-1.png";
    auto day_old = b.shots() / "snimok-2.png";
    auto future = b.shots() / "snimok-3.png";
    for (const auto& f : {old_file, day_old, future}) {
        Bench::write_file(f, "x");
    }
    // Ages are taken from the bench's wall clock and converted to the file system's clock. A
    // negative age gives a time in the future.
    auto at = [&](std::chrono::seconds ago) {
        return fs::file_time_type::clock::from_sys(b.wall_now() - ago);
    };
    // The times are set after the files are written, since writing would set them anew.
    fs::last_write_time(old_file, at(86401s));
    fs::last_write_time(day_old, at(86400s));
    fs::last_write_time(future, at(-60s));
    // The snip fails on purpose: the old file must be gone even when no new capture is made.
    b.snip_failure = "tool missing";
    auto reply = b.h.call("screenshot_capture");
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error(), "tool missing");
    EXPECT_FALSE(fs::exists(old_file));
    EXPECT_TRUE(fs::exists(day_old));
    EXPECT_TRUE(fs::exists(future));
    // Visible before: shown again after the failure.
    EXPECT_TRUE(b.visible("main"));
}

TEST(ScreenCapture, FolderThatCannotBeMadeFailsBeforeAnyWindowIsTouched) {
    Bench b;
    // A plain file stands where a parent folder is needed, so creating the capture folder below it
    // must fail.
    Bench::write_file(b.root() / "blocker", "file");
    b.services.capture_dir = b.root() / "blocker" / "qelt-shots";
    auto calls_before = b.h.shell().calls().size();
    auto reply = b.h.call("screenshot_capture");
    ASSERT_FALSE(reply);
    EXPECT_NE(reply.error().find("(os error "), std::string::npos);
    // An unchanged number of shell calls means "main" was not even hidden, so there is nothing to
    // bring back.
    EXPECT_EQ(b.h.shell().calls().size(), calls_before);
    EXPECT_EQ(b.snips, 0);
}

// An exception in the job differs from a reported failure. After a failure "main" is shown again,
// as in the pruning test, while here the command answers with the exception's message and leaves
// the window hidden.
TEST(ScreenCapture, AFaultOfTheSnipJobIsTheReplyAndMainStaysHidden) {
    Bench b;
    b.snip_throws = "clipboard \"gone\"";
    auto reply = b.h.call("screenshot_capture");
    ASSERT_FALSE(reply);
    // The task number varies, so it is matched as digits. The quotes within the message arrive
    // escaped with a backslash.
    EXPECT_TRUE(std::regex_match(reply.error(),
                                 std::regex(R"(task \d+ panicked with message "clipboard \\"gone\\"")")))
        << reply.error();
    EXPECT_FALSE(b.visible("main"));
}

// capture_for_quick runs as a task of its own; this runs it on the async pool and waits.
void run_capture_for_quick(Bench& b) {
    // The flag is set on the pool and read on the main thread, hence atomic. It is set before the
    // wake, so the loop finds it true when it looks again.
    std::atomic<bool> done = false;
    b.h.context().tasks.post([&] {
        host::capture_for_quick(b.h.context());
        done = true;
        b.h.main().wake();
    });
    // Keeps the main loop running instead of blocking, so work meant for the main thread can
    // proceed while the capture runs. The lambda refers to locals, which is why the function waits
    // for it.
    ASSERT_TRUE(b.h.main().run_until([&] { return done.load(); }, 5s));
}

TEST(QuickCapture, AttachesTheFileAfterShowingThePopup) {
    Bench b;
    ASSERT_TRUE(b.h.shell().hide("main"));
    b.foreground.active = 0x55;
    b.snip_image = test_image(4, 3);
    run_capture_for_quick(b);
    EXPECT_FALSE(b.visible("main")); // a quick capture never raises "main"
    EXPECT_TRUE(b.visible("quick"));
    // The window in front before the popup, 0x55, has to be the one remembered, not a window of
    // ours.
    EXPECT_EQ(b.desktop().last_foreground(), 0x55u);
    std::vector<std::string> order;
    Json attach;
    // Keeps just the two events of interest in the order of delivery, because the popup must be
    // shown before the file is attached.
    for (const auto& d : b.h.shell().deliveries()) {
        if (d.label == "quick" && (d.event == "quick-show" || d.event == "quick-attach")) {
            order.push_back(d.event);
            if (d.event == "quick-attach") {
                attach = d.payload;
            }
        }
    }
    EXPECT_EQ(order, (std::vector<std::string>{"quick-show", "quick-attach"}));
    ASSERT_TRUE(attach["path"].is_string());
    EXPECT_EQ(attach["screen"], true);
    EXPECT_EQ(fs::path(attach["path"].get<std::string>()).parent_path(), b.shots());
    EXPECT_TRUE(b.h.log_lines().empty());
}

TEST(QuickCapture, AFaultOfTheSnipJobBringsMainBack) {
    Bench b;
    b.snip_throws = "boom";
    run_capture_for_quick(b);
    ASSERT_EQ(b.h.log_lines().size(), 1u);
    // Just the start is compared, since a varying task number follows it.
    EXPECT_TRUE(b.h.log_lines()[0].starts_with("[screen] task ")) << b.h.log_lines()[0];
    EXPECT_TRUE(b.visible("main"));
}

// A failure must reach both places: one log line, and one quick-error event carrying the same
// reason. No attachment may be delivered.
TEST(QuickCapture, FailureIsOneScreenLineAndTheReasonInTheQuickWindow) {
    Bench b;
    ASSERT_TRUE(b.h.shell().show("quick"));
    b.snip_failure = "no snip tool";
    run_capture_for_quick(b);
    EXPECT_EQ(b.h.log_lines(), std::vector<std::string>{"[screen] no snip tool"});
    EXPECT_TRUE(b.visible("quick"));
    std::vector<platform::Json> errors;
    for (const auto& d : b.h.shell().deliveries()) {
        EXPECT_NE(d.event, "quick-attach");
        if (d.event == "quick-error" && d.label == "quick")
            errors.push_back(d.payload);
    }
    EXPECT_EQ(errors, (std::vector<platform::Json>{{{"message", "no snip tool"}}}));
}

// --- project_folder_pick ------------------------------------------------------------------------

TEST(ProjectFolder, PicksGoFirstOnceAndTheFolderIsGranted) {
    Bench b;
    // The list grows at the front without repeats: after p1 it is [p1], after p2 [p2, p1], and
    // picking p1 again moves it forward to [p1, p2].
    for (std::string picked : {"/w/p1", "/w/p2", "/w/p1"}) {
        b.dialogs.next_open = {picked};
        EXPECT_EQ(b.h.call("project_folder_pick"), Json(picked));
    }
    EXPECT_EQ(Bench::read_file(b.data("folders.json")), R"(["/w/p1","/w/p2"])");
    ASSERT_EQ(b.dialogs.opened.size(), 3u);
    EXPECT_EQ(b.dialogs.opened[0].title, "Папка проекта");
    EXPECT_TRUE(b.dialogs.opened[0].directory);
    EXPECT_FALSE(b.dialogs.opened[0].multiple);
    EXPECT_EQ(b.dialogs.windows[0], "main");

    // A real folder: everything below it becomes readable for the pages.
    auto project = b.root() / "proj";
    Bench::write_file(project / "src" / "a.txt", "a");
    // The dialog may answer with a file URL; the reply and the grant must use the plain path.
    b.dialogs.next_open = {"file://" + project.string()};
    EXPECT_EQ(b.h.call("project_folder_pick", Json::object(), "chat-7"), Json(project.string()));
    EXPECT_TRUE(b.scope.allows(fs::canonical(project / "src" / "a.txt")));
    // The dialog belongs to the window that made the call, here chat-7, while calls without a
    // label belong to "main".
    EXPECT_EQ(b.dialogs.windows.back(), "chat-7");

    // A name that is no UTF-8 is granted as it is and listed with U+FFFD.
    auto odd = b.root() / "odd\xff";
    Bench::write_file(odd / "b.txt", "b");
    b.dialogs.next_open = {odd.string()};
    const std::string listed = (b.root() / "odd\uFFFD").string();
    EXPECT_EQ(b.h.call("project_folder_pick"), Json(listed));
    // The grant must keep the raw byte 0xff, since a path with the replacement character would
    // name another folder.
    EXPECT_TRUE(b.scope.allows(fs::canonical(odd / "b.txt")));
    EXPECT_EQ(Json::parse(*Bench::read_file(b.data("folders.json")))[0], listed);
}

TEST(ProjectFolder, CancelCreatesNoFileAndTheListKeepsFifty) {
    Bench b;
    // An empty selection stands for a cancelled dialog, which answers null and must not create the
    // list.
    b.dialogs.next_open = {};
    EXPECT_EQ(b.h.call("project_folder_pick"), Json(nullptr));
    EXPECT_FALSE(fs::exists(b.data("folders.json")));

    std::vector<std::string> seventy;
    for (int i = 0; i < 70; ++i) {
        seventy.push_back("/f/" + std::to_string(i));
    }
    Bench::write_file(b.data("folders.json"), Json(seventy).dump());
    b.dialogs.next_open = {"/new"};
    ASSERT_EQ(b.h.call("project_folder_pick"), Json("/new"));
    auto list = Json::parse(*Bench::read_file(b.data("folders.json")));
    ASSERT_EQ(list.size(), 50u);
    EXPECT_EQ(list[0], "/new");
    // The new folder takes index 0 and the old entries move up by one, so index 49 holds /f/48.
    // The 21 entries from /f/49 to /f/69 are dropped.
    EXPECT_EQ(list[49], "/f/48");
}

TEST(ProjectFolder, AnUnwritableListIsLoggedOnceWithTheCommandAndTheCause) {
    Bench b;
    auto project = b.root() / "proj";
    // Renaming a file onto a folder fails, so the write breaks at its last step, after the
    // temporary file has been made.
    fs::create_directories(project);
    // A folder in the list's place: the pick still answers, and the failed write is not dropped.
    fs::create_directories(b.data("folders.json") / "inner");
    b.dialogs.next_open = {project.string()};
    EXPECT_EQ(b.h.call("project_folder_pick"), Json(project.string()));
    EXPECT_EQ(b.h.log_lines(),
              std::vector<std::string>{"[project_folder_pick] folders.json not written: cannot rename " +
                                       b.data("folders.json").string() + ": Is a directory"});
    // The temporary file must not be left behind when the rename fails.
    EXPECT_FALSE(fs::exists(b.data("folders.tmp")));
}

} // namespace
} // namespace qelt::testing
