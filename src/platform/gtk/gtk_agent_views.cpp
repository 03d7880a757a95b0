// The agent browser's views on WebKitGTK. Tab views are overlay children of a window's GtkOverlay
// (over the window's own view), placed by the rectangle the browser gives them; the agent window
// is a window record of the shell whose view lives in the agent context. All of them share one
// web context, made by the first agent view: no page scheme, no bridge, and its browser data in
// the folder the browser names (ephemeral when it names none).

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>

#include "platform/gtk/gtk_shell_native.hpp"

namespace qelt::platform::gtk {

class GtkAgentViews;

namespace {

// The script world of the agent's page script: the page's own scripts never run in it.
constexpr const char* agent_world = "qelt-agent";

// One agent view: a tab view (`child`), or the agent window's view.
struct AgentView {
    GtkAgentViews* owner = nullptr;
    std::string label;
    std::uint64_t serial = 0;
    gobject_ptr<WebKitWebView> view; // one reference of ours, so a view survives its moves
    bool child = false;
    bool pending = false; // from a top-frame load's start until its document is committed or it ends
    ViewRect rect;
    AgentViewHandlers handlers;
    std::function<void()> destroyed;
};

std::string uri_of(WebKitWebView* view) {
    const char* uri = webkit_web_view_get_uri(view);
    return uri ? uri : "";
}

GdkRectangle pixels(const ViewRect& r) {
    return {static_cast<int>(std::lround(r.x)), static_cast<int>(std::lround(r.y)),
            std::max(1, static_cast<int>(std::lround(r.width))),
            std::max(1, static_cast<int>(std::lround(r.height)))};
}

} // namespace

class GtkAgentViews final : public AgentViews {
  public:
    explicit GtkAgentViews(GtkShell::native& shell) : shell_(shell) {}
    ~GtkAgentViews() override {
        // Views still here belong to windows that are already gone or going.
        std::vector<std::unique_ptr<AgentView>> left;
        left.swap(views_);
        for (auto& v : left)
            g_signal_handlers_disconnect_by_data(v->view.get(), v.get());
        if (context_)
            g_signal_handlers_disconnect_by_data(context_.get(), this);
    }

    bool exists(std::string_view label) const override {
        std::lock_guard hold(labels_mutex_);
        return labels_.contains(std::string(label));
    }

    Status add_child(const AgentViewOptions& options, std::string_view parent, ViewRect rect) override {
#if QELT_TEST_HOOKS
        // Host tests reach the agent window this way.
        if (const char* off = std::getenv("QELT_TEST_NO_CHILD_VIEWS"); off && std::string_view(off) == "1")
            return fail("child views are switched off for this test");
#endif
        auto* window = shell_.find(parent);
        if (!window || !window->overlay)
            return fail(no_window_text(parent));
        if (find(options.label) || shell_.find(options.label))
            return fail(view_in_use_text(options.label));
        auto* record = make_view(options, true);
        record->rect = rect;
        attach_positioning(window->overlay);
        gtk_overlay_add_overlay(GTK_OVERLAY(window->overlay), GTK_WIDGET(record->view.get()));
        webkit_web_view_load_uri(record->view.get(), options.url.c_str());
        gtk_widget_show(GTK_WIDGET(record->view.get()));
        return {};
    }

    Status create_window(const AgentWindowOptions& options) override {
        const auto& label = options.view.label;
        if (find(label) || shell_.find(label))
            return fail(window_in_use_text(label));
        auto* view = make_view(options.view, false);
        view->destroyed = options.destroyed;

        auto record = std::make_unique<WindowRecord>();
        record->shell = &shell_;
        record->label = label;
        record->serial = shell_.next_serial++;
        record->view = view->view.get();
        WindowOptions top;
        top.label = label;
        top.title = options.title;
        top.width = options.width;
        top.height = options.height;
        top.min_width = options.min_width;
        top.min_height = options.min_height;
        top.centered = !options.position;
        GtkWidget* window = make_toplevel(top);
        record->window = window;
        if (options.position)
            gtk_window_move(GTK_WINDOW(window), options.position->first, options.position->second);
        add_view_to_window(*record);
        g_signal_connect(window, "delete-event", G_CALLBACK(on_delete_event), record.get());
        // The shell's own wiring of windows (drops on the view, size changes) stays on here.
        for (const auto& callback : shell_.created_callbacks)
            callback(label, window, GTK_WIDGET(record->view));
        webkit_web_view_load_uri(record->view, options.view.url.c_str());
        gtk_widget_show(GTK_WIDGET(record->view));
        gtk_widget_show(window);
        shell_.windows.push_back(std::move(record));
        return {};
    }

    Status reload(std::string_view label) override {
        return with(label, [&](AgentView& v) { webkit_web_view_reload(v.view.get()); });
    }

