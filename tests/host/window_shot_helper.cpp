// Takes a picture of one X11 window for the host tests: `qelt_window_shot <window id> <out.png>`
// writes the window's pixels as an RGB PNG and prints one JSON line with its size, the number of
// distinct colours and the share of the most common colour, so a test can tell a drawn screen from
// one flat colour.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// Counts the zero bits below the mask's lowest set bit: 0xff0000 gives 16. The test for zero keeps
// an empty mask from looping forever; it gives 0.
int shift_of(unsigned long mask) {
    int shift = 0;
    while (mask != 0 && (mask & 1) == 0) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

// Scales a channel of any width to 0..255 by its own maximum. With the mask 0xf800 the maximum is
// 31, so 31 becomes 255 and 16 becomes 131 (4080 / 31, rounded down). An empty mask must return
// early, since its maximum of 0 would be the divisor.
std::uint8_t channel(unsigned long pixel, unsigned long mask) {
    if (mask == 0)
        return 0;
    const unsigned long value = (pixel & mask) >> shift_of(mask);
    const unsigned long max = mask >> shift_of(mask);
    return static_cast<std::uint8_t>(value * 255 / max);
}

// XDestroyImage is a macro, so the owner calls it from a function object.
struct ImageDeleter {
    void operator()(XImage* image) const { XDestroyImage(image); }
};

bool write_png(const char* path, int width, int height, const std::vector<std::uint8_t>& rgb) {
    // Closes the file on every return below, including the one reached by libpng's long jump.
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path, "wb"), std::fclose);
    if (!file)
        return false;
    // With null handlers libpng uses its default error handling, which jumps to the setjmp point
    // below.
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    // A libpng error in the calls below comes back here with a nonzero value. This must therefore
    // precede them, and no object with a destructor should be created after it, because the jump
    // would skip that destructor.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file.get());
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // Rows are packed without padding, so row y starts at y * width * 3: row 2 of an image 100
    // wide starts at byte 600. The casts come before the multiplication to keep it out of int
    // range.
    for (int y = 0; y < height; ++y)
        png_write_row(png, rgb.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width) * 3);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <window id> <out.png>\n", argv[0]);
        return 2;
    }
    // Base 0 accepts both decimal ids and hexadecimal ones with a 0x prefix.
    const Window window = std::strtoul(argv[1], nullptr, 0);
    std::unique_ptr<Display, int (*)(Display*)> display(XOpenDisplay(nullptr), XCloseDisplay);
    if (!display) {
        std::fprintf(stderr, "no X display\n");
        return 1;
    }
    XWindowAttributes attrs{};
    if (!XGetWindowAttributes(display.get(), window, &attrs) || attrs.width <= 0 || attrs.height <= 0) {
        std::fprintf(stderr, "no such window: %s\n", argv[1]);
        return 1;
    }
    // ZPixmap gives whole pixel values, which is what the visual's colour masks are applied to
    // below. Both sizes were found positive above, so the casts to unsigned keep their values.
    std::unique_ptr<XImage, ImageDeleter> image(
        XGetImage(display.get(), window, 0, 0, static_cast<unsigned>(attrs.width),
                  static_cast<unsigned>(attrs.height), AllPlanes, ZPixmap));
    if (!image) {
        std::fprintf(stderr, "the window's pixels could not be read\n");
        return 1;
    }
    const Visual* visual = attrs.visual;
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(attrs.width) *
                                  static_cast<std::size_t>(attrs.height) * 3);
    std::unordered_map<std::uint32_t, std::size_t> counts;
    std::size_t at = 0;
    for (int y = 0; y < attrs.height; ++y) {
        for (int x = 0; x < attrs.width; ++x) {
            const unsigned long pixel = XGetPixel(image.get(), x, y);
            const std::uint8_t r = channel(pixel, visual->red_mask);
            const std::uint8_t g = channel(pixel, visual->green_mask);
            const std::uint8_t b = channel(pixel, visual->blue_mask);
            rgb[at++] = r;
            rgb[at++] = g;
            rgb[at++] = b;
            // The key is built from the scaled channels and not from the raw pixel, so bits
            // outside the three masks don't split one colour into several. Red 1, green 2 and blue
            // 3 give 0x010203.
            ++counts[(std::uint32_t{r} << 16) | (std::uint32_t{g} << 8) | b];
        }
    }
    std::size_t top = 0;
    std::uint32_t top_colour = 0;
    // There is at least one pixel, so a colour is always found. In a tie the first one met stays,
    // and the map's order is unspecified, so topColour may then be any of the tied colours.
    for (const auto& [colour, n] : counts) {
        if (n > top) {
            top = n;
            top_colour = colour;
        }
    }
    if (!write_png(argv[2], attrs.width, attrs.height, rgb)) {
        std::fprintf(stderr, "could not write %s\n", argv[2]);
        return 1;
    }
    // In a 100 by 50 window with 4000 pixels of one colour, top is 0.8000. Four decimals can round
    // a nearly flat picture up to 1.0000, so `colours` being 1 is the exact sign of a single
    // colour.
    const double total = static_cast<double>(attrs.width) * attrs.height;
    std::printf("{\"width\":%d,\"height\":%d,\"colours\":%zu,\"top\":%.4f,\"topColour\":\"#%06x\"}\n",
                attrs.width, attrs.height, counts.size(), static_cast<double>(top) / total, top_colour);
    return 0;
}
