// The watch over the program's own views: content that never returns (a loop in a preview frame,
// which runs in the views' shared web process) must not freeze the windows for good, and a page
// must not bury the window under dialogs.
//
// - The process is asked for a trivial script's value every second while the page is loaded and
//   its window shown; when no answer comes for `no_answer_limit` (and no dialog of the page is
//   open, which holds the process on purpose), or when WebKit reports the process unresponsive
//   (after input it did not take) and it stays so for `hang_grace`, the process is ended. Every view of the
//   process then reloads its page with "restarted=hung" in the query, from which the page names what hung and
//   restores its drafts; a process that ended by itself reloads with "restarted=crash".
// - The views' script dialogs (alert, confirm, prompt from frames that may show them) are shown
//   by the program itself, without blocking the main loop. After three in a row the view's
//   further dialogs are answered at once, unshown, until the page loads again or the person
//   presses a key or a button in the view (the next dialog then follows their action).
//
// Main thread only.

#include "platform/gtk/gtk_shell_native.hpp"

#include <chrono>

namespace qelt::platform::gtk {

namespace {

constexpr auto hang_grace = std::chrono::milliseconds(2000);
constexpr auto ping_every = std::chrono::milliseconds(1000);
constexpr auto no_answer_limit = std::chrono::milliseconds(4000);
constexpr int dialogs_in_a_row = 3;

// The page dialogs open now, in every own view: the views share their web process, and a dialog
// holds it until it is answered.
int open_dialogs = 0;

struct ViewWatch {
    GtkShell::native* shell = nullptr;
    std::uint64_t serial = 0;
    WebKitWebView* view = nullptr;
    GtkWidget* window = nullptr;
    guint hang_timer = 0;
    guint ping_timer = 0;
    bool loaded = false;
    gint64 ping_sent = 0; // monotonic microseconds of the unanswered ping; 0: none
    int dialogs = 0;
    bool ended_by_watch = false;

    ~ViewWatch() {
        if (hang_timer)
            g_source_remove(hang_timer);
        if (ping_timer)
            g_source_remove(ping_timer);
    }