    Result<std::string> url(std::string_view label) const override {
        auto* v = find(label);
        if (!v)
            return fail(no_view_text(label));
        return uri_of(v->view.get());
    }

    Status navigate(std::string_view label, std::string_view address) override {
        return with(label, [&](AgentView& v) {
            webkit_web_view_load_uri(v.view.get(), std::string(address).c_str());
        });
    }

    void eval(std::string_view label, std::string_view script, EvalDone done) override {
        run_in(label, script, std::move(done), nullptr);
    }

    void eval_isolated(std::string_view label, std::string_view script, EvalDone done) override {
        run_in(label, script, std::move(done), agent_world);
    }

    Result<bool> navigation_pending(std::string_view label) const override {
        auto* v = find(label);
        if (!v)
            return fail(no_view_text(label));
        return v->pending;
    }

    Status focus(std::string_view label) override {
        return with(label, [&](AgentView& v) {
            if (auto* top = gtk_widget_get_toplevel(GTK_WIDGET(v.view.get())); GTK_IS_WINDOW(top))
                gtk_window_present(GTK_WINDOW(top));
            gtk_widget_grab_focus(GTK_WIDGET(v.view.get()));
        });
    }

    Status close(std::string_view label) override {
        auto* v = find(label);
        if (!v)
            return fail(no_view_text(label));
        if (!v->child) {
            // The window's view goes with its window.
            if (auto* w = shell_.find(label))
                std::erase_if(shell_.windows, [&](const auto& r) { return r.get() == w; });
            return {};
        }
        // The "destroy" handler forgets the record.
        gtk_widget_destroy(GTK_WIDGET(v->view.get()));
        return {};
    }

    Status show(std::string_view label) override {
        return with(label, [&](AgentView& v) { gtk_widget_show(GTK_WIDGET(v.view.get())); });
    }

    Status hide(std::string_view label) override {
        return with(label, [&](AgentView& v) { gtk_widget_hide(GTK_WIDGET(v.view.get())); });
    }

    Status set_bounds(std::string_view label, ViewRect rect) override {
        return with(label, [&](AgentView& v) {
            v.rect = rect;
            gtk_widget_queue_resize(GTK_WIDGET(v.view.get()));
        });
    }

    Status reparent(std::string_view label, std::string_view window) override {
        auto* v = find(label);
        if (!v || !v->child)
            return fail(no_view_text(label));
        auto* target = shell_.find(window);
        if (!target || !target->overlay)
            return fail(no_window_text(window));
        GtkWidget* widget = GTK_WIDGET(v->view.get());
        GtkWidget* parent = gtk_widget_get_parent(widget);
        if (parent == target->overlay)
            return {};
        // Our reference keeps the view, and its page, alive between the two containers.
        const bool shown = gtk_widget_get_visible(widget);
        if (parent)
            gtk_container_remove(GTK_CONTAINER(parent), widget);
        attach_positioning(target->overlay);
        gtk_overlay_add_overlay(GTK_OVERLAY(target->overlay), widget);
        gtk_widget_set_visible(widget, shown);
        return {};
    }

    // The context's downloads: each is offered to its view's handler, and cancelled when refused
    // (all agent views refuse) before anything is written.
    void download_started(WebKitDownload* download) {
        auto* web_view = webkit_download_get_web_view(download);
        auto* v = find_view(web_view);
        auto* request = webkit_download_get_request(download);
        const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
        if (v && v->handlers.download && v->handlers.download(uri ? uri : ""))
            return;
        if (v || is_agent_context(web_view))
            webkit_download_cancel(download);
    }

  private:
    GtkShell::native& shell_;
    std::vector<std::unique_ptr<AgentView>> views_;
    gobject_ptr<WebKitWebContext> context_;
    std::uint64_t next_serial_ = 1;
    mutable std::mutex labels_mutex_;
    std::set<std::string> labels_; // guarded by labels_mutex_: what `exists` answers

    AgentView* find(std::string_view label) const {
        for (const auto& v : views_)
            if (v->label == label)
                return v.get();
        return nullptr;
    }
    AgentView* find_view(WebKitWebView* view) const {
        for (const auto& v : views_)
            if (v->view.get() == view)
                return v.get();
        return nullptr;
    }
    AgentView* find_serial(std::uint64_t serial) const {
        for (const auto& v : views_)
            if (v->serial == serial)
                return v.get();
        return nullptr;
    }
    bool is_agent_context(WebKitWebView* view) const {
        return view && context_ && webkit_web_view_get_context(view) == context_.get();
    }
    void run_in(std::string_view label, std::string_view script, EvalDone done, const char* world) {
        auto* v = find(label);
        if (!v) {
            shell_.main.post(
                [done = std::move(done), label = std::string(label)] { done(fail(no_view_text(label))); });
            return;
        }
        run_script(v->view.get(), script, std::move(done), world);
    }
    template <class F> Status with(std::string_view label, F f) {
        auto* v = find(label);
        if (!v)
            return fail(no_view_text(label));
        f(*v);
        return {};
    }

