/*
 * Shows desktop notifications through libnotify and reports clicks on them by the caller's number.
 * `show` ties that number to the notification object, and `on_action` reads it back when the
 * server invokes the action, then passes it to the handler set by `on_click`. The actions hold a
 * plain pointer to this object.
 */
#include "platform/gtk/gtk_gobject_ptr.hpp"
#include "platform/gtk/gtk_shell_services.hpp"

#include <deque>
#include <libnotify/notify.h>

namespace qelt::platform::gtk {
namespace {

// Notifications over org.freedesktop.Notifications. Each shown notification carries a default
// action, which notification servers invoke when the notification itself is clicked. The
// notification objects are kept (the newest 200) so that their action callbacks can still fire.
class LibnotifyNotifications final : public Notifications {
  public:
    explicit LibnotifyNotifications(const std::string& app_name) { notify_init(app_name.c_str()); }

    ~LibnotifyNotifications() override {
        // Releases the notifications while libnotify is still initialised.
        shown_.clear();
        notify_uninit();
    }

    Status show(std::uint32_t id, const std::string& title, const std::string& body) override {
        // The local owner frees the notification on the failure path; only one that was shown is
        // kept.
        auto owned = gobject_ptr<NotifyNotification>::adopt(
            notify_notification_new(title.c_str(), body.c_str(), nullptr));
        NotifyNotification* n = owned.get();
        // The number is stored in the pointer value itself, so there is nothing to free.
        g_object_set_data(G_OBJECT(n), "qelt-id", GUINT_TO_POINTER(id));
        notify_notification_add_action(n, "default", "Открыть", &LibnotifyNotifications::on_action, this,
                                       nullptr);
        GError* error = nullptr;
        if (!notify_notification_show(n, &error)) {
            return fail(error_text(error, "the notification could not be shown"));
        }
        shown_.push_back(std::move(owned));
        // The 201st notification pushes out the oldest, whose reference is dropped here.
        if (shown_.size() > 200) {
            shown_.pop_front();
        }
        return {};
    }

    void on_click(std::function<void(std::uint32_t)> handler) override { handler_ = std::move(handler); }

  private:
    static void on_action(NotifyNotification* n, char*, gpointer data) {
        auto* self = static_cast<LibnotifyNotifications*>(data);
        auto id = GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(n), "qelt-id"));
        // Clicks are ignored until a handler is set.
        if (self->handler_) {
            self->handler_(id);
        }
    }

    std::function<void(std::uint32_t)> handler_;
    std::deque<gobject_ptr<NotifyNotification>> shown_;
};

} // namespace

std::unique_ptr<Notifications> make_notifications(const std::string& app_name) {
    return std::make_unique<LibnotifyNotifications>(app_name);
}

} // namespace qelt::platform::gtk
