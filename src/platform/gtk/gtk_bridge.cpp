// The bridge transport on WebKitGTK: the page-interface script in the top frame of own views, a
// script message handler with reply, progress channels and native events, all through the
// platform-free protocol of platform/bridge_protocol.hpp.

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/bridge_protocol.hpp"
#include "platform/gtk/gtk_shell_native.hpp"

namespace qelt::platform::gtk {

namespace {

constexpr std::size_t max_unanswered = 256;
constexpr std::size_t max_waiting_events = 1024;

void run_in_view(WebKitWebView* view, const std::string& script) {
    webkit_web_view_evaluate_javascript(view, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                        nullptr, nullptr, nullptr, nullptr);
}

class ViewChannel final : public Channel {
  public:
    ViewChannel(GtkShell::native& shell, std::uint64_t serial, std::uint64_t id)
        : shell_(shell), serial_(serial), id_(id) {}
    void send(Json message) override {
        // Posts keep the send order; a window that went in between gets nothing.
        shell_.main.post([shell = &shell_, serial = serial_, id = id_, message = std::move(message)] {
            if (auto* w = shell->find_serial(serial))
                run_in_view(w->view, channel_script(id, message));
        });
    }

  private:
    GtkShell::native& shell_;
    std::uint64_t serial_;
    std::uint64_t id_;
};

class ViewEvents final : public EventSink {
  public:
    explicit ViewEvents(GtkShell::native& shell) : shell_(shell) {}
    void emit(std::string_view event, Json payload) override {
        shell_.main.post(
            [shell = &shell_, event = std::string(event), payload = std::move(payload)]() mutable {
                shell->deliver("", std::move(event), std::move(payload));
            });
    }
    void emit_to(std::string_view label, std::string_view event, Json payload) override {
        shell_.main.post([shell = &shell_, label = std::string(label), event = std::string(event),
                          payload = std::move(payload)]() mutable {
            if (!label.empty())
                shell->deliver(label, std::move(event), std::move(payload));
        });
    }

  private:
    GtkShell::native& shell_;
};

// Holds the reply of one accepted message until the handler answers, once, from any thread.
struct PendingReply {
    GtkShell::native* shell;
    WebKitScriptMessageReply* reply;
    gobject_ptr<JSCContext> context;
    std::atomic<bool> answered{false};
    // The last reference may go on a worker thread (the handler's copy of the reply); WebKit
    // objects are let go on the main thread only.
    ~PendingReply() {
        auto release = [reply = reply, context = std::move(context)] {
            webkit_script_message_reply_unref(reply);
        };
        if (shell->main.is_main_thread())
            release();
        else
            shell->main.post(std::move(release));
    }
};

// A string value of `text`, whole (an inner NUL stays in it). Made from bytes, which reads UTF-8
// many times faster than jsc_value_new_string does.
JSCValue* new_string(JSCContext* context, const std::string& text) {
    auto* bytes = g_bytes_new_static(text.data(), text.size());
    auto* value = jsc_value_new_string_from_bytes(context, bytes);
    g_bytes_unref(bytes);
    return value;
}

// The reply as a value of the page's world: its text, or an array of the text and its parts.
gobject_ptr<JSCValue> reply_value(JSCContext* context, const PageReply& reply) {
    if (reply.parts.empty())
        return gobject_ptr<JSCValue>::adopt(new_string(context, reply.text));
    std::unique_ptr<GPtrArray, decltype(&g_ptr_array_unref)> items(
        g_ptr_array_new_with_free_func(g_object_unref), g_ptr_array_unref);
    g_ptr_array_add(items.get(), new_string(context, reply.text));
    for (const auto& part : reply.parts)
        g_ptr_array_add(items.get(), new_string(context, part));
    return gobject_ptr<JSCValue>::adopt(jsc_value_new_array_from_garray(context, items.get()));
}

void answer(const std::shared_ptr<PendingReply>& pending, PageReply reply) {
    if (pending->answered.exchange(true))
        return;
    auto give = [pending, reply = std::move(reply)] {
        auto value = reply_value(pending->context.get(), reply);
        webkit_script_message_reply_return_value(pending->reply, value.get());
    };
    // An answer made on the main thread goes at once, unless posted messages or events still wait
    // to run: those were sent first and reach the page first.
    auto& main = pending->shell->main;
    if (main.is_main_thread() && !main.tasks_waiting())
        give();
    else
        main.post(std::move(give));
}

// The text of a string value, whole: an inner NUL stays in it.
std::optional<std::string> string_of(JSCValue* value) {
    if (!jsc_value_is_string(value))
        return std::nullopt;
    auto bytes =
        std::unique_ptr<GBytes, decltype(&g_bytes_unref)>(jsc_value_to_string_as_bytes(value), g_bytes_unref);
    if (!bytes)
        return std::nullopt;
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(bytes.get(), &size));
    return std::string(data ? data : "", size);
}

// A page message: its text, or an array of its text and the long texts that go beside it.
std::optional<PageMessage> read_message(JSCValue* value, std::string_view secret) {
    if (auto text = string_of(value))
        return parse_page_message(*text, secret);
    if (!jsc_value_is_array(value))
        return std::nullopt;
    auto item = [value](int i) {
        return gobject_ptr<JSCValue>::adopt(
            jsc_value_object_get_property_at_index(value, static_cast<guint>(i)));
    };
    auto length = gobject_ptr<JSCValue>::adopt(jsc_value_object_get_property(value, "length"));
    const auto count = length && jsc_value_is_number(length.get()) ? jsc_value_to_int32(length.get()) : 0;
    auto text = count >= 2 ? string_of(item(0).get()) : std::nullopt;
    if (!text)
        return std::nullopt;
    std::vector<std::string> parts;
    for (int i = 1; i < count; ++i) {
        auto part = string_of(item(i).get());
        if (!part)
            return std::nullopt;
        parts.push_back(std::move(*part));
    }
    return parse_page_message(*text, std::move(parts), secret);
}

gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                    gpointer data) {
    auto* record = static_cast<WindowRecord*>(data);
    auto* shell = record->shell;
    std::optional<PageMessage> message;
    const std::string url = record->url();
    if (is_bridge_caller(record->label, url))
        message = read_message(value, record->secret);
    if (!message) {
        // No answer and no effect: the reply is held, unanswered, until the window goes.
        record->unanswered.push_back(webkit_script_message_reply_ref(reply));
        if (record->unanswered.size() > max_unanswered) {
            // The oldest held message is let go rejected, never resolved: a flood of forged
            // messages must not settle a real call as if it had succeeded.
            webkit_script_message_reply_return_error_message(record->unanswered.front(),
                                                             "Сообщение отклонено");
            webkit_script_message_reply_unref(record->unanswered.front());
            record->unanswered.pop_front();
        }
        return TRUE;
    }
    auto pending = std::make_shared<PendingReply>();
    pending->shell = shell;
    pending->reply = webkit_script_message_reply_ref(reply);
    pending->context = gobject_ptr<JSCContext>::retain(jsc_value_get_context(value));

    if (message->kind == PageMessage::Kind::refused) {
        answer(pending, {reply_text(fail(message->name)), {}});
        return TRUE;
    }
    if (message->kind == PageMessage::Kind::ready) {
        record->bridge_ready = true;
        auto waiting = std::exchange(record->waiting_events, {});
        for (const auto& [event, payload] : waiting) {
            if (event_reaches(event, record->label, url))
                shell->deliver_to(*record, event, payload);
        }
        answer(pending, {"null", {}});
        return TRUE;
    }
    if (message->kind == PageMessage::Kind::emit) {
        shell->deliver("", message->name, std::move(message->args));
        answer(pending, {"null", {}});
        return TRUE;
    }
    if (!shell->handler) {
        answer(pending, {reply_text(fail("Command " + message->name + " not found")), {}});
        return TRUE;
    }
    Caller caller{record->label, url, [shell, serial = record->serial](std::uint64_t id) {
                      return std::shared_ptr<Channel>(std::make_shared<ViewChannel>(*shell, serial, id));
                  }};
    shell->handler->invoke(caller, message->name, std::move(message->args), [pending](Result<Json> result) {
        answer(pending, reply_message(std::move(result)));
    });
    return TRUE;
}

