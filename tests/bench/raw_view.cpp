// The baselines of bridge_bench.py and http_fetch.py: a plain WebKitGTK view with nothing in the way.
// - A script message handler with reply: a message that starts with "!" is answered with "{}";
//   "?N" is answered with a text of N bytes; any other is answered with its own text (an echo).
// - A custom scheme "raw" (secure, CORS-enabled) on the view's context: "raw://bench/" is an empty
//   page, "raw://bench/bytes/N" a body of N bytes from an in-memory stream.
// Once the page has loaded, it prints "ready" and then serves stdin: each line is a function body
// in base64 (it may await; `window.webkit.messageHandlers.echo` is the port), run one at a
// time in the page, and each is answered with one line: "ok " and the JSON of its value, or
// "error " and the error's text. It quits at the end of stdin. One view serving many scripts lets
// a benchmark take turns between it and the program batch by batch, both kept running.
//
//   raw_view

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace {

WebKitWebView* view = nullptr;

void on_result(GObject*, GAsyncResult*, gpointer);

// Reads the next script line and runs it; at the end of stdin the view quits.
gboolean on_input(GIOChannel* channel, GIOCondition, gpointer) {
    gchar* line = nullptr;
    if (g_io_channel_read_line(channel, &line, nullptr, nullptr, nullptr) != G_IO_STATUS_NORMAL) {
        gtk_main_quit();
        return G_SOURCE_REMOVE;
    }
    gsize size = 0;
    guchar* decoded = g_base64_decode(g_strstrip(line), &size);
    const std::string script(reinterpret_cast<const char*>(decoded), size);
    g_free(decoded);
    g_free(line);
    webkit_web_view_call_async_javascript_function(view, script.c_str(), static_cast<gssize>(script.size()),
                                                   nullptr, nullptr, nullptr, nullptr, on_result, channel);
    // The next line is read once this script has answered.
    return G_SOURCE_REMOVE;
}

void watch_input(GIOChannel* channel) {
    g_io_add_watch(channel, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP), on_input, nullptr);
}

gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer) {
    // What a native handler does at least: take the text out of the engine and hand one back.
    char* text = jsc_value_to_string(value);
    JSCContext* context = jsc_value_get_context(value);
    std::string made;
    if (text[0] == '?')
        made.assign(std::strtoul(text + 1, nullptr, 10), 'x');
    // The answer is made from bytes, the fastest way this API has to turn UTF-8 into a string
    // (jsc_value_new_string reads it many times slower).
    const std::string_view out = text[0] == '!'   ? std::string_view("{}")
                                 : text[0] == '?' ? std::string_view(made)
                                                  : std::string_view(text);
    GBytes* bytes = g_bytes_new_static(out.data(), out.size());
    JSCValue* answer = jsc_value_new_string_from_bytes(context, bytes);
    g_bytes_unref(bytes);
    webkit_script_message_reply_return_value(reply, answer);
    g_object_unref(answer);
    g_free(text);
    return TRUE;
}

// The bytes that "raw://bench/bytes/N" serves: one buffer, made once, shared by every response.
GBytes* body_bytes(std::size_t size) {
    static GBytes* bytes = nullptr;
    if (!bytes || g_bytes_get_size(bytes) < size) {
        if (bytes)
            g_bytes_unref(bytes);
        auto* data = static_cast<unsigned char*>(g_malloc(size));
        for (std::size_t i = 0; i < size; ++i)
            data[i] = static_cast<unsigned char>(i * 131 + 7);
        bytes = g_bytes_new_take(data, size);
    }
    return g_bytes_new_from_bytes(bytes, 0, size);
}

void on_scheme_request(WebKitURISchemeRequest* request, gpointer) {
    const std::string path = webkit_uri_scheme_request_get_path(request);
    GBytes* bytes = nullptr;
    const char* type = "text/html";
    if (path.starts_with("/bytes/")) {
        bytes = body_bytes(std::strtoull(path.c_str() + 7, nullptr, 10));
        type = "application/octet-stream";
    } else {
        static const char page[] = "<!doctype html><title>raw</title>";
        bytes = g_bytes_new_static(page, sizeof page - 1);
    }
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
    webkit_uri_scheme_response_set_content_type(response, type);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
}

void on_result(GObject*, GAsyncResult* result, gpointer data) {
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_call_async_javascript_function_finish(view, result, &error);
    if (!value) {
        std::printf("error %s\n", error ? error->message : "no result");
        g_clear_error(&error);
    } else {
        char* json = jsc_value_to_json(value, 0);
        std::printf("ok %s\n", json ? json : "null");
        g_free(json);
        g_object_unref(value);
    }
    std::fflush(stdout);
    watch_input(static_cast<GIOChannel*>(data));
}

void on_load(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    if (event != WEBKIT_LOAD_FINISHED)
        return;
    std::printf("ready\n");
    std::fflush(stdout);
    watch_input(static_cast<GIOChannel*>(data));
}

} // namespace

int main() {
    gtk_init(nullptr, nullptr);
    GIOChannel* input = g_io_channel_unix_new(0);
    WebKitWebContext* context = webkit_web_context_get_default();
    webkit_web_context_register_uri_scheme(context, "raw", on_scheme_request, nullptr, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, "raw");
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "raw");
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    webkit_user_content_manager_register_script_message_handler_with_reply(content, "echo", nullptr);
    g_signal_connect(content, "script-message-with-reply-received::echo", G_CALLBACK(on_message), nullptr);
    view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", content, nullptr));
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load), input);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    gtk_widget_show_all(window);
    webkit_web_view_load_uri(view, "raw://bench/");
    gtk_main();
    g_io_channel_unref(input);
    return 0;
}
