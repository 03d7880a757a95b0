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
        for (auto* n : shown_) {
            g_object_unref(n);
        }
        notify_uninit();
    }

    Status show(std::uint32_t id, const std::string& title, const std::string& body) override {
        NotifyNotification* n = notify_notification_new(title.c_str(), body.c_str(), nullptr);
        g_object_set_data(G_OBJECT(n), "qelt-id", GUINT_TO_POINTER(id));
        notify_notification_add_action(n, "default", "Открыть", &LibnotifyNotifications::on_action, this,
                                       nullptr);
        GError* error = nullptr;
        if (!notify_notification_show(n, &error)) {
            std::string text = error ? error->message : "the notification could not be shown";
            g_clear_error(&error);
            g_object_unref(n);
            return fail(text);
        }
        shown_.push_back(n);
        if (shown_.size() > 200) {
            g_object_unref(shown_.front());
            shown_.pop_front();
        }
        return {};
    }

    void on_click(std::function<void(std::uint32_t)> handler) override { handler_ = std::move(handler); }

  private:
    static void on_action(NotifyNotification* n, char*, gpointer data) {
        auto* self = static_cast<LibnotifyNotifications*>(data);
        auto id = GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(n), "qelt-id"));
        if (self->handler_) {
            self->handler_(id);
        }
    }

    std::function<void(std::uint32_t)> handler_;
    std::deque<NotifyNotification*> shown_;
};

} // namespace

std::unique_ptr<Notifications> make_notifications(const std::string& app_name) {
    return std::make_unique<LibnotifyNotifications>(app_name);
}

} // namespace qelt::platform::gtk
