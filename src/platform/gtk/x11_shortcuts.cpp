#include "platform/gtk/gtk_shell_services.hpp"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <utility>
#include <vector>

// Xlib names its status type with a macro that would rewrite ours.
#undef Status

namespace qelt::platform::gtk {
namespace {

// The lock modifiers that must not stop a shortcut: CapsLock and NumLock (Mod2 on X servers).
constexpr unsigned lock_variants[] = {0, LockMask, Mod2Mask, LockMask | Mod2Mask};
constexpr unsigned relevant_mask = ShiftMask | ControlMask | Mod1Mask | Mod4Mask;

unsigned x_modifiers(std::uint8_t mods) {
    unsigned out = 0;
    if (mods & mod_shift) {
        out |= ShiftMask;
    }
    if (mods & mod_control) {
        out |= ControlMask;
    }
    if (mods & mod_alt) {
        out |= Mod1Mask;
    }
    if (mods & mod_super) {
        out |= Mod4Mask;
    }
    return out;
}

class X11Shortcuts final : public GlobalShortcuts {
  public:
    X11Shortcuts() {
        GdkDisplay* display = gdk_display_get_default();
        if (display && GDK_IS_X11_DISPLAY(display)) {
            display_ = display;
            dpy_ = gdk_x11_display_get_xdisplay(display);
            root_ = DefaultRootWindow(dpy_);
            // Without this a held key sends release/press pairs, and a held dictation key would
            // look like many short presses.
            XkbSetDetectableAutoRepeat(dpy_, True, nullptr);
            gdk_window_add_filter(nullptr, &X11Shortcuts::filter, this);
        }
    }
    ~X11Shortcuts() override {
        if (dpy_) {
            gdk_window_remove_filter(nullptr, &X11Shortcuts::filter, this);
            for (const auto& g : grabs_) {
                ungrab(g.code, g.mods);
            }
        }
    }

    Status grab(const Accelerator& accel, Handler handler) override {
        if (!dpy_) {
            return fail("global shortcuts need an X11 display");
        }
        KeySym sym = XStringToKeysym(accel.keysym.c_str());
        KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(dpy_, sym);
        if (code == 0) {
            return fail("no key for " + accel.keysym);
        }
        unsigned mods = x_modifiers(accel.modifiers);
        for (const auto& g : grabs_) {
            if (g.code == code && g.mods == mods) {
                return fail("taken");
            }
        }
        // Another client's grab answers BadAccess, which arrives asynchronously: trap it.
        gdk_x11_display_error_trap_push(display_);
        for (unsigned extra : lock_variants) {
            XGrabKey(dpy_, code, mods | extra, root_, False, GrabModeAsync, GrabModeAsync);
        }
        XSync(dpy_, False);
        if (gdk_x11_display_error_trap_pop(display_) != 0) {
            ungrab(code, mods);
            return fail("taken");
        }
        grabs_.push_back({accel, code, mods, std::move(handler)});
        return {};
    }

    void release(const Accelerator& accel) override {
        for (auto it = grabs_.begin(); it != grabs_.end(); ++it) {
            if (it->accel == accel) {
                if (held_code_ == it->code) {
                    held_code_ = 0;
                    held_handler_ = nullptr;
                }
                ungrab(it->code, it->mods);
                grabs_.erase(it);
                return;
            }
        }
    }

  private:
    struct Grab {
        Accelerator accel;
        KeyCode code;
        unsigned mods;
        Handler handler;
    };

    void ungrab(KeyCode code, unsigned mods) {
        gdk_x11_display_error_trap_push(display_);
        for (unsigned extra : lock_variants) {
            XUngrabKey(dpy_, code, mods | extra, root_);
        }
        XSync(dpy_, False);
        gdk_x11_display_error_trap_pop_ignored(display_);
    }

    static GdkFilterReturn filter(GdkXEvent* native, GdkEvent*, gpointer data) {
        auto* self = static_cast<X11Shortcuts*>(data);
        auto* event = static_cast<XEvent*>(native);
        if (event->type != KeyPress && event->type != KeyRelease) {
            return GDK_FILTER_CONTINUE;
        }
        // The release of a held shortcut's key belongs to it whatever modifiers are still down:
        // people often let go of Alt or Shift first.
        if (self->held_handler_ && self->held_code_ == event->xkey.keycode) {
            // With detectable auto-repeat a held key sends more presses and one release: the
            // repeats are not new presses of the shortcut.
            if (event->type == KeyPress) {
                return GDK_FILTER_REMOVE;
            }
            auto handler = std::exchange(self->held_handler_, nullptr);
            self->held_code_ = 0;
            handler(false);
            return GDK_FILTER_REMOVE;
        }
        unsigned state = event->xkey.state & relevant_mask;
        for (const auto& g : self->grabs_) {
            if (g.code == event->xkey.keycode && g.mods == state) {
                // Copy: the handler may change the grabs.
                auto handler = g.handler;
                if (event->type == KeyPress) {
                    self->held_code_ = g.code;
                    self->held_handler_ = handler;
                }
                handler(event->type == KeyPress);
                return GDK_FILTER_REMOVE;
            }
        }
        return GDK_FILTER_CONTINUE;
    }

    GdkDisplay* display_ = nullptr;
    Display* dpy_ = nullptr;
    Window root_ = 0;
    std::vector<Grab> grabs_;
    KeyCode held_code_ = 0; // the key of the last pressed shortcut until its release
    Handler held_handler_;
};

} // namespace

std::unique_ptr<GlobalShortcuts> make_x11_shortcuts() {
    return std::make_unique<X11Shortcuts>();
}

} // namespace qelt::platform::gtk
