// The border of a frameless window: a press of the first button near an edge or a corner starts the
// system's resize drag from there, and the pointer shows the resize cursor while it is over one.
// The view's own handlers run after these, so a press on the border never reaches the page.
#include "platform/gtk/gtk_desktop_services.hpp"
#include "platform/gtk/gtk_gobject_ptr.hpp"
#include "platform/window_edges.hpp"

#include <gtk/gtk.h>

namespace qelt::platform::gtk {
namespace {

// The system's edge and the pointer's cursor for each edge, in the order of `WindowEdge`.
struct EdgeLook {
    GdkWindowEdge edge;
    const char* cursor;
};
constexpr EdgeLook edge_looks[] = {
    {GDK_WINDOW_EDGE_NORTH_WEST, "nw-resize"}, {GDK_WINDOW_EDGE_NORTH, "n-resize"},
    {GDK_WINDOW_EDGE_NORTH_EAST, "ne-resize"}, {GDK_WINDOW_EDGE_WEST, "w-resize"},
    {GDK_WINDOW_EDGE_EAST, "e-resize"},        {GDK_WINDOW_EDGE_SOUTH_WEST, "sw-resize"},
    {GDK_WINDOW_EDGE_SOUTH, "s-resize"},       {GDK_WINDOW_EDGE_SOUTH_EAST, "se-resize"},
};

const EdgeLook& look(WindowEdge edge) {
    return edge_looks[static_cast<int>(edge)];
}

// The edge under the pointer of an event on the view, or none when the window cannot be resized
// by hand now (a framed, fixed-size, maximised or full-screen window).
std::optional<WindowEdge> edge_of(GtkWidget* window, double x_root, double y_root) {
    if (window_size_held(window) || gtk_window_get_decorated(GTK_WINDOW(window)))
        return std::nullopt;
    GdkWindow* gdk = gtk_widget_get_window(window);
    if (!gdk)
        return std::nullopt;
    if (gdk_window_get_state(gdk) & (GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN))
        return std::nullopt;
    int ox = 0, oy = 0;
    gdk_window_get_origin(gdk, &ox, &oy);
    return window_edge_at(gtk_widget_get_allocated_width(window), gtk_widget_get_allocated_height(window),
                          x_root - ox, y_root - oy);
}

struct Frame {
    GtkWidget* window;
    bool cursor_set = false;
};

gboolean on_press(GtkWidget*, GdkEventButton* e, gpointer data) {
    auto* frame = static_cast<Frame*>(data);
    if (e->type != GDK_BUTTON_PRESS || e->button != GDK_BUTTON_PRIMARY)
        return FALSE;
    auto edge = edge_of(frame->window, e->x_root, e->y_root);
    if (!edge)
        return FALSE;
    gtk_window_begin_resize_drag(GTK_WINDOW(frame->window), look(*edge).edge, static_cast<int>(e->button),
                                 static_cast<int>(e->x_root), static_cast<int>(e->y_root), e->time);
    return TRUE;
}

gboolean on_motion(GtkWidget* view, GdkEventMotion* e, gpointer data) {
    auto* frame = static_cast<Frame*>(data);
    GdkWindow* target = gtk_widget_get_window(view);
    if (!target)
        return FALSE;
    auto edge = (e->state & GDK_BUTTON1_MASK) ? std::nullopt : edge_of(frame->window, e->x_root, e->y_root);
    if (edge) {
        auto cursor = gobject_ptr<GdkCursor>::adopt(
            gdk_cursor_new_from_name(gdk_window_get_display(target), look(*edge).cursor));
        gdk_window_set_cursor(target, cursor.get());
        frame->cursor_set = true;
        return TRUE; // the page would put its own cursor back
    }
    if (frame->cursor_set) {
        gdk_window_set_cursor(target, nullptr);
        frame->cursor_set = false;
    }
    return FALSE;
}

constexpr const char* held_size_key = "qelt-held-size";

} // namespace

void hold_window_size(GtkWidget* window, int width, int height) {
    g_object_set_data(G_OBJECT(window), held_size_key, GINT_TO_POINTER(1));
    GdkGeometry hints{};
    hints.min_width = hints.max_width = width;
    hints.min_height = hints.max_height = height;
    gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &hints,
                                  static_cast<GdkWindowHints>(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE));
}

bool window_size_held(GtkWidget* window) {
    return g_object_get_data(G_OBJECT(window), held_size_key) != nullptr;
}

void attach_resize_edges(GtkWidget* window, GtkWidget* view) {
    auto* frame = new Frame{window};
    g_object_set_data_full(G_OBJECT(view), "qelt-resize-edges", frame,
                           [](gpointer p) { delete static_cast<Frame*>(p); });
    gtk_widget_add_events(view, GDK_BUTTON_PRESS_MASK | GDK_POINTER_MOTION_MASK);
    g_signal_connect(view, "button-press-event", G_CALLBACK(on_press), frame);
    g_signal_connect(view, "motion-notify-event", G_CALLBACK(on_motion), frame);
}

} // namespace qelt::platform::gtk
