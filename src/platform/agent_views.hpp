#pragma once

// The agent browser's web views, as the shell gives them: child views laid over a window's content
// (the agent's tabs) and the one web view of the separate agent window. They live in one web
// context of their own, apart from the program's pages: no page scheme, no bridge, their own
// browser data.
//
// Backends: platform/gtk (a GtkOverlay over the window's view, WebKitGTK views) and platform/fake
// (records calls, can be told to fail).
//
// Threads: `exists` on any thread (it never waits for the main thread); everything else on the
// main thread. The handlers run on the main thread, from the view's own events.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "platform/shell.hpp"

namespace qelt::platform {

// The separate agent window and its web view share this label.
inline constexpr std::string_view agent_window_label = "agent-browser";
// The native event through which the agent browser tells the pages about its tabs.
inline constexpr std::string_view agent_event = "agent-browser";
// Child tab views are labelled with this prefix and a number.
inline constexpr std::string_view agent_tab_prefix = "agent-tab-";

// True for "agent-browser" and for every label that begins with "agent-tab-" (the bare prefix
// included); byte for byte. Native events "agent-browser" never reach views of these labels.
bool is_agent_label(std::string_view label);

// The backends' failures for a label that names no agent view, no window, or one already in use.
// They reach the agent and the person as a command's error, so they are the program's own
// Russian texts.
std::string no_view_text(std::string_view label);
std::string no_window_text(std::string_view label);
std::string view_in_use_text(std::string_view label);
std::string window_in_use_text(std::string_view label);

// Why a page did not load in an agent view, as far as the person needs to know.
enum class LoadFailure {
    network,     // no answer: the host is unknown, the connection failed or timed out
    certificate, // the site's certificate is not trusted
    other,
};

// The page an agent view shows in place of the engine's own error page: a short Russian text with
// the address (escaped) that did not open. The agent reads it like any page.
std::string load_failure_page(std::string_view url, LoadFailure why);

// A view's place in its window's content area, in logical pixels.
struct ViewRect {
    double x = 0, y = 0, width = 1, height = 1;
    friend bool operator==(const ViewRect&, const ViewRect&) = default;
};

// What an agent view asks of the browser. Every member may be empty (then: allowed, nothing).
struct AgentViewHandlers {
    // A navigation that the view is about to start, in its top frame or a frame inside it (the
    // backend does not always know which): false cancels it.
    std::function<bool(std::string_view url)> navigation;
    // A navigation that has begun in the top frame: false stops it, the view keeps its page.
    std::function<bool(std::string_view url)> top_navigation;
    // A page asks for a new window. The backend never opens one.
    std::function<void(std::string_view url)> new_window;
    // A download begins: false cancels it before anything is written.
    std::function<bool(std::string_view url)> download;
    // The top frame's load began (`finished` false) or ended (true).
    std::function<void(std::string_view label, std::string_view url, bool finished)> page_load;
    std::function<void(std::string_view label, std::string_view title)> title;
};

struct AgentViewOptions {
    std::string label;
    std::string url; // the first address
    // The browser data folder (cookies, site storage, cache) of the agent context; none: the
    // shell's default. Every agent view of one run shares one context, made by the first view.
    std::optional<std::string> data_dir;
    AgentViewHandlers handlers;
};

struct AgentWindowOptions {
    AgentViewOptions view; // the window carries the view's label
    std::string title;
    int width = 800, height = 600;               // inner size, logical pixels
    int min_width = 0, min_height = 0;           // 0: no minimum
    std::optional<std::pair<int, int>> position; // logical; none: centred on the primary monitor
    // Runs on the main thread, after the window and its view are gone (the user closed it, or it
    // was destroyed).
    std::function<void()> destroyed;
};

class AgentViews {
  public:
    virtual ~AgentViews() = default;

    // Any thread. Whether a view of the label exists: a child view, or the agent window's view.
    virtual bool exists(std::string_view label) const = 0;

    // Adds a child view over the content of the window `parent`, shown at `rect`. Errors: an
    // unknown parent, a label in use, or the backend's text.
    virtual Status add_child(const AgentViewOptions& options, std::string_view parent, ViewRect rect) = 0;
    // Builds the agent window with its view; it appears in the shell's windows by its label, so the
    // shell's window operations (show, focus, set_title, unminimize, destroy) reach it.
    virtual Status create_window(const AgentWindowOptions& options) = 0;

    // The view's current address.
    virtual Result<std::string> url(std::string_view label) const = 0;
    virtual Status navigate(std::string_view label, std::string_view url) = 0;
    // Loads the view's document again.
    virtual Status reload(std::string_view label) = 0;
    // Runs a script in the view's top frame, as Shell::eval does; `done` runs on the main thread.
    virtual void eval(std::string_view label, std::string_view script, EvalDone done) = 0;
    // The same in the agent's own script world of the top frame: the page's scripts share the
    // document with it, but not the globals and built-ins, so they cannot change what it runs.
    virtual void eval_isolated(std::string_view label, std::string_view script, EvalDone done) = 0;
    // Whether a navigation of the top frame has begun and its document has not yet replaced the
    // one shown (the view's address is then already the new one).
    virtual Result<bool> navigation_pending(std::string_view label) const = 0;
    virtual Status focus(std::string_view label) = 0;
    // A child view leaves its window and is gone; for the agent window's view, the window goes.
    virtual Status close(std::string_view label) = 0;
    virtual Status show(std::string_view label) = 0;
    virtual Status hide(std::string_view label) = 0;
    virtual Status set_bounds(std::string_view label, ViewRect rect) = 0;
    // Moves a child view into another window's content, keeping its page.
    virtual Status reparent(std::string_view label, std::string_view window) = 0;
};

} // namespace qelt::platform
