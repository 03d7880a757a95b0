#pragma once

// Desktop services of the shell that the host's own logic drives (not the pages): global
// shortcuts, the clipboard, synthetic keystrokes, the foreground window, the tray icon and
// notifications. Each has a GTK/X11 implementation (platform/gtk) and an in-memory one
// (platform/fake). Unless a method says otherwise, it is main-thread-only.

#include "base/result.hpp"
#include "platform/accelerator.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qelt::platform {

class GlobalShortcuts {
  public:
    virtual ~GlobalShortcuts() = default;
    // Called with true on key press and false on release.
    using Handler = std::function<void(bool pressed)>;
    // Grabs the accelerator system-wide. The error is "taken" when another program (or this one)
    // holds it, or the platform's own message.
    virtual Status grab(const Accelerator& accel, Handler handler) = 0;
    virtual void release(const Accelerator& accel) = 0;
};

struct RgbaImage {
    std::uint64_t width = 0, height = 0;
    std::string pixels; // rows top to bottom, RGBA
};

// Any thread but the main thread: implementations hop to the main thread and wait for it.
class Clipboard {
  public:
    virtual ~Clipboard() = default;
    virtual std::optional<std::string> read_text() = 0;
    virtual bool write_text(const std::string& text) = 0;
    virtual std::optional<RgbaImage> read_image() = 0;
};

// Any thread (the keystroke runs on the blocking pool).
class Keyboard {
  public:
    virtual ~Keyboard() = default;
    // Control_L down, v down, v up, Control_L up.
    virtual Status send_paste() = 0;
};

// Native window ids of the desktop (X11 window ids on Linux). Any thread.
class Foreground {
  public:
    virtual ~Foreground() = default;
    virtual std::optional<std::uint64_t> current() = 0;
    virtual void raise(std::uint64_t window) = 0;
};

struct TrayMenuEntry {
    std::string id; // empty: a separator
    std::string text;
};

class Tray {
  public:
    virtual ~Tray() = default;
    struct Callbacks {
        std::function<void(const std::string& id)> on_menu;
        std::function<void()> on_left_click;
    };
    virtual Status show(const std::string& id, const std::string& tooltip,
                        const std::vector<TrayMenuEntry>& menu, Callbacks callbacks) = 0;
    virtual void set_item_text(const std::string& item_id, const std::string& text) = 0;
    // Test hooks and the fake read these.
    virtual std::vector<TrayMenuEntry> menu() const = 0;
    virtual void activate(const std::string& item_id) = 0;
};

class Notifications {
  public:
    virtual ~Notifications() = default;
    // Shows a notification; a click on it (its default action) calls the click handler with id.
    virtual Status show(std::uint32_t id, const std::string& title, const std::string& body) = 0;
    virtual void on_click(std::function<void(std::uint32_t id)> handler) = 0;
};

} // namespace qelt::platform
