/*
 * Makes, finds and ends the shell's windows, each a WindowRecord holding a GTK window and its web
 * view. GtkShell::create prepares the web context, bridge and page scheme before any window
 * exists. create_window then fills a record, connects signals that carry its address, starts or
 * postpones the page, and puts the record on the list. Erasing a record from that list is what
 * destroys its window, through ~WindowRecord. Work that runs later holds a serial or a label
 * instead of a record pointer, because the window may be gone by then.
 */
#include <algorithm>
#include <cstdlib>
#include <utility>

#include "platform/bridge_protocol.hpp"
#include "platform/gtk/gtk_desktop_services.hpp"
#include "platform/gtk/gtk_shell_native.hpp"

namespace qelt::platform::gtk {

namespace {

Status no_window(std::string_view label) {
    return fail("no window " + std::string(label));
}

void set_default_icon(const std::string& png) {
    auto loader = gobject_ptr<GdkPixbufLoader>::adopt(gdk_pixbuf_loader_new_with_type("png", nullptr));
    if (!loader)
        return;
    // A broken icon only means the platform's default icon: errors are dropped.
    gboolean written = gdk_pixbuf_loader_write(loader.get(), reinterpret_cast<const guchar*>(png.data()),
                                               png.size(), nullptr);
    // Closing finishes the decoding, so the pixbuf is asked for only after both steps succeeded.
    // It belongs to the loader and is not released here.
    gboolean closed = gdk_pixbuf_loader_close(loader.get(), nullptr);
    if (written && closed) {
        if (auto* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get()))
            gtk_window_set_default_icon(pixbuf);
    }
}

} // namespace

// Serves both the window manager's close request and GtkShell::close, which passes a null event.
// Without a close handler every close is allowed; a handler that returns false leaves the window
// as it is.
gboolean on_delete_event(GtkWidget*, GdkEvent*, gpointer data) {
    auto* record = static_cast<WindowRecord*>(data);
    auto* shell = record->shell;
    std::string label = record->label;
    bool allowed = !shell->close_handler || shell->close_handler(label);
    if (allowed) {
        // Destroyed from the loop, not from inside the widget's own signal.
        shell->main.post([shell, serial = record->serial] {
            // Looked up again by serial, since the record may have gone before the task runs. Two
            // quick closes post two tasks and the second finds nothing; a new window that took
            // over the label has another serial and is left alone.
            if (auto* r = shell->find_serial(serial))
                std::erase_if(shell->windows, [&](const auto& w) { return w.get() == r; });
        });
    }
    return TRUE; // the shell destroys windows itself
}

// The window comes back unshown, so the caller can add the view and signals first. The visual must
// also be set before the window is realized.
GtkWidget* make_toplevel(const WindowOptions& options) {
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), options.title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(window), options.width, options.height);
    // One positive minimum is enough to set the hint, and the other is passed as it is: 400 and 0
    // ask for a width of at least 400 and set no minimum height.
    if (options.min_width > 0 || options.min_height > 0) {
        GdkGeometry hints{};
        hints.min_width = options.min_width;
        hints.min_height = options.min_height;
        gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &hints, GDK_HINT_MIN_SIZE);
    }
    if (!options.resizable)
        hold_window_size(window, options.width, options.height);
    gtk_window_set_decorated(GTK_WINDOW(window), options.decorated);
    gtk_window_set_keep_above(GTK_WINDOW(window), options.always_on_top);
    gtk_window_set_skip_taskbar_hint(GTK_WINDOW(window), options.skip_taskbar);
    // The screen has no RGBA visual when it cannot do alpha, and the window then keeps its
    // ordinary one. App-paintable stops GTK from drawing the theme's background; create_window
    // clears the view's own background to match.
    if (options.transparent) {
        if (auto* visual = gdk_screen_get_rgba_visual(gtk_widget_get_screen(window)))
            gtk_widget_set_visual(window, visual);
        gtk_widget_set_app_paintable(window, TRUE);
    }
    if (!options.focusable) {
        gtk_window_set_accept_focus(GTK_WINDOW(window), FALSE);
        gtk_window_set_focus_on_map(GTK_WINDOW(window), FALSE);
    }
    if (options.centered)
        gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
    return window;
}

