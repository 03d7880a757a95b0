// Synthetic keystrokes, on an X connection of their own so that any thread may send them, and
// the foreground window.

#include "platform/gtk/gtk_shell_services.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <gdk/gdkx.h>
#include <memory>

// Xlib names its status type with a macro that would rewrite ours.
#undef Status

namespace qelt::platform::gtk {
namespace {

// `unique_ptr` skips its deleter for a null pointer, so a connection that failed to open never
// reaches `XCloseDisplay`.
struct DisplayCloser {
    void operator()(Display* d) const { XCloseDisplay(d); }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

// The null name selects the display given by the DISPLAY environment variable. The result is null
// when the connection fails.
DisplayPtr open_display() {
    return DisplayPtr(XOpenDisplay(nullptr));
}

// Keeps no state between calls: each paste opens its own connection, and every return path closes
// it through `DisplayPtr`.
class XTestKeyboard final : public Keyboard {
  public:
    Status send_paste() override {
        auto dpy = open_display();
        if (!dpy) {
            return fail("no X display");
        }
        int event_base, error_base, major, minor;
        if (!XTestQueryExtension(dpy.get(), &event_base, &error_base, &major, &minor)) {
            return fail("the X server has no XTEST extension");
        }
        // Key codes depend on the current keyboard mapping, so they are looked up for each paste.
        // Zero means that no key produces the symbol; the call then fails before any key is
        // pressed.
        KeyCode control = XKeysymToKeycode(dpy.get(), XK_Control_L);
        KeyCode v = XKeysymToKeycode(dpy.get(), XK_v);
        if (control == 0 || v == 0) {
            return fail("no key codes for Control_L and v");
        }
        // The order makes the chord: Control goes down first and comes up last, so that v is
        // pressed and released while it is held.
        bool ok = XTestFakeKeyEvent(dpy.get(), control, True, CurrentTime) &&
                  XTestFakeKeyEvent(dpy.get(), v, True, CurrentTime) &&
                  XTestFakeKeyEvent(dpy.get(), v, False, CurrentTime) &&
                  XTestFakeKeyEvent(dpy.get(), control, False, CurrentTime);
        // Xlib buffers requests; this sends them and waits until the server has processed them.
        XSync(dpy.get(), False);
        if (!ok) {
            return fail("the X server refused the synthetic keystroke");
        }
        return {};
    }
};

// Runs on GDK's own connection on the main thread, inside an error trap: the remembered window
// may be gone by the time it is raised.
class X11Foreground final : public Foreground {
  public:
    explicit X11Foreground(MainThread& main) : main_(main) {}

    // A failed call to the main thread and the lack of an active window both come out as no value.
    std::optional<std::uint64_t> current() override {
        auto answer = on_main([] { return active_window(); });
        return answer ? *answer : std::nullopt;
    }

    // The empty optional only satisfies the return type of `on_main`. Its result is dropped, so
    // the caller does not learn whether the window was raised.
    void raise(std::uint64_t window) override {
        on_main([window] {
            raise_window(static_cast<Window>(window));
            return std::optional<std::uint64_t>{};
        });
    }

  private:
    // On the main thread `fn` runs directly; from other threads it goes through
    // `MainThread::call`. Both paths hand back the same result type.
    template <class F> Result<std::optional<std::uint64_t>> on_main(F fn) {
        if (main_.is_main_thread()) {
            return fn();
        }
        return main_.call(std::move(fn));
    }

    // Null when GDK has no display or runs on another backend such as Wayland; `active_window`
    // then finds nothing and `raise_window` does nothing.
    static Display* gdk_xdisplay() {
        GdkDisplay* display = gdk_display_get_default();
        return display && GDK_IS_X11_DISPLAY(display) ? gdk_x11_display_get_xdisplay(display) : nullptr;
    }

    static std::optional<std::uint64_t> active_window() {
        Display* dpy = gdk_xdisplay();
        if (!dpy) {
            return std::nullopt;
        }
        GdkDisplay* display = gdk_display_get_default();
        // From here to the pop there must be no early return, or the trap would stay on GDK's
        // stack.
        gdk_x11_display_error_trap_push(display);
        std::optional<std::uint64_t> out;
        // True asks only for an existing atom: None means that no client has ever named it, so the
        // property cannot be set.
        Atom active = XInternAtom(dpy, "_NET_ACTIVE_WINDOW", True);
        if (active != None) {
            Atom type;
            int format;
            unsigned long count, after;
            unsigned char* data = nullptr;
            // Reads at most one item. A missing property is still Success, with no data, hence the
            // second test.
            if (XGetWindowProperty(dpy, DefaultRootWindow(dpy), active, 0, 1, False, XA_WINDOW, &type,
                                   &format, &count, &after, &data) == Success &&
                data) {
                // Xlib hands out items of format 32 as an array of longs, whatever their size on
                // the wire, so reading one as a `Window` fits.
                Window w = count == 1 ? *reinterpret_cast<Window*>(data) : None;
                XFree(data);
                if (w != None) {
                    out = static_cast<std::uint64_t>(w);
                }
            }
        }
        if (!out) {
            // Without a window manager that keeps _NET_ACTIVE_WINDOW: the input focus.
            Window focus = None;
            int revert = 0;
            XGetInputFocus(dpy, &focus, &revert);
            // PointerRoot means that the focus follows the pointer; it is a special value and not
            // a window's id.
            if (focus != None && focus != PointerRoot) {
                out = static_cast<std::uint64_t>(focus);
            }
        }
        gdk_x11_display_error_trap_pop_ignored(display);
        return out;
    }

    // Asks the window manager to activate the window, then also raises and focuses it directly,
    // which covers a session without one.
    static void raise_window(Window w) {
        Display* dpy = gdk_xdisplay();
        if (!dpy) {
            return;
        }
        GdkDisplay* display = gdk_display_get_default();
        gdk_x11_display_error_trap_push(display);
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = w;
        event.xclient.message_type = XInternAtom(dpy, "_NET_ACTIVE_WINDOW", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = 2; // from a pager-like tool: window managers honour it
        event.xclient.data.l[1] = CurrentTime;
        // The message goes to the root window, where the window manager listens under these masks;
        // the window to activate is named inside the event.
        XSendEvent(dpy, DefaultRootWindow(dpy), False, SubstructureRedirectMask | SubstructureNotifyMask,
                   &event);
        XRaiseWindow(dpy, w);
        // Without a window manager the focus is ours to set.
        XSetInputFocus(dpy, w, RevertToParent, CurrentTime);
        // Waits for the server, so that errors about a vanished window arrive while the trap is
        // still set.
        XSync(dpy, False);
        gdk_x11_display_error_trap_pop_ignored(display);
    }

    MainThread& main_;
};

} // namespace

std::unique_ptr<Keyboard> make_xtest_keyboard() {
    return std::make_unique<XTestKeyboard>();
}
// The object keeps a reference to `main`, which must therefore outlive it.
std::unique_ptr<Foreground> make_x11_foreground(MainThread& main) {
    return std::make_unique<X11Foreground>(main);
}

} // namespace qelt::platform::gtk
