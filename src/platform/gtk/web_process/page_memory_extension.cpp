// A web process extension of the program's own web context: the page's way to have WebKit give
// back the memory that closed screens leave behind. WebKit frees the trees of a closed chat only at
// its next full garbage collection, and keeps the compiled code, decoded resources and allocator
// pages they used until the system runs short of memory; the page knows when that memory is no
// longer needed (a chat was closed and the window is quiet), WebKit does not.
//
// The page fires the DOM event "qelt-release-memory" on its window (web/core/host/pageMemory.ts);
// the extension listens on the top frames of the program's own pages and then runs WebKit's own
// response to memory pressure once, after the event's task. Releases closer together than
// kMinGap are dropped, so no script can keep the process collecting.
//
// Loaded into the web process by WebKit (GtkShell sets the folder); runs on its main thread.

#include <dlfcn.h>
#include <malloc.h>

#include <cstring>

#include <webkit2/webkit-web-extension.h>

namespace {

constexpr const char* kEvent = "qelt-release-memory";
constexpr const char* kOwnScheme = "qelt-app:";
// Longer than a release's own steps below take: one release runs at a time.
constexpr gint64 kMinGap = 15 * G_USEC_PER_SEC;
// What one release frees becomes returnable only over the next seconds (measured: most of it 4 to
// 7 s later): the release runs once more kAgainAfterMs later, and the allocators' free pages are
// returned every kReturnAfterMs after that, kReturns times (each return takes about a millisecond).
constexpr guint kAgainAfterMs = 2000;
constexpr guint kReturnAfterMs = 1000;
constexpr int kReturns = 8;

gint64 last_release = 0;

// What WebKit itself exports but does not publish: looked up by name, so that a WebKit without
// them only gets the C allocator trimmed.
template <typename F> F exported(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_DEFAULT, name));
}

// WTF::releaseFastMallocFreeMemory(): WebKit's allocator returns its free pages.
void return_free_pages() {
    static const auto release = exported<void (*)()>("_ZN3WTF27releaseFastMallocFreeMemoryEv");
    if (release)
        release();
    malloc_trim(0);
}

// WTF::MemoryPressureHandler::singleton().releaseMemory(Critical::Yes, Synchronous::Yes): what
// WebKit does under critical memory pressure (a full collection, compiled code and caches dropped,
// the allocators' free pages returned).
void release_memory() {
    static const auto singleton = exported<void* (*)()>("_ZN3WTF21MemoryPressureHandler9singletonEv");
    static const auto release = exported<void (*)(void*, bool critical, bool synchronous)>(
        "_ZN3WTF21MemoryPressureHandler13releaseMemoryENS_8CriticalENS_11SynchronousE");
    if (singleton && release)
        release(singleton(), true, true);
    return_free_pages();
}

void release_now() {
    release_memory();
    g_timeout_add_once(
        kAgainAfterMs,
        [](gpointer) {
            release_memory();
            static int left = 0;
            left = kReturns;
            g_timeout_add_full(
                G_PRIORITY_LOW, kReturnAfterMs,
                +[](gpointer) -> gboolean {
                    return_free_pages();
                    return --left > 0 ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
                },
                nullptr, nullptr);
        },
        nullptr);
}

void on_event() {
    const gint64 now = g_get_monotonic_time();
    if (last_release && now - last_release < kMinGap)
        return;
    last_release = now;
    // Out of the event's dispatch: no script of the page is on the stack while code is dropped.
    g_idle_add_once([](gpointer) { release_now(); }, nullptr);
}

void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage*, WebKitFrame* frame, gpointer) {
    const char* uri = webkit_frame_get_uri(frame);
    if (!webkit_frame_is_main_frame(frame) || !uri ||
        std::strncmp(uri, kOwnScheme, std::strlen(kOwnScheme)) != 0)
        return;
    g_autoptr(JSCContext) context = webkit_frame_get_js_context_for_script_world(frame, world);
    g_autoptr(JSCValue) window = jsc_context_get_global_object(context);
    g_autoptr(JSCValue) listener = jsc_value_new_function(context, nullptr, G_CALLBACK(+[] { on_event(); }),
                                                          nullptr, nullptr, G_TYPE_NONE, 0);
    g_autoptr(JSCValue) added = jsc_value_object_invoke_method(window, "addEventListener", G_TYPE_STRING,
                                                               kEvent, JSC_TYPE_VALUE, listener, G_TYPE_NONE);
}

} // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension*) {
    g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                     G_CALLBACK(on_window_object_cleared), nullptr);
}
