// The taskbar progress on Linux: the launcher-entry signal that docks and task managers (the
// Ubuntu dock, Plank, KDE's task manager, Dash to Dock) read from the session bus. It carries no
// indeterminate state, so "busy" shows the progress bar at its start and "none" hides it.

#include "platform/gtk/gtk_gobject_ptr.hpp"
#include "platform/taskbar_progress.hpp"

#include <gio/gio.h>
#include <optional>

namespace qelt::platform::gtk {

namespace {

constexpr const char* entry_path = "/ai/qelt/desktop/LauncherEntry";
constexpr const char* entry_interface = "com.canonical.Unity.LauncherEntry";

class LauncherEntryProgress final : public TaskbarProgress {
  public:
    explicit LauncherEntryProgress(std::string desktop_id)
        : app_uri_("application://" + std::move(desktop_id)) {}

    Status set_busy(std::string_view, bool busy) override {
        // One launcher per program: the window only says which of ours asked (always "main").
        // A missing bus is asked for once: each try may start a bus launcher.
        if (unavailable_) {
            return qelt::fail(*unavailable_);
        }
        if (!bus_) {
            GError* error = nullptr;
            bus_ = gobject_ptr<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error));
            if (!bus_) {
                auto failed = fail_with(error);
                unavailable_ = failed.error();
                return failed;
            }
        }
        GVariantBuilder properties;
        g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
        g_variant_builder_add(&properties, "{sv}", "progress-visible", g_variant_new_boolean(busy));
        g_variant_builder_add(&properties, "{sv}", "progress", g_variant_new_double(0.0));
        GError* error = nullptr;
        // The floating tuple is consumed by the call.
        if (!g_dbus_connection_emit_signal(bus_.get(), nullptr, entry_path, entry_interface, "Update",
                                           g_variant_new("(sa{sv})", app_uri_.c_str(), &properties),
                                           &error)) {
            return fail_with(error);
        }
        return {};
    }

  private:
    static Status fail_with(GError* error) {
        return qelt::fail(error_text(error, "the session bus is not available"));
    }

    std::string app_uri_;
    gobject_ptr<GDBusConnection> bus_;
    std::optional<std::string> unavailable_;
};

} // namespace

std::unique_ptr<TaskbarProgress> make_launcher_entry_progress(std::string desktop_id) {
    return std::make_unique<LauncherEntryProgress>(std::move(desktop_id));
}

} // namespace qelt::platform::gtk
