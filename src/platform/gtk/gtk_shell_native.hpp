#pragma once

// The inside of GtkShell, shared by its files (gtk_shell.cpp: windows; gtk_page_scheme.cpp: the
// local page scheme; gtk_bridge.cpp: the bridge transport and events; gtk_tls.cpp: the extra CA).

#include <deque>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "platform/gtk/gtk_gobject_ptr.hpp"
#include "platform/gtk/gtk_main_thread.hpp"
#include "platform/gtk/gtk_shell.hpp"

namespace qelt::platform::gtk {

struct WindowRecord {
    GtkShell::native* shell = nullptr;
    std::string label;
    std::uint64_t serial = 0;     // never reused, so late replies cannot reach a new window of the same label
    GtkWidget* window = nullptr;  // owned by GTK until `gtk_widget_destroy`
    GtkWidget* overlay = nullptr; // the window's content: the view, with agent tab views over it
    WebKitWebView* view = nullptr;
    gobject_ptr<WebKitUserContentManager> content;
    gobject_ptr<WebKitWebContext> isolated_context; // set for isolated windows only
    std::string secret;
    // Messages that failed the sender check keep their reply unanswered (the sender's promise
    // stays pending) until the window goes; bounded, the oldest is let go first.
    std::deque<WebKitScriptMessageReply*> unanswered;
    // The ready handshake: native events wait here, in order, until the page's bridge has said it
    // is ready; a new page load starts the wait again. Bounded, the oldest is let go first.
    bool bridge_ready = false;
    std::deque<std::pair<std::string, Json>> waiting_events;
    // A page waiting for another window's first load (`WindowOptions::load_after`): its address,
    // empty once started; and whether this window's own first load has finished.
    std::string waiting_url;
    std::string load_after;
    bool loaded_once = false;

    // Starts the waiting page, if any.
    void start_waiting_page();
    std::string url() const;
    ~WindowRecord();
};

struct GtkShell::native {
    ShellSettings settings;
    GtkMainThread main;
    // Outlives `windows`: destroying a window destroys the agent views inside it.
    std::unique_ptr<AgentViews> agent;
    gobject_ptr<WebKitWebContext> context;         // own windows: the local page scheme
    gobject_ptr<WebKitWebContext> outside_context; // every other window, made on first use
    std::vector<std::unique_ptr<WindowRecord>> windows;
    std::uint64_t next_serial = 1;
    InvokeHandler* handler = nullptr;
    std::function<bool(std::string_view)> close_handler;
    std::unique_ptr<EventSink> sink;
    std::vector<RecordedEvent> recorded;
    gobject_ptr<GTlsCertificate> ca;
    std::vector<GtkShell::WindowCreated> created_callbacks;
    std::function<bool(std::string_view, std::string_view, Shell::Navigation)> navigation_handler;
    std::function<void(std::string_view, bool)> focus_handler;
    PageBodySource bodies;             // the reply bodies at their one-time page-scheme addresses
    std::vector<guint> waiting_timers; // the pending starts of pages that wait for another's load

    WindowRecord* find(std::string_view label) const;
    WindowRecord* find_serial(std::uint64_t serial) const;
    // Runs `f` on the window of the label; "no window <label>" when there is none.
    template <class F> Status with(std::string_view label, F f) const {
        auto* w = find(label);
        if (!w)
            return fail("no window " + std::string(label));
        f(*w);
        return {};
    }

    // gtk_page_scheme.cpp
    void register_page_scheme();
    // gtk_bridge.cpp
    void init_bridge();
    void attach_bridge(WindowRecord& record);
    void deliver(std::string_view only_label, std::string event, Json payload);
    void deliver_to(WindowRecord& record, const std::string& event, const Json& payload);
    // gtk_window_state.cpp
    void attach_window_signals(WindowRecord& record);
    // gtk_view_watch.cpp: ends a hung web process and reloads, shows the script dialogs.
    void attach_watch(WindowRecord& record);
    // gtk_agent_views.cpp
    void init_agent_views();
    // gtk_tls.cpp
    Status load_ca();
    void attach_tls(WindowRecord& record);
    void prefetch_certificates();
};

// A new top-level window with the title, sizes, flags and placement of `options` (its view and
// signals are the caller's to add).
GtkWidget* make_toplevel(const WindowOptions& options);
// Puts the view into a new overlay, the window's one child.
void add_view_to_window(WindowRecord& record);
// The windows' "delete-event": asks the close handler, then destroys the record (`data`).
gboolean on_delete_event(GtkWidget* window, GdkEvent* event, gpointer data);
// gtk_media.cpp: media streams and the recorder on for an own window's view (`own`, whose record
// then answers its microphone requests), off for every other view (`own` null), which is refused
// every capture device.
void attach_media(WebKitWebView* view, WindowRecord* own);
// A view's "script-dialog" handler that answers every dialog at once, unshown (gtk_view_watch.cpp).
gboolean dismiss_script_dialog(WebKitWebView* view, WebKitScriptDialog* dialog, gpointer data);
// Runs a function body (which may `await`) in the view's top frame, in the page's own script world
// or in the named one; `done` gets its JSON value.
void run_script(WebKitWebView* view, std::string_view script, EvalDone done, const char* world = nullptr);

} // namespace qelt::platform::gtk
