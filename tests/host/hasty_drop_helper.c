/* A hasty drag source for host tests, speaking XDND by hand: it drags one address (text/uri-list)
 * to the window at root position X Y, drops at once without waiting for the target's status, and
 * answers no request for the data until the drop was sent and a moment has passed, so the target
 * sees the drop before any data (as with a source slow to answer). It prints "ready", "asked" when
 * the first request came, "dropped", "data" for each answer, "answered" once the held requests are,
 * and "end dropped" / "end failed" when the target finished (or "end timeout"); later requests are
 * answered at once. It quits when its stdin closes.
 *
 *   qelt_hasty_drop_helper URI X Y
 */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static Display *dpy;
static Window source, target;
static Atom aware, enter, position, status, drop, finished, selection, uri_list, copy;
static const char *uri;
static XSelectionRequestEvent held[16];
static int held_count, answering;

static void say(const char *line) {
    printf("%s\n", line);
    fflush(stdout);
}

static long now_ms(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000 + t.tv_nsec / 1000000;
}

static void send_message(Atom type, long l1, long l2, long l3, long l4) {
    XEvent e;
    memset(&e, 0, sizeof e);
    e.xclient.type = ClientMessage;
    e.xclient.window = target;
    e.xclient.message_type = type;
    e.xclient.format = 32;
    e.xclient.data.l[0] = (long)source;
    e.xclient.data.l[1] = l1;
    e.xclient.data.l[2] = l2;
    e.xclient.data.l[3] = l3;
    e.xclient.data.l[4] = l4;
    XSendEvent(dpy, target, False, NoEventMask, &e);
    XFlush(dpy);
}

static void answer(const XSelectionRequestEvent *r) {
    XEvent e;
    char *list = malloc(strlen(uri) + 3);
    memset(&e, 0, sizeof e);
    e.xselection.type = SelectionNotify;
    e.xselection.requestor = r->requestor;
    e.xselection.selection = r->selection;
    e.xselection.target = r->target;
    e.xselection.time = r->time;
    e.xselection.property = None;
    if (r->target == uri_list) {
        Atom property = r->property != None ? r->property : r->target;
        sprintf(list, "%s\r\n", uri);
        XChangeProperty(dpy, r->requestor, property, r->target, 8, PropModeReplace, (unsigned char *)list,
                        (int)strlen(list));
        e.xselection.property = property;
    }
    XSendEvent(dpy, r->requestor, False, NoEventMask, &e);
    XFlush(dpy);
    free(list);
    say("data");
}

/* The XDND-aware window under the root position: the target's toplevel, below any frame. */
static Window find_target(int x, int y) {
    Window root = DefaultRootWindow(dpy), w = root;
    for (;;) {
        Window child = None;
        int cx, cy;
        if (w != root) {
            Atom type;
            int format;
            unsigned long count, after;
            unsigned char *data = NULL;
            XGetWindowProperty(dpy, w, aware, 0, 1, False, AnyPropertyType, &type, &format, &count, &after, &data);
            if (data)
                XFree(data);
            if (type != None)
                return w;
        }
        if (!XTranslateCoordinates(dpy, root, w, x, y, &cx, &cy, &child) || child == None)
            return None;
        w = child;
    }
}

int main(int argc, char **argv) {
    int x, y, sent_drop = 0, ended = 0;
    long drop_at = 0, give_up;
    struct pollfd fds[2];

    if (argc != 4) {
        fprintf(stderr, "usage: %s URI X Y\n", argv[0]);
        return 2;
    }
    uri = argv[1];
    x = atoi(argv[2]);
    y = atoi(argv[3]);
    dpy = XOpenDisplay(NULL);
    if (!dpy)
        return 1;
    aware = XInternAtom(dpy, "XdndAware", False);
    enter = XInternAtom(dpy, "XdndEnter", False);
    position = XInternAtom(dpy, "XdndPosition", False);
    status = XInternAtom(dpy, "XdndStatus", False);
    drop = XInternAtom(dpy, "XdndDrop", False);
    finished = XInternAtom(dpy, "XdndFinished", False);
    selection = XInternAtom(dpy, "XdndSelection", False);
    uri_list = XInternAtom(dpy, "text/uri-list", False);
    copy = XInternAtom(dpy, "XdndActionCopy", False);
    source = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 1, 1, 0, 0, 0);
    target = find_target(x, y);
    if (target == None) {
        fprintf(stderr, "no drop target at %d,%d\n", x, y);
        return 1;
    }
    XSetSelectionOwner(dpy, selection, source, CurrentTime);
    say("ready");

    send_message(enter, 5L << 24, (long)uri_list, 0, 0);
    send_message(position, 0, ((long)x << 16) | y, CurrentTime, (long)copy);
    give_up = now_ms() + 20000;
    fds[0].fd = ConnectionNumber(dpy);
    fds[0].events = POLLIN;
    fds[1].fd = 0;
    fds[1].events = POLLIN;
    for (;;) {
        while (XPending(dpy)) {
            XEvent e;
            XNextEvent(dpy, &e);
            if (e.type == SelectionRequest) {
                if (answering)
                    answer(&e.xselectionrequest);
                else if (held_count < 16) {
                    if (!held_count++)
                        say("asked");
                    held[held_count - 1] = e.xselectionrequest;
                }
            } else if (e.type == ClientMessage && e.xclient.message_type == finished && !ended) {
                ended = 1;
                say(e.xclient.data.l[1] & 1 ? "end dropped" : "end failed");
            } else if (e.type == ClientMessage && e.xclient.message_type == status) {
                /* The status is not waited for: the drop goes at once. */
            }
        }
        /* The target asked while the drag came in: drop now, its answer still held. */
        if (!sent_drop && held_count) {
            send_message(drop, 0, CurrentTime, 0, 0);
            sent_drop = 1;
            drop_at = now_ms();
            say("dropped");
        }
        if (sent_drop && !answering && now_ms() - drop_at > 500) {
            answering = 1;
            for (int i = 0; i < held_count; i++)
                answer(&held[i]);
            say("answered");
        }
        if (!ended && now_ms() > give_up) {
            ended = 1;
            say("end timeout");
        }
        if (poll(fds, 2, 20) > 0 && (fds[1].revents & (POLLIN | POLLHUP))) {
            char buffer[256];
            if (read(0, buffer, sizeof buffer) <= 0)
                break;
        }
    }
    XCloseDisplay(dpy);
    return 0;
}
