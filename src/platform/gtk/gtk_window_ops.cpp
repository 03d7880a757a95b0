#include "platform/drop_tracker.hpp"
#include "platform/gtk/gtk_desktop_services.hpp"

#include <gtk/gtk.h>
#include <string>

namespace qelt::platform::gtk {
namespace {

class GtkWindowOps final : public WindowOps {
  public:
    explicit GtkWindowOps(WindowLookup windows) : windows_(std::move(windows)) {}

    Status minimize(std::string_view label) override {
        return with(label, [](GtkWindow* w) { gtk_window_iconify(w); });
    }
    Status toggle_maximize(std::string_view label) override {
        return with(label, [](GtkWindow* w) {
            if (gtk_window_is_maximized(w))
                gtk_window_unmaximize(w);
            else
                gtk_window_maximize(w);
        });
    }
    // As the close button: the shell's close handler decides whether the window goes.
    Status close(std::string_view label) override {
        return with(label, [](GtkWindow* w) { gtk_window_close(w); });
    }
    Result<bool> is_maximized(std::string_view label) override {
        GtkWindow* w = windows_(label);
        if (!w)
            return fail("no window " + std::string(label));
        return gtk_window_is_maximized(w) != FALSE;
    }
    // The dark preference is one setting of the whole program in GTK.
    Status set_theme(std::string_view label, std::optional<std::string> theme) override {
        return with(label, [&](GtkWindow*) {
            GtkSettings* settings = gtk_settings_get_default();
            if (!settings)
                return;
            if (theme)
                g_object_set(settings, "gtk-application-prefer-dark-theme", *theme == "dark", nullptr);
            else
                gtk_settings_reset_property(settings, "gtk-application-prefer-dark-theme");
        });
    }
    Result<std::optional<std::string>> theme(std::string_view label) override {
        if (!windows_(label))
            return fail("no window " + std::string(label));
        GtkSettings* settings = gtk_settings_get_default();
        if (!settings)
            return std::optional<std::string>{};
        gboolean dark = FALSE;
        gchar* name = nullptr;
        g_object_get(settings, "gtk-application-prefer-dark-theme", &dark, "gtk-theme-name", &name, nullptr);
        const bool dark_name = name && std::string_view(name).find("dark") != std::string_view::npos;
        g_free(name);
        return std::optional<std::string>(dark || dark_name ? "dark" : "light");
    }
    // The page asks while the first button is held; by the time the request arrives the button may
    // be up already (a quick click), and a move started then would follow the pointer with no
    // button to end it. So the move starts only while the button is still down, and ends with it.
    Status start_dragging(std::string_view label) override {
        return with(label, [](GtkWindow* w) {
            GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w));
            GdkSeat* seat = gdk ? gdk_display_get_default_seat(gdk_window_get_display(gdk)) : nullptr;
            GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
            if (!pointer)
                return;
            GdkModifierType mask{};
            gdk_device_get_state(pointer, gdk, nullptr, &mask);
            if (!(mask & GDK_BUTTON1_MASK))
                return;
            int x = 0, y = 0;
            gdk_device_get_position(pointer, nullptr, &x, &y);
            gtk_window_begin_move_drag(w, GDK_BUTTON_PRIMARY, x, y, GDK_CURRENT_TIME);
        });
    }

    Status set_title(std::string_view label, std::string_view title) override {
        const std::string text(title);
        return with(label, [&](GtkWindow* w) { gtk_window_set_title(w, text.c_str()); });
    }
    Status show(std::string_view label) override {
        return with(label, [](GtkWindow* w) { gtk_widget_show(GTK_WIDGET(w)); });
    }

  private:
    template <class F> Status with(std::string_view label, F f) {
        GtkWindow* w = windows_(label);
        if (!w)
            return fail("no window " + std::string(label));
        f(w);
        return {};
    }
    WindowLookup windows_;
};

// The state of one window's event wiring, freed with the window.
struct Wiring {
    Wiring(std::string label, PluginServices* services, GtkWidget* view)
        : label(std::move(label)), services(services), view(view),
          receiver(GTK_WIDGET(g_object_ref_sink(gtk_invisible_new()))) {}
    Wiring(const Wiring&) = delete;
    Wiring& operator=(const Wiring&) = delete;
    ~Wiring() {
        if (claimed.context)
            g_object_unref(claimed.context);
        gtk_widget_destroy(receiver);
        g_object_unref(receiver);
    }
    std::string label;
    PluginServices* services = nullptr;
    GtkWidget* view = nullptr;
    // Receives the answers to the shell's own requests: no drop site, so no toolkit default runs.
    GtkWidget* receiver = nullptr;
    int width = 0, height = 0;
    DropTracker drops;
    // A drop claimed before its address list came: what finishing it or handing it to the view needs.
    struct {
        GdkDragContext* context = nullptr; // held
        int x = 0, y = 0;
        guint time = 0;
    } claimed;
};

GdkAtom uri_list_atom() {
    return gdk_atom_intern_static_string("text/uri-list");
}

bool offers_uri_list(GdkDragContext* context) {
    for (GList* t = gdk_drag_context_list_targets(context); t; t = t->next) {
        if (GDK_POINTER_TO_ATOM(t->data) == uri_list_atom())
            return true;
    }
    return false;
}

std::vector<std::string> dropped_paths(GtkSelectionData* data) {
    std::vector<std::string> out;
    gchar** uris = gtk_selection_data_get_uris(data);
    for (gchar** u = uris; u && *u; ++u) {
        if (gchar* path = g_filename_from_uri(*u, nullptr, nullptr)) {
            out.emplace_back(path);
            g_free(path);
        }
    }
    g_strfreev(uris);
    return out;
}

} // namespace

