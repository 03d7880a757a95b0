/*
 * Keeps shortcuts, clipboard, tray and notifications in members that the test sets and reads. The
 * services write to them through the interface, and the test plays the user with calls such as
 * press(), activate() and left_click(), which run the stored handlers directly on the calling
 * thread.
 */
#include "platform/fake/fake_shell_services.hpp"

namespace qelt::platform::fake {

// A second grab of the same keys is refused like one held by another program, and the first
// handler stays.
Status FakeShortcuts::grab(const Accelerator& accel, Handler handler) {
    auto key = std::make_pair(accel.modifiers, accel.keysym);
    if (taken_elsewhere.contains(key) || grabs_.contains(key)) {
        return fail("taken");
    }
    grabs_[key] = std::move(handler);
    return {};
}

void FakeShortcuts::release(const Accelerator& accel) {
    grabs_.erase({accel.modifiers, accel.keysym});
}

bool FakeShortcuts::press(const Accelerator& accel, bool pressed) {
    auto it = grabs_.find({accel.modifiers, accel.keysym});
    if (it == grabs_.end()) {
        return false;
    }
    // Called through a copy, so a handler may release its own shortcut while it runs.
    auto handler = it->second;
    handler(pressed);
    return true;
}

bool FakeShortcuts::held(const Accelerator& accel) const {
    return grabs_.contains({accel.modifiers, accel.keysym});
}

std::optional<std::string> FakeClipboard::read_text() {
    std::lock_guard lock(mutex_);
    return text_;
}

bool FakeClipboard::write_text(const std::string& text) {
    std::lock_guard lock(mutex_);
    if (!writable) {
        return false;
    }
    text_ = text;
    // New text replaces the whole content, so an earlier image goes. A refused write leaves both
    // as they were.
    image_.reset();
    return true;
}

std::optional<RgbaImage> FakeClipboard::read_image() {
    std::lock_guard lock(mutex_);
    return image_;
}

// Unlike write_text(), this ignores `writable` and leaves the image alone, so a test can offer
// text and image together.
void FakeClipboard::set_text(std::optional<std::string> text) {
    std::lock_guard lock(mutex_);
    text_ = std::move(text);
}

void FakeClipboard::set_image(std::optional<RgbaImage> image) {
    std::lock_guard lock(mutex_);
    image_ = std::move(image);
}

Status FakeKeyboard::send_paste() {
    if (failure) {
        return fail(*failure);
    }
    ++pastes;
    return {};
}

// A repeated call replaces the menu and the callbacks as a whole.
Status FakeTray::show(const std::string& tray_id, const std::string& tray_tooltip,
                      const std::vector<TrayMenuEntry>& menu, Callbacks callbacks) {
    id = tray_id;
    tooltip = tray_tooltip;
    menu_ = menu;
    callbacks_ = std::move(callbacks);
    return {};
}

void FakeTray::set_item_text(const std::string& item_id, const std::string& text) {
    for (auto& entry : menu_) {
        if (entry.id == item_id) {
            entry.text = text;
        }
    }
}

// The id is passed on without a look at the menu, so even an unlisted id reaches the callback.
void FakeTray::activate(const std::string& item_id) {
    if (callbacks_.on_menu) {
        callbacks_.on_menu(item_id);
    }
}

void FakeTray::left_click() {
    if (callbacks_.on_left_click) {
        callbacks_.on_left_click();
    }
}

Status FakeNotifications::show(std::uint32_t id, const std::string& title, const std::string& body) {
    // A failed notification is not added to `shown`.
    if (failure) {
        return fail(*failure);
    }
    shown.push_back({id, title, body});
    return {};
}

} // namespace qelt::platform::fake
