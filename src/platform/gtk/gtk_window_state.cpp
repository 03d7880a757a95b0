// Window geometry, monitors, state changes, focus changes and the navigation handler of the GTK
// shell. GTK works in logical pixels; the shell's positions and monitor areas are physical, so
// they are scaled by the window's (or monitor's) scale factor here.

#include "platform/gtk/gtk_desktop_services.hpp"
#include "platform/gtk/gtk_shell_native.hpp"

// Xlib defines `Status` as a macro; it comes last and the macro goes.
// clang-format off
#include <gdk/gdkx.h>
#undef Status
// clang-format on

namespace qelt::platform::gtk {

namespace {

// A null monitor gives no result, so callers pass on whatever GDK returned without a check of
// their own. The work area leaves out space reserved for panels and docks. At scale 2, a work area
// of 1920x1050 at (0, 30) becomes 3840x2100 at (0, 60).
std::optional<MonitorInfo> info_of(GdkMonitor* monitor) {
    if (!monitor)
        return std::nullopt;
    GdkRectangle area;
    gdk_monitor_get_workarea(monitor, &area);
    const int scale = gdk_monitor_get_scale_factor(monitor);
    return MonitorInfo{area.x * scale, area.y * scale, area.width * scale, area.height * scale,
                       static_cast<double>(scale)};
}

// GDK may know of no primary monitor; the first one then stands in for it. With no monitors at all
// that is null too, which `info_of` turns into no result.
GdkMonitor* primary(GdkDisplay* display) {
    if (!display)
        return nullptr;
    auto* monitor = gdk_display_get_primary_monitor(display);
    return monitor ? monitor : gdk_display_get_monitor(display, 0);
}

// Returns FALSE so that GTK's own focus handling still runs after the report; `on_focus_out` does
// the same.
gboolean on_focus_in(GtkWidget*, GdkEvent*, gpointer data) {
    auto* record = static_cast<WindowRecord*>(data);
    if (record->shell->focus_handler)
        record->shell->focus_handler(record->label, true);
    return FALSE;
}

gboolean on_focus_out(GtkWidget*, GdkEvent*, gpointer data) {
    auto* record = static_cast<WindowRecord*>(data);
    if (record->shell->focus_handler)
        record->shell->focus_handler(record->label, false);
    return FALSE;
}

// TRUE tells WebKit that the decision was made here; FALSE leaves it to WebKit's default handling.
// The handler is looked up on every call, so one set after the signals were connected still takes
// effect.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
    auto* record = static_cast<WindowRecord*>(data);
    const auto& handler = record->shell->navigation_handler;
    // Response decisions must leave before the cast below, which fits only navigation and
    // new-window decisions. With no handler set, new-window requests get WebKit's default as well.
    if (!handler || type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE)
        return FALSE;
    auto* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    auto* request = webkit_navigation_action_get_request(action);
    const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
    // A missing request or address reaches the handler as an empty string, never as a null
    // pointer.
    const std::string url = uri ? uri : "";
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        // The handler's answer is not used here: it only hears of the address, and the request is
        // refused whatever it returns.
        handler(record->label, url, Shell::Navigation::new_window);
        webkit_policy_decision_ignore(decision); // no new windows from pages
        return TRUE;
    }
    // NB: WebKitGTK asks here for the navigations of frames inside the page too, and does not
    // say which frame navigates; the handler sees them all. A frame's own loads carry no user
    // gesture, so they are told apart from what a person started.
    const auto kind = webkit_navigation_action_is_user_gesture(action) ? Shell::Navigation::navigate
                                                                       : Shell::Navigation::unasked;
    // Only a refusal is settled here. When the handler agrees, the FALSE below lets WebKit go on
    // with the navigation.
    if (!handler(record->label, url, kind)) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    return FALSE;
}

// Tells the navigation handler that a load began; its answer is ignored, since nothing can be
// refused at this point. The later stages of a load, redirects included, are not reported.
void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    auto* record = static_cast<WindowRecord*>(data);
    if (event != WEBKIT_LOAD_STARTED || !record->shell->navigation_handler)
        return;
    const char* uri = webkit_web_view_get_uri(view);
    record->shell->navigation_handler(record->label, uri ? uri : "", Shell::Navigation::load_started);
}

} // namespace

// The address of `record` becomes the callbacks' data and nothing here disconnects them, so the
// record must stay at the same address for as long as the window and the view can emit these
// signals.
void GtkShell::native::attach_window_signals(WindowRecord& record) {
    g_signal_connect(record.window, "focus-in-event", G_CALLBACK(on_focus_in), &record);
    g_signal_connect(record.window, "focus-out-event", G_CALLBACK(on_focus_out), &record);
    g_signal_connect(record.view, "decide-policy", G_CALLBACK(on_decide_policy), &record);
    g_signal_connect(record.view, "load-changed", G_CALLBACK(on_load_changed), &record);
}

std::optional<MonitorInfo> GtkShell::primary_monitor() const {
    return info_of(primary(gdk_display_get_default()));
}

// Falls back to the primary monitor when there is no pointer device or no monitor for its
// position; only a missing display ends the search at once.
std::optional<MonitorInfo> GtkShell::monitor_at_cursor() const {
    auto* display = gdk_display_get_default();
    if (!display)
        return std::nullopt;
    auto* seat = gdk_display_get_default_seat(display);
    auto* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    if (pointer) {
        int x = 0, y = 0;
        gdk_device_get_position(pointer, nullptr, &x, &y);
        if (auto* monitor = gdk_display_get_monitor_at_point(display, x, y))
            return info_of(monitor);
    }
    return primary_monitor();
}

