/*
 * Shows a page's context menu at the pointer and answers with the chosen entry's id, or nullopt
 * when nothing was chosen. `popup` builds the menu around a heap record; activating an item stores
 * its id there, and the menu's closing schedules `finish`, which answers and frees both. When the
 * menu cannot be shown, `popup` answers itself before it returns, so callers must expect `done`
 * during the call as well as after it.
 */
#include "platform/gtk/gtk_desktop_services.hpp"
#include "platform/gtk/gtk_gobject_ptr.hpp"

#include <gtk/gtk.h>

namespace qelt::platform::gtk {
namespace {

// One shown menu. GTK hides the menu ("deactivate") before it activates the chosen item, so the
// answer waits for an idle turn after the menu has gone.
struct ShownMenu {
    gobject_ptr<GtkWidget> menu;
    std::optional<std::string> chosen;
    std::function<void(std::optional<std::string>)> done;

    // Answers and frees the menu.
    static void finish(ShownMenu* s) {
        // Both values leave the record before it is deleted, and the callback runs last, free to
        // open another menu.
        auto done = std::move(s->done);
        auto chosen = std::move(s->chosen);
        // Attaching gave the parent window a reference of its own; without the detach the menu
        // would outlive the record.
        gtk_menu_detach(GTK_MENU(s->menu.get()));
        delete s;
        done(std::move(chosen));
    }
};

class GtkPopupMenu final : public PopupMenu {
  public:
    explicit GtkPopupMenu(WindowLookup windows) : windows_(std::move(windows)) {}

    void popup(std::string_view window, std::vector<MenuEntry> entries,
               std::function<void(std::optional<std::string>)> done) override {
        GtkWindow* parent = windows_(window);
        if (!parent)
            return done(std::nullopt);
        // A new menu has a floating reference; sinking it makes it one that the record can own.
        auto* shown =
            new ShownMenu{gobject_ptr<GtkWidget>::adopt(GTK_WIDGET(g_object_ref_sink(gtk_menu_new()))),
                          std::nullopt, std::move(done)};
        gtk_menu_attach_to_widget(GTK_MENU(shown->menu.get()), GTK_WIDGET(parent), nullptr);
        for (const auto& entry : entries) {
            // An entry with an empty id becomes a separator, which gets no handler and can never
            // be the answer.
            GtkWidget* item = entry.id.empty() ? gtk_separator_menu_item_new()
                                               : gtk_menu_item_new_with_label(entry.text.c_str());
            if (!entry.id.empty()) {
                // The item carries its own copy of the id, as `entries` is gone by the time it is
                // activated.
                g_object_set_data_full(G_OBJECT(item), "qelt-id", g_strdup(entry.id.c_str()), g_free);
                g_signal_connect(item, "activate", G_CALLBACK(+[](GtkMenuItem* it, gpointer data) {
                                     auto* s = static_cast<ShownMenu*>(data);
                                     s->chosen =
                                         static_cast<const char*>(g_object_get_data(G_OBJECT(it), "qelt-id"));
                                 }),
                                 shown);
            }
            gtk_menu_shell_append(GTK_MENU_SHELL(shown->menu.get()), item);
        }
        gtk_widget_show_all(shown->menu.get());
        g_signal_connect(shown->menu.get(), "deactivate", G_CALLBACK(+[](GtkMenuShell*, gpointer data) {
                             g_idle_add_once(
                                 [](gpointer d) { ShownMenu::finish(static_cast<ShownMenu*>(d)); }, data);
                         }),
                         shown);
        // A page's call is no input event that GTK could place the menu by, so it is placed at
        // the pointer's position in the window.
        GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(parent));
        GdkDevice* pointer =
            gdk ? gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_window_get_display(gdk))) : nullptr;
        // There is no GdkWindow until the parent is realised, and a seat may have no pointer. The
        // handler is disconnected first so that no "deactivate" can schedule a second `finish` on
        // the freed record.
        if (!pointer) {
            g_signal_handlers_disconnect_by_data(shown->menu.get(), shown);
            return ShownMenu::finish(shown);
        }
        int x = 0, y = 0;
        gdk_window_get_device_position(gdk, pointer, &x, &y, nullptr);
        const GdkRectangle at{x, y, 1, 1};
        // Both anchors are north-west, so the menu's top left corner goes to the pointer.
        gtk_menu_popup_at_rect(GTK_MENU(shown->menu.get()), gdk, &at, GDK_GRAVITY_NORTH_WEST,
                               GDK_GRAVITY_NORTH_WEST, nullptr);
        // A menu that GTK did not show, for instance when the input grab failed, would send no
        // "deactivate", and the page would wait for ever.
        if (!gtk_widget_get_visible(shown->menu.get())) {
            g_signal_handlers_disconnect_by_data(shown->menu.get(), shown);
            ShownMenu::finish(shown);
        }
    }

  private:
    WindowLookup windows_;
};

} // namespace

std::unique_ptr<PopupMenu> make_gtk_popup_menu(WindowLookup windows) {
    return std::make_unique<GtkPopupMenu>(std::move(windows));
}

} // namespace qelt::platform::gtk
