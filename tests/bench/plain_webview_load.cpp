// The baseline of agent_open_bench.py: a plain WebKitGTK view in a window of its own loads the
// same page `count` times, each time from the load request to the end of the load, and prints the
// times in milliseconds as one JSON array. The first load includes making the view.
//
//   plain_webview_load URL COUNT

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace {

struct Run {
    std::string url;
    int count = 0;
    int done = 0;
    gint64 started = 0;
    std::vector<double> times;
    GtkWidget* window = nullptr;
    WebKitWebView* view = nullptr;
};

void load_next(Run& run) {
    // A fresh query each time, as the agent benchmark does, so neither side reuses a cached page.
    const std::string url = run.url + "?plain=" + std::to_string(run.done);
    run.started = g_get_monotonic_time();
    if (!run.view) {
        run.view = WEBKIT_WEB_VIEW(webkit_web_view_new());
        g_signal_connect(run.view, "load-changed",
                         G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                             auto& r = *static_cast<Run*>(data);
                             if (event != WEBKIT_LOAD_FINISHED)
                                 return;
                             r.times.push_back((g_get_monotonic_time() - r.started) / 1000.0);
                             if (++r.done == r.count)
                                 gtk_main_quit();
                             else
                                 g_idle_add_once([](gpointer d) { load_next(*static_cast<Run*>(d)); }, data);
                         }),
                         &run);
        gtk_container_add(GTK_CONTAINER(run.window), GTK_WIDGET(run.view));
        gtk_widget_show_all(run.window);
    }
    webkit_web_view_load_uri(run.view, url.c_str());
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: plain_webview_load URL COUNT\n");
        return 2;
    }
    gtk_init(nullptr, nullptr);
    Run run;
    run.url = argv[1];
    run.count = std::atoi(argv[2]);
    run.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(run.window), 800, 600);
    load_next(run);
    gtk_main();
    std::printf("[");
    for (std::size_t i = 0; i < run.times.size(); ++i)
        std::printf("%s%.3f", i ? "," : "", run.times[i]);
    std::printf("]\n");
    return 0;
}
