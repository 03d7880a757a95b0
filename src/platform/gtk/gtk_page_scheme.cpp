// The local page scheme on the program's web context: every request is answered from the
// embedded assets, with the content type and the content-security policy; the one-time addresses
// of reply bodies are answered with the body, as its bytes arrive.

#include <libsoup/soup.h>

#include "platform/bridge_protocol.hpp"
#include "platform/gtk/gtk_body_stream.hpp"
#include "platform/gtk/gtk_shell_native.hpp"

namespace qelt::platform::gtk {

namespace {

// Ends the request as a failed load carrying `why`. The text goes in through "%s" so that a
// percent sign in it is not read as a format, and the error stays ours to free afterwards.
void refuse(WebKitURISchemeRequest* request, const std::string& why) {
    GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED, "%s", why.c_str());
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
}

// A reply body at its one-time address, for the own view that made the request only.
void serve_body(GtkShell::native& shell, WebKitURISchemeRequest* request, std::string_view token) {
    // The asker is found by comparing view pointers with the shell's window records, so a view
    // that has no record, such as an agent tab, leaves `asker` null and is refused below.
    WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
    const WindowRecord* asker = nullptr;
    for (const auto& w : shell.windows) {
        if (w->view == view)
            asker = w.get();
    }
    // The null test must come first, as the label and address are read from the record. The
    // address counts as well as the label: an own window that has moved to a foreign page no
    // longer gets bodies.
    if (!asker || !is_bridge_caller(asker->label, asker->url()) || !shell.bodies)
        return refuse(request, "not a page of the program");
    auto body = shell.bodies(asker->label, token);
    if (!body)
        return refuse(request, body.error());
    gobject_ptr<GInputStream> stream;
    // A length of -1 means unknown to WebKit. It stays so for a piped body, whose end is not known
    // yet, and becomes the byte count for a complete one.
    gint64 size = -1;
    if (body->pipe) {
        stream = body_input_stream(std::move(body->bytes), std::move(body->pipe));
    } else {
        // The string moves to the heap so that GBytes can point into it without copying. The free
        // function deletes it with the last reference, which is the stream's once `held` has gone
        // out of scope.
        auto* bytes = new std::string(std::move(body->bytes));
        size = static_cast<gint64>(bytes->size());
        auto held = unique_handle<GBytes, g_bytes_unref>(g_bytes_new_with_free_func(
            bytes->data(), bytes->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, bytes));
        stream = gobject_ptr<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(held.get()));
    }
    auto response =
        gobject_ptr<WebKitURISchemeResponse>::adopt(webkit_uri_scheme_response_new(stream.get(), size));
    // The body goes out as plain bytes, and `nosniff` keeps the web view from guessing another
    // type from the content. `no-store` keeps the one-time answer out of the cache.
    webkit_uri_scheme_response_set_content_type(response.get(), "application/octet-stream");
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Cache-Control", "no-store");
    soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
    webkit_uri_scheme_response_set_http_headers(response.get(), headers); // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

// WebKit's callback for each request of the scheme; `data` is the `native` given at registration.
// Body addresses are tested first, because everything else goes to the asset lookup.
void on_request(WebKitURISchemeRequest* request, gpointer data) {
    auto* shell = static_cast<GtkShell::native*>(data);
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    const std::string_view address = uri ? uri : "";
    const std::string body_prefix = page_url(page_body_path);
    // Whatever follows the prefix is the token: the prefix followed by `abc` gives `abc`, and the
    // bare prefix gives an empty token, which is left to the source to judge.
    if (address.starts_with(body_prefix))
        return serve_body(*shell, request, address.substr(body_prefix.size()));
    auto page = serve_local_page(address, shell->settings.assets, shell->settings.csp);

    // Only the body is moved out of `page`; its status, type and headers are still read below.
    auto* body = new std::string(std::move(page.body));
    auto bytes = unique_handle<GBytes, g_bytes_unref>(g_bytes_new_with_free_func(
        body->data(), body->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, body));
    auto size = static_cast<gint64>(g_bytes_get_size(bytes.get()));
    auto stream = gobject_ptr<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(bytes.get()));
    auto response =
        gobject_ptr<WebKitURISchemeResponse>::adopt(webkit_uri_scheme_response_new(stream.get(), size));
    // The reason text knows two cases, so any status other than 200 is sent with "Not Found".
    webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(page.status),
                                          page.status == 200 ? "OK" : "Not Found");
    webkit_uri_scheme_response_set_content_type(response.get(), page.content_type.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (const auto& [name, value] : page.headers)
        soup_message_headers_append(headers, name.c_str(), value.c_str());
    webkit_uri_scheme_response_set_http_headers(response.get(), headers); // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

} // namespace

// A later call replaces the earlier source. An empty one makes serve_body refuse the addresses
// again.
void GtkShell::serve_bodies(PageBodySource source) {
    native_->bodies = std::move(source);
}

// Needs `context` to be set already, so create calls it after making the context. The callback
// gets a bare `this` without a destroy function, so this object must stay in place for as long as
// the context can deliver requests.
void GtkShell::native::register_page_scheme() {
    const std::string scheme(page_scheme);
    webkit_web_context_register_uri_scheme(context.get(), scheme.c_str(), on_request, this, nullptr);
    auto* security = webkit_web_context_get_security_manager(context.get());
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

} // namespace qelt::platform::gtk
