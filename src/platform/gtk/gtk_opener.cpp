#include "platform/gtk/gtk_desktop_services.hpp"
#include "platform/gtk/gtk_gobject_ptr.hpp"

#include <gtk/gtk.h>

namespace qelt::platform::gtk {
namespace {

std::string uri_of(std::string_view path) {
    auto file = gobject_ptr<GFile>::adopt(g_file_new_for_path(std::string(path).c_str()));
    char* uri = g_file_get_uri(file.get());
    std::string out = uri ? uri : "";
    g_free(uri);
    return out;
}

Status launch_default(const std::string& uri) {
    GError* error = nullptr;
    if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error))
        return fail(error_text(error, "cannot open " + uri));
    return {};
}

class GtkOpener final : public Opener {
  public:
    explicit GtkOpener(WindowLookup windows) : windows_(std::move(windows)) {}

    Status open_url(std::string_view window, std::string_view url) override {
        GError* error = nullptr;
        if (!gtk_show_uri_on_window(windows_(window), std::string(url).c_str(), GDK_CURRENT_TIME, &error))
            return fail(error_text(error, "cannot open the address"));
        return {};
    }

    Status open_path(std::string_view path) override { return launch_default(uri_of(path)); }

    // The file manager's ShowItems over the session bus; when no file manager answers, the
    // item's folder is opened instead.
    Status reveal(std::string_view path) override {
        GError* error = nullptr;
        auto bus = gobject_ptr<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error));
        if (bus) {
            const std::string uri = uri_of(path);
            const gchar* uris[] = {uri.c_str(), nullptr};
            GVariant* reply = g_dbus_connection_call_sync(
                bus.get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr,
                G_DBUS_CALL_FLAGS_NONE, 3000, nullptr, &error);
            if (reply) {
                g_variant_unref(reply);
                return {};
            }
        }
        g_clear_error(&error);
        auto file = gobject_ptr<GFile>::adopt(g_file_new_for_path(std::string(path).c_str()));
        auto parent = gobject_ptr<GFile>::adopt(g_file_get_parent(file.get()));
        if (!parent)
            return fail("no folder for " + std::string(path));
        char* uri = g_file_get_uri(parent.get());
        std::string folder = uri ? uri : "";
        g_free(uri);
        return launch_default(folder);
    }

  private:
    WindowLookup windows_;
};

} // namespace

std::unique_ptr<Opener> make_gtk_opener(WindowLookup windows) {
    return std::make_unique<GtkOpener>(std::move(windows));
}

} // namespace qelt::platform::gtk
