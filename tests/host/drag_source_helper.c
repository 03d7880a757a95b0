/* A drag source for host tests: a small window at a given place that drags one file's URI
 * (text/uri-list, as file managers do) when the pointer presses on it and moves away. It prints
 * "ready" once it is mapped, "data" each time the drop target asks for the data, and "end <result>"
 * when the drag is over; it quits when its stdin closes.
 *
 *   qelt_drag_source_helper FILE X Y
 */
#include <gtk/gtk.h>
#include <stdio.h>
#include <stdlib.h>

static gchar *uri;

static void say(const char *line) {
    printf("%s\n", line);
    fflush(stdout);
}

static void on_data_get(GtkWidget *widget, GdkDragContext *context, GtkSelectionData *data, guint info,
                        guint time, gpointer unused) {
    gchar *uris[] = {uri, NULL};
    (void)widget, (void)context, (void)info, (void)time, (void)unused;
    gtk_selection_data_set_uris(data, uris);
    say("data");
}

static gboolean on_failed(GtkWidget *widget, GdkDragContext *context, GtkDragResult result, gpointer unused) {
    (void)widget, (void)context, (void)unused;
    printf("end failed %d\n", (int)result);
    fflush(stdout);
    return TRUE; /* no animation of the icon flying back */
}

static void on_end(GtkWidget *widget, GdkDragContext *context, gpointer unused) {
    (void)widget, (void)unused;
    say(gdk_drag_drop_succeeded(context) ? "end dropped" : "end not-dropped");
}

static gboolean on_map(GtkWidget *widget, GdkEvent *event, gpointer unused) {
    (void)widget, (void)event, (void)unused;
    say("ready");
    return FALSE;
}

static gboolean on_stdin(GIOChannel *channel, GIOCondition condition, gpointer unused) {
    gchar buffer[256];
    gsize got = 0;
    (void)condition, (void)unused;
    if (g_io_channel_read_chars(channel, buffer, sizeof buffer, &got, NULL) != G_IO_STATUS_NORMAL || got == 0) {
        gtk_main_quit();
        return G_SOURCE_REMOVE;
    }
    return G_SOURCE_CONTINUE;
}

int main(int argc, char **argv) {
    GtkWidget *window, *box;
    GFile *file;
    GIOChannel *input;

    gtk_init(&argc, &argv);
    if (argc != 4) {
        fprintf(stderr, "usage: %s FILE X Y\n", argv[0]);
        return 2;
    }
    file = g_file_new_for_commandline_arg(argv[1]);
    uri = g_file_get_uri(file);
    g_object_unref(file);

    window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
    gtk_window_set_default_size(GTK_WINDOW(window), 90, 60);
    gtk_window_move(GTK_WINDOW(window), atoi(argv[2]), atoi(argv[3]));
    box = gtk_event_box_new();
    gtk_container_add(GTK_CONTAINER(box), gtk_label_new("файл"));
    gtk_container_add(GTK_CONTAINER(window), box);
    gtk_drag_source_set(box, GDK_BUTTON1_MASK, NULL, 0, GDK_ACTION_COPY);
    gtk_drag_source_add_uri_targets(box);
    g_signal_connect(box, "drag-data-get", G_CALLBACK(on_data_get), NULL);
    g_signal_connect(box, "drag-failed", G_CALLBACK(on_failed), NULL);
    g_signal_connect(box, "drag-end", G_CALLBACK(on_end), NULL);
    g_signal_connect(window, "map-event", G_CALLBACK(on_map), NULL);

    input = g_io_channel_unix_new(0);
    g_io_channel_set_encoding(input, NULL, NULL);
    g_io_add_watch(input, G_IO_IN | G_IO_HUP | G_IO_ERR, on_stdin, NULL);

    gtk_widget_show_all(window);
    gtk_main();
    g_io_channel_unref(input);
    g_free(uri);
    return 0;
}
