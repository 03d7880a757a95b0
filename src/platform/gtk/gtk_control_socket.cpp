/*
 * Answers line-based requests on a Unix socket from the GLib main loop. listen binds the path, and
 * each accepted connection gets a Client on the heap; read_next and on_line then take turns until
 * a read gives no line and the Client is deleted. The hooks are shared by all connections, and an
 * answer goes back as one line of JSON.
 */
#include "platform/gtk/gtk_control_socket.hpp"

#include <cstdlib>
#include <gio/gio.h>
#include <gio/gunixsocketaddress.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/gtk/gtk_gobject_ptr.hpp"
#include "platform/gtk/gtk_shell.hpp"

namespace qelt::platform::gtk {

struct ControlSocket::native {
    ControlHooks hooks;
    std::string path;
    gobject_ptr<GSocketService> service;
};

namespace {

// One client connection: reads lines, answers each (possibly later) on the same stream.
struct Client {
    ControlSocket::native* server;
    gobject_ptr<GSocketConnection> connection;
    gobject_ptr<GDataInputStream> input;
    // Shared with the answer callbacks, which can outlive the Client: once it is false, a late
    // answer is dropped.
    std::shared_ptr<bool> open = std::make_shared<bool>(true);
};

void read_next(Client* client);

void on_line(GObject* source, GAsyncResult* result, gpointer data) {
    auto* client = static_cast<Client*>(data);
    gsize length = 0;
    g_autofree char* line =
        g_data_input_stream_read_line_finish_utf8(G_DATA_INPUT_STREAM(source), result, &length, nullptr);
    // Null at the end of the stream, on a read error and on a line that isn't valid UTF-8; each
    // ends the reading.
    if (!line) {
        *client->open = false;
        delete client;
        return;
    }
    auto connection = client->connection;
    auto open = client->open;
    handle_control_request(
        client->server->hooks, std::string_view(line, length), [connection, open](Json answer) {
            if (!*open)
                return;
            // Bad UTF-8 is replaced, where the default would throw. Line breaks inside strings are
            // escaped, so the added one marks the end of the answer.
            std::string text = answer.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
            auto* out = g_io_stream_get_output_stream(G_IO_STREAM(connection.get()));
            g_output_stream_write_all(out, text.data(), text.size(), nullptr, nullptr, nullptr);
        });
    // Doesn't wait for the answer, so a slow request can be answered after a later one.
    read_next(client);
}

void read_next(Client* client) {
    g_data_input_stream_read_line_async(client->input.get(), G_PRIORITY_DEFAULT, nullptr, on_line, client);
}

gboolean on_incoming(GSocketService*, GSocketConnection* connection, GObject*, gpointer data) {
    // GSocketService drops its own reference after the signal, so the client has to retain the
    // connection.
    auto* client = new Client{
        static_cast<ControlSocket::native*>(data), gobject_ptr<GSocketConnection>::retain(connection), {}};
    auto* in = g_io_stream_get_input_stream(G_IO_STREAM(connection));
    client->input = gobject_ptr<GDataInputStream>::adopt(g_data_input_stream_new(in));
    g_data_input_stream_set_newline_type(client->input.get(), G_DATA_STREAM_NEWLINE_TYPE_LF);
    read_next(client);
    return TRUE;
}

} // namespace

Result<std::unique_ptr<ControlSocket>> ControlSocket::listen(const std::string& path, ControlHooks hooks) {
    // A file left at the path would make the bind fail, so it is removed first.
    auto n = std::unique_ptr<native>(new native{std::move(hooks), path, {}});
    ::unlink(path.c_str());
    n->service = gobject_ptr<GSocketService>::adopt(g_socket_service_new());
    auto address = gobject_ptr<GSocketAddress>::adopt(g_unix_socket_address_new(path.c_str()));
    GError* error = nullptr;
    // Bind creates the socket file, and this mask denies group and others from the start: 0777
    // becomes 0700. The mask is process-wide, so it is put back right after.
    const auto old_mask = ::umask(077);
    const bool added = g_socket_listener_add_address(G_SOCKET_LISTENER(n->service.get()), address.get(),
                                                     G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_DEFAULT, nullptr,
                                                     nullptr, &error);
    ::umask(old_mask);
    if (!added) {
        return fail("control socket " + path + ": " + error_text(error, "unknown error"));
    }
    g_signal_connect(n->service.get(), "incoming", G_CALLBACK(on_incoming), n.get());
    g_socket_service_start(n->service.get());
    return std::unique_ptr<ControlSocket>(new ControlSocket(std::move(n)));
}

ControlSocket::ControlSocket(std::unique_ptr<native> n) : native_(std::move(n)) {}

ControlSocket::~ControlSocket() {
    g_socket_service_stop(native_->service.get());
    // Must come before native_ is freed, as the handler holds a plain pointer to it. Closing the
    // listener leaves the file in place, hence the unlink.
    g_signal_handlers_disconnect_by_data(native_->service.get(), native_.get());
    g_socket_listener_close(G_SOCKET_LISTENER(native_->service.get()));
    ::unlink(native_->path.c_str());
}

Result<std::unique_ptr<ControlSocket>> listen_for_tests(GtkShell& shell, ControlHooks hooks) {
    const char* path = std::getenv("QELT_CONTROL_SOCKET");
    // Unset or empty means no socket: the result is a success holding a null pointer, which the
    // caller must tell from a failure.
    if (!path || !*path)
        return nullptr;
    // The hooks refer to shell, so it must outlive the returned socket.
    hooks.recorded_events = [&shell] {
        auto list = Json::array();
        for (const auto& e : shell.recorded_events())
            list.push_back({{"label", e.label}, {"event", e.event}, {"payload", e.payload}});
        return list;
    };
    hooks.snapshot = [&shell](std::string_view label) { return shell.snapshot_png(label); };
    hooks.agent_views = &shell.agent_views();
    return ControlSocket::listen(path, std::move(hooks));
}

} // namespace qelt::platform::gtk
