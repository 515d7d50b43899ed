// Host contract: menus, reference arrays, collections, relations, and the two kinds without items.
#pragma once

#include <qvr/host/model.h>

// Forward declarations let the container interfaces below name their list and element interfaces
// before those are defined.
struct IHostMenuItemList;
struct IHostMenuItem;
struct IHostArrayElementList;
struct IHostArrayElement;
struct IHostMemberList;
struct IHostMember;
struct IHostRefItemList;

// Menu-item qualifier indexes of IHostMenuItem.Qualifier.
enum HostMenuQualifier : int32_t { HOST_QUAL_DISPLAY_VALUE = 0, HOST_QUAL_READ_ONLY = 1 };

// A menu registers through an item reference and reads its entry back with get_Entry; its entries
// are not set one by one but live in a separate IHostMenuItemList object handed over whole by
// putref_Items.
struct IHostMenu : IDispatch {
    QVR_HOST_IID(60);
    virtual HRESULT Register(IHostItemRef* ref) = 0;
    virtual HRESULT get_Entry(IHostItemEntry** entry) = 0;
    virtual HRESULT put_Label(BSTR label) = 0;
    virtual HRESULT putref_Items(IHostMenuItemList* items) = 0;
    virtual HRESULT get_Items(IHostMenuItemList** items) = 0;

protected:
    // The destructor is protected and non-virtual, so no caller can delete an object through this
    // interface pointer; objects are released through the reference counting IDispatch inherits
    // from IUnknown. Every interface in these headers follows the same pattern.
    ~IHostMenu() = default;
};

struct IHostMenuItemList : IDispatch {
    QVR_HOST_IID(61);
    virtual HRESULT Add(IHostMenuItem* item, int32_t position, int32_t reserved) = 0;  // 0, 0: append
    virtual HRESULT get_Count(int32_t* count) = 0;

protected:
    ~IHostMenuItemList() = default;
};

struct IHostMenuItem : IDispatch {
    QVR_HOST_IID(62);
    virtual HRESULT putref_Ref(IHostItemRef* ref) = 0;  // null: empty reference
    // index is one of the HostMenuQualifier values; each qualifier is a separate flag, set or
    // cleared by its own call.
    virtual HRESULT put_Qualifier(int32_t index, VARIANT_BOOL flag) = 0;

protected:
    ~IHostMenuItem() = default;
};

// An array has the same shape as a menu, with an element list in place of a menu-item list and no
// label.
struct IHostArray : IDispatch {
    QVR_HOST_IID(63);
    virtual HRESULT Register(IHostItemRef* ref) = 0;
    virtual HRESULT get_Entry(IHostItemEntry** entry) = 0;
    virtual HRESULT putref_Elements(IHostArrayElementList* elements) = 0;
    virtual HRESULT get_Elements(IHostArrayElementList** elements) = 0;

protected:
    ~IHostArray() = default;
};

struct IHostArrayElementList : IDispatch {
    QVR_HOST_IID(64);
    virtual HRESULT Add(IHostArrayElement* element, int32_t position, int32_t reserved) = 0;  // 0, 0: append
    virtual HRESULT get_Count(int32_t* count) = 0;
    virtual HRESULT get_Item(int32_t position, IHostArrayElement** element) = 0;  // 1-based, list order

protected:
    ~IHostArrayElementList() = default;
};

struct IHostArrayElement : IDispatch {
    QVR_HOST_IID(65);
    // The element's own index value, set and read here, is distinct from the 1-based list position
    // that get_Item takes.
    virtual HRESULT put_Index(int32_t index) = 0;
    virtual HRESULT get_Index(int32_t* index) = 0;
    virtual HRESULT putref_Ref(IHostItemRef* ref) = 0;
    virtual HRESULT put_Description(BSTR text) = 0;
    virtual HRESULT put_Help(BSTR text) = 0;

protected:
    ~IHostArrayElement() = default;
};

