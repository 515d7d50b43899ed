// Component-platform stand-in: the binary types that cross between a module and its host.
// Only C-compatible types appear here; every interface is an abstract class of HRESULT-returning slots.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(QVR_BUILDING_COM)
#define QVR_COM_API __attribute__((visibility("default")))
#else
#define QVR_COM_API
#endif

using HRESULT = int32_t;
using ULONG = uint32_t;
using OLECHAR = char16_t;
using BSTR = OLECHAR*;  // points just past a 32-bit byte-length prefix; NUL-terminated
using VARIANT_BOOL = int16_t;
using VARTYPE = uint16_t;
using DISPID = int32_t;
using LCID = uint32_t;

constexpr VARIANT_BOOL VARIANT_TRUE = -1;
constexpr VARIANT_BOOL VARIANT_FALSE = 0;

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
constexpr HRESULT E_ABORT = static_cast<HRESULT>(0x80004004u);
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT E_UNEXPECTED = static_cast<HRESULT>(0x8000FFFFu);
constexpr HRESULT E_ACCESSDENIED = static_cast<HRESULT>(0x80070005u);
constexpr HRESULT E_HANDLE = static_cast<HRESULT>(0x80070006u);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
constexpr HRESULT CLASS_E_NOAGGREGATION = static_cast<HRESULT>(0x80040110u);
constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = static_cast<HRESULT>(0x80040111u);
constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154u);
constexpr HRESULT REGDB_E_READREGDB = static_cast<HRESULT>(0x80040150u);   // registry file unreadable or corrupt
constexpr HRESULT REGDB_E_WRITEREGDB = static_cast<HRESULT>(0x80040151u);  // registry file could not be written
constexpr HRESULT CO_E_CLASSSTRING = static_cast<HRESULT>(0x800401F3u);
constexpr HRESULT CO_E_DLLNOTFOUND = static_cast<HRESULT>(0x800401F8u);
constexpr HRESULT CO_E_ERRORINDLL = static_cast<HRESULT>(0x800401F9u);
constexpr HRESULT SELFREG_E_CLASS = static_cast<HRESULT>(0x80040201u);
constexpr HRESULT SELFREG_E_TYPELIB = static_cast<HRESULT>(0x80040200u);
constexpr HRESULT DISP_E_BADINDEX = static_cast<HRESULT>(0x8002000Bu);
constexpr HRESULT DISP_E_TYPEMISMATCH = static_cast<HRESULT>(0x80020005u);
constexpr HRESULT DISP_E_PARAMNOTFOUND = static_cast<HRESULT>(0x80020004u);
constexpr HRESULT DISP_E_BADVARTYPE = static_cast<HRESULT>(0x80020008u);
constexpr HRESULT DISP_E_ARRAYISLOCKED = static_cast<HRESULT>(0x8002000Du);
// The run-time error a caller gets when it uses an object reference that is not set.
constexpr HRESULT QVR_E_OBJECT_NOT_SET = static_cast<HRESULT>(0x800A005Bu);

constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
constexpr bool FAILED(HRESULT hr) { return hr < 0; }

struct GUID {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
};
using IID = GUID;
using CLSID = GUID;
using REFIID = const IID&;
using REFCLSID = const CLSID&;

constexpr bool operator==(const GUID& a, const GUID& b) {
    if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
    for (int i = 0; i < 8; ++i)
        if (a.Data4[i] != b.Data4[i]) return false;
    return true;
}
constexpr bool operator!=(const GUID& a, const GUID& b) { return !(a == b); }

// Every interface declares its IID as a static member; uuidof<T>() reads it.
#define QVR_IID(d1, d2, d3, b0, b1, b2, b3, b4, b5, b6, b7) \
    static constexpr IID iid {                              \
        d1, d2, d3, { b0, b1, b2, b3, b4, b5, b6, b7 }      \
    }

namespace qvr {
template <class T>
constexpr const IID& uuidof() {
    return T::iid;
}
}  // namespace qvr

