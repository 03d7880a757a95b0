/*
 * Tests paste_text against a desktop held in memory. Desk supplies the clipboard, the focus
 * answers and the waits as callbacks and writes what happens into a journal, so the tests can
 * check the order of steps as well as the final clipboard. No real time passes, because a wait is
 * only a journal entry.
 */
#include "main/capture/paste.hpp"

#include <gtest/gtest.h>
#include <vector>

namespace qelt::host {
namespace {

// A desktop in memory: a clipboard, focus answers and a journal of what happened.
struct Desk {
    // No value means the clipboard holds no text, such as an image; an empty string is a text and
    // gets restored.
    std::optional<std::string> clipboard;
    bool clipboard_writable = true;
    bool quick_focus = false;
    bool own_focus = false;
    bool previous = true;
    bool keystroke_ok = true;
    // Runs during the 700 ms wait: another program copying something.
    std::function<void()> during_restore_wait;
    std::vector<std::string> journal;

    PasteEnvironment env() {
        // The callbacks are matched by position. Several share a signature, so swapping
        // quick_focus and own_focus would still compile and only change the behaviour. They
        // capture this, so the Desk must outlive the environment.
        return {
            [this] { return clipboard; },
            [this](const std::string& t) {
                if (!clipboard_writable) {
                    return false;
                }
                clipboard = t;
                return true;
            },
            [this] { return quick_focus; },
            [this] { journal.push_back("hide"); },
            [this] { return own_focus; },
            [this] { return previous; },
            [this] { journal.push_back("raise"); },
            [this]() -> Status {
                // Noted before the result is decided, so a failed keystroke shows in the journal
                // too.
                journal.push_back("ctrl+v");
                if (!keystroke_ok) {
                    return fail("XTest is not available");
                }
                return {};
            },
            [this](std::chrono::milliseconds d) {
                journal.push_back("wait " + std::to_string(d.count()));
                if (d.count() == 700 && during_restore_wait) {
                    during_restore_wait();
                }
            },
            [this](const std::string& line) { journal.push_back(line); },
        };
    }
};

TEST(Paste, FromTheQuickPopupRaisesThePreviousWindowThenPastes) {
    Desk desk;
    desk.clipboard = "old";
    desk.quick_focus = true;
    desk.own_focus = true;
    EXPECT_EQ(paste_text("привет\nмир", false, desk.env()), "pasted");
    EXPECT_EQ(desk.clipboard, "привет\nмир");
    // The popup is hidden and the previous window raised even though own_focus is true. The 220 ms
    // pause comes before the keystroke, and without a restore there is no 700 ms wait.
    EXPECT_EQ(desk.journal, (std::vector<std::string>{"hide", "raise", "wait 220", "ctrl+v"}));
}

TEST(Paste, FocusRuleForTheDictationPill) {
    struct Case {
        bool own_focus, previous;
        bool raised;
    };
    // A raise needs own_focus false and previous true; the other two cases paste without one.
    for (auto c : {Case{true, true, false}, Case{false, true, true}, Case{false, false, false}}) {
        Desk desk;
        desk.own_focus = c.own_focus;
        desk.previous = c.previous;
        ASSERT_EQ(paste_text("x", false, desk.env()), "pasted");
        bool raised = std::find(desk.journal.begin(), desk.journal.end(), "raise") != desk.journal.end();
        EXPECT_EQ(raised, c.raised) << c.own_focus << c.previous;
    }
}

TEST(Paste, RestorePutsTheOldTextBackOnlyWhileOursIsStillThere) {
    Desk kept;
    kept.clipboard = "";
    EXPECT_EQ(paste_text("new", true, kept.env()), "pasted");
    EXPECT_EQ(kept.clipboard, ""); // the empty text counts as a text
    EXPECT_EQ(kept.journal.back(), "wait 700");

    Desk changed;
    changed.clipboard = "old";
    changed.during_restore_wait = [&] { changed.clipboard = "copied meanwhile"; };
    EXPECT_EQ(paste_text("new", true, changed.env()), "pasted");
    // The clipboard no longer holds "new" after the wait, so "old" is not written over the later
    // copy.
    EXPECT_EQ(changed.clipboard, "copied meanwhile");

    Desk image; // the clipboard held no text: nothing to restore
    EXPECT_EQ(paste_text("new", true, image.env()), "pasted");
    EXPECT_EQ(image.clipboard, "new");
}

TEST(Paste, FailedKeystrokeLeavesTheTextAndSaysClipboard) {
    Desk desk;
    desk.clipboard = "old";
    desk.keystroke_ok = false;
    // A failed keystroke is not an error result: the text stays on the clipboard for a manual
    // paste, so the requested restore is skipped.
    EXPECT_EQ(paste_text("new", true, desk.env()), "clipboard");
    EXPECT_EQ(desk.clipboard, "new");
    EXPECT_EQ(desk.journal.back(), "[paste] XTest is not available");
}

TEST(Paste, UnwritableClipboardChangesNothing) {
    Desk desk;
    desk.clipboard_writable = false;
    auto result = paste_text("new", false, desk.env());
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "Не удалось положить текст в буфер обмена");
    // The clipboard is written first, so a failure there leaves the windows and the keyboard
    // untouched.
    EXPECT_TRUE(desk.journal.empty());
}

} // namespace
} // namespace qelt::host
