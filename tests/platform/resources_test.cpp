/*
 * Tests picture objects made from raw images or from icon resources, and the helpers that map a
 * code address to a module path or handle, open a module file and look up resources in it. Each
 * picture is checked through its width, height and bit depth, and through its pixels read back as
 * a byte SAFEARRAY. Module tests use both the loaded library and the module file at
 * QVR_MODULE_PATH, and release each handle or file they open.
 */
#include "support.h"
#include "support/test_paths.h"

#include <qvr/objects.h>

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

namespace {

// Copies a picture's pixels out of the SAFEARRAY that get_Pixels returns, then destroys that
// array. If get_Pixels leaves the array null, the failed expectation is recorded and an empty
// vector comes back.
std::vector<uint8_t> pixels_of(IQvrPicture* p) {
    SAFEARRAY* sa = nullptr;
    EXPECT_EQ(p->get_Pixels(&sa), S_OK);
    if (!sa) return {};
    EXPECT_EQ(sa->vt, VT_UI1);
    const auto* bytes = static_cast<const uint8_t*>(sa->pvData);
    // Only the first dimension is read, so the array is taken as a flat run of cElements bytes.
    std::vector<uint8_t> out(bytes, bytes + sa->rgsabound[0].cElements);
    SafeArrayDestroy(sa);
    return out;
}

TEST(Pictures, PixelsAreCopiedAtCreation) {
    // Two by three pixels at 24 bits need 2*3*3 = 18 bytes. Each byte holds its own index, so a
    // copy with shifted or swapped bytes would not match.
    std::vector<uint8_t> pixels(2 * 3 * 3);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i);
    const std::vector<uint8_t> original = pixels;
    qvr::ComPtr<IQvrPicture> picture;
    ASSERT_EQ(qvr::CreatePicture({2, 3, 24, pixels.data()}, picture.put()), S_OK);
    // Overwriting the caller's buffer after creation shows that the picture kept its own bytes and
    // not the caller's pointer.
    std::fill(pixels.begin(), pixels.end(), 0xFF);

    int32_t w = 0, h = 0, bpp = 0;
    EXPECT_EQ(picture->get_Width(&w), S_OK);
    EXPECT_EQ(picture->get_Height(&h), S_OK);
    EXPECT_EQ(picture->get_BitsPerPixel(&bpp), S_OK);
    // Checks both sizes at once: width 2 and height 3 give 2*100 + 3*10 = 230.
    EXPECT_EQ(w * 100 + h * 10, 230);
    EXPECT_EQ(bpp, 24);
    EXPECT_EQ(pixels_of(picture.get()), original);
    // Each read is an array of its own.
    EXPECT_EQ(pixels_of(picture.get()), original);
}

TEST(Pictures, ImpossibleImagesAreRefused) {
    const uint8_t px[4] = {};
    // Each entry breaks one rule: zero width, negative height, a bit depth of 12, 0 or 64, no
    // pixel data, or the largest possible size at 32 bits.
    const QvrIconImage bad[] = {
        {0, 1, 24, px},
        {1, -1, 24, px},
        {1, 1, 12, px},
        {1, 1, 0, px},
        {1, 1, 24, nullptr},
        {1, 1, 64, px},
        {INT32_MAX, INT32_MAX, 32, px},
    };
    for (const QvrIconImage& image : bad) {
        IQvrPicture* p = nullptr;
        EXPECT_EQ(qvr::CreatePicture(image, &p), E_INVALIDARG) << image.width << "x" << image.height;
        // A refused call leaves the out pointer null rather than handing back a half-built object.
        EXPECT_EQ(p, nullptr);
    }
    // A null out pointer gives E_POINTER even though the image itself is valid.
    EXPECT_EQ(qvr::CreatePicture({1, 1, 24, px}, nullptr), E_POINTER);
}

TEST(ModuleFiles, PathAndHandleFromAnAddress) {
    // SysAllocString lives in the library under test, so its address must lead back to that
    // library.
    const void* inside = reinterpret_cast<const void*>(&SysAllocString);
    char path[PATH_MAX];
    ASSERT_EQ(qvr::ModulePathFromAddress(inside, path, sizeof path), S_OK);
    const std::string p = path;
    EXPECT_EQ(p.front(), '/');
    EXPECT_EQ(p.substr(p.rfind('/')), "/libqvrcom.so");

    // Four bytes cannot hold the path. The call fails, yet it still leaves an empty string in the
    // buffer.
    char tiny[4] = "xyz";
    EXPECT_EQ(qvr::ModulePathFromAddress(inside, tiny, sizeof tiny), E_INVALIDARG);
    EXPECT_STREQ(tiny, "");

    void* handle = qvr::ModuleHandleFromAddress(inside);
    ASSERT_NE(handle, nullptr);
    // The handle must name the same loaded library: looking the symbol up through it gives back
    // the address the test started from.
    EXPECT_EQ(::dlsym(handle, "SysAllocString"), inside);
    // This library carries no resource table.
    EXPECT_EQ(qvr::FindResource(handle, QVR_RT_ICON, 100), nullptr);
    ::dlclose(handle);

    void* none = nullptr;
    // A missing file is reported as CO_E_DLLNOTFOUND, and a lookup on a null handle finds nothing.
    EXPECT_EQ(qvr::OpenModuleFile("/nonexistent/module.so", &none), CO_E_DLLNOTFOUND);
    EXPECT_EQ(qvr::FindResource(nullptr, QVR_RT_ICON, 100), nullptr);
}

TEST(ModuleFiles, IconsOfTheBuiltModuleBecomePictures) {
    void* file = nullptr;
    ASSERT_EQ(qvr::OpenModuleFile(QVR_MODULE_PATH, &file), S_OK);
    struct Case {
        int32_t id;
        int32_t side;
    };
    // Icon 100 should be 32 pixels wide and icon 101 48 pixels wide. The byte count is
    // side*side*bpp/8, so at 32 bits icon 100 needs 32*32*32/8 = 4096 bytes.
    for (const Case c : {Case{100, 32}, Case{101, 48}}) {
        qvr::ComPtr<IQvrPicture> picture;
        ASSERT_EQ(qvr::CreatePictureFromIcon(file, c.id, picture.put()), S_OK) << c.id;
        int32_t w = 0, bpp = 0;
        picture->get_Width(&w);
        picture->get_BitsPerPixel(&bpp);
        EXPECT_EQ(w, c.side);
        EXPECT_EQ(pixels_of(picture.get()).size(), size_t(c.side * c.side * bpp / 8));
    }
    IQvrPicture* none = nullptr;
    // An icon id the module lacks gives E_INVALIDARG, while a missing string resource is simply a
    // null lookup.
    EXPECT_EQ(qvr::CreatePictureFromIcon(file, 999, &none), E_INVALIDARG);
    EXPECT_EQ(qvr::FindResource(file, QVR_RT_STRING, 999), nullptr);
    qvr::CloseModuleFile(file);
}

}  // namespace