// Shows the overlay only; create_window shows the view and, if wanted, the window.
void add_view_to_window(WindowRecord& record) {
    record.overlay = gtk_overlay_new();
    gtk_container_add(GTK_CONTAINER(record.overlay), GTK_WIDGET(record.view));
    gtk_container_add(GTK_CONTAINER(record.window), record.overlay);
    gtk_widget_show(record.overlay);
}

void run_script(WebKitWebView* view, std::string_view script, EvalDone done, const char* world) {
    // The result arrives after this function has returned, so `done` moves to the heap and travels
    // as a bare pointer. The callback takes it back into a unique_ptr, which frees it on each of
    // the return paths.
    auto* pending = new EvalDone(std::move(done));
    webkit_web_view_call_async_javascript_function(
        view, std::string(script).c_str(), -1, nullptr, world, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<EvalDone> done(static_cast<EvalDone*>(data));
            GError* error = nullptr;
            auto value = gobject_ptr<JSCValue>::adopt(webkit_web_view_call_async_javascript_function_finish(
                WEBKIT_WEB_VIEW(source), result, &error));
            if (!value) {
                (*done)(fail(error_text(error, "script failed")));
                return;
            }
            // Undefined has no JSON form, so a script body that returns nothing reports null as a
            // success.
            if (jsc_value_is_undefined(value.get())) {
                (*done)(Json(nullptr));
                return;
            }
            // Parsing runs with exceptions off, because none may pass through the C code that
            // called this callback; bad text shows up as a discarded value instead.
            g_autofree char* json = jsc_value_to_json(value.get(), 0);
            auto parsed = json ? Json::parse(json, nullptr, false) : Json(nullptr);
            if (parsed.is_discarded())
                (*done)(fail("the script's value is not JSON"));
            else
                (*done)(std::move(parsed));
        },
        pending);
}

// The address is emptied as it is taken, so the timer, show and focus can all call this and the
// page still starts only once.
void WindowRecord::start_waiting_page() {
    if (waiting_url.empty())
        return;
    webkit_web_view_load_uri(view, std::exchange(waiting_url, {}).c_str());
}

// A postponed page reports the address it will load, so the window list and the sender checks see
// its destination and not an empty string.
std::string WindowRecord::url() const {
    if (!waiting_url.empty())
        return waiting_url;
    const char* uri = view ? webkit_web_view_get_uri(view) : nullptr;
    return uri ? uri : "";
}

namespace {

// How long after a window's first finished load the pages that wait for it start: the page goes
// on after its load event (the session, the first screen's data and paint), and their scripts
// would share its web process's thread with that work.
constexpr guint waiting_pages_delay_ms = 1000;

// Carries the awaited window's label, not its record, so the timer stays valid if that window
// closes first. The shell pointer holds because ~GtkShell removes pending timers.
struct WaitingPages {
    GtkShell::native* shell;
    std::string label;
};

// Connected for every window but acts once in its life: other load events and later page loads
// return early. WebKit also reports a failed load as finished, so the waiting pages start then
// too.
void on_first_load_finished(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    auto* record = static_cast<WindowRecord*>(data);
    if (event != WEBKIT_LOAD_FINISHED || record->loaded_once)
        return;
    // From here on create_window no longer postpones pages that name this window.
    record->loaded_once = true;
    auto* shell = record->shell;
    const guint source = g_timeout_add_full(
        G_PRIORITY_DEFAULT, waiting_pages_delay_ms,
        [](gpointer data) -> gboolean {
            auto* waiting = static_cast<WaitingPages*>(data);
            auto& timers = waiting->shell->waiting_timers;
            // The source ends with this call, so its id must leave the list; otherwise ~GtkShell
            // would try to remove a source that no longer exists.
            std::erase(timers, g_source_get_id(g_main_current_source()));
            for (const auto& w : waiting->shell->windows)
                if (w->load_after == waiting->label)
                    w->start_waiting_page();
            return G_SOURCE_REMOVE;
        },
        new WaitingPages{shell, record->label},
        [](gpointer data) { delete static_cast<WaitingPages*>(data); });
    shell->waiting_timers.push_back(source);
}

} // namespace

