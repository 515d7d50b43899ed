// The platform's own creatable objects: the general-purpose keyed collection and picture objects.
#pragma once

#include <qvr/com.h>

// An ordered collection of Variants, each optionally under a string key (keys compare case-insensitively
// for ASCII letters, as such collections do). Positions are 1-based.
struct IQvrCollection : IDispatch {
    QVR_IID(0x5176A001, 0x7E2C, 0x4305, 0x9A, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01);
    // key: VT_BSTR, or VT_EMPTY / null for none. A key already present fails with E_INVALIDARG.
    virtual HRESULT Add(const VARIANT* item, const VARIANT* key) = 0;
    // index: a VT_BSTR key, or an integral 1-based position (also by reference). Unknown: DISP_E_BADINDEX.
    virtual HRESULT get_Item(const VARIANT* index, VARIANT* item) = 0;
    virtual HRESULT get_Count(int32_t* count) = 0;
    virtual HRESULT Remove(const VARIANT* index) = 0;
    // The key an item was added under ("" when none), by 1-based position.
    virtual HRESULT get_Key(int32_t position, BSTR* key) = 0;

protected:
    ~IQvrCollection() = default;
};

constexpr CLSID CLSID_QvrCollection{0x5176A101, 0x7E2C, 0x4305, {0x9A, 0x10, 0x00, 0x00, 0x00, 0x00, 0x01, 0x01}};

// A picture made from an icon resource: width, height, bits per pixel and the pixel rows
// (top row first, 3 bytes per pixel in blue-green-red order for 24 bits).
struct IQvrPicture : IDispatch {
    QVR_IID(0x5176A002, 0x7E2C, 0x4305, 0x9A, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02);
    virtual HRESULT get_Width(int32_t* w) = 0;
    virtual HRESULT get_Height(int32_t* h) = 0;
    virtual HRESULT get_BitsPerPixel(int32_t* bpp) = 0;
    // A VT_ARRAY|VT_UI1 safe array with width*height*bpp/8 bytes.
    virtual HRESULT get_Pixels(SAFEARRAY** pixels) = 0;

protected:
    ~IQvrPicture() = default;
};

// ---- Resources carried inside a module file ----------------------------------------------
// A module exports one table under the symbol QvrResourceTable; the platform finds it with the module's
// handle (from a module path, or from any address inside the module).

enum QvrResourceType : uint16_t {
    QVR_RT_ICON = 1,     // data: QvrIconImage
    QVR_RT_STRING = 2,   // data: NUL-terminated UTF-16 text; id is the string id
    QVR_RT_VERSION = 3,  // data: QvrVersionInfo
};

struct QvrIconImage {
    int32_t width;
    int32_t height;
    int32_t bits_per_pixel;
    const uint8_t* pixels;  // top row first, bits_per_pixel/8 bytes per pixel, blue-green-red
};

struct QvrVersionString {
    const char16_t* key;
    const char16_t* value;
};

struct QvrVersionInfo {
    uint16_t file_version[4];
    uint16_t product_version[4];
    const char16_t* language;   // e.g. u"0409"
    const char16_t* code_page;  // e.g. u"04B0"
    const QvrVersionString* strings;
    uint32_t string_count;
};

struct QvrResource {
    uint16_t type;
    int32_t id;
    const void* data;
};

struct QvrResourceTable {
    uint32_t magic;  // QVR_RESOURCE_MAGIC
    uint32_t count;
    const QvrResource* resources;
};
constexpr uint32_t QVR_RESOURCE_MAGIC = 0x51565252u;  // "QVRR"

namespace qvr {

// Finds a resource of a loaded module; module_handle as returned by dlopen.
QVR_COM_API const void* FindResource(void* module_handle, uint16_t type, int32_t id);
// The dlopen handle of the module that contains the given address (a new reference: dlclose it).
QVR_COM_API void* ModuleHandleFromAddress(const void* address);
// The full path of the module file that contains the given address ("" if unknown).
QVR_COM_API HRESULT ModulePathFromAddress(const void* address, char* out, uint32_t out_size);

// Opens a module file on disk for its resources, without calling its entry points. What FindResource
// finds through the handle stays valid while it is open; close it with CloseModuleFile.
QVR_COM_API HRESULT OpenModuleFile(const char* path, void** handle);
QVR_COM_API void CloseModuleFile(void* handle);

// A new picture object from an icon resource of a loaded module.
QVR_COM_API HRESULT CreatePictureFromIcon(void* module_handle, int32_t icon_id, IQvrPicture** picture);
QVR_COM_API HRESULT CreatePicture(const QvrIconImage& image, IQvrPicture** picture);

}  // namespace qvr
