#include "platform/gtk/gtk_desktop_services.hpp"
#include "platform/gtk/gtk_gobject_ptr.hpp"

#include <gio/gdesktopappinfo.h>
#include <gtk/gtk.h>

#include <utility>

namespace qelt::platform::gtk {
namespace {

std::string uri_of(std::string_view path) {
    auto file = gobject_ptr<GFile>::adopt(g_file_new_for_path(std::string(path).c_str()));
    char* uri = g_file_get_uri(file.get());
    std::string out = uri ? uri : "";
    g_free(uri);
    return out;
}

// How long a started handler has to fail before the open counts as done: a browser or viewer still
// running by then has what it was given, and one that hands the address to a running instance has
// exited by then.
constexpr guint settle_ms = 2000;

// What an open is called in its error texts: "ссылку" for an address, "файл" for a path, "папку"
// for the folder that shows a file.
struct Subject {
    const char* accusative;
    const char* plural; // "такие ссылки", "такие файлы"
};
constexpr Subject address_subject{"ссылку", "ссылки"};
constexpr Subject file_subject{"файл", "файлы"};
constexpr Subject folder_subject{"папку", "папки"};

std::string no_handler_text(const Subject& what) {
    return std::string("Не нашлось программы, которая открывает такие ") + what.plural;
}

std::string failed_text(GAppInfo* app, const Subject& what) {
    const char* name = g_app_info_get_display_name(app);
    return std::string("Программа «") + (name ? name : "?") + "» не смогла открыть " + what.accusative;
}

// One started handler, watched until it exits or `settle_ms` passes, whichever comes first. The
// child watch owns it (the watch always fires: it reaps the child).
struct Watched {
    Opener::Opened done;
    std::string failed;
    guint timer = 0;

    void answer(Status outcome) {
        if (!done)
            return;
        if (timer)
            g_source_remove(std::exchange(timer, 0));
        std::exchange(done, nullptr)(std::move(outcome));
    }
};

// The handler GLib would pick for the address: the scheme's default application, else the
// default one for the content type of what the address names.
gobject_ptr<GAppInfo> handler_of(const std::string& uri) {
    g_autofree char* scheme = g_uri_parse_scheme(uri.c_str());
    GAppInfo* app = scheme && *scheme ? g_app_info_get_default_for_uri_scheme(scheme) : nullptr;
    if (!app) {
        auto file = gobject_ptr<GFile>::adopt(g_file_new_for_uri(uri.c_str()));
        app = g_file_query_default_handler(file.get(), nullptr, nullptr);
    }
    return gobject_ptr<GAppInfo>::adopt(app);
}

// Starts the default handler of `uri` and answers `done` with the outcome: no handler, a handler
// that did not start, or one that exited with an error within `settle_ms`, is a failure. A handler
// started over D-Bus activation answers at once.
void launch_watched(GtkWindow* window, const std::string& uri, const Subject& what, Opener::Opened done) {
    auto app = handler_of(uri);
    if (!app)
        return done(fail(no_handler_text(what)));
    auto context = gobject_ptr<GdkAppLaunchContext>::adopt(gdk_display_get_app_launch_context(
        window ? gtk_widget_get_display(GTK_WIDGET(window)) : gdk_display_get_default()));
    GList uris{const_cast<char*>(uri.c_str()), nullptr, nullptr};
    GError* error = nullptr;
    if (!G_IS_DESKTOP_APP_INFO(app.get())) {
        if (!g_app_info_launch_uris(app.get(), &uris, G_APP_LAUNCH_CONTEXT(context.get()), &error)) {
            g_clear_error(&error);
            return done(fail(failed_text(app.get(), what)));
        }
        return done({});
    }
    GPid pid = 0;
    const bool started = g_desktop_app_info_launch_uris_as_manager(
        G_DESKTOP_APP_INFO(app.get()), &uris, G_APP_LAUNCH_CONTEXT(context.get()),
        GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD), nullptr, nullptr,
        [](GDesktopAppInfo*, GPid child, gpointer out) { *static_cast<GPid*>(out) = child; }, &pid, &error);
    if (!started) {
        g_clear_error(&error);
        return done(fail(failed_text(app.get(), what)));
    }
    if (pid <= 0)
        return done({});
    auto* watched = new Watched{std::move(done), failed_text(app.get(), what)};
    watched->timer = g_timeout_add_full(
        G_PRIORITY_DEFAULT, settle_ms,
        [](gpointer data) -> gboolean {
            auto* w = static_cast<Watched*>(data);
            w->timer = 0;
            w->answer({});
            return G_SOURCE_REMOVE;
        },
        watched, nullptr);
    g_child_watch_add_full(
        G_PRIORITY_DEFAULT, pid,
        [](GPid child, gint status, gpointer data) {
            auto* w = static_cast<Watched*>(data);
            GError* exit_error = nullptr;
            const bool ok = g_spawn_check_wait_status(status, &exit_error);
            g_clear_error(&exit_error);
            g_spawn_close_pid(child);
            w->answer(ok ? Status{} : fail(w->failed));
        },
        watched, [](gpointer data) { delete static_cast<Watched*>(data); });
}

class GtkOpener final : public Opener {
  public:
    explicit GtkOpener(WindowLookup windows) : windows_(std::move(windows)) {}

    void open_url(std::string_view window, std::string_view url, Opened done) override {
        launch_watched(windows_(window), std::string(url), address_subject, std::move(done));
    }

    void open_path(std::string_view path, Opened done) override {
        launch_watched(nullptr, uri_of(path), file_subject, std::move(done));
    }

    // The file manager's ShowItems over the session bus; when no file manager answers, the
    // item's folder is opened by its default handler, watched like any open.
    void reveal(std::string_view path, Opened done) override {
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
                return done({});
            }
        }
        g_clear_error(&error);
        auto file = gobject_ptr<GFile>::adopt(g_file_new_for_path(std::string(path).c_str()));
        auto parent = gobject_ptr<GFile>::adopt(g_file_get_parent(file.get()));
        if (!parent)
            return done(fail("У этого файла нет папки, которую можно показать"));
        char* uri = g_file_get_uri(parent.get());
        std::string folder = uri ? uri : "";
        g_free(uri);
        launch_watched(nullptr, folder, folder_subject, std::move(done));
    }

  private:
    WindowLookup windows_;
};

} // namespace

std::unique_ptr<Opener> make_gtk_opener(WindowLookup windows) {
    return std::make_unique<GtkOpener>(std::move(windows));
}

} // namespace qelt::platform::gtk
