// The extra CA of QELT_CA_FILE for the web views. WebKit trusts single server certificates per
// host, not CAs, so a certificate is trusted only after it verified against the CA for one of the
// trusted hosts: when a page load fails with a TLS error, and at start for the origins named in
// the settings (so that images and media of the service load, not only documents). Verification
// stays on for everything else.

#include <algorithm>

#include "platform/gtk/gtk_shell_native.hpp"

namespace qelt::platform::gtk {

namespace {

bool trusted_host(const GtkShell::native& shell, std::string_view host) {
    return std::ranges::find(shell.settings.trusted_hosts, host) != shell.settings.trusted_hosts.end();
}

// True when `certificate` chains to the CA and names `host`.
bool verifies(const GtkShell::native& shell, GTlsCertificate* certificate, const char* host, guint16 port) {
    if (!shell.ca || !certificate)
        return false;
    auto identity = gobject_ptr<GSocketConnectable>::adopt(g_network_address_new(host, port));
    return g_tls_certificate_verify(certificate, identity.get(), shell.ca.get()) == 0;
}

gboolean on_tls_error(WebKitWebView* view, const char* failing_uri, GTlsCertificate* certificate,
                      GTlsCertificateFlags, gpointer data) {
    auto* record = static_cast<WindowRecord*>(data);
    auto* shell = record->shell;
    g_autoptr(GUri) uri = g_uri_parse(failing_uri, G_URI_FLAGS_NONE, nullptr);
    if (!uri || !g_uri_get_host(uri))
        return FALSE;
    const char* host = g_uri_get_host(uri);
    int port = g_uri_get_port(uri);
    if (!trusted_host(*shell, host) ||
        !verifies(*shell, certificate, host, static_cast<guint16>(port > 0 ? port : 443)))
        return FALSE;
    // On the view's own context: a site preview has one of its own, and allowing the certificate
    // elsewhere would fail the reload again, over and over.
    webkit_web_context_allow_tls_certificate_for_host(webkit_web_view_get_context(view), certificate, host);
    webkit_web_view_load_uri(view, failing_uri);
    return TRUE;
}

struct Probe {
    GtkShell::native* shell;
    std::string host;
    guint16 port;
    gobject_ptr<GTlsCertificate> accepted;
};

gboolean on_accept(GTlsConnection*, GTlsCertificate* certificate, GTlsCertificateFlags, gpointer data) {
    auto* probe = static_cast<Probe*>(data);
    if (!verifies(*probe->shell, certificate, probe->host.c_str(), probe->port))
        return FALSE;
    probe->accepted = gobject_ptr<GTlsCertificate>::retain(certificate);
    return TRUE;
}

void on_client_event(GSocketClient*, GSocketClientEvent event, GSocketConnectable*, GIOStream* connection,
                     gpointer data) {
    if (event == G_SOCKET_CLIENT_TLS_HANDSHAKING && G_IS_TLS_CONNECTION(connection))
        g_signal_connect(connection, "accept-certificate", G_CALLBACK(on_accept), data);
}

} // namespace

Status GtkShell::native::load_ca() {
    if (settings.ca_file.empty())
        return {};
    GError* error = nullptr;
    auto* certificate = g_tls_certificate_new_from_file(settings.ca_file.c_str(), &error);
    if (!certificate)
        return fail("cannot read the CA file " + settings.ca_file + ": " +
                    error_text(error, "unknown error"));
    ca = gobject_ptr<GTlsCertificate>::adopt(certificate);
    return {};
}

void GtkShell::native::attach_tls(WindowRecord& record) {
    if (ca)
        g_signal_connect(record.view, "load-failed-with-tls-errors", G_CALLBACK(on_tls_error), &record);
}

void GtkShell::native::prefetch_certificates() {
    if (!ca)
        return;
    for (const auto& origin : settings.prefetch_origins) {
        g_autoptr(GUri) uri = g_uri_parse(origin.c_str(), G_URI_FLAGS_NONE, nullptr);
        if (!uri || !g_uri_get_host(uri) || g_strcmp0(g_uri_get_scheme(uri), "https") != 0)
            continue;
        std::string host = g_uri_get_host(uri);
        if (!trusted_host(*this, host))
            continue;
        int port = g_uri_get_port(uri) > 0 ? g_uri_get_port(uri) : 443;
        auto* probe = new Probe{this, host, static_cast<guint16>(port), {}};
        auto client = gobject_ptr<GSocketClient>::adopt(g_socket_client_new());
        g_socket_client_set_tls(client.get(), TRUE);
        g_socket_client_set_timeout(client.get(), 5);
        g_signal_connect(client.get(), "event", G_CALLBACK(on_client_event), probe);
        // The probe ends in the callback; the shell outlives the main loop that runs it.
        g_socket_client_connect_to_host_async(
            client.get(), host.c_str(), probe->port, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                std::unique_ptr<Probe> probe(static_cast<Probe*>(data));
                g_signal_handlers_disconnect_by_data(source, data);
                auto connection = gobject_ptr<GSocketConnection>::adopt(
                    g_socket_client_connect_to_host_finish(G_SOCKET_CLIENT(source), result, nullptr));
                if (connection && probe->accepted)
                    webkit_web_context_allow_tls_certificate_for_host(
                        probe->shell->context.get(), probe->accepted.get(), probe->host.c_str());
                if (connection)
                    g_io_stream_close(G_IO_STREAM(connection.get()), nullptr, nullptr);
            },
            probe);
    }
}

} // namespace qelt::platform::gtk