// A new page load has no bridge until its script says it is ready.
void on_bridge_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    if (event == WEBKIT_LOAD_STARTED)
        static_cast<WindowRecord*>(data)->bridge_ready = false;
}

} // namespace

void GtkShell::native::init_bridge() {
    sink = std::make_unique<ViewEvents>(*this);
}

void GtkShell::native::attach_bridge(WindowRecord& record) {
    record.secret = new_bridge_secret();
    const std::string world(bridge_world_name);
    auto add = [&](const std::string& source, const char* world_name) {
        constexpr auto frames = WEBKIT_USER_CONTENT_INJECT_TOP_FRAME;
        constexpr auto when = WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START;
        auto* script = world_name ? webkit_user_script_new_for_world(source.c_str(), frames, when, world_name,
                                                                     nullptr, nullptr)
                                  : webkit_user_script_new(source.c_str(), frames, when, nullptr, nullptr);
        webkit_user_content_manager_add_script(record.content.get(), script);
        webkit_user_script_unref(script);
    };
    add(bridge_world_script(record.secret), world.c_str());
    // Whether a compositor draws the window's transparent parts as transparent: without one they are
    // black, and the pages paint square, opaque windows instead.
    Json config = settings.page_config;
    config["composited"] = gdk_screen_is_composited(gtk_widget_get_screen(record.window)) != FALSE;
    add(bridge_script(config), nullptr);
    const std::string name(bridge_handler_name);
    webkit_user_content_manager_register_script_message_handler_with_reply(record.content.get(), name.c_str(),
                                                                           world.c_str());
    const std::string signal = "script-message-with-reply-received::" + name;
    g_signal_connect(record.content.get(), signal.c_str(), G_CALLBACK(on_message), &record);
    g_signal_connect(record.view, "load-changed", G_CALLBACK(on_bridge_load_changed), &record);
}

void GtkShell::native::deliver(std::string_view only_label, std::string event, Json payload) {
    const std::string script = event_script(event, payload);
    for (const auto& w : windows) {
        if (!only_label.empty() && w->label != only_label)
            continue;
        if (!event_reaches(event, w->label, w->url()))
            continue;
        if (!w->bridge_ready) {
            w->waiting_events.emplace_back(event, payload);
            if (w->waiting_events.size() > max_waiting_events)
                w->waiting_events.pop_front();
            continue;
        }
        run_in_view(w->view, script);
        if (settings.record_events)
            recorded.push_back({w->label, event, payload});
    }
}

void GtkShell::native::deliver_to(WindowRecord& record, const std::string& event, const Json& payload) {
    run_in_view(record.view, event_script(event, payload));
    if (settings.record_events)
        recorded.push_back({record.label, event, payload});
}

} // namespace qelt::platform::gtk
