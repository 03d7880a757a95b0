// A window's content as the screen shows it, for the host tests: the X server's pixels of the
// window's area, child views over its page included.

#include "platform/gtk/gtk_shell_native.hpp"

namespace qelt::platform::gtk {

Result<std::string> GtkShell::snapshot_png(std::string_view label) const {
    auto* w = native_->find(label);
    if (!w)
        return fail("no window " + std::string(label));
    GdkWindow* gdk = gtk_widget_get_window(w->window);
    if (!gdk || !gtk_widget_get_visible(w->window))
        return fail("window " + std::string(label) + " is not shown");
    const int width = gdk_window_get_width(gdk), height = gdk_window_get_height(gdk);
    auto read = gobject_ptr<GdkPixbuf>::adopt(gdk_pixbuf_get_from_window(gdk, 0, 0, width, height));
    if (!read)
        return fail("the window's pixels cannot be read");
    // Always 8-bit RGBA, whatever the window's visual.
    auto pixbuf = gobject_ptr<GdkPixbuf>::adopt(gdk_pixbuf_add_alpha(read.get(), FALSE, 0, 0, 0));
    gchar* data = nullptr;
    gsize size = 0;
    GError* error = nullptr;
    if (!gdk_pixbuf_save_to_buffer(pixbuf.get(), &data, &size, "png", &error, nullptr))
        return fail(error_text(error, "the snapshot cannot be encoded"));
    std::string png(data, size);
    g_free(data);
    return png;
}

} // namespace qelt::platform::gtk
