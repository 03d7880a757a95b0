/*
 * Declares the fakes with their scripted state in public fields, which a test sets before the call
 * and reads after it. Handlers given through the interfaces are stored, and extra methods such as
 * press() and click() fire them. The clipboard alone guards its content with a mutex.
 */
#pragma once

// In-memory shell services for tests: they record calls and can be told to fail.

#include "platform/shell_services.hpp"

#include <map>
#include <mutex>
#include <set>

namespace qelt::platform::fake {

class FakeShortcuts final : public GlobalShortcuts {
  public:
    Status grab(const Accelerator& accel, Handler handler) override;
    void release(const Accelerator& accel) override;
    // Simulates the key going down (true) or up (false); false when nothing holds it.
    bool press(const Accelerator& accel, bool pressed);
    // Tells only of grabs made through this object, not of those in `taken_elsewhere`.
    bool held(const Accelerator& accel) const;

    // Accelerators that another program holds.
    std::set<std::pair<std::uint8_t, std::string>> taken_elsewhere;

  private:
    // Keyed by modifiers and keysym together, so the same key with other modifiers is a separate
    // grab.
    std::map<std::pair<std::uint8_t, std::string>, Handler> grabs_;
};

class FakeClipboard final : public Clipboard {
  public:
    std::optional<std::string> read_text() override;
    bool write_text(const std::string& text) override;
    std::optional<RgbaImage> read_image() override;

    void set_text(std::optional<std::string> text);
    void set_image(std::optional<RgbaImage> image);
    // When false, write_text() returns false and changes nothing; the two setters still work.
    bool writable = true;

  private:
    mutable std::mutex mutex_;
    std::optional<std::string> text_;
    std::optional<RgbaImage> image_;
};

class FakeKeyboard final : public Keyboard {
  public:
    Status send_paste() override;
    int pastes = 0;
    // While set, send_paste() fails with this text and `pastes` does not grow.
    std::optional<std::string> failure;
};

// Raising always succeeds and makes the window the active one, so current() answers it from then
// on. `raised` keeps the order, repeats included.
class FakeForeground final : public Foreground {
  public:
    std::optional<std::uint64_t> current() override { return active; }
    void raise(std::uint64_t window) override {
        raised.push_back(window);
        active = window;
    }
    std::optional<std::uint64_t> active;
    std::vector<std::uint64_t> raised;
};

class FakeTray final : public Tray {
  public:
    Status show(const std::string& id, const std::string& tooltip, const std::vector<TrayMenuEntry>& menu,
                Callbacks callbacks) override;
    void set_item_text(const std::string& item_id, const std::string& text) override;
    // A copy, which shows the changes made by set_item_text() up to now.
    std::vector<TrayMenuEntry> menu() const override { return menu_; }
    void activate(const std::string& item_id) override;
    void left_click();

    std::string id, tooltip;

  private:
    std::vector<TrayMenuEntry> menu_;
    Callbacks callbacks_;
};

class FakeNotifications final : public Notifications {
  public:
    struct Shown {
        std::uint32_t id;
        std::string title, body;
    };
    Status show(std::uint32_t id, const std::string& title, const std::string& body) override;
    // There is one handler, and a later call replaces it.
    void on_click(std::function<void(std::uint32_t)> handler) override { handler_ = std::move(handler); }
    // The id need not be in `shown`; without a handler the click is lost.
    void click(std::uint32_t id) {
        if (handler_) {
            handler_(id);
        }
    }

    std::vector<Shown> shown;
    // While set, show() fails with this text and records nothing.
    std::optional<std::string> failure;

  private:
    std::function<void(std::uint32_t)> handler_;
};

} // namespace qelt::platform::fake
