// Picture objects: a private copy of an icon's pixels, handed out as byte arrays.
#include <qvr/impl.h>
#include <qvr/objects.h>

#include <cstring>
#include <vector>

namespace {

class Picture final : public qvr::Object<Picture, IQvrPicture> {
public:
    Picture(const QvrIconImage& image, size_t bytes)
        : width_(image.width),
          height_(image.height),
          bpp_(image.bits_per_pixel),
          pixels_(image.pixels, image.pixels + bytes) {}

    HRESULT get_Width(int32_t* w) override { return w ? (*w = width_, S_OK) : E_POINTER; }
    HRESULT get_Height(int32_t* h) override { return h ? (*h = height_, S_OK) : E_POINTER; }
    HRESULT get_BitsPerPixel(int32_t* bpp) override { return bpp ? (*bpp = bpp_, S_OK) : E_POINTER; }
    HRESULT get_Pixels(SAFEARRAY** pixels) override {
        if (!pixels) return E_POINTER;
        *pixels = SafeArrayCreateVector(VT_UI1, 0, static_cast<uint32_t>(pixels_.size()));
        if (!*pixels) return E_OUTOFMEMORY;
        if (!pixels_.empty()) std::memcpy((*pixels)->pvData, pixels_.data(), pixels_.size());
        return S_OK;
    }

private:
    int32_t width_, height_, bpp_;
    std::vector<uint8_t> pixels_;
};

}  // namespace

namespace qvr {

HRESULT CreatePicture(const QvrIconImage& image, IQvrPicture** picture) {
    if (!picture) return E_POINTER;
    *picture = nullptr;
    // Accepts 8, 16, 24 or 32 bits per pixel and positive dimensions.
    if (image.width <= 0 || image.height <= 0 || image.bits_per_pixel <= 0 || image.bits_per_pixel % 8 != 0 ||
        image.bits_per_pixel > 32 || !image.pixels)
        return E_INVALIDARG;
    // The size is computed in 64 bits and must fit the 32-bit count that SafeArrayCreateVector
    // takes. For 100 × 50 at 24 bits this is 100 × 50 × 3 = 15000 bytes, and image.pixels must
    // hold at least that many.
    const uint64_t bytes = uint64_t(image.width) * uint64_t(image.height) * uint64_t(image.bits_per_pixel / 8);
    if (bytes > UINT32_MAX) return E_INVALIDARG;
    Picture* p = Picture::create(image, size_t(bytes));
    if (!p) return E_OUTOFMEMORY;
    *picture = p;
    return S_OK;
}

}  // namespace qvr
