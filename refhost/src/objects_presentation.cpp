// Menus, reference arrays, collections and relations.
#include "call.h"

namespace qvr::refhost {

using namespace detail;

// The reference is stored by take_object, and its result is returned to the caller, as with the
// other putref setters in this file.
HRESULT HostMenuItem::putref_Ref(IHostItemRef* r) {
    QVR_HOST_CALL("IHostMenuItem", "Ref", r);
    return take_object(r, &ref);
}

HRESULT HostMenuItem::put_Qualifier(int32_t index, VARIANT_BOOL flag) {
    QVR_HOST_CALL("IHostMenuItem", "Qualifier", index, Bool{flag});
    // There are exactly two qualifier slots, at indices 0 and 1. Any other index returns
    // DISP_E_BADINDEX and leaves qualifiers untouched.
    if (index < 0 || index > 1) return DISP_E_BADINDEX;
    qualifiers[index] = is_true(flag);
    return S_OK;
}

// As with data items, reserved goes only to QVR_HOST_CALL. Placement depends on item and position
// through insert_at.
HRESULT HostMenuItemList::Add(IHostMenuItem* item, int32_t position, int32_t reserved) {
    QVR_HOST_CALL("IHostMenuItemList", "Add", item, position, reserved);
    return insert_at(items, item, position);
}

HRESULT HostMenuItemList::get_Count(int32_t* count) {
    QVR_HOST_CALL("IHostMenuItemList", "Count");
    return out_count(items, count);
}

// A menu registers with a reference alone. The one-argument bind leaves register_args as it was,
// unlike the Register of commands and relations.
HRESULT HostMenu::Register(IHostItemRef* r) {
    QVR_HOST_CALL("IHostMenu", "Register", r);
    return bind(r);
}

// give_entry receives this menu, so the entry it returns reports this menu's bound name and kind.
HRESULT HostMenu::get_Entry(IHostItemEntry** out) {
    QVR_HOST_CALL("IHostMenu", "Entry");
    return give_entry(*this, out);
}

HRESULT HostMenu::put_Label(BSTR text) {
    QVR_HOST_CALL("IHostMenu", "Label", text);
    label = text_of(text);
    return S_OK;
}

// The item list is stored by take_object, and get_Items returns that same stored list through
// out_object.
HRESULT HostMenu::putref_Items(IHostMenuItemList* list) {
    QVR_HOST_CALL("IHostMenu", "Items", list);
    return take_object(list, &items);
}

HRESULT HostMenu::get_Items(IHostMenuItemList** list) {
    QVR_HOST_CALL("IHostMenu", "Items");
    return out_object(items, list);
}

// The index is stored as given. Nothing here ties it to the element's position in its list, since
// that position comes separately from Add.
HRESULT HostArrayElement::put_Index(int32_t i) {
    QVR_HOST_CALL("IHostArrayElement", "Index", i);
    index = i;
    return S_OK;
}

HRESULT HostArrayElement::get_Index(int32_t* i) {
    QVR_HOST_CALL("IHostArrayElement", "Index");
    return out_value(index, i);
}

HRESULT HostArrayElement::putref_Ref(IHostItemRef* r) {
    QVR_HOST_CALL("IHostArrayElement", "Ref", r);
    return take_object(r, &ref);
}

HRESULT HostArrayElement::put_Description(BSTR text) {
    QVR_HOST_CALL("IHostArrayElement", "Description", text);
    description = text_of(text);
    return S_OK;
}

HRESULT HostArrayElement::put_Help(BSTR text) {
    QVR_HOST_CALL("IHostArrayElement", "Help", text);
    help = text_of(text);
    return S_OK;
}

// reserved goes only to QVR_HOST_CALL. The element's place in items comes from position, through
// insert_at.
HRESULT HostArrayElementList::Add(IHostArrayElement* element, int32_t position, int32_t reserved) {
    QVR_HOST_CALL("IHostArrayElementList", "Add", element, position, reserved);
    return insert_at(items, element, position);
}

HRESULT HostArrayElementList::get_Count(int32_t* count) {
    QVR_HOST_CALL("IHostArrayElementList", "Count");
    return out_count(items, count);
}

// The position goes unchanged to out_at, which applies the range rule for this list.
HRESULT HostArrayElementList::get_Item(int32_t position, IHostArrayElement** element) {
    QVR_HOST_CALL("IHostArrayElementList", "Item", position);
    return out_at(items, position, element);
}

HRESULT HostArray::Register(IHostItemRef* r) {
    QVR_HOST_CALL("IHostArray", "Register", r);
    return bind(r);
}

HRESULT HostArray::get_Entry(IHostItemEntry** out) {
    QVR_HOST_CALL("IHostArray", "Entry");
    return give_entry(*this, out);
}

// The element list is stored by take_object, and get_Elements hands back that same stored object.
HRESULT HostArray::putref_Elements(IHostArrayElementList* list) {
    QVR_HOST_CALL("IHostArray", "Elements", list);
    return take_object(list, &elements);
}

HRESULT HostArray::get_Elements(IHostArrayElementList** list) {
    QVR_HOST_CALL("IHostArray", "Elements");
    return out_object(elements, list);
}

// The member's name is plain text stored on the member. It is separate from the name held by any
// reference given through putref_Ref.
HRESULT HostMember::put_Name(BSTR text) {
    QVR_HOST_CALL("IHostMember", "Name", text);
    name = text_of(text);
    return S_OK;
}

HRESULT HostMember::putref_Ref(IHostItemRef* r) {
    QVR_HOST_CALL("IHostMember", "Ref", r);
    return take_object(r, &ref);
}

HRESULT HostMember::put_Description(BSTR text) {
    QVR_HOST_CALL("IHostMember", "Description", text);
    description = text_of(text);
    return S_OK;
}

HRESULT HostMember::put_Help(BSTR text) {
    QVR_HOST_CALL("IHostMember", "Help", text);
    help = text_of(text);
    return S_OK;
}

// Members are appended in call order with no position argument, unlike array elements and menu
// items.
HRESULT HostMemberList::Add(IHostMember* member) {
    QVR_HOST_CALL("IHostMemberList", "Add", member);
    return append(items, member);
}

HRESULT HostMemberList::get_Count(int32_t* count) {
    QVR_HOST_CALL("IHostMemberList", "Count");
    return out_count(items, count);
}

// A collection registers with a reference alone, so register_args stays as it was.
HRESULT HostCollection::Register(IHostItemRef* r) {
    QVR_HOST_CALL("IHostCollection", "Register", r);
    return bind(r);
}

HRESULT HostCollection::get_Entry(IHostItemEntry** out) {
    QVR_HOST_CALL("IHostCollection", "Entry");
    return give_entry(*this, out);
}

HRESULT HostCollection::put_Label(BSTR text) {
    QVR_HOST_CALL("IHostCollection", "Label", text);
    label = text_of(text);
    return S_OK;
}

// The member list is stored by take_object and returned unchanged by get_Members.
HRESULT HostCollection::putref_Members(IHostMemberList* list) {
    QVR_HOST_CALL("IHostCollection", "Members", list);
    return take_object(list, &members);
}

HRESULT HostCollection::get_Members(IHostMemberList** list) {
    QVR_HOST_CALL("IHostCollection", "Members");
    return out_object(members, list);
}

// References are appended in call order, and the same reference can be added more than once.
HRESULT HostRefItemList::Add(IHostItemRef* r) {
    QVR_HOST_CALL("IHostRefItemList", "Add", r);
    return append(items, r);
}

HRESULT HostRefItemList::get_Count(int32_t* count) {
    QVR_HOST_CALL("IHostRefItemList", "Count");
    return out_count(items, count);
}

// Relations take two extra Register arguments. bind keeps them in register_args only after the
// reference is accepted.
HRESULT HostUnitRelation::Register(IHostItemRef* r, int32_t a, int32_t b) {
    QVR_HOST_CALL("IHostUnitRelation", "Register", r, a, b);
    return bind(r, a, b);
}

HRESULT HostUnitRelation::get_Entry(IHostItemEntry** out) {
    QVR_HOST_CALL("IHostUnitRelation", "Entry");
    return give_entry(*this, out);
}

// The unit variable is held as a reference object stored by take_object. It is not bound the way
// Register binds the relation itself.
HRESULT HostUnitRelation::putref_UnitVariable(IHostItemRef* unit) {
    QVR_HOST_CALL("IHostUnitRelation", "UnitVariable", unit);
    return take_object(unit, &unit_variable);
}

// The item list is stored by take_object, and get_Items returns that same list through out_object.
HRESULT HostUnitRelation::putref_Items(IHostRefItemList* list) {
    QVR_HOST_CALL("IHostUnitRelation", "Items", list);
    return take_object(list, &items);
}

HRESULT HostUnitRelation::get_Items(IHostRefItemList** list) {
    QVR_HOST_CALL("IHostUnitRelation", "Items");
    return out_object(items, list);
}

HRESULT HostRefreshRelation::Register(IHostItemRef* r, int32_t a, int32_t b) {
    QVR_HOST_CALL("IHostRefreshRelation", "Register", r, a, b);
    return bind(r, a, b);
}

HRESULT HostRefreshRelation::get_Entry(IHostItemEntry** out) {
    QVR_HOST_CALL("IHostRefreshRelation", "Entry");
    return give_entry(*this, out);
}

// Refreshed items and watched items are two independent lists. Setting one leaves the other as it
// was.
HRESULT HostRefreshRelation::putref_RefreshedItems(IHostRefItemList* list) {
    QVR_HOST_CALL("IHostRefreshRelation", "RefreshedItems", list);
    return take_object(list, &refreshed_items);
}

HRESULT HostRefreshRelation::get_RefreshedItems(IHostRefItemList** list) {
    QVR_HOST_CALL("IHostRefreshRelation", "RefreshedItems");
    return out_object(refreshed_items, list);
}

HRESULT HostRefreshRelation::putref_WatchedItems(IHostRefItemList* list) {
    QVR_HOST_CALL("IHostRefreshRelation", "WatchedItems", list);
    return take_object(list, &watched_items);
}

HRESULT HostRefreshRelation::get_WatchedItems(IHostRefItemList** list) {
    QVR_HOST_CALL("IHostRefreshRelation", "WatchedItems");
    return out_object(watched_items, list);
}

// The edit display registers with a reference alone, through the one-argument bind.
HRESULT HostEditDisplay::Register(IHostItemRef* r) {
    QVR_HOST_CALL("IHostEditDisplay", "Register", r);
    return bind(r);
}

HRESULT HostEditDisplay::get_Entry(IHostItemEntry** out) {
    QVR_HOST_CALL("IHostEditDisplay", "Entry");
    return give_entry(*this, out);
}

HRESULT HostWriteAsOneRelation::Register(IHostItemRef* r, int32_t a, int32_t b) {
    QVR_HOST_CALL("IHostWriteAsOneRelation", "Register", r, a, b);
    // Unlike the other relations, this writes ref directly through require_object instead of
    // calling bind. It stores a and b in register_args only after that succeeds.
    if (HRESULT hr = require_object(r, &ref); FAILED(hr)) return hr;
    register_args = std::array<int32_t, 2>{a, b};
    return S_OK;
}

HRESULT HostWriteAsOneRelation::get_Entry(IHostItemEntry** out) {
    QVR_HOST_CALL("IHostWriteAsOneRelation", "Entry");
    if (!out) return E_POINTER;
    *out = nullptr;
    return E_NOTIMPL;
}

}  // namespace qvr::refhost
