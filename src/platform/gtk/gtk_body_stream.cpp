// The input stream that the page scheme serves a reply body from: the bytes that had come before
// the page asked, then the read end of a BodyPipe, pollable, so the main loop reads it as bytes
// arrive and no thread waits on it. At the end of
// the bytes it reports a cut body as a read error, which fails the page's read of it.

#include "platform/gtk/gtk_body_stream.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <glib-unix.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/body_pipe.hpp"

namespace qelt::platform::gtk {

namespace {

// GLib allocates this as raw memory and runs no C++ constructor or destructor, so the pipe and the
// string are held by pointer and deleted in finalize. The parent must stay first, or the casts
// break.
struct BodyStream {
    GInputStream parent;
    int fd;
    std::shared_ptr<BodyPipe>* pipe;
    std::string* first; // read before the pipe
    // Offset in first of the next byte to serve; it goes back to 0 when the drained string is
    // emptied.
    std::size_t first_read;
};

struct BodyStreamClass {
    GInputStreamClass parent_class;
};

GType body_stream_type();

BodyStream* body_stream(gpointer p) {
    return reinterpret_cast<BodyStream*>(p);
}

// One read without waiting: the bytes there are, the end (0, or the cut body's error), or
// G_IO_ERROR_WOULD_BLOCK.
gssize read_now(BodyStream* self, void* buffer, gsize count, GError** error) {
    // One read never joins early bytes with the pipe's: with 10 early bytes and a count of 4,
    // reads give 4, 4 and 2, and the fourth goes to recv.
    if (self->first_read < self->first->size()) {
        const auto n = std::min(count, self->first->size() - self->first_read);
        std::memcpy(buffer, self->first->data() + self->first_read, n);
        self->first_read += n;
        if (self->first_read == self->first->size()) {
            std::string().swap(*self->first); // let it go once read
            self->first_read = 0;
        }
        return static_cast<gssize>(n);
    }
    for (;;) {
        const auto n = recv(self->fd, buffer, count, MSG_DONTWAIT);
        if (n > 0)
            return n;
        if (n == 0) {
            // Asked only once the bytes have run out, so the page gets what arrived before the cut
            // and then the error.
            if (auto cut = (*self->pipe)->failure()) {
                g_set_error(error, G_IO_ERROR, G_IO_ERROR_FAILED, "%s", cut->c_str());
                return -1;
            }
            return 0;
        }
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_WOULD_BLOCK, "no bytes yet");
            return -1;
        }
        g_set_error(error, G_IO_ERROR, g_io_error_from_errno(errno), "%s", std::strerror(errno));
        return -1;
    }
}

// Waits by looping over read_now: a would-block error stays local and leads to a poll, and any
// other outcome goes to the caller.
gssize read_blocking(GInputStream* stream, void* buffer, gsize count, GCancellable* cancellable,
                     GError** error) {
    auto* self = body_stream(stream);
    GPollFD fds[2] = {{self->fd, G_IO_IN, 0}, {}};
    // False for a null cancellable, and then only the body's descriptor is polled. When true, each
    // return below must release the descriptor.
    const bool cancellable_fd = g_cancellable_make_pollfd(cancellable, &fds[1]);
    for (;;) {
        GError* would_block = nullptr;
        const auto n = read_now(self, buffer, count, &would_block);
        if (n >= 0 || !g_error_matches(would_block, G_IO_ERROR, G_IO_ERROR_WOULD_BLOCK)) {
            if (would_block)
                g_propagate_error(error, would_block);
            if (cancellable_fd)
                g_cancellable_release_fd(cancellable);
            return n;
        }
        g_error_free(would_block);
        // No time limit; a cancel wakes it through the second descriptor. The result isn't looked
        // at, since read_now finds out what is there.
        g_poll(fds, cancellable_fd ? 2 : 1, -1);
        if (g_cancellable_set_error_if_cancelled(cancellable, error)) {
            if (cancellable_fd)
                g_cancellable_release_fd(cancellable);
            return -1;
        }
    }
}

