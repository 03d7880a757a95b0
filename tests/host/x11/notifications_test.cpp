// Notifications over a test notification server on the session bus: the notification arrives
// with its title, body and default action, and invoking the action reaches the click handler
// with the notification's id.

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "platform/gtk/shell_services_gtk.hpp"

#include <gio/gio.h>
#include <gtk/gtk.h>

namespace qelt::platform::gtk {
namespace {

// Registered for the object in start(). Calls reach on_call only with arguments of these types,
// which its unpacking format relies on.
constexpr const char* server_xml = R"(<node>
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/>
    </method>
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
    <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
    <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
  </interface>
</node>)";

// A notification server on its own connection and thread, as a desktop would run one.
struct TestServer {
    // Holds its own copies of the strings, because those unpacked in on_call point into the call's
    // parameters and don't outlive it.
    struct Received {
        std::string summary, body;
        std::vector<std::string> actions;
        std::string sender;
    };
    // Guards `received`, which the server thread fills and the test thread reads.
    std::mutex mutex;
    // Entries are only appended, and an entry's position plus one is the id given to the client:
    // the first notification is 1.
    std::vector<Received> received;
    // Set on the server thread and polled from the test thread, hence atomic.
    std::atomic<bool> ready{false};
    // A context of its own keeps the server's callbacks off the default context, which pump_until
    // turns on the test thread. It is declared before `loop` because members are initialised in
    // that order and the loop is built on it.
    GMainContext* context = g_main_context_new();
    GMainLoop* loop = g_main_loop_new(context, FALSE);
    GDBusConnection* connection = nullptr;
    std::thread thread;

    void start() {
        thread = std::thread([this] {
            // GDBus delivers callbacks to the context that is the thread's default at the time of
            // registration, so this must come before the object and the name are set up.
            g_main_context_push_thread_default(context);
            gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
            // A new connection, not the process-wide shared one, gives the server its own unique
            // name on the bus, apart from the client in the same process. The message bus flag
            // makes it register with the bus, which is needed before it can own a name.
            connection = g_dbus_connection_new_for_address_sync(
                address,
                GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                     G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                nullptr, nullptr, nullptr);
            g_free(address);
            GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(server_xml, nullptr);
            static const GDBusInterfaceVTable vtable = {&TestServer::on_call, nullptr, nullptr, {}};
            g_dbus_connection_register_object(connection, "/org/freedesktop/Notifications",
                                              info->interfaces[0], &vtable, this, nullptr, nullptr);
            // The callback runs on this thread once the loop below turns. The object is registered
            // by then, so `ready` means that calls can be answered.
            g_bus_own_name_on_connection(
                connection, "org.freedesktop.Notifications", G_BUS_NAME_OWNER_FLAGS_NONE,
                [](GDBusConnection*, const gchar*, gpointer self) {
                    static_cast<TestServer*>(self)->ready = true;
                },
                nullptr, this, nullptr);
            g_main_loop_run(loop);
            g_dbus_node_info_unref(info);
            g_main_context_pop_thread_default(context);
        });
    }

    // Called from the test thread while the server thread is in its loop, which GDBus allows for a
    // connection. `server_id` is the id this server gave out, not the one the test passed to show.
    // The signal goes to `destination` alone and is flushed so that it leaves before the test
    // starts waiting.
    void invoke_default(std::uint32_t server_id, const std::string& destination) {
        g_dbus_connection_emit_signal(connection, destination.c_str(), "/org/freedesktop/Notifications",
                                      "org.freedesktop.Notifications", "ActionInvoked",
                                      g_variant_new("(us)", server_id, "default"), nullptr);
        g_dbus_connection_flush_sync(connection, nullptr, nullptr);
    }

    // The order matters: the loop is stopped, then the thread joined, and only then are the
    // connection, loop and context released, since the thread uses them until it ends. Destroying
    // a thread that is still joinable would terminate the process.
    ~TestServer() {
        g_main_loop_quit(loop);
        if (thread.joinable()) {
            thread.join();
        }
        if (connection) {
            g_object_unref(connection);
        }
        g_main_loop_unref(loop);
        g_main_context_unref(context);
    }

