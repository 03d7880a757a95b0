// The X11 shell services against a real X server (Xvfb): global grabs with press and release,
// a grab another client holds, the paste keystroke reaching the focused window, the clipboard.

#include "base/main_thread.hpp"
#include "platform/accelerator.hpp"
#include "platform/gtk/gtk_shell_services.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "base/main_thread.hpp"
#include "platform/accelerator.hpp"
#include "platform/gtk/gtk_shell_services.hpp"

// X11 after everything else: its macros (None, Status, Bool) break other headers.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <gtk/gtk.h>

#undef Status

namespace qelt::platform::gtk {
namespace {

// Runs the GTK loop until `done` or the time limit.
bool pump_until(const std::function<bool()>& done, int ms = 3000) {
    // GLib's monotonic clock counts microseconds, hence the factor: the default 3000 ms becomes
    // 3,000,000. Changes to the system time don't affect it.
    auto until = g_get_monotonic_time() + ms * 1000;
    while (!done() && g_get_monotonic_time() < until) {
        g_main_context_iteration(nullptr, FALSE);
        g_usleep(2000);
    }
    return done();
}

// A main thread over the default GLib context, for services that hop to it.
class LoopMainThread final : public MainThread {
  public:
    // The constructing thread is taken as the main one, so this must be created on the thread that
    // later calls pump_until.
    LoopMainThread() : owner_(std::this_thread::get_id()) {}
    void post(Task task) override {
        // GLib's callback carries only one pointer, so the task moves to the heap. The destroy
        // function given below frees it, whether the task ran or its source was removed first.
        auto* boxed = new Task(std::move(task));
        g_idle_add_full(
            G_PRIORITY_DEFAULT,
            [](gpointer p) {
                (*static_cast<Task*>(p))();
                // Makes the task run once; removing the source also triggers the delete.
                return G_SOURCE_REMOVE;
            },
            boxed, [](gpointer p) { delete static_cast<Task*>(p); });
    }
    bool is_main_thread() const override { return std::this_thread::get_id() == owner_; }

  private:
    std::thread::id owner_;
};

class X11Services : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display"; }
};

// XSync waits until the server has handled the event, so successive calls keep their order and a
// press is in effect before the next key.
void fake_key(Display* dpy, KeySym sym, bool down) {
    XTestFakeKeyEvent(dpy, XKeysymToKeycode(dpy, sym), down, CurrentTime);
    XSync(dpy, False);
}

TEST_F(X11Services, GrabDeliversPressAndReleaseAndRefusesAHeldCombination) {
    auto shortcuts = make_x11_shortcuts();
    auto quick = parse_accelerator("CommandOrControl+Shift+Space");
    ASSERT_TRUE(quick);
    std::vector<bool> events;
    ASSERT_TRUE(shortcuts->grab(*quick, [&](bool pressed) { events.push_back(pressed); }));
    // The same combination again is refused.
    EXPECT_FALSE(shortcuts->grab(*quick, [](bool) {}));

    // Another client holds Ctrl+Alt+Space.
    Display* other = XOpenDisplay(nullptr);
    ASSERT_TRUE(other);
    KeyCode space = XKeysymToKeycode(other, XK_space);
    // A key grab belongs to one client for each combination of key and modifiers. The XSync after
    // it is needed because the server doesn't order requests across connections: without it, the
    // grab tested next could arrive first and succeed.
    XGrabKey(other, space, ControlMask | Mod1Mask, DefaultRootWindow(other), False, GrabModeAsync,
             GrabModeAsync);
    XSync(other, False);
    auto held = parse_accelerator("Control+Alt+Space");
    auto refused = shortcuts->grab(*held, [](bool) {});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "taken");

    // Press and release the quick shortcut, with NumLock-free state, from a synthetic keyboard.
    fake_key(other, XK_Control_L, true);
    fake_key(other, XK_Shift_L, true);
    fake_key(other, XK_space, true);
    // The press is awaited before any key goes up, so the two events are checked as separate
    // steps. The space is then released while the modifiers are still held.
    ASSERT_TRUE(pump_until([&] { return events.size() >= 1; }));
    fake_key(other, XK_space, false);
    fake_key(other, XK_Shift_L, false);
    fake_key(other, XK_Control_L, false);
    ASSERT_TRUE(pump_until([&] { return events.size() >= 2; }));
    EXPECT_EQ(events, (std::vector<bool>{true, false}));

    shortcuts->release(*quick);
    XCloseDisplay(other);
}

TEST_F(X11Services, PasteKeystrokeReachesTheFocusedWindowAndTheClipboardHoldsText) {
    LoopMainThread main;
    Display* dpy = XOpenDisplay(nullptr);
    ASSERT_TRUE(dpy);
    Window w = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 100, 100, 0, 0, 0);
    // Selected before mapping: without StructureNotifyMask no MapNotify would come and the loop
    // below would block forever.
    XSelectInput(dpy, w, KeyPressMask | KeyReleaseMask | StructureNotifyMask);
    XMapWindow(dpy, w);
    XSync(dpy, False);
    XEvent ev;
    // X refuses the input focus to a window that isn't viewable yet, so the test waits for the
    // mapping before it calls raise.
    do {
        XNextEvent(dpy, &ev);
    } while (ev.type != MapNotify);
    auto foreground = make_x11_foreground(main);
    foreground->raise(static_cast<std::uint64_t>(w));
    EXPECT_EQ(foreground->current(), static_cast<std::uint64_t>(w));

    std::atomic<bool> sent{false};
    // The keystroke is sent from a worker while this thread keeps turning the GTK loop, so work
    // that needs the loop can proceed.
    std::thread sender([&] {
        auto keyboard = make_xtest_keyboard();
        EXPECT_TRUE(keyboard->send_paste());
        sent = true;
    });
    ASSERT_TRUE(pump_until([&] { return sent.load(); }));
    sender.join();
    std::vector<std::string> seen;
    // XNextEvent blocks, so the loop ends only after four key events; other kinds are skipped.
    // Index 0 looks up the symbol without modifiers, so the key reads as "v" even with Control
    // held.
    while (seen.size() < 4) {
        XNextEvent(dpy, &ev);
        if (ev.type == KeyPress || ev.type == KeyRelease) {
            KeySym sym = XLookupKeysym(&ev.xkey, 0);
            seen.push_back(std::string(XKeysymToString(sym)) + (ev.type == KeyPress ? " down" : " up"));
        }
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"Control_L down", "v down", "v up", "Control_L up"}));
    XDestroyWindow(dpy, w);
    XCloseDisplay(dpy);

    auto clipboard = make_gtk_clipboard(main);
    std::optional<std::string> read;
    std::atomic<bool> done{false};
    // Both clipboard calls run off the main thread, while pump_until runs whatever they post to
    // `main`; blocking here instead would leave such tasks waiting. `read` is a plain variable,
    // looked at only after the join.
    std::thread worker([&] {
        EXPECT_TRUE(clipboard->write_text("привет\nмир"));
        read = clipboard->read_text();
        done = true;
    });
    ASSERT_TRUE(pump_until([&] { return done.load(); }));
    worker.join();
    EXPECT_EQ(read, "привет\nмир");
}

} // namespace
} // namespace qelt::platform::gtk
