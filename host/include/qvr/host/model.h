// Host contract: the component model, kernel, item registry, references and reference lists.
// Declarations only; the host implements them, the module calls them.
#pragma once

#include <qvr/com.h>
#include <qvr/objects.h>

#define QVR_HOST_IID(n) QVR_IID(0x7E2C1000 + (n), 0x0305, 0x4A17, 0x8B, 0x3D, 0x51, 0x76, 0x00, 0x00, 0x00, (n))

struct IHostItemRef;
struct IHostItemEntry;
struct IHostItemRegistry;
struct IHostRefList;
struct IHostMessageList;
struct IHostVariable;
struct IHostArray;
struct IHostCollection;
struct IHostMethod;
struct IHostMethodContext;

// Item-kind codes of IHostItemRef.Set.
enum HostItemKind : int32_t {
    HOST_KIND_VARIABLE = 0,
    HOST_KIND_COMMAND = 1,
    HOST_KIND_MENU = 2,
    HOST_KIND_EDIT_DISPLAY = 3,
    HOST_KIND_METHOD = 4,
    HOST_KIND_REFRESH_RELATION = 5,
    HOST_KIND_UNIT_RELATION = 6,
    HOST_KIND_ARRAY = 8,
    HOST_KIND_COLLECTION = 9,
};

// An item's name and item-kind code.
struct IHostItemRef : IDispatch {
    QVR_HOST_IID(1);
    virtual HRESULT Set(BSTR name, int32_t kind) = 0;
    virtual HRESULT get_Kind(int32_t* kind) = 0;
    virtual HRESULT get_Name(BSTR* name) = 0;

protected:
    ~IHostItemRef() = default;
};

// The handle of one registered item.
struct IHostItemEntry : IDispatch {
    QVR_HOST_IID(2);
    virtual HRESULT get_Variable(IHostVariable** variable) = 0;
    virtual HRESULT get_AsArray(IHostArray** array) = 0;
    virtual HRESULT get_AsCollection(IHostCollection** collection) = 0;
    virtual HRESULT get_Ref(IHostItemRef** ref) = 0;
    virtual HRESULT get_Method(IHostMethod** method) = 0;

protected:
    ~IHostItemEntry() = default;
};

struct IHostItemRegistry : IDispatch {
    QVR_HOST_IID(3);
    virtual HRESULT Add(IHostItemEntry* entry) = 0;
    // The entry registered under the reference's name and kind; nothing (null, S_OK) when none.
    virtual HRESULT get_Item(IHostItemRef* ref, IHostItemEntry** entry) = 0;
    virtual HRESULT get_Count(int32_t* count) = 0;
    // By 1-based position in registration order.
    virtual HRESULT get_ItemAt(int32_t position, IHostItemEntry** entry) = 0;

protected:
    ~IHostItemRegistry() = default;
};

// An ordered list of references (the host's command and relation lists, action lists, abort methods).
struct IHostRefList : IDispatch {
    QVR_HOST_IID(4);
    virtual HRESULT Add(IHostItemRef* ref) = 0;
    virtual HRESULT get_Count(int32_t* count) = 0;
    virtual HRESULT get_Item(int32_t position, IHostItemRef** ref) = 0;  // 1-based

protected:
    ~IHostRefList() = default;
};

// The host's list of evaluation messages.
struct IHostMessageList : IDispatch {
    QVR_HOST_IID(5);
    virtual HRESULT Add(BSTR text) = 0;
    virtual HRESULT get_Count(int32_t* count) = 0;
    virtual HRESULT get_Item(int32_t position, BSTR* text) = 0;  // 1-based

protected:
    ~IHostMessageList() = default;
};

// The model given to every data-model call.
struct IHostComponentModel : IDispatch {
    QVR_HOST_IID(6);
    virtual HRESULT get_Registry(IHostItemRegistry** registry) = 0;
    // The builtins object of a method run; entry is the method's registry entry, passed by reference.
    virtual HRESULT get_MethodContext(IHostItemEntry** entry, BSTR name, IHostMethodContext** context) = 0;
    virtual HRESULT get_Messages(IHostMessageList** messages) = 0;

protected:
    ~IHostComponentModel() = default;
};

// Resolves references at compute and run time. Lookups that find nothing give a null result and S_OK
// (ArrayElement, CollectionMember); Variable, Array, Collection and Method fail for unregistered items.
struct IHostKernel : IDispatch {
    QVR_HOST_IID(7);
    virtual HRESULT Variable(IHostItemRef* ref, IHostVariable** variable) = 0;
    virtual HRESULT Array(IHostItemRef* ref, IHostArray** array) = 0;
    virtual HRESULT ArrayElement(IHostArray* array, VARIANT index, IHostItemEntry** element) = 0;
    virtual HRESULT Collection(IHostItemRef* ref, IHostCollection** collection) = 0;
    virtual HRESULT CollectionMember(IHostCollection* collection, BSTR member, IHostItemEntry** entry) = 0;
    virtual HRESULT Method(IHostItemRef* ref, IHostMethod** method) = 0;

protected:
    ~IHostKernel() = default;
};