    static void on_call(GDBusConnection*, const gchar* sender, const gchar*, const gchar*,
                        const gchar* method, GVariant* params, GDBusMethodInvocation* invocation,
                        gpointer data) {
        auto* self = static_cast<TestServer*>(data);
        std::string name = method;
        if (name == "GetCapabilities") {
            const gchar* caps[] = {"actions", "body", nullptr};
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(^as)", caps));
        } else if (name == "GetServerInformation") {
            g_dbus_method_invocation_return_value(invocation,
                                                  g_variant_new("(ssss)", "test", "qelt", "1", "1.2"));
        } else if (name == "Notify") {
            const gchar *app, *icon, *summary, *body;
            guint32 replaces;
            gchar** actions = nullptr;
            GVariant* hints = nullptr;
            gint32 timeout;
            // The "&s" strings are borrowed from params; `actions` and `hints` are owned here and
            // released once the record is built.
            g_variant_get(params, "(&su&s&s&s^as@a{sv}i)", &app, &replaces, &icon, &summary, &body, &actions,
                          &hints, &timeout);
            Received r{summary, body, {}, sender};
            for (gchar** a = actions; a && *a; ++a) {
                r.actions.emplace_back(*a);
            }
            g_strfreev(actions);
            g_variant_unref(hints);
            // The record is stored before the reply goes out, so a client that has its id can
            // count on the entry being in `received`. The lock is still held while the size, which
            // becomes the id, is read.
            std::lock_guard lock(self->mutex);
            self->received.push_back(std::move(r));
            g_dbus_method_invocation_return_value(invocation,
                                                  g_variant_new("(u)", guint32(self->received.size())));
        } else {
            g_dbus_method_invocation_return_value(invocation, nullptr);
        }
    }
};

// Turns the default context without blocking, so `done` is looked at about every 2 ms even when no
// events come. The last call to `done` counts a condition met just as the time ran out. The limit
// is multiplied as an int, so `ms` must stay below about 2.1 million.
bool pump_until(const std::function<bool()>& done, int ms = 5000) {
    auto until = g_get_monotonic_time() + ms * 1000;
    while (!done() && g_get_monotonic_time() < until) {
        g_main_context_iteration(nullptr, FALSE);
        g_usleep(2000);
    }
    return done();
}

TEST(Notifications, ShownWithADefaultActionAndAClickReachesTheHandler) {
    TestServer server;
    server.start();
    // The name must be owned before the client is made and shows anything, or its call could find
    // no server.
    ASSERT_TRUE(pump_until([&] { return server.ready.load(); }));
    auto notifications = make_notifications("Квелт");
    std::vector<std::uint32_t> clicked;
    notifications->on_click([&](std::uint32_t id) { clicked.push_back(id); });
    // `received` is read straight after this without pumping, so the test relies on show returning
    // only once the server has the notification.
    ASSERT_TRUE(notifications->show(7, "Видео готово", "Откройте чат"));
    std::string sender;
    {
        std::lock_guard lock(server.mutex);
        ASSERT_EQ(server.received.size(), 1u);
        EXPECT_EQ(server.received[0].summary, "Видео готово");
        EXPECT_EQ(server.received[0].body, "Откройте чат");
        // Must stop the test when it fails, because actions[0] is read next. Actions come as pairs
        // of key and label, so one action makes two strings.
        ASSERT_GE(server.received[0].actions.size(), 2u);
        EXPECT_EQ(server.received[0].actions[0], "default");
        sender = server.received[0].sender;
    }
    // The server's id is 1 while the caller's own is 7. Expecting 7 in the handler shows that the
    // client maps the one back to the other.
    server.invoke_default(1, sender);
    ASSERT_TRUE(pump_until([&] { return !clicked.empty(); }));
    EXPECT_EQ(clicked, std::vector<std::uint32_t>{7});
}

} // namespace
} // namespace qelt::platform::gtk