// An unknown label and a window that has no GDK window yet (not realized) both get the primary
// monitor, so a result does not prove that the window exists.
std::optional<MonitorInfo> GtkShell::window_monitor(std::string_view label) const {
    auto* w = native_->find(label);
    auto* gdk = w ? gtk_widget_get_window(w->window) : nullptr;
    if (!gdk)
        return primary_monitor();
    return info_of(gdk_display_get_monitor_at_window(gdk_window_get_display(gdk), gdk));
}

// Filled in two passes: GTK's own position and size first, then, once a GDK window exists, the
// frame's extents and the state flags over them. Before that, the outer size equals the inner one.
// At scale 2, an 800x600 window in an 800x630 frame gives 1600x1200 inside and 1600x1260 outside.
std::optional<WindowState> GtkShell::window_state(std::string_view label) const {
    auto* w = native_->find(label);
    if (!w)
        return std::nullopt;
    auto* window = GTK_WINDOW(w->window);
    const int scale = gtk_widget_get_scale_factor(w->window);
    WindowState state;
    int x = 0, y = 0, width = 0, height = 0;
    gtk_window_get_position(window, &x, &y);
    gtk_window_get_size(window, &width, &height);
    state.x = x * scale;
    state.y = y * scale;
    state.inner_width = width * scale;
    state.inner_height = height * scale;
    state.outer_width = state.inner_width;
    state.outer_height = state.inner_height;
    state.visible = gtk_widget_get_visible(w->window);
    state.focused = gtk_window_is_active(window);
    state.decorated = gtk_window_get_decorated(window);
    if (auto* gdk = gtk_widget_get_window(w->window)) {
        GdkRectangle frame;
        gdk_window_get_frame_extents(gdk, &frame);
        state.x = frame.x * scale;
        state.y = frame.y * scale;
        state.outer_width = frame.width * scale;
        state.outer_height = frame.height * scale;
        const auto flags = gdk_window_get_state(gdk);
        state.minimized = (flags & GDK_WINDOW_STATE_ICONIFIED) != 0;
        state.maximized = (flags & GDK_WINDOW_STATE_MAXIMIZED) != 0;
        state.fullscreen = (flags & GDK_WINDOW_STATE_FULLSCREEN) != 0;
        // Only X11 windows have this id; under another GDK backend the field keeps its initial
        // value.
        if (GDK_IS_X11_WINDOW(gdk))
            state.native_id = gdk_x11_window_get_xid(gdk);
    }
    return state;
}

Status GtkShell::move(std::string_view label, int x, int y) {
    return native_->with(label, [&](WindowRecord& w) {
        const int scale = gtk_widget_get_scale_factor(w.window);
        // Integer division drops the remainder: at scale 2, x = 101 moves the window to logical
        // 50, which is physical 100.
        gtk_window_move(GTK_WINDOW(w.window), x / scale, y / scale);
    });
}

// Unlike the position in `move`, the size goes to GTK unscaled, as logical pixels: at scale 2, a
// width of 800 shows up as 1600 in `window_state`.
Status GtkShell::resize(std::string_view label, int width, int height) {
    return native_->with(label, [&](WindowRecord& w) {
        // GTK accepts only positive sizes, so zero and negative values become 1.
        width = std::max(width, 1);
        height = std::max(height, 1);
        // A held window has equal minimum and maximum hints, which would keep it at its old size.
        // The hints therefore move to the new size before the resize is asked for.
        if (window_size_held(w.window))
            hold_window_size(w.window, width, height);
        gtk_window_resize(GTK_WINDOW(w.window), width, height);
    });
}

Status GtkShell::unminimize(std::string_view label) {
    return native_->with(label, [&](WindowRecord& w) { gtk_window_deiconify(GTK_WINDOW(w.window)); });
}

// This is a request to the window manager, as in `set_fullscreen`, so `window_state` may still
// report the old state right after the call.
Status GtkShell::set_maximized(std::string_view label, bool maximized) {
    return native_->with(label, [&](WindowRecord& w) {
        if (maximized)
            gtk_window_maximize(GTK_WINDOW(w.window));
        else
            gtk_window_unmaximize(GTK_WINDOW(w.window));
    });
}

Status GtkShell::set_fullscreen(std::string_view label, bool fullscreen) {
    return native_->with(label, [&](WindowRecord& w) {
        if (fullscreen)
            gtk_window_fullscreen(GTK_WINDOW(w.window));
        else
            gtk_window_unfullscreen(GTK_WINDOW(w.window));
    });
}

// One handler serves all kinds of navigation, but its answer counts only for `navigate` and
// `unasked`, where false blocks the load. An empty function turns the reports off and leaves the
// decisions to WebKit.
void GtkShell::set_navigation_handler(
    std::function<bool(std::string_view label, std::string_view url, Navigation)> handler) {
    native_->navigation_handler = std::move(handler);
}

// Replaces the previous handler; an empty function stops the reports, as both focus callbacks test
// it before calling.
void GtkShell::set_focus_handler(std::function<void(std::string_view label, bool focused)> handler) {
    native_->focus_handler = std::move(handler);
}

} // namespace qelt::platform::gtk