    WebKitWebContext* context(const std::optional<std::string>& data_dir) {
        if (context_)
            return context_.get();
        if (!data_dir || data_dir->empty()) {
            context_ = gobject_ptr<WebKitWebContext>::adopt(webkit_web_context_new_ephemeral());
        } else {
            const std::string cache = *data_dir + "/cache";
            auto* data = webkit_website_data_manager_new("base-data-directory", data_dir->c_str(),
                                                         "base-cache-directory", cache.c_str(), nullptr);
            context_ =
                gobject_ptr<WebKitWebContext>::adopt(webkit_web_context_new_with_website_data_manager(data));
            g_object_unref(data);
            const std::string cookies = *data_dir + "/cookies.sqlite";
            webkit_cookie_manager_set_persistent_storage(
                webkit_web_context_get_cookie_manager(context_.get()), cookies.c_str(),
                WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
        }
#if QELT_TEST_HOOKS
        // Host tests reach sites of any name through their own proxy.
        if (const char* proxy = std::getenv("QELT_TEST_AGENT_PROXY"); proxy && *proxy) {
            auto* settings = webkit_network_proxy_settings_new(proxy, nullptr);
            webkit_website_data_manager_set_network_proxy_settings(
                webkit_web_context_get_website_data_manager(context_.get()), WEBKIT_NETWORK_PROXY_MODE_CUSTOM,
                settings);
            webkit_network_proxy_settings_free(settings);
        }
#endif
        g_signal_connect(context_.get(), "download-started",
                         G_CALLBACK(+[](WebKitWebContext*, WebKitDownload* d, gpointer self) {
                             static_cast<GtkAgentViews*>(self)->download_started(d);
                         }),
                         this);
        return context_.get();
    }

    AgentView* make_view(const AgentViewOptions& options, bool child) {
        auto v = std::make_unique<AgentView>();
        v->owner = this;
        v->label = options.label;
        v->serial = next_serial_++;
        v->child = child;
        v->handlers = options.handlers;
        auto* widget = g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context(options.data_dir), nullptr);
        v->view = gobject_ptr<WebKitWebView>::adopt(WEBKIT_WEB_VIEW(g_object_ref_sink(widget)));
        wire(*v);
        {
            std::lock_guard hold(labels_mutex_);
            labels_.insert(v->label);
        }
        views_.push_back(std::move(v));
        return views_.back().get();
    }

    // The view is being destroyed (closed, or its window went): it leaves the registry now, and
    // the browser hears of a window's end from the loop, once the window is gone.
    void forget(AgentView* v) {
        {
            std::lock_guard hold(labels_mutex_);
            labels_.erase(v->label);
        }
        if (v->destroyed)
            shell_.main.post(std::move(v->destroyed));
        g_signal_handlers_disconnect_by_data(v->view.get(), v);
        std::erase_if(views_, [&](const auto& r) { return r.get() == v; });
    }

    // Answered from the loop: the handler may load the address into this same view.
    void post_new_window(const AgentView& v, std::string address) {
        shell_.main.post([this, serial = v.serial, address = std::move(address)] {
            if (auto* still = find_serial(serial); still && still->handlers.new_window)
                still->handlers.new_window(address);
        });
    }