std::unique_ptr<WindowOps> make_gtk_window_ops(WindowLookup windows) {
    return std::make_unique<GtkWindowOps>(std::move(windows));
}

void attach_window_events(GtkWidget* window, GtkWidget* view, std::string label, PluginServices& services) {
    struct Handlers {
        static void size(GtkWidget* w, GdkRectangle*, gpointer data) {
            auto* s = static_cast<Wiring*>(data);
            int width = 0, height = 0;
            gtk_window_get_size(GTK_WINDOW(w), &width, &height);
            if (width == s->width && height == s->height)
                return;
            s->width = width;
            s->height = height;
            s->services->window_resized(s->label, width, height);
        }
        // Maximising may keep the size on some window managers; the page still hears of it.
        static gboolean state(GtkWidget*, GdkEventWindowState* e, gpointer data) {
            auto* s = static_cast<Wiring*>(data);
            if (e->changed_mask & (GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN))
                s->services->window_resized(s->label, s->width, s->height);
            return FALSE;
        }
        static gboolean motion(GtkWidget*, GdkDragContext*, int, int, guint, gpointer data) {
            // Motion comes again and again; the page hears once that a drag came in.
            auto* s = static_cast<Wiring*>(data);
            if (s->drops.motion())
                s->services->drag_drop(s->label, PluginServices::DragKind::enter, {});
            return FALSE;
        }
        static void leave(GtkWidget*, GdkDragContext*, guint, gpointer data) {
            auto* s = static_cast<Wiring*>(data);
            s->drops.leave();
            s->services->drag_drop(s->label, PluginServices::DragKind::leave, {});
        }
        // The page hears of a drop of files through the event alone; the view never gets it.
        static gboolean drop(GtkWidget*, GdkDragContext* context, int x, int y, guint time, gpointer data) {
            auto* s = static_cast<Wiring*>(data);
            DropVerdict verdict = s->drops.drop(offers_uri_list(context));
            switch (verdict.turn) {
            case DropVerdict::Turn::view:
                return FALSE;
            case DropVerdict::Turn::report:
                s->services->drag_drop(s->label, PluginServices::DragKind::drop, verdict.paths);
                gtk_drag_finish(context, TRUE, FALSE, time);
                return TRUE;
            case DropVerdict::Turn::fetch:
                break;
            }
            // The list is asked for on a widget of the shell's own, not the view, so the view's handler
            // never sees an answer it did not ask for; `fetched` finishes the drop.
            if (s->claimed.context)
                g_object_unref(s->claimed.context);
            s->claimed = {GDK_DRAG_CONTEXT(g_object_ref(context)), x, y, time};
            gtk_drag_get_data(s->receiver, context, uri_list_atom(), time);
            return TRUE;
        }
        // The web view asks for the data while the drag moves, too; the tracker keeps its files.
        static void received(GtkWidget*, GdkDragContext*, int, int, GtkSelectionData* selection, guint, guint,
                             gpointer data) {
            auto* s = static_cast<Wiring*>(data);
            bool uri_list = gtk_selection_data_get_target(selection) == uri_list_atom() &&
                            gtk_selection_data_get_length(selection) >= 0;
            s->drops.data(uri_list, uri_list ? dropped_paths(selection) : std::vector<std::string>{});
        }
        // The answer to the request of a claimed drop (an empty list when the source failed it).
        static void fetched(GtkWidget*, GdkDragContext* context, int, int, GtkSelectionData* selection, guint,
                            guint, gpointer data) {
            auto* s = static_cast<Wiring*>(data);
            if (context != s->claimed.context)
                return;
            std::optional<DropVerdict> verdict = s->drops.fetched(dropped_paths(selection));
            auto claimed = s->claimed;
            s->claimed = {};
            if (verdict && verdict->turn == DropVerdict::Turn::report) {
                s->services->drag_drop(s->label, PluginServices::DragKind::drop, verdict->paths);
                gtk_drag_finish(context, TRUE, FALSE, claimed.time);
            } else {
                // No files (a link): the view drops it as it would have. When it does not take it any
                // more (its own drag ended at the claim), or a new drag came meanwhile, the source
                // hears that the drop failed rather than waiting for an answer.
                auto drag_drop = GTK_WIDGET_GET_CLASS(s->view)->drag_drop;
                if (!verdict || !drag_drop ||
                    !drag_drop(s->view, context, claimed.x, claimed.y, claimed.time))
                    gtk_drag_finish(context, FALSE, FALSE, claimed.time);
            }
            g_object_unref(claimed.context);
        }
    };
    auto* wiring = new Wiring(std::move(label), &services, view);
    g_object_set_data_full(G_OBJECT(window), "qelt-window-events", wiring,
                           [](gpointer p) { delete static_cast<Wiring*>(p); });
    g_signal_connect(window, "size-allocate", G_CALLBACK(Handlers::size), wiring);
    g_signal_connect(window, "window-state-event", G_CALLBACK(Handlers::state), wiring);
    g_signal_connect(view, "drag-motion", G_CALLBACK(Handlers::motion), wiring);
    g_signal_connect(view, "drag-leave", G_CALLBACK(Handlers::leave), wiring);
    g_signal_connect(view, "drag-drop", G_CALLBACK(Handlers::drop), wiring);
    g_signal_connect(view, "drag-data-received", G_CALLBACK(Handlers::received), wiring);
    g_signal_connect(wiring->receiver, "drag-data-received", G_CALLBACK(Handlers::fetched), wiring);
    attach_resize_edges(window, view);
}

} // namespace qelt::platform::gtk
