// The microphone on WebKitGTK. Media streams and the recorder are on only in the program's own
// views; their permission requests are answered here: audio capture for an own view showing the
// local page scheme, nothing else (no camera, no screen). A frame of another origin inside those
// views is refused by the engine's permissions policy before its request reaches us: the previews
// and code runners are sandboxed frames of an opaque origin, and the program frames nothing of its
// own origin. Every other view (site previews, agent pages) has media streams off and every request
// refused.

#include "platform/bridge_protocol.hpp"
#include "platform/gtk/gtk_shell_native.hpp"

namespace qelt::platform::gtk {

namespace {

// The recorder is a feature of the engine that its settings name; it is turned on by its identifier.
void enable_feature(WebKitSettings* settings, std::string_view identifier, bool on) {
    auto* features = webkit_settings_get_all_features();
    const gsize count = webkit_feature_list_get_length(features);
    for (gsize i = 0; i < count; ++i) {
        auto* feature = webkit_feature_list_get(features, i);
        if (const char* id = webkit_feature_get_identifier(feature); id && identifier == id)
            webkit_settings_set_feature_enabled(settings, feature, on);
    }
    webkit_feature_list_unref(features);
}

// Whether a user-media request is for the microphone alone.
bool audio_only(WebKitUserMediaPermissionRequest* request) {
    return webkit_user_media_permission_is_for_audio_device(request) &&
           !webkit_user_media_permission_is_for_video_device(request) &&
           !webkit_user_media_permission_is_for_display_device(request);
}

// `data` is the own window's record, or null for every other view.
gboolean on_permission_request(WebKitWebView* view, WebKitPermissionRequest* request, gpointer data) {
    const auto* record = static_cast<const WindowRecord*>(data);
    const char* uri = webkit_web_view_get_uri(view);
    const bool own_page = record && is_bridge_caller(record->label, uri ? uri : "");
    if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
        if (own_page && audio_only(WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request)))
            webkit_permission_request_allow(request);
        else
            webkit_permission_request_deny(request);
        return TRUE;
    }
    if (WEBKIT_IS_DEVICE_INFO_PERMISSION_REQUEST(request)) {
        // The names of the devices, asked for by the page's device list.
        if (own_page)
            webkit_permission_request_allow(request);
        else
            webkit_permission_request_deny(request);
        return TRUE;
    }
    return FALSE; // the engine's own answer for everything else
}

} // namespace

void attach_media(WebKitWebView* view, WindowRecord* own) {
    auto* settings = webkit_web_view_get_settings(view);
    const bool on = own != nullptr;
    webkit_settings_set_enable_media_stream(settings, on);
    enable_feature(settings, "MediaRecorderEnabled", on);
#if QELT_TEST_HOOKS
    // Test builds record from the engine's own stand-in devices: a tone, no sound card needed.
    if (on)
        webkit_settings_set_enable_mock_capture_devices(settings, TRUE);
#endif
    // Connected with the record as its data, so that the record's end disconnects it.
    g_signal_connect(view, "permission-request", G_CALLBACK(on_permission_request), own);
}

} // namespace qelt::platform::gtk