// Handlers are disconnected before the widget is destroyed, because destruction emits signals and
// they would reach a record that is half gone. Destroying the window takes the overlay and view
// with it.
WindowRecord::~WindowRecord() {
    for (auto* reply : unanswered)
        webkit_script_message_reply_unref(reply);
    if (content)
        g_signal_handlers_disconnect_by_data(content.get(), this);
    if (window) {
        g_signal_handlers_disconnect_by_data(window, this);
        if (view)
            g_signal_handlers_disconnect_by_data(view, this);
        gtk_widget_destroy(window);
    }
}

// Labels are unique, as create_window refuses a second one. The pointer survives growth of the
// list, whose entries are unique_ptrs, but not the erasing of its record.
WindowRecord* GtkShell::native::find(std::string_view label) const {
    for (const auto& w : windows)
        if (w->label == label)
            return w.get();
    return nullptr;
}

WindowRecord* GtkShell::native::find_serial(std::uint64_t serial) const {
    for (const auto& w : windows)
        if (w->serial == serial)
            return w.get();
    return nullptr;
}

// The order matters: the CA is read first so that a bad file fails before any web context is made,
// and the bridge, agent views and page scheme are set up on a finished context, before the first
// window.
Result<std::unique_ptr<GtkShell>> GtkShell::create(ShellSettings settings) {
    if (!gtk_init_check(nullptr, nullptr))
        return fail("cannot open the display");
    auto n = std::make_unique<native>();
    n->settings = std::move(settings);
    if (auto ca = n->load_ca(); !ca)
        return std::unexpected(ca.error());

    WebKitWebsiteDataManager* data = nullptr;
    // Without a data directory the cache directory is not used either.
    if (n->settings.data_dir.empty())
        data = webkit_website_data_manager_new_ephemeral();
    else
        data =
            webkit_website_data_manager_new("base-data-directory", n->settings.data_dir.c_str(),
                                            "base-cache-directory", n->settings.cache_dir.c_str(), nullptr);
    auto owned_data = gobject_ptr<WebKitWebsiteDataManager>::adopt(data);
    n->context = gobject_ptr<WebKitWebContext>::adopt(
        webkit_web_context_new_with_website_data_manager(owned_data.get()));
    // The program's own extension of its web process (web_process/page_memory_extension.cpp):
    // the pages' way to give back what closed screens held.
    webkit_web_context_set_web_extensions_directory(n->context.get(), QELT_WEB_EXTENSIONS_DIR);
    n->init_bridge();
    n->init_agent_views();
    n->register_page_scheme();
    if (n->settings.icon_png)
        set_default_icon(*n->settings.icon_png);
    n->prefetch_certificates();
    return std::unique_ptr<GtkShell>(new GtkShell(std::move(n)));
}

GtkShell::GtkShell(std::unique_ptr<native> n) : native_(std::move(n)) {}

// Timers go first, as they hold a bare pointer to `native`. The windows are cleared by hand while
// all of its members still stand; left to member destruction, the handlers and event sink declared
// after `windows` would be gone already.
GtkShell::~GtkShell() {
    for (guint source : native_->waiting_timers)
        g_source_remove(source);
    native_->main.stop();
    native_->windows.clear();
}