    void end_process() {
        ended_by_watch = true;
        ping_sent = 0;
        webkit_web_view_terminate_web_process(view);
    }
};

ViewWatch* watch_of(WebKitWebView* view) {
    return static_cast<ViewWatch*>(g_object_get_data(G_OBJECT(view), "qelt-view-watch"));
}

// The ping's answer; the window may have gone meanwhile, so it is found again by its serial.
struct PingTicket {
    GtkShell::native* shell;
    std::uint64_t serial;
    gint64 sent;
};

void on_ping_answer(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<PingTicket> ticket(static_cast<PingTicket*>(data));
    g_autoptr(GError) error = nullptr;
    auto value = gobject_ptr<JSCValue>::adopt(
        webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error));
    auto* record = ticket->shell->find_serial(ticket->serial);
    if (!record)
        return;
    if (auto* watch = watch_of(record->view); watch && watch->ping_sent == ticket->sent)
        watch->ping_sent = 0;
}

gboolean on_ping_tick(gpointer data) {
    auto* watch = static_cast<ViewWatch*>(data);
    if (!watch->loaded || !gtk_widget_get_visible(watch->window)) {
        watch->ping_sent = 0;
        return G_SOURCE_CONTINUE;
    }
    const gint64 now = g_get_monotonic_time();
    if (watch->ping_sent) {
        if (open_dialogs > 0)
            watch->ping_sent = now; // the dialog holds the process: its time does not count
        else if (now - watch->ping_sent >= std::chrono::microseconds(no_answer_limit).count())
            watch->end_process();
        return G_SOURCE_CONTINUE;
    }
    watch->ping_sent = now;
    webkit_web_view_evaluate_javascript(watch->view, "0", -1, nullptr, nullptr, nullptr, on_ping_answer,
                                        new PingTicket{watch->shell, watch->serial, now});
    return G_SOURCE_CONTINUE;
}

// The address with "restarted=<why>" in its query (any earlier one replaced), before its fragment.
std::string restarted_address(std::string uri, std::string_view why) {
    std::string fragment;
    if (auto hash = uri.find('#'); hash != std::string::npos) {
        fragment = uri.substr(hash);
        uri.resize(hash);
    }
    std::string query;
    if (auto mark = uri.find('?'); mark != std::string::npos) {
        std::string_view rest = std::string_view(uri).substr(mark + 1);
        while (!rest.empty()) {
            auto amp = rest.find('&');
            auto part = rest.substr(0, amp);
            if (!part.empty() && !part.starts_with("restarted="))
                query += std::string(query.empty() ? "" : "&") + std::string(part);
            rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
        }
        uri.resize(mark);
    }
    query += std::string(query.empty() ? "" : "&") + "restarted=" + std::string(why);
    return uri + "?" + query + fragment;
}

gboolean end_hung_process(gpointer data) {
    auto* watch = static_cast<ViewWatch*>(data);
    watch->hang_timer = 0;
    if (!webkit_web_view_get_is_web_process_responsive(watch->view) && open_dialogs == 0)
        watch->end_process();
    return G_SOURCE_REMOVE;
}

void on_responsive_changed(GObject*, GParamSpec*, gpointer data) {
    auto* watch = static_cast<ViewWatch*>(data);
    const bool responsive = webkit_web_view_get_is_web_process_responsive(watch->view);
    if (responsive && watch->hang_timer) {
        g_source_remove(watch->hang_timer);
        watch->hang_timer = 0;
    } else if (!responsive && !watch->hang_timer) {
        watch->hang_timer = g_timeout_add(static_cast<guint>(hang_grace.count()), end_hung_process, watch);
    }
}

void on_process_ended(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer data) {
    auto* watch = static_cast<ViewWatch*>(data);
    if (watch->hang_timer) {
        g_source_remove(watch->hang_timer);
        watch->hang_timer = 0;
    }
    // Related views share the process: the one whose watch ended it, and every other view of it,
    // ended by the program's own call, reload as after a hang.
    const bool hung = watch->ended_by_watch || reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API;
    watch->ended_by_watch = false;
    watch->dialogs = 0;
    watch->loaded = false;
    watch->ping_sent = 0;
    const char* uri = webkit_web_view_get_uri(view);
    if (!uri || !*uri)
        return;
    webkit_web_view_load_uri(view, restarted_address(uri, hung ? "hung" : "crash").c_str());
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    auto* watch = static_cast<ViewWatch*>(data);
    // Pings only while a loaded page runs: a page that is still loading may take its time.
    watch->loaded = event == WEBKIT_LOAD_FINISHED;
    watch->ping_sent = 0;
    if (event == WEBKIT_LOAD_COMMITTED)
        watch->dialogs = 0;
}

gboolean on_person_acts(GtkWidget*, GdkEvent*, gpointer data) {
    static_cast<ViewWatch*>(data)->dialogs = 0;
    return FALSE;
}

// Answers a dialog as its closing without a choice does: no confirmation, no text.
void answer_unshown(WebKitScriptDialog* dialog) {
    switch (webkit_script_dialog_get_dialog_type(dialog)) {
    case WEBKIT_SCRIPT_DIALOG_CONFIRM:
    case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
        webkit_script_dialog_confirm_set_confirmed(dialog, FALSE);
        break;
    case WEBKIT_SCRIPT_DIALOG_PROMPT:
        webkit_script_dialog_prompt_set_text(dialog, nullptr);
        break;
    default:
        break;
    }
}

struct OpenDialog {
    WebKitScriptDialog* dialog;
    GtkWidget* entry;
};

void on_dialog_response(GtkDialog* shown, gint response, gpointer data) {
    auto* open = static_cast<OpenDialog*>(data);
    const bool ok = response == GTK_RESPONSE_OK;
    switch (webkit_script_dialog_get_dialog_type(open->dialog)) {
    case WEBKIT_SCRIPT_DIALOG_CONFIRM:
    case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
        webkit_script_dialog_confirm_set_confirmed(open->dialog, ok);
        break;
    case WEBKIT_SCRIPT_DIALOG_PROMPT:
        webkit_script_dialog_prompt_set_text(open->dialog,
                                             ok ? gtk_entry_get_text(GTK_ENTRY(open->entry)) : nullptr);
        break;
    default:
        break;
    }
    webkit_script_dialog_close(open->dialog);
    webkit_script_dialog_unref(open->dialog);
    delete open;
    --open_dialogs;
    gtk_widget_destroy(GTK_WIDGET(shown));
}

gboolean on_script_dialog(WebKitWebView* view, WebKitScriptDialog* dialog, gpointer data) {
    auto* watch = static_cast<ViewWatch*>(data);
    if (++watch->dialogs > dialogs_in_a_row) {
        answer_unshown(dialog);
        return TRUE;
    }
    const auto type = webkit_script_dialog_get_dialog_type(dialog);
    GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
    GtkWidget* shown = gtk_message_dialog_new(
        gtk_widget_is_toplevel(top) ? GTK_WINDOW(top) : nullptr, GTK_DIALOG_DESTROY_WITH_PARENT,
        type == WEBKIT_SCRIPT_DIALOG_ALERT ? GTK_MESSAGE_INFO : GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "%s",
        webkit_script_dialog_get_message(dialog));
    gtk_window_set_title(GTK_WINDOW(shown), "Сообщение страницы");
    if (type == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM)
        gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(shown), "Уйти со страницы?");
    if (type != WEBKIT_SCRIPT_DIALOG_ALERT)
        gtk_dialog_add_button(GTK_DIALOG(shown), "Отмена", GTK_RESPONSE_CANCEL);
    gtk_dialog_add_button(GTK_DIALOG(shown), "OK", GTK_RESPONSE_OK);
    gtk_dialog_set_default_response(GTK_DIALOG(shown), GTK_RESPONSE_OK);
    GtkWidget* entry = nullptr;
    if (type == WEBKIT_SCRIPT_DIALOG_PROMPT) {
        entry = gtk_entry_new();
        const char* initial = webkit_script_dialog_prompt_get_default_text(dialog);
        gtk_entry_set_text(GTK_ENTRY(entry), initial ? initial : "");
        gtk_entry_set_activates_default(GTK_ENTRY(entry), TRUE);
        gtk_container_add(GTK_CONTAINER(gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(shown))),
                          entry);
        gtk_widget_show(entry);
    }
    // Answered later: the main loop keeps running while the dialog is open.
    auto* open = new OpenDialog{webkit_script_dialog_ref(dialog), entry};
    ++open_dialogs;
    g_signal_connect(shown, "response", G_CALLBACK(on_dialog_response), open);
    gtk_window_set_modal(GTK_WINDOW(shown), TRUE);
    gtk_widget_show(shown);
    return TRUE;
}

} // namespace

void GtkShell::native::attach_watch(WindowRecord& record) {
    auto* watch =
        new ViewWatch{.shell = this, .serial = record.serial, .view = record.view, .window = record.window};
    g_object_set_data_full(G_OBJECT(record.view), "qelt-view-watch", watch,
                           [](gpointer data) { delete static_cast<ViewWatch*>(data); });
    g_signal_connect(record.view, "notify::is-web-process-responsive", G_CALLBACK(on_responsive_changed),
                     watch);
    g_signal_connect(record.view, "web-process-terminated", G_CALLBACK(on_process_ended), watch);
    g_signal_connect(record.view, "load-changed", G_CALLBACK(on_load_changed), watch);
    g_signal_connect(record.view, "script-dialog", G_CALLBACK(on_script_dialog), watch);
    g_signal_connect(record.view, "button-press-event", G_CALLBACK(on_person_acts), watch);
    g_signal_connect(record.view, "key-press-event", G_CALLBACK(on_person_acts), watch);
    watch->ping_timer = g_timeout_add(static_cast<guint>(ping_every.count()), on_ping_tick, watch);
}

gboolean dismiss_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer) {
    answer_unshown(dialog);
    return TRUE;
}

} // namespace qelt::platform::gtk
