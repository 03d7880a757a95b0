// A notification server for host tests: owns org.freedesktop.Notifications on the session bus,
// writes one JSON line per notification to stdout ({"id","summary","body","actions","sender"})
// after the line "ready", and on the stdin line "invoke <id> <action>" sends ActionInvoked for
// that notification to the program that showed it. Ends when stdin closes.

#include <cstdio>
#include <map>
#include <string>

#include <gio/gio.h>
#include <nlohmann/json.hpp>

namespace {

// GDBus checks the arguments of an incoming call against this description before on_call runs, so
// the tuple format that on_call unpacks for Notify must keep the same types in the same order as
// the "in" arguments here.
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

// Handed to both callbacks as their user data. It lives on main's stack for as long as the loop
// runs, and needs no lock because the callbacks are all dispatched by that one loop.
struct Server {
    GDBusConnection* connection = nullptr;
    GMainLoop* loop = nullptr;
    // Starts at 1 because a `replaces` of 0 in Notify means a new notification, so 0 can't serve
    // as an id.
    guint32 next_id = 1;
    std::map<guint32, std::string> senders; // notification id -> the caller's bus name
};

// The flush matters when stdout is a pipe: the line would otherwise stay in the buffer while the
// test waits for it.
void print_line(const std::string& line) {
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

void on_call(GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar* method,
             GVariant* params, GDBusMethodInvocation* invocation, gpointer data) {
    auto* server = static_cast<Server*>(data);
    const std::string name = method;
    if (name == "GetCapabilities") {
        // The "^as" format takes a null-terminated array, so the last entry must stay nullptr.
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
        // The "&s" strings point into params and must not be freed, while "^as" and "@a{sv}" hand
        // over a new array and a reference, which are released below.
        g_variant_get(params, "(&su&s&s&s^as@a{sv}i)", &app, &replaces, &icon, &summary, &body, &actions,
                      &hints, &timeout);
        // A replaced notification keeps its id and uses up no new one: after ids 1 and 2, a call
        // that replaces 1 gets 1 again, and the next new one gets 3.
        guint32 id = replaces ? replaces : server->next_id++;
        nlohmann::json line{{"id", id}, {"summary", summary}, {"body", body}, {"sender", sender}};
        line["actions"] = nlohmann::json::array();
        for (gchar** a = actions; a && *a; ++a) {
            line["actions"].push_back(*a);
        }
        g_strfreev(actions);
        g_variant_unref(hints);
        // A replacing call also overwrites the sender, so a later invoke goes to the latest caller
        // for that id.
        server->senders[id] = sender;
        // The reply is queued before the line is printed, and an invoke is read only in a later
        // turn of the loop, so the caller is sent its id ahead of any ActionInvoked that carries
        // it.
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", id));
        print_line(line.dump());
    } else {
        // CloseNotification ends up here. A null value sends an empty reply, without which the
        // caller would wait until its call times out.
        g_dbus_method_invocation_return_value(invocation, nullptr);
    }
}

gboolean on_stdin(GIOChannel* channel, GIOCondition, gpointer data) {
    auto* server = static_cast<Server*>(data);
    gchar* raw = nullptr;
    // End of input and a read error both stop the loop. No line was returned then, so there is
    // nothing to free, and FALSE removes the watch.
    if (g_io_channel_read_line(channel, &raw, nullptr, nullptr, nullptr) != G_IO_STATUS_NORMAL) {
        g_main_loop_quit(server->loop);
        return FALSE;
    }
    guint32 id = 0;
    char action[256] = {};
    // The width 255 leaves room for the closing zero in `action`, and %s stops at white space:
    // "invoke 3 default" gives 3 and "default". Malformed lines and unknown ids are passed over
    // and reading goes on.
    if (std::sscanf(raw, "invoke %u %255s", &id, action) == 2 && server->senders.contains(id)) {
        g_dbus_connection_emit_signal(server->connection, server->senders[id].c_str(),
                                      "/org/freedesktop/Notifications", "org.freedesktop.Notifications",
                                      "ActionInvoked", g_variant_new("(us)", id, action), nullptr);
        // Flushing first means the "invoked" line is printed only after the signal has left this
        // process.
        g_dbus_connection_flush_sync(server->connection, nullptr, nullptr);
        print_line(R"({"invoked":)" + std::to_string(id) + "}");
    }
    g_free(raw);
    return TRUE;
}

} // namespace

int main() {
    Server server;
    server.loop = g_main_loop_new(nullptr, FALSE);
    GError* error = nullptr;
    server.connection = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!server.connection) {
        std::fprintf(stderr, "notify server: %s\n", error->message);
        return 1;
    }
    GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(server_xml, nullptr);
    static const GDBusInterfaceVTable vtable = {&on_call, nullptr, nullptr, {}};
    // The object is registered before the name is requested, so a client that sees the name on the
    // bus finds the object already there.
    g_dbus_connection_register_object(server.connection, "/org/freedesktop/Notifications",
                                      info->interfaces[0], &vtable, &server, nullptr, nullptr);
    g_bus_own_name_on_connection(
        server.connection, "org.freedesktop.Notifications", G_BUS_NAME_OWNER_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, gpointer) { print_line("ready"); },
        [](GDBusConnection*, const gchar*, gpointer) {
            // This callback also runs when the name can't be had in the first place, so a
            // desktop's own notification server on the same bus ends the helper instead of letting
            // a test wait for "ready".
            std::fprintf(stderr, "notify server: the name is taken\n");
            std::exit(1);
        },
        &server, nullptr);
    GIOChannel* input = g_io_channel_unix_new(0);
    // G_IO_HUP is watched as well, so that closing the pipe wakes on_stdin even when no data is
    // left.
    g_io_add_watch(input, GIOCondition(G_IO_IN | G_IO_HUP), &on_stdin, &server);
    g_main_loop_run(server.loop);
    g_io_channel_unref(input);
    g_dbus_node_info_unref(info);
    g_object_unref(server.connection);
    g_main_loop_unref(server.loop);
    return 0;
}