// Builds the window completely before listing it. A label in use fails before anything is made.
Status GtkShell::create_window(const WindowOptions& options) {
    auto& n = *native_;
    if (n.find(options.label))
        return fail("window " + options.label + " exists");
    // On the heap from the start: the signal handlers keep this address, and moving the unique_ptr
    // onto the list at the end does not change it.
    auto record = std::make_unique<WindowRecord>();
    record->shell = &n;
    record->label = options.label;
    record->serial = n.next_serial++;
    record->content = gobject_ptr<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());

    GtkWidget* window = make_toplevel(options);
    record->window = window;

    // Only the program's own windows (main, quick, dictate, chat-*) get the app's web context with
    // the local page scheme, and the bridge; any other window (site previews, agent pages) gets a
    // context of its own without either.
    const bool own = !options.isolated && is_bridge_caller(options.label, page_url("/"));
    // An isolated window gets a memory-only context that lives and dies with its record, whatever
    // its label. Other foreign windows share `outside_context`, made for the first of them.
    if (options.isolated)
        record->isolated_context = gobject_ptr<WebKitWebContext>::adopt(webkit_web_context_new_ephemeral());
    else if (!own && !n.outside_context)
        n.outside_context = gobject_ptr<WebKitWebContext>::adopt(webkit_web_context_new_ephemeral());
    WebKitWebContext* context = own                ? n.context.get()
                                : options.isolated ? record->isolated_context.get()
                                                   : n.outside_context.get();
    // The own views share one web process: each is made related to one that stands, so that the
    // hidden quick and dictation windows cost no process of their own.
    WebKitWebView* related = nullptr;
    // A related view takes over the context of the one it is related to, so `context` is passed
    // only when none is found, as for the first own window. Isolated records are skipped even if
    // their label looks like an own one.
    if (own) {
        for (const auto& w : n.windows) {
            if (!w->isolated_context && is_bridge_caller(w->label, page_url("/"))) {
                related = w->view;
                break;
            }
        }
    }
    record->view =
        WEBKIT_WEB_VIEW(related ? g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related,
                                               "user-content-manager", record->content.get(), nullptr)
                                : g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                               "user-content-manager", record->content.get(), nullptr));
    if (options.transparent) {
        GdkRGBA clear{0, 0, 0, 0};
        webkit_web_view_set_background_color(record->view, &clear);
    }
    add_view_to_window(*record);
    g_signal_connect(window, "delete-event", G_CALLBACK(on_delete_event), record.get());
    n.attach_window_signals(*record);
    if (own) {
        n.attach_bridge(*record);
        n.attach_watch(*record);
    }
    attach_media(record->view, own ? record.get() : nullptr);
    n.attach_tls(*record);

    g_signal_connect(record->view, "load-changed", G_CALLBACK(on_first_load_finished), record.get());

    // The callbacks run before the page loads and before the record is listed, so looking the
    // window up by its label still fails inside them.
    for (const auto& callback : n.created_callbacks)
        callback(options.label, window, GTK_WIDGET(record->view));
    // A page waits only if the awaited window exists, has not finished its first load, and the new
    // window is hidden. An unknown label loads at once, since no timer would ever start it.
    auto* awaited = options.load_after.empty() ? nullptr : n.find(options.load_after);
    if (awaited && !awaited->loaded_once && !options.visible) {
        record->waiting_url = options.url;
        record->load_after = options.load_after;
    } else {
        webkit_web_view_load_uri(record->view, options.url.c_str());
    }
    // The view is shown even inside a hidden window, so that show later needs to deal with the
    // window alone.
    gtk_widget_show(GTK_WIDGET(record->view));
    if (options.visible)
        gtk_widget_show(window);
    n.windows.push_back(std::move(record));
    return {};
}

std::vector<WindowInfo> GtkShell::windows() const {
    std::vector<WindowInfo> out;
    for (const auto& w : native_->windows) {
        const char* title = gtk_window_get_title(GTK_WINDOW(w->window));
        out.push_back({w->label, w->url(), title ? title : "", gtk_widget_get_visible(w->window) != 0});
    }
    return out;
}

bool GtkShell::has_window(std::string_view label) const {
    return native_->find(label) != nullptr;
}