gboolean close_stream(GInputStream* stream, GCancellable*, GError**) {
    auto* self = body_stream(stream);
    if (self->fd >= 0) {
        close(self->fd); // the writer's next write fails: the page has stopped reading
        // Keeps finalize from closing the same number again, which by then may belong to another
        // open file.
        self->fd = -1;
    }
    return TRUE;
}

gboolean can_poll(GPollableInputStream*) {
    return TRUE;
}

gboolean is_readable(GPollableInputStream* stream) {
    auto* self = body_stream(stream);
    if (self->first_read < self->first->size())
        return TRUE;
    pollfd fd{self->fd, POLLIN, 0};
    // A hang-up also counts as readable, so the reader comes to fetch the end or the cut body's
    // error.
    return poll(&fd, 1, 0) != 0;
}

GSource* create_source(GPollableInputStream* stream, GCancellable* cancellable) {
    auto* self = body_stream(stream);
    // The descriptor may stay silent while early bytes are left, so a timer due at once stands in
    // for it. G_IO_HUP wakes the reader at the writer's close.
    GSource* ready = self->first_read < self->first->size()
                         ? g_timeout_source_new(0) // readable now
                         : g_unix_fd_source_new(self->fd, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP));
    GSource* source = g_pollable_source_new_full(stream, ready, cancellable);
    g_source_unref(ready);
    return source;
}

gssize read_nonblocking(GPollableInputStream* stream, void* buffer, gsize count, GError** error) {
    return read_now(body_stream(stream), buffer, count, error);
}

void init_pollable(gpointer g_iface, gpointer) {
    auto* iface = static_cast<GPollableInputStreamInterface*>(g_iface);
    iface->can_poll = can_poll;
    iface->is_readable = is_readable;
    iface->create_source = create_source;
    iface->read_nonblocking = read_nonblocking;
}

void finalize(GObject* object) {
    auto* self = body_stream(object);
    if (self->fd >= 0)
        close(self->fd);
    delete self->pipe;
    delete self->first;
    G_OBJECT_CLASS(g_type_class_peek_parent(g_type_class_peek(body_stream_type())))->finalize(object);
}

void init_class(gpointer klass, gpointer) {
    G_OBJECT_CLASS(klass)->finalize = finalize;
    auto* stream = G_INPUT_STREAM_CLASS(klass);
    stream->read_fn = read_blocking;
    stream->close_fn = close_stream;
}

void init_instance(GTypeInstance* instance, gpointer) {
    auto* self = body_stream(instance);
    // 0 is a valid descriptor, so without -1 a stream dropped before it is filled would close
    // descriptor 0.
    self->fd = -1;
    self->pipe = nullptr;
    self->first = new std::string;
    self->first_read = 0;
}

GType body_stream_type() {
    // The static makes registration happen once, even when first calls race; GLib refuses a second
    // type of the same name.
    static const GType type = [] {
        const GType made =
            g_type_register_static_simple(G_TYPE_INPUT_STREAM, "QeltBodyStream", sizeof(BodyStreamClass),
                                          init_class, sizeof(BodyStream), init_instance, GTypeFlags{});
        const GInterfaceInfo pollable{init_pollable, nullptr, nullptr};
        g_type_add_interface_static(made, G_TYPE_POLLABLE_INPUT_STREAM, &pollable);
        return made;
    }();
    return type;
}

} // namespace

gobject_ptr<GInputStream> body_input_stream(std::string first, std::shared_ptr<BodyPipe> pipe) {
    auto stream = gobject_ptr<GInputStream>::adopt(G_INPUT_STREAM(g_object_new(body_stream_type(), nullptr)));
    auto* self = body_stream(stream.get());
    *self->first = std::move(first);
    // The stream owns this descriptor from here on. Take it before the next line moves pipe away;
    // the reference kept there lets read_now ask for failure() at the end.
    self->fd = pipe->take_reader();
    self->pipe = new std::shared_ptr<BodyPipe>(std::move(pipe));
    return stream;
}

} // namespace qelt::platform::gtk
