// The local page scheme on the program's web context: every request is answered from the
// embedded assets, with the content type and the content-security policy.

#include <libsoup/soup.h>

#include "platform/gtk/gtk_shell_native.hpp"

namespace qelt::platform::gtk {

namespace {

void on_request(WebKitURISchemeRequest* request, gpointer data) {
    auto* shell = static_cast<GtkShell::native*>(data);
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    auto page = serve_local_page(uri ? uri : "", shell->settings.assets, shell->settings.csp);

    auto* body = new std::string(std::move(page.body));
    auto bytes = unique_handle<GBytes, g_bytes_unref>(g_bytes_new_with_free_func(
        body->data(), body->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, body));
    auto size = static_cast<gint64>(g_bytes_get_size(bytes.get()));
    auto stream = gobject_ptr<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(bytes.get()));
    auto response =
        gobject_ptr<WebKitURISchemeResponse>::adopt(webkit_uri_scheme_response_new(stream.get(), size));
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

void GtkShell::native::register_page_scheme() {
    const std::string scheme(page_scheme);
    webkit_web_context_register_uri_scheme(context.get(), scheme.c_str(), on_request, this, nullptr);
    auto* security = webkit_web_context_get_security_manager(context.get());
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

} // namespace qelt::platform::gtk