struct IHostCollection : IDispatch {
    QVR_HOST_IID(66);
    virtual HRESULT Register(IHostItemRef* ref) = 0;
    virtual HRESULT get_Entry(IHostItemEntry** entry) = 0;
    virtual HRESULT put_Label(BSTR label) = 0;
    virtual HRESULT putref_Members(IHostMemberList* members) = 0;
    virtual HRESULT get_Members(IHostMemberList** members) = 0;

protected:
    ~IHostCollection() = default;
};

struct IHostMemberList : IDispatch {
    QVR_HOST_IID(67);
    // Members are added without the position arguments that menu items and array elements take.
    virtual HRESULT Add(IHostMember* member) = 0;
    virtual HRESULT get_Count(int32_t* count) = 0;

protected:
    ~IHostMemberList() = default;
};

struct IHostMember : IDispatch {
    QVR_HOST_IID(68);
    virtual HRESULT put_Name(BSTR name) = 0;
    virtual HRESULT putref_Ref(IHostItemRef* ref) = 0;
    virtual HRESULT put_Description(BSTR text) = 0;
    virtual HRESULT put_Help(BSTR text) = 0;

protected:
    ~IHostMember() = default;
};

struct IHostUnitRelation : IDispatch {
    QVR_HOST_IID(69);
    // Both relation kinds, like the write-as-one relation further down, register with two integers
    // after the reference rather than with the reference alone.
    virtual HRESULT Register(IHostItemRef* ref, int32_t a, int32_t b) = 0;
    virtual HRESULT get_Entry(IHostItemEntry** entry) = 0;
    // A unit relation holds one unit variable, given as an item reference, beside a list of item
    // references.
    virtual HRESULT putref_UnitVariable(IHostItemRef* unit) = 0;
    virtual HRESULT putref_Items(IHostRefItemList* items) = 0;
    virtual HRESULT get_Items(IHostRefItemList** items) = 0;

protected:
    ~IHostUnitRelation() = default;
};

// A refresh relation holds two separate reference lists, set and read independently: the refreshed
// items and the watched items.
struct IHostRefreshRelation : IDispatch {
    QVR_HOST_IID(70);
    virtual HRESULT Register(IHostItemRef* ref, int32_t a, int32_t b) = 0;
    virtual HRESULT get_Entry(IHostItemEntry** entry) = 0;
    virtual HRESULT putref_RefreshedItems(IHostRefItemList* items) = 0;
    virtual HRESULT get_RefreshedItems(IHostRefItemList** items) = 0;
    virtual HRESULT putref_WatchedItems(IHostRefItemList* items) = 0;
    virtual HRESULT get_WatchedItems(IHostRefItemList** items) = 0;

protected:
    ~IHostRefreshRelation() = default;
};

// The one list type both relations use; it stores item references directly, with no element object
// wrapped around each one as menu items and members have.
struct IHostRefItemList : IDispatch {
    QVR_HOST_IID(71);
    virtual HRESULT Add(IHostItemRef* ref) = 0;
    virtual HRESULT get_Count(int32_t* count) = 0;

protected:
    ~IHostRefItemList() = default;
};

// Parameter types only: this device has no edit displays and no write-as-one relations.
struct IHostEditDisplay : IDispatch {
    // Only registration and the entry exist here; the type carries no attributes of its own.
    QVR_HOST_IID(72);
    virtual HRESULT Register(IHostItemRef* ref) = 0;
    virtual HRESULT get_Entry(IHostItemEntry** entry) = 0;

protected:
    ~IHostEditDisplay() = default;
};

struct IHostWriteAsOneRelation : IDispatch {
    QVR_HOST_IID(73);
    virtual HRESULT Register(IHostItemRef* ref, int32_t a, int32_t b) = 0;
    virtual HRESULT get_Entry(IHostItemEntry** entry) = 0;

protected:
    ~IHostWriteAsOneRelation() = default;
};