struct IUnknown {
    QVR_IID(0x00000000, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);
    virtual HRESULT QueryInterface(REFIID riid, void** ppv) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    ~IUnknown() = default;
};

struct ITypeInfo;
struct DISPPARAMS;
struct EXCEPINFO;
struct tagVARIANT;
using VARIANT = tagVARIANT;

// Late binding is not offered by this platform: the four slots exist so that slot order matches,
// and every implementation may answer E_NOTIMPL.
struct IDispatch : IUnknown {
    QVR_IID(0x00020400, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);
    virtual HRESULT GetTypeInfoCount(uint32_t* pctinfo) = 0;
    virtual HRESULT GetTypeInfo(uint32_t iTInfo, LCID lcid, ITypeInfo** ppTInfo) = 0;
    virtual HRESULT GetIDsOfNames(REFIID riid, OLECHAR** names, uint32_t cNames, LCID lcid, DISPID* ids) = 0;
    virtual HRESULT Invoke(DISPID id, REFIID riid, LCID lcid, uint16_t flags, DISPPARAMS* params, VARIANT* result,
                           EXCEPINFO* excep, uint32_t* argErr) = 0;

protected:
    ~IDispatch() = default;
};

struct IClassFactory : IUnknown {
    QVR_IID(0x00000001, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);
    virtual HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) = 0;
    virtual HRESULT LockServer(int32_t lock) = 0;

protected:
    ~IClassFactory() = default;
};

// ---- Variants and safe arrays -------------------------------------------------------------

enum : VARTYPE {
    VT_EMPTY = 0,
    VT_NULL = 1,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_R4 = 4,
    VT_R8 = 5,
    VT_BSTR = 8,
    VT_DISPATCH = 9,
    VT_ERROR = 10,
    VT_BOOL = 11,
    VT_VARIANT = 12,
    VT_UNKNOWN = 13,
    VT_UI1 = 17,
    VT_ARRAY = 0x2000,
    VT_BYREF = 0x4000,
    VT_TYPEMASK = 0x0FFF,
};

struct SAFEARRAYBOUND {
    uint32_t cElements;
    int32_t lLbound;
};

// One-dimensional arrays only; the element type is kept with the array.
struct SAFEARRAY {
    uint16_t cDims;
    uint16_t fFeatures;
    uint32_t cbElements;
    uint32_t cLocks;
    void* pvData;
    VARTYPE vt;  // VT_I4 or VT_VARIANT (also VT_I2, VT_UI1, VT_BSTR, VT_UNKNOWN, VT_DISPATCH)
    SAFEARRAYBOUND rgsabound[1];
};

struct tagVARIANT {
    VARTYPE vt;
    uint16_t wReserved1;
    uint16_t wReserved2;
    uint16_t wReserved3;
    union {
        int16_t iVal;
        int32_t lVal;
        uint8_t bVal;
        float fltVal;
        double dblVal;
        VARIANT_BOOL boolVal;
        HRESULT scode;
        BSTR bstrVal;
        IUnknown* punkVal;
        IDispatch* pdispVal;
        SAFEARRAY* parray;
        int16_t* piVal;
        int32_t* plVal;
        uint8_t* pbVal;
        float* pfltVal;
        double* pdblVal;
        VARIANT_BOOL* pboolVal;
        BSTR* pbstrVal;
        IUnknown** ppunkVal;
        IDispatch** ppdispVal;
        SAFEARRAY** pparray;
        VARIANT* pvarVal;
        void* byref;
    };
};