    void attach_positioning(GtkWidget* overlay) {
        if (g_object_get_data(G_OBJECT(overlay), "qelt-agent-positions"))
            return;
        g_object_set_data(G_OBJECT(overlay), "qelt-agent-positions", this);
        g_signal_connect(overlay, "get-child-position",
                         G_CALLBACK(+[](GtkOverlay*, GtkWidget* widget, GdkRectangle* allocation,
                                        gpointer self) -> gboolean {
                             auto* v = static_cast<GtkAgentViews*>(self)->find_view(WEBKIT_WEB_VIEW(widget));
                             if (!v)
                                 return FALSE;
                             *allocation = pixels(v->rect);
                             return TRUE;
                         }),
                         this);
    }

    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                     WebKitPolicyDecisionType type, gpointer data) {
        auto* v = static_cast<AgentView*>(data);
        if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
            auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
            // What the view cannot show would become a download.
            if (webkit_response_policy_decision_is_mime_type_supported(response))
                return FALSE;
            auto* request = webkit_response_policy_decision_get_request(response);
            const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
            if (v->handlers.download && v->handlers.download(uri ? uri : ""))
                return FALSE;
            webkit_policy_decision_ignore(decision);
            return TRUE;
        }
        auto* action = webkit_navigation_policy_decision_get_navigation_action(
            WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        auto* request = webkit_navigation_action_get_request(action);
        const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
        std::string address = uri ? uri : "";
        if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
            webkit_policy_decision_ignore(decision);
            v->owner->post_new_window(*v, std::move(address));
            return TRUE;
        }
        if (v->handlers.navigation && !v->handlers.navigation(address)) {
            webkit_policy_decision_ignore(decision);
            return TRUE;
        }
        return FALSE;
    }

    // A page's `window.open()`: no page opens a window of its own; the address goes to the view's
    // new-window handler, which may load it into this same view through the address policy.
    static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
        auto* v = static_cast<AgentView*>(data);
        auto* request = action ? webkit_navigation_action_get_request(action) : nullptr;
        const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
        if (uri && *uri)
            v->owner->post_new_window(*v, uri);
        return nullptr;
    }

    static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
        auto* v = static_cast<AgentView*>(data);
        // Until the commit the view's address is the new one while the old document still shows.
        v->pending = event == WEBKIT_LOAD_STARTED || event == WEBKIT_LOAD_REDIRECTED;
        if (event != WEBKIT_LOAD_STARTED && event != WEBKIT_LOAD_FINISHED)
            return;
        const std::string address = uri_of(view);
        if (event == WEBKIT_LOAD_STARTED && v->handlers.top_navigation &&
            !v->handlers.top_navigation(address)) {
            webkit_web_view_stop_loading(view);
            return;
        }
        if (v->handlers.page_load)
            v->handlers.page_load(v->label, address, event == WEBKIT_LOAD_FINISHED);
    }

    // Our own page instead of the engine's English one. Loads that were only stopped, refused by
    // the policy or turned into downloads show nothing.
    static gboolean on_load_failed(WebKitWebView* view, WebKitLoadEvent, gchar* uri, GError* error,
                                   gpointer) {
        const bool restricted_port =
            g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_CANNOT_USE_RESTRICTED_PORT);
        if (!error || (error->domain == WEBKIT_POLICY_ERROR && !restricted_port) ||
            error->domain == WEBKIT_DOWNLOAD_ERROR || error->domain == WEBKIT_PLUGIN_ERROR ||
            g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED))
            return FALSE;
        const bool network = error->domain == WEBKIT_NETWORK_ERROR || error->domain == G_IO_ERROR ||
                             error->domain == G_RESOLVER_ERROR;
        show_failure(view, uri, error->message, network ? LoadFailure::network : LoadFailure::other);
        return TRUE;
    }

    static gboolean on_tls_failed(WebKitWebView* view, gchar* uri, GTlsCertificate*, GTlsCertificateFlags,
                                  gpointer) {
        show_failure(view, uri, "certificate not trusted", LoadFailure::certificate);
        return TRUE;
    }

    static void show_failure(WebKitWebView* view, const char* uri, const char* raw, LoadFailure why) {
        const std::string address = uri ? uri : "";
        // The address stays out of the log: it may carry a sign-in code or a token in its query.
        std::fprintf(stderr, "[agent-browser] страница не открылась: %s\n", raw ? raw : "");
        const std::string page = load_failure_page(address, why);
        webkit_web_view_load_alternate_html(view, page.c_str(), address.c_str(), nullptr);
    }

    static void on_title(WebKitWebView* view, GParamSpec*, gpointer data) {
        auto* v = static_cast<AgentView*>(data);
        const char* title = webkit_web_view_get_title(view);
        if (v->handlers.title)
            v->handlers.title(v->label, title ? title : "");
    }

    static void wire(AgentView& v) {
        auto* view = v.view.get();
        g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), &v);
        g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), &v);
        g_signal_connect(view, "notify::title", G_CALLBACK(on_title), &v);
        g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), &v);
        g_signal_connect(view, "load-failed-with-tls-errors", G_CALLBACK(on_tls_failed), &v);
        attach_media(view, nullptr); // no agent page gets a microphone, camera or screen
        // A page's alert, confirm and prompt would stop the agent: each is answered at once, unshown.
        g_signal_connect(view, "script-dialog", G_CALLBACK(dismiss_script_dialog), nullptr);
        g_signal_connect(view, "create", G_CALLBACK(on_create), &v);
        g_signal_connect(view, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                             auto* v = static_cast<AgentView*>(data);
                             v->owner->forget(v);
                         }),
                         &v);
    }
};

void GtkShell::native::init_agent_views() {
    agent = std::make_unique<GtkAgentViews>(*this);
}

AgentViews& GtkShell::agent_views() {
    return *native_->agent;
}

} // namespace qelt::platform::gtk
