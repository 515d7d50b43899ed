/*
 * Turns a picture object into the bytes of a PNG file using libpng. It reads the width, height and
 * bits per pixel, then copies the one-dimensional pixel array byte by byte. It swaps blue and red
 * in each pixel and writes the rows through a callback that appends to a string. Any failed call,
 * any size outside 1 to 4096 per side, any depth other than 24 or 32 bits, or an array whose
 * length does not match the size gives an empty string instead.
 */
#include "serve/icon_png.h"

#include <qvr/com.h>

#include <png.h>

#include <vector>

namespace ddhost {

namespace {

// libpng's write callback: the io pointer is the std::string passed to png_set_write_fn, so each
// chunk of encoded output is appended to it.
void append(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::string*>(png_get_io_ptr(png));
    out->append(reinterpret_cast<const char*>(data), length);
}

// The output is an in-memory string, so there is nothing to flush.
void no_flush(png_structp) {}

}  // namespace

std::string picture_png(IQvrPicture& picture) {
    int32_t width = 0, height = 0, bpp = 0;
    if (FAILED(picture.get_Width(&width)) || FAILED(picture.get_Height(&height)) ||
        FAILED(picture.get_BitsPerPixel(&bpp)))
        return {};
    // These limits cap the pixel buffer at 4096 × 4096 × 4 = 67,108,864 bytes.
    if (width <= 0 || height <= 0 || width > 4096 || height > 4096 || (bpp != 24 && bpp != 32)) return {};
    SAFEARRAY* pixels = nullptr;
    if (FAILED(picture.get_Pixels(&pixels)) || !pixels) return {};
    const size_t per_pixel = static_cast<size_t>(bpp / 8);
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height) * per_pixel;
    int32_t lo = 0, hi = -1;
    SafeArrayGetLBound(pixels, 1, &lo);
    SafeArrayGetUBound(pixels, 1, &hi);
    std::vector<uint8_t> bgr;
    // The array's bounds must cover exactly width × height × bytes per pixel elements; for
    // example, 16×16 at 32 bits needs 1024. On any mismatch `bgr` stays empty and the function
    // returns empty after the array is destroyed.
    if (static_cast<long long>(hi) - lo + 1 == static_cast<long long>(count)) {
        bgr.resize(count);
        for (size_t i = 0; i < count; ++i) {
            const int32_t index = lo + static_cast<int32_t>(i);
            SafeArrayGetElement(pixels, &index, &bgr[i]);
        }
    }
    SafeArrayDestroy(pixels);
    if (bgr.empty()) return {};

    // The resource holds blue-green-red; PNG wants red-green-blue (and alpha as it comes).
    std::vector<uint8_t> rgb(bgr);
    // Steps a whole pixel at a time and swaps bytes 0 and 2 only; a 32-bit pixel's fourth byte
    // stays in place as alpha. The bound `i + 2` keeps the swap inside the buffer.
    for (size_t i = 0; i + 2 < rgb.size(); i += per_pixel) std::swap(rgb[i], rgb[i + 2]);

    std::string out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return {};
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by longjmp back to here from any later png_* call; the structs are
    // freed and an empty string is returned instead.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        return {};
    }
    png_set_write_fn(png, &out, append, no_flush);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 bpp == 32 ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // Rows are taken top to bottom as the array holds them, packed with no padding between rows.
    const size_t stride = static_cast<size_t>(width) * per_pixel;
    for (int32_t row = 0; row < height; ++row) png_write_row(png, rgb.data() + static_cast<size_t>(row) * stride);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

}  // namespace ddhost