// A postponed page starts right away, ahead of its timer, so the user does not get an empty
// window. Showing does not undo minimising, hence the deiconify.
Status GtkShell::show(std::string_view label) {
    return native_->with(label, [&](WindowRecord& w) {
        w.start_waiting_page();
        gtk_widget_show(w.window);
        gtk_window_deiconify(GTK_WINDOW(w.window));
    });
}

Status GtkShell::hide(std::string_view label) {
    return native_->with(label, [&](WindowRecord& w) { gtk_widget_hide(w.window); });
}

// Presenting also shows a hidden window, so the waiting page has to start here as well. The
// keyboard then goes to the view.
Status GtkShell::focus(std::string_view label) {
    return native_->with(label, [&](WindowRecord& w) {
        w.start_waiting_page();
        gtk_window_present(GTK_WINDOW(w.window));
        gtk_widget_grab_focus(GTK_WIDGET(w.view));
    });
}

// Takes the same path as the user's close, so the close handler may refuse. Success means only
// that the window was found; it goes later, from the loop.
Status GtkShell::close(std::string_view label) {
    return native_->with(label, [&](WindowRecord& w) { on_delete_event(w.window, nullptr, &w); });
}

// Ends the window at once without asking the close handler. `w` is dangling after the erase, so
// nothing may use it from there on.
Status GtkShell::destroy(std::string_view label) {
    return native_->with(label, [&](WindowRecord& w) {
        std::erase_if(native_->windows, [&](const auto& r) { return r.get() == &w; });
    });
}

Status GtkShell::set_title(std::string_view label, std::string_view title) {
    return native_->with(label, [&](WindowRecord& w) {
        gtk_window_set_title(GTK_WINDOW(w.window), std::string(title).c_str());
    });
}

Status GtkShell::navigate(std::string_view label, std::string_view url) {
    return native_->with(label, [&](WindowRecord& w) {
        // Dropped first, or a later timer, show or focus would replace the new page with the
        // postponed one.
        w.waiting_url.clear();
        webkit_web_view_load_uri(w.view, std::string(url).c_str());
    });
}

// Empty only for an unknown label; a window without a secret gives an empty string.
std::optional<std::string> GtkShell::bridge_secret(std::string_view label) const {
    auto* w = native_->find(label);
    return w ? std::optional<std::string>(w->secret) : std::nullopt;
}

// Windows are searched before agent views, so a window wins if both have the label. For an unknown
// label the failure is posted to the main loop, so `done` does not run inside this call.
void GtkShell::eval(std::string_view label, std::string_view script, EvalDone done) {
    auto* w = native_->find(label);
    if (!w && native_->agent->exists(label)) {
        native_->agent->eval(label, script, std::move(done));
        return;
    }
    if (!w) {
        native_->main.post(
            [done = std::move(done), label = std::string(label)] { done(no_window(label).error()); });
        return;
    }
    run_script(w->view, script, std::move(done));
}

// Keeps the bare pointer without owning it, so the handler must outlive its use here or be
// replaced.
void GtkShell::set_invoke_handler(InvokeHandler* handler) {
    native_->handler = handler;
}

void GtkShell::set_close_handler(std::function<bool(std::string_view)> handler) {
    native_->close_handler = std::move(handler);
}

EventSink& GtkShell::events() {
    return *native_->sink;
}
MainThread& GtkShell::main_thread() {
    return native_->main;
}
void GtkShell::quit() {
    gtk_main_quit();
}

// Blocks until quit ends the GTK loop, then stops the task queue. ~GtkShell stops it again, so
// GtkMainThread::stop has to bear a second call.
void GtkShell::run() {
    gtk_main();
    native_->main.stop();
}

std::vector<RecordedEvent> GtkShell::recorded_events() const {
    return native_->recorded;
}

GtkWindow* GtkShell::gtk_window(std::string_view label) const {
    auto* w = native_->find(label);
    return w ? GTK_WINDOW(w->window) : nullptr;
}

// Applies to windows made from now on; the callbacks run in the order they were added.
void GtkShell::on_window_created(WindowCreated callback) {
    native_->created_callbacks.push_back(std::move(callback));
}

} // namespace qelt::platform::gtk
