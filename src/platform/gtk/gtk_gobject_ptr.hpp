#pragma once

// Owning pointers for GObject and other C handles of the GTK backend, and the text of a GError.
// Only files of platform/gtk include this (it includes GLib).

#include <glib-object.h>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace qelt::platform::gtk {

// Holds one reference of a GObject; `adopt` takes a reference the caller owns (a "transfer full"
// return value), `retain` adds one.
template <class T> class gobject_ptr {
  public:
    gobject_ptr() = default;
    static gobject_ptr adopt(T* object) { return gobject_ptr(object); }
    static gobject_ptr retain(T* object) {
        return gobject_ptr(object ? static_cast<T*>(g_object_ref(object)) : nullptr);
    }
    gobject_ptr(const gobject_ptr& other) : object_(other.object_) {
        if (object_)
            g_object_ref(object_);
    }
    gobject_ptr(gobject_ptr&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    gobject_ptr& operator=(gobject_ptr other) noexcept {
        std::swap(object_, other.object_);
        return *this;
    }
    ~gobject_ptr() {
        if (object_)
            g_object_unref(object_);
    }
    T* get() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }

  private:
    explicit gobject_ptr(T* object) : object_(object) {}
    T* object_ = nullptr;
};

// A C handle freed by a function: unique_handle<GBytes, g_bytes_unref>.
template <class T, auto Free> struct handle_deleter {
    void operator()(T* p) const {
        if (p)
            Free(p);
    }
};
template <class T, auto Free> using unique_handle = std::unique_ptr<T, handle_deleter<T, Free>>;

// The message of a GError, or `fallback` when there is none; the error is freed.
inline std::string error_text(GError* error, std::string_view fallback) {
    std::string text = error && error->message ? error->message : std::string(fallback);
    g_clear_error(&error);
    return text;
}

} // namespace qelt::platform::gtk
