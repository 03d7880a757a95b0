/*
 * Gives blocking access to the GTK clipboard from worker threads. A read posts its request to the
 * main thread and waits on a promise that GTK's callback fulfils; a write runs as one task on the
 * main thread. Reads must not be made on the main thread, because the wait would hold up the loop
 * that has to answer them. No content and no answer in time both come back as an empty optional.
 */
#include "platform/gtk/gtk_shell_services.hpp"

#include <future>
#include <gtk/gtk.h>

namespace qelt::platform::gtk {
namespace {

constexpr auto answer_limit = std::chrono::seconds(3);

// The GTK clipboard belongs to the main thread. Reads are asked for there and answered by GTK's
// callbacks; the calling thread waits on a future, so the main loop never nests.
class GtkClipboardService final : public Clipboard {
  public:
    explicit GtkClipboardService(MainThread& main) : main_(main) {}

    std::optional<std::string> read_text() override {
        auto promise = std::make_shared<std::promise<std::optional<std::string>>>();
        auto future = promise->get_future();
        main_.post([promise]() mutable {
            // The C callback takes one pointer, so the shared promise travels in a heap box that
            // the callback's unique_ptr frees. Sharing it keeps the promise alive for an answer
            // that comes after the reader has given up.
            auto* box = new std::shared_ptr<std::promise<std::optional<std::string>>>(std::move(promise));
            gtk_clipboard_request_text(
                gtk_clipboard_get(GDK_SELECTION_CLIPBOARD),
                [](GtkClipboard*, const gchar* text, gpointer data) {
                    std::unique_ptr<std::shared_ptr<std::promise<std::optional<std::string>>>> p(
                        static_cast<std::shared_ptr<std::promise<std::optional<std::string>>>*>(data));
                    (*p)->set_value(text ? std::optional<std::string>(text) : std::nullopt);
                },
                box);
        });
        if (future.wait_for(answer_limit) != std::future_status::ready) {
            return std::nullopt;
        }
        return future.get();
    }

    bool write_text(const std::string& text) override {
        auto done = on_main([text] {
            GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
            gtk_clipboard_set_text(clipboard, text.data(), static_cast<gint>(text.size()));
            // Keep the text available to others when our windows are hidden.
            gtk_clipboard_set_can_store(clipboard, nullptr, 0);
            return true;
        });
        // False when the task got no answer from the main thread; true says nothing about another
        // program having taken the text.
        return done && *done;
    }

    std::optional<RgbaImage> read_image() override {
        auto promise = std::make_shared<std::promise<std::optional<RgbaImage>>>();
        auto future = promise->get_future();
        // Same handover as in read_text. The pixels are packed inside the callback, on the main
        // thread, so no GdkPixbuf crosses to the reader.
        main_.post([promise]() mutable {
            auto* box = new std::shared_ptr<std::promise<std::optional<RgbaImage>>>(std::move(promise));
            gtk_clipboard_request_image(
                gtk_clipboard_get(GDK_SELECTION_CLIPBOARD),
                [](GtkClipboard*, GdkPixbuf* pixbuf, gpointer data) {
                    std::unique_ptr<std::shared_ptr<std::promise<std::optional<RgbaImage>>>> p(
                        static_cast<std::shared_ptr<std::promise<std::optional<RgbaImage>>>*>(data));
                    (*p)->set_value(pixbuf ? std::optional<RgbaImage>(to_rgba(pixbuf)) : std::nullopt);
                },
                box);
        });
        if (future.wait_for(answer_limit) != std::future_status::ready) {
            return std::nullopt;
        }
        return future.get();
    }

  private:
    template <class F> std::optional<std::invoke_result_t<F&>> on_main(F fn) {
        // A main-thread caller runs fn directly, as waiting for a posted task would block the
        // thread that has to run it.
        if (main_.is_main_thread()) {
            return fn();
        }
        auto answer = main_.call(std::move(fn));
        if (!answer) {
            return std::nullopt;
        }
        return *answer;
    }

    // GdkPixbuf rows may be padded and may lack alpha: pack them as RGBA.
    static RgbaImage to_rgba(GdkPixbuf* pixbuf) {
        const int width = gdk_pixbuf_get_width(pixbuf);
        const int height = gdk_pixbuf_get_height(pixbuf);
        const int stride = gdk_pixbuf_get_rowstride(pixbuf);
        const int channels = gdk_pixbuf_get_n_channels(pixbuf);
        const bool alpha = gdk_pixbuf_get_has_alpha(pixbuf);
        const guchar* src = gdk_pixbuf_read_pixels(pixbuf);
        RgbaImage out{static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height), {}};
        // Widened before multiplying: 30000 by 20000 pixels take 2,400,000,000 bytes, more than a
        // 32-bit int holds.
        out.pixels.resize(static_cast<std::size_t>(width) * height * 4);
        for (int y = 0; y < height; ++y) {
            // Rows are found by stride, not width: 5 RGB pixels are 15 bytes, but with a stride of
            // 16 row 1 starts at byte 16, and at byte 20 in the output.
            const guchar* row = src + static_cast<std::size_t>(y) * stride;
            for (int x = 0; x < width; ++x) {
                const guchar* px = row + static_cast<std::size_t>(x) * channels;
                auto* dst = reinterpret_cast<guchar*>(out.pixels.data()) +
                            (static_cast<std::size_t>(y) * width + x) * 4;
                dst[0] = px[0];
                dst[1] = px[1];
                dst[2] = px[2];
                // Without alpha, px[3] would be the next pixel's red or lie past the row's pixels.
                dst[3] = alpha ? px[3] : 255;
            }
        }
        return out;
    }

    MainThread& main_;
};

} // namespace

// The service keeps a reference to main, which must outlive it.
std::unique_ptr<Clipboard> make_gtk_clipboard(MainThread& main) {
    return std::make_unique<GtkClipboardService>(main);
}

} // namespace qelt::platform::gtk
