/*
 * Builds one GTK menu from a list of entries and hangs it on a tray icon, choosing between two
 * kinds when show() runs: an AppIndicator if the build has its header and a host is on the session
 * bus, else a GtkStatusIcon. Clicks on entries, and activate() called by the program, take the
 * same path through the item's "activate" signal to the stored callbacks. The menu widgets hold
 * the current labels, so text is changed and read back there, by item id. show() has to run before
 * the other calls have entries to work on.
 */
#include "platform/gtk/gtk_gobject_ptr.hpp"
#include "platform/gtk/gtk_shell_services.hpp"

#include <gio/gio.h>
#include <gtk/gtk.h>
#include <map>

#if __has_include(<libayatana-appindicator/app-indicator.h>)
#include <libayatana-appindicator/app-indicator.h>
// Says only that the library was there at build time; show() still asks the bus at run time
// whether a host is there to draw the indicator.
#define QELT_HAVE_APPINDICATOR 1
#endif

namespace qelt::platform::gtk {
namespace {

// True when a StatusNotifier host (the desktop's indicator area) answers on the session bus.
bool indicator_host_running() {
    GError* error = nullptr;
    auto bus = gobject_ptr<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error));
    if (!bus) {
        // No session bus counts as no host, so the caller falls back to the status icon.
        g_clear_error(&error);
        return false;
    }
    // Asks the bus daemon itself, so the watcher is not called. The call blocks for at most 1000
    // ms, and a timeout also counts as no host.
    GVariant* reply = g_dbus_connection_call_sync(
        bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
        g_variant_new("(s)", "org.kde.StatusNotifierWatcher"), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE,
        1000, nullptr, &error);
    if (!reply) {
        g_clear_error(&error);
        return false;
    }
    // The "b" format writes a whole gboolean, which is wider than a C++ bool.
    gboolean owned = FALSE;
    g_variant_get(reply, "(b)", &owned);
    g_variant_unref(reply);
    return owned;
}

// GtkStatusIcon and gtk_menu_popup are deprecated in GTK 3; without this pair of macros each use
// would warn.
G_GNUC_BEGIN_IGNORE_DEPRECATIONS

class GtkTray final : public Tray {
  public:
    explicit GtkTray(std::filesystem::path icon) : icon_(std::move(icon)) {}

    // The icons are released before the menu they open. The menu needs an explicit destroy, since
    // dropping our reference alone does not take down a widget that GTK or the indicator still
    // refers to.
    ~GtkTray() override {
        status_icon_ = {};
#ifdef QELT_HAVE_APPINDICATOR
        indicator_ = {};
#endif
        if (menu_) {
            gtk_widget_destroy(menu_.get());
        }
    }

    Status show(const std::string& id, const std::string& tooltip, const std::vector<TrayMenuEntry>& entries,
                Callbacks callbacks) override {
        callbacks_ = std::move(callbacks);
        // A new widget has a floating reference; sinking it makes it ours, which adopt() then
        // takes over without adding another.
        menu_ = gobject_ptr<GtkWidget>::adopt(GTK_WIDGET(g_object_ref_sink(gtk_menu_new())));
        for (const auto& entry : entries) {
            // An empty id means a separator, which gets no handler and no place in items_.
            GtkWidget* item = entry.id.empty() ? gtk_separator_menu_item_new()
                                               : gtk_menu_item_new_with_label(entry.text.c_str());
            if (!entry.id.empty()) {
                items_[entry.id] = item;
                // The item owns this copy of the id and frees it with itself, so on_item can tell
                // which entry fired after `entries` is gone.
                g_object_set_data_full(G_OBJECT(item), "qelt-id", g_strdup(entry.id.c_str()), g_free);
                g_signal_connect(item, "activate", G_CALLBACK(&GtkTray::on_item), this);
            }
            gtk_menu_shell_append(GTK_MENU_SHELL(menu_.get()), item);
            // Separators are recorded too, as empty strings, so menu() can give back the full
            // order: "open", "", "quit" stays three entries.
            order_.push_back(entry.id);
        }
        gtk_widget_show_all(menu_.get());
#ifdef QELT_HAVE_APPINDICATOR
        // This branch connects no click handler: the indicator host opens the menu, and
        // on_left_click runs only through activate().
        if (indicator_host_running()) {
            indicator_ = gobject_ptr<AppIndicator>::adopt(
                app_indicator_new(id.c_str(), icon_.c_str(), APP_INDICATOR_CATEGORY_APPLICATION_STATUS));
            app_indicator_set_title(indicator_.get(), tooltip.c_str());
            app_indicator_set_menu(indicator_.get(), GTK_MENU(menu_.get()));
            app_indicator_set_status(indicator_.get(), APP_INDICATOR_STATUS_ACTIVE);
            return {};
        }
#endif
        // No indicator host: the older notification-area icon.
        status_icon_ = gobject_ptr<GtkStatusIcon>::adopt(std::filesystem::exists(icon_)
                                                             ? gtk_status_icon_new_from_file(icon_.c_str())
                                                             : gtk_status_icon_new());
        if (!status_icon_) {
            return fail("the tray icon could not be created");
        }
        gtk_status_icon_set_name(status_icon_.get(), id.c_str());
        gtk_status_icon_set_tooltip_text(status_icon_.get(), tooltip.c_str());
        gtk_status_icon_set_title(status_icon_.get(), tooltip.c_str());
        g_signal_connect(status_icon_.get(), "button-release-event", G_CALLBACK(&GtkTray::on_release), this);
        return {};
    }

