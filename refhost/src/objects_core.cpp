// References, reference lists, messages, and the item binding every registrable object shares.
#include "call.h"

namespace qvr::refhost {

using namespace detail;

// Set writes the name and the kind together, so both count as present afterwards. Any item bound
// to this reference then reports them through bound_name and bound_kind instead of falling back.
HRESULT HostItemRef::Set(BSTR n, int32_t k) {
    QVR_HOST_CALL("IHostItemRef", "Set", n, k);
    name = text_of(n);
    kind = k;
    return S_OK;
}

HRESULT HostItemRef::get_Kind(int32_t* k) {
    QVR_HOST_CALL("IHostItemRef", "Kind");
    return out_value(kind, k);
}

// The stored name is returned through out_text; a reference that Set never touched has no name to
// give.
HRESULT HostItemRef::get_Name(BSTR* n) {
    QVR_HOST_CALL("IHostItemRef", "Name");
    return out_text(name, n);
}

HRESULT HostRefList::Add(IHostItemRef* ref) {
    QVR_HOST_CALL("IHostRefList", "Add", ref);
    return append(items, ref);
}

HRESULT HostRefList::get_Count(int32_t* count) {
    QVR_HOST_CALL("IHostRefList", "Count");
    return out_count(items, count);
}

// The position goes unchanged to out_at, which decides the range rule for this list.
// HostMessageList::get_Item below checks its own range instead.
HRESULT HostRefList::get_Item(int32_t position, IHostItemRef** ref) {
    QVR_HOST_CALL("IHostRefList", "Item", position);
    return out_at(items, position, ref);
}

// Messages are kept as converted text in call order, with no check for duplicates.
HRESULT HostMessageList::Add(BSTR text) {
    QVR_HOST_CALL("IHostMessageList", "Add", text);
    texts.push_back(text_of(text));
    return S_OK;
}

HRESULT HostMessageList::get_Count(int32_t* count) {
    QVR_HOST_CALL("IHostMessageList", "Count");
    return out_count(texts, count);
}

HRESULT HostMessageList::get_Item(int32_t position, BSTR* text) {
    QVR_HOST_CALL("IHostMessageList", "Item", position);
    if (!text) return E_POINTER;
    *text = nullptr;
    // Positions start at 1: position 1 returns texts[0], and position texts.size() returns the
    // last message. Zero, negative values and anything past the end give DISP_E_BADINDEX, and the
    // caller's BSTR is already null at that point.
    if (position < 1 || static_cast<size_t>(position) > texts.size()) return DISP_E_BADINDEX;
    return out_text(texts[position - 1], text);
}

// ---- item binding ----

HostItem::HostItem(HostItemKind kind) : item_kind(kind), entry_(new HostItemEntry(*this)) {}

// The entry was created with new in the constructor and is deleted directly here. A pointer
// obtained from entry_interface must therefore not be used after its item is destroyed.
HostItem::~HostItem() { delete entry_; }

// If there is no bound reference, or the reference never got a name, the result is an empty
// string.
std::u16string HostItem::bound_name() const { return ref && ref->name ? *ref->name : std::u16string(); }
// If the item is unbound, or its reference has no kind, this falls back to the item's own
// item_kind. For example, an item bound to a reference made with Set(n, 7) reports 7, while an
// unbound item reports its item_kind cast to int32_t.
int32_t HostItem::bound_kind() const { return ref && ref->kind ? *ref->kind : static_cast<int32_t>(item_kind); }

IHostItemEntry* HostItem::entry_interface() { return entry_; }

// ref is replaced only after require_object succeeds. A rejected reference leaves the earlier
// binding in place.
HRESULT HostItem::bind(IHostItemRef* r) {
    ComPtr<HostItemRef> c;
    if (HRESULT hr = require_object(r, &c); FAILED(hr)) return hr;
    ref = std::move(c);
    return S_OK;
}

// register_args is written only after the reference is accepted, so a failed call changes neither
// ref nor register_args.
HRESULT HostItem::bind(IHostItemRef* r, int32_t a, int32_t b) {
    if (HRESULT hr = bind(r); FAILED(hr)) return hr;
    register_args = std::array<int32_t, 2>{a, b};
    return S_OK;
}

HRESULT HostItemEntry::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // class_iid is accepted along with the three fixed interfaces. On success the caller gets this
    // same object with one added reference; any other IID returns E_NOINTERFACE with *ppv null.
    if (riid == uuidof<IUnknown>() || riid == uuidof<IDispatch>() || riid == uuidof<IHostItemEntry>() ||
        riid == class_iid) {
        *ppv = this;
        AddRef();
        return S_OK;
    }
    return E_NOINTERFACE;
}

namespace {
// The bound item is asked for class C through entry.as. If that yields null, the caller gets
// DISP_E_TYPEMISMATCH and a null pointer; otherwise the caller gets the object itself with one
// added reference.
template <class C, class I>
HRESULT entry_as(const HostItemEntry& entry, I** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    C* c = entry.as<C>();
    if (!c) return DISP_E_TYPEMISMATCH;
    *out = c;
    c->AddRef();
    return S_OK;
}
}  // namespace

HRESULT HostItemEntry::get_Variable(IHostVariable** variable) {
    QVR_HOST_CALL("IHostItemEntry", "Variable");
    return entry_as<HostVariable>(*this, variable);
}

HRESULT HostItemEntry::get_AsArray(IHostArray** array) {
    QVR_HOST_CALL("IHostItemEntry", "AsArray");
    return entry_as<HostArray>(*this, array);
}

HRESULT HostItemEntry::get_AsCollection(IHostCollection** collection) {
    QVR_HOST_CALL("IHostItemEntry", "AsCollection");
    return entry_as<HostCollection>(*this, collection);
}

HRESULT HostItemEntry::get_Method(IHostMethod** method) {
    QVR_HOST_CALL("IHostItemEntry", "Method");
    return entry_as<HostMethod>(*this, method);
}

HRESULT HostItemEntry::get_Ref(IHostItemRef** out) {
    QVR_HOST_CALL("IHostItemEntry", "Ref");
    if (!out) return E_POINTER;
    // Each call builds a new reference and copies into it the name and kind the item reports right
    // now. A later Register on the item does not change a reference that was already returned.
    auto r = ComPtr<HostItemRef>::adopt(HostItemRef::create());
    if (!r) return E_OUTOFMEMORY;
    r->name = item_.bound_name();
    r->kind = item_.bound_kind();
    *out = r.detach();
    return S_OK;
}

}  // namespace qvr::refhost
