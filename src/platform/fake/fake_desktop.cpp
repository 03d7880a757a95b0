/*
 * Plays the desktop services from memory: requests are kept for tests to read, and answers come
 * from values set beforehand. Callbacks run before the call returns, except for reveals that are
 * held, so a caller's continuation runs inside its own request. The window operations share one
 * lookup, which turns an unknown label into an error and otherwise gives the stored state to
 * change. Nothing here takes a lock.
 */
#include "platform/fake/fake_desktop.hpp"

namespace qelt::platform::fake {

void FakeDialogs::open(std::string_view window, OpenDialogOptions options,
                       std::function<void(std::vector<std::string>)> done) {
    // One list serves the three kinds of dialog, in the order they were asked for.
    windows.emplace_back(window);
    opened.push_back(std::move(options));
    // The request is stored first, so `done` can already find it. `next_open` is not used up: a
    // second dialog gets the same answer unless it is changed.
    done(next_open);
}

void FakeDialogs::save(std::string_view window, SaveDialogOptions options,
                       std::function<void(std::optional<std::string>)> done) {
    windows.emplace_back(window);
    saved.push_back(std::move(options));
    done(next_save);
}

void FakeDialogs::ask(std::string_view window, AskOptions options, std::function<void(bool)> done) {
    windows.emplace_back(window);
    asked.push_back(std::move(options));
    done(next_ask);
}

void FakeOpener::open_url(std::string_view, std::string_view url, Opened done) {
    // A failed open is reported but not added to `urls`, which therefore lists only the successful
    // ones.
    if (fail_with)
        return done(fail(*fail_with));
    urls.emplace_back(url);
    done({});
}

void FakeOpener::open_path(std::string_view path, Opened done) {
    if (fail_with)
        return done(fail(*fail_with));
    paths.emplace_back(path);
    done({});
}

void FakeOpener::reveal(std::string_view path, Opened done) {
    // A held reveal is recorded at once, but its callback waits in `pending_reveals` for someone
    // to call it with an outcome. This comes before `fail_with`, which has no effect on held
    // reveals.
    if (hold_reveals) {
        revealed.emplace_back(path);
        pending_reveals.push_back(std::move(done));
        return;
    }
    if (fail_with)
        return done(fail(*fail_with));
    revealed.emplace_back(path);
    done({});
}

// As with the opener, a failed notification is not added to `shown`.
Status FakeNotifier::notify(std::string_view title, std::string_view body) {
    if (fail_with)
        return fail(*fail_with);
    shown.emplace_back(title, body);
    return {};
}

// Looks up without adding, so a window must be in `windows` before an operation can succeed on it.
// Callers dereference twice: the result first, then the pointer to the stored state.
Result<FakeWindowOps::State*> FakeWindowOps::find(std::string_view window) {
    const auto it = windows.find(window);
    if (it == windows.end())
        return fail("no window " + std::string(window));
    return &it->second;
}

Status FakeWindowOps::minimize(std::string_view window) {
    auto w = find(window);
    if (!w)
        return fail(w.error());
    (*w)->minimized = true;
    return {};
}

Status FakeWindowOps::toggle_maximize(std::string_view window) {
    auto w = find(window);
    if (!w)
        return fail(w.error());
    (*w)->maximized = !(*w)->maximized;
    return {};
}

// The entry stays with its flag set, so later operations on a closed window still succeed.
Status FakeWindowOps::close(std::string_view window) {
    auto w = find(window);
    if (!w)
        return fail(w.error());
    (*w)->closed = true;
    return {};
}

Result<bool> FakeWindowOps::is_maximized(std::string_view window) {
    auto w = find(window);
    if (!w)
        return fail(w.error());
    return (*w)->maximized;
}

// The text is stored unchecked; none stands for the system's choice.
Status FakeWindowOps::set_theme(std::string_view window, std::optional<std::string> theme) {
    auto w = find(window);
    if (!w)
        return fail(w.error());
    (*w)->theme = std::move(theme);
    return {};
}

Result<std::optional<std::string>> FakeWindowOps::theme(std::string_view window) {
    auto w = find(window);
    if (!w)
        return fail(w.error());
    return (*w)->theme;
}

Status FakeWindowOps::start_dragging(std::string_view window) {
    auto w = find(window);
    if (!w)
        return fail(w.error());
    // A count rather than a flag: two drags read as 2.
    ++(*w)->drags;
    return {};
}

Status FakeWindowOps::set_title(std::string_view window, std::string_view title) {
    auto w = find(window);
    if (!w)
        return fail(w.error());
    (*w)->title = title;
    return {};
}

Status FakeWindowOps::show(std::string_view window) {
    auto w = find(window);
    if (!w)
        return fail(w.error());
    // Only the count changes; `minimized` and `closed` keep their values.
    ++(*w)->shows;
    return {};
}

void FakePopupMenu::popup(std::string_view, std::vector<MenuEntry> entries,
                          std::function<void(std::optional<std::string>)> done) {
    shown.push_back(std::move(entries));
    done(next_choice);
}

// Unlike a real restart, this returns with success, so the caller's code after it does run.
Status FakeProcess::restart() {
    ++restarts;
    return {};
}

Status FakeAutostart::enable() {
    enabled = true;
    return {};
}

Status FakeAutostart::disable() {
    enabled = false;
    return {};
}

// Reads the one flag that `enable` and `disable` set; repeating either changes nothing.
Result<bool> FakeAutostart::is_enabled() {
    return enabled;
}

} // namespace qelt::platform::fake