    void set_item_text(const std::string& item_id, const std::string& text) override {
        if (auto it = items_.find(item_id); it != items_.end()) {
            gtk_menu_item_set_label(GTK_MENU_ITEM(it->second), text.c_str());
        }
    }

    // Labels are read from the widgets, so a change by set_item_text shows here. at() finds each
    // non-empty id because show() puts it in both items_ and order_.
    std::vector<TrayMenuEntry> menu() const override {
        std::vector<TrayMenuEntry> out;
        for (const auto& id : order_) {
            if (id.empty()) {
                out.push_back({});
            } else {
                out.push_back({id, gtk_menu_item_get_label(GTK_MENU_ITEM(items_.at(id)))});
            }
        }
        return out;
    }

    // Emits the item's own signal, so on_menu runs as for a real click. "@left-click" is tried
    // only when no item has that id; other unknown ids do nothing.
    void activate(const std::string& item_id) override {
        if (auto it = items_.find(item_id); it != items_.end()) {
            gtk_menu_item_activate(GTK_MENU_ITEM(it->second));
        } else if (item_id == "@left-click" && callbacks_.on_left_click) {
            callbacks_.on_left_click();
        }
    }

  private:
    static void on_item(GtkMenuItem* item, gpointer data) {
        auto* self = static_cast<GtkTray*>(data);
        const char* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), "qelt-id"));
        if (id && self->callbacks_.on_menu) {
            self->callbacks_.on_menu(id);
        }
    }

    // The menu opens on the release of either button; a left click also shows the main window.
    static gboolean on_release(GtkStatusIcon* icon, GdkEventButton* event, gpointer data) {
        auto* self = static_cast<GtkTray*>(data);
        if (event->button == 1 && self->callbacks_.on_left_click) {
            self->callbacks_.on_left_click();
        }
        // Button 1 reaches this after its callback, button 3 directly; a middle click (2) opens
        // nothing.
        if (event->button == 1 || event->button == 3) {
            gtk_menu_popup(GTK_MENU(self->menu_.get()), nullptr, nullptr, gtk_status_icon_position_menu, icon,
                           event->button, event->time);
        }
        return TRUE;
    }

    std::filesystem::path icon_;
    Callbacks callbacks_;
    gobject_ptr<GtkWidget> menu_;
    // Borrowed pointers: the widgets belong to menu_ and are valid only while it lives.
    std::map<std::string, GtkWidget*> items_;
    std::vector<std::string> order_;
    gobject_ptr<GtkStatusIcon> status_icon_;
#ifdef QELT_HAVE_APPINDICATOR
    gobject_ptr<AppIndicator> indicator_;
#endif
};

G_GNUC_END_IGNORE_DEPRECATIONS

} // namespace

std::unique_ptr<Tray> make_tray(const std::filesystem::path& icon_png) {
    return std::make_unique<GtkTray>(icon_png);
}

} // namespace qelt::platform::gtk