extern "C" {
// Strings: allocated, measured and freed by the platform only.
QVR_COM_API BSTR SysAllocString(const OLECHAR* s);
QVR_COM_API BSTR SysAllocStringLen(const OLECHAR* s, uint32_t len);
QVR_COM_API void SysFreeString(BSTR s);
QVR_COM_API uint32_t SysStringLen(BSTR s);  // characters; 0 for a null BSTR

QVR_COM_API void VariantInit(VARIANT* v);
QVR_COM_API HRESULT VariantClear(VARIANT* v);
QVR_COM_API HRESULT VariantCopy(VARIANT* dest, const VARIANT* src);

QVR_COM_API SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, int32_t lbound, uint32_t count);
QVR_COM_API HRESULT SafeArrayDestroy(SAFEARRAY* sa);
QVR_COM_API HRESULT SafeArrayCopy(SAFEARRAY* src, SAFEARRAY** dest);
QVR_COM_API HRESULT SafeArrayGetLBound(SAFEARRAY* sa, uint32_t dim, int32_t* lbound);
QVR_COM_API HRESULT SafeArrayGetUBound(SAFEARRAY* sa, uint32_t dim, int32_t* ubound);
QVR_COM_API HRESULT SafeArrayGetElement(SAFEARRAY* sa, const int32_t* index, void* out);  // copies out
// Elements of kind VT_BSTR, VT_UNKNOWN and VT_DISPATCH are passed to SafeArrayPutElement as the value itself
// (the BSTR or interface pointer); every other kind, VT_VARIANT included, by the address of the value.
// SafeArrayGetElement always writes to the address given, into storage it treats as uninitialised.
QVR_COM_API HRESULT SafeArrayPutElement(SAFEARRAY* sa, const int32_t* index, const void* in);  // copies in

// Activation. The in-process class table is filled by libraries when they are loaded; a class that is
// not in it is looked up in the component registry file and its module loaded.
// A second registration of the same class replaces the first.
QVR_COM_API HRESULT CoRegisterClassObject(REFCLSID clsid, IClassFactory* factory);
QVR_COM_API HRESULT CoRevokeClassObject(REFCLSID clsid);
QVR_COM_API HRESULT CoGetClassObject(REFCLSID clsid, REFIID riid, void** ppv);
QVR_COM_API HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, REFIID riid, void** ppv);
QVR_COM_API HRESULT CLSIDFromProgID(const OLECHAR* progid, CLSID* clsid);
QVR_COM_API HRESULT CoFreeUnusedLibraries(void);
}

namespace qvr {

// Variant comparison used by description conditions: integral and floating kinds compare numerically,
// an empty Variant counts as 0, strings compare by characters; anything else is unequal.
QVR_COM_API bool VariantEquals(const VARIANT& a, const VARIANT& b);

// GUID text in registry form "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
QVR_COM_API void GuidToString(const GUID& g, char out[39]);
QVR_COM_API bool GuidFromString(const char* text, GUID* g);

// The component registry file: path from QVR_REGISTRY, else $XDG_CONFIG_HOME/qvr/registry.json,
// else $HOME/.config/qvr/registry.json. The text stays valid until the calling thread calls again.
// Removing an entry that is not there answers S_FALSE; an unreadable or malformed file REGDB_E_READREGDB.
// A symbolic link at the path stays a link: updates replace the file it leads to, keeping its permissions.
// Texts in a registration must be UTF-8 (the file is JSON); others are refused with E_INVALIDARG.
QVR_COM_API const char* RegistryPath();
// Why the calling thread's last reading or update of the registry file failed, as one line naming the file
// and what is wrong with it (for a malformed file, the byte where it breaks); empty after one that succeeded.
// Activation and the Registry* functions set it. The text stays valid until the thread's next such call.
QVR_COM_API const char* RegistryError();

struct ClassRegistration {
    const char* progid;  // e.g. "QVR7E_2C_0305.DDDataModel"
    CLSID clsid;
    const char* module_path;      // absolute path of the module file
    const char* threading_model;  // "Apartment"
    GUID typelib;
};
QVR_COM_API HRESULT RegistryAddClass(const ClassRegistration& reg);
QVR_COM_API HRESULT RegistryRemoveClass(const CLSID& clsid);

struct TypeLibRegistration {
    GUID libid;
    const char* name;
    uint16_t major;
    uint16_t minor;
    const char* module_path;
};
QVR_COM_API HRESULT RegistryAddTypeLib(const TypeLibRegistration& reg);
QVR_COM_API HRESULT RegistryRemoveTypeLib(const GUID& libid);

}  // namespace qvr
