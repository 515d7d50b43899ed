// The reference host's objects: one concrete class per host interface. Each remembers what the module wrote
// and whether it was written at all: std::optional attributes are absent until written, and an optional
// reference holding null means "set to nothing". State is public for dumpers, tools and tests; only the
// module writes it through the interfaces.
#pragma once

#include <qvr/host/classes.h>
#include <qvr/impl.h>
#include <qvr/ptr.h>
#include <qvr/refhost/export.h>

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace qvr::refhost {

class HostItemRef;
class HostItemEntry;
class HostArray;
class HostMenuItem;

// The concrete object behind an interface pointer, if it is one of this library's objects of class C
// (a new reference), else null.
template <class C>
ComPtr<C> concrete(IUnknown* object) {
    ComPtr<C> out;
    if (object && SUCCEEDED(object->QueryInterface(C::class_iid, out.put_void()))) return out;
    return nullptr;
}

#define QVR_REFHOST_CLASS_IID(n)                                                                              \
    static constexpr IID class_iid{0x7E2C3000 + (n), 0x0305, 0x4C3A, {0x8E, 0x21, 0x51, 0x76, 0, 0, 0, (n)}}; \
    bool query_extra(REFIID riid, void** ppv) {                                                               \
        if (riid != class_iid) return false;                                                                  \
        *ppv = this;                                                                                          \
        return true;                                                                                          \
    }

// An item name and item-kind code.
class QVR_HOST_API HostItemRef final : public qvr::Object<HostItemRef, IHostItemRef> {
public:
    QVR_REFHOST_CLASS_IID(1)
    std::optional<std::u16string> name;
    std::optional<int32_t> kind;

    HRESULT Set(BSTR name, int32_t kind) override;
    HRESULT get_Kind(int32_t* kind) override;
    HRESULT get_Name(BSTR* name) override;
};

// An ordered list of references (command list, relation list, action lists, abort methods).
class QVR_HOST_API HostRefList final : public qvr::Object<HostRefList, IHostRefList> {
public:
    QVR_REFHOST_CLASS_IID(2)
    std::vector<ComPtr<HostItemRef>> items;

    HRESULT Add(IHostItemRef* ref) override;
    HRESULT get_Count(int32_t* count) override;
    HRESULT get_Item(int32_t position, IHostItemRef** ref) override;
};

class QVR_HOST_API HostMessageList final : public qvr::Object<HostMessageList, IHostMessageList> {
public:
    QVR_REFHOST_CLASS_IID(3)
    std::vector<std::u16string> texts;

    HRESULT Add(BSTR text) override;
    HRESULT get_Count(int32_t* count) override;
    HRESULT get_Item(int32_t position, BSTR* text) override;
};

// What every registrable item object has besides its attributes: the reference it was bound to with
// Register (and the two extra integers of commands and relations) and its registry entry.
class QVR_HOST_API HostItem {
public:
    explicit HostItem(HostItemKind kind);
    virtual ~HostItem();
    HostItem(const HostItem&) = delete;
    HostItem& operator=(const HostItem&) = delete;

    const HostItemKind item_kind;                         // the kind of this object's class
    ComPtr<HostItemRef> ref;                              // null until Register
    std::optional<std::array<int32_t, 2>> register_args;  // commands and relations only

    // The bound name, "" while unbound.
    std::u16string bound_name() const;
    // The kind of the bound reference, else the kind of this object's class.
    int32_t bound_kind() const;
    IHostItemEntry* entry_interface();

    virtual ULONG item_add_ref() = 0;
    virtual ULONG item_release() = 0;

protected:
    HRESULT bind(IHostItemRef* ref);
    HRESULT bind(IHostItemRef* ref, int32_t a, int32_t b);  // commands and relations: keeps a and b too

private:
    HostItemEntry* entry_;  // lives exactly as long as this item; its references count on the item
};

// The registry entry of one item. It shares its item's lifetime: holding the entry holds the item.
class QVR_HOST_API HostItemEntry final : public IHostItemEntry {
public:
    static constexpr IID class_iid{0x7E2C3000, 0x0305, 0x4C3A, {0x8E, 0x21, 0x51, 0x76, 0, 0, 0, 0xFF}};
    explicit HostItemEntry(HostItem& item) : item_(item) {}

    HostItem& item() const { return item_; }
    // The item object as its class, or null when the item is of another kind.
    template <class C>
    C* as() const {
        return item_.item_kind == C::kind ? static_cast<C*>(&item_) : nullptr;
    }

    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override { return item_.item_add_ref(); }
    ULONG Release() override { return item_.item_release(); }
    HRESULT GetTypeInfoCount(uint32_t* n) override { return n ? (*n = 0, S_OK) : E_POINTER; }
    HRESULT GetTypeInfo(uint32_t, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, OLECHAR**, uint32_t, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID, REFIID, LCID, uint16_t, DISPPARAMS*, VARIANT*, EXCEPINFO*, uint32_t*) override {
        return E_NOTIMPL;
    }

    // Each answers the item object when the item is of that kind; another kind fails with
    // DISP_E_TYPEMISMATCH.
    HRESULT get_Variable(IHostVariable** variable) override;
    HRESULT get_AsArray(IHostArray** array) override;
    HRESULT get_AsCollection(IHostCollection** collection) override;
    // A new reference holding the item's bound name and kind.
    HRESULT get_Ref(IHostItemRef** ref) override;
    HRESULT get_Method(IHostMethod** method) override;

private:
    HostItem& item_;
};

#define QVR_REFHOST_ITEM(C, K)                         \
    static constexpr HostItemKind kind = K;            \
    C() : HostItem(K) {}                               \
    ULONG item_add_ref() override { return AddRef(); } \
    ULONG item_release() override { return Release(); }

// ---- variables --------------------------------------------------------------------------------

// 13 members for a variable (or a bit's class set); an unwritten member reads false.
class QVR_HOST_API HostClassSet final : public qvr::Object<HostClassSet, IHostClassSet> {
public:
    QVR_REFHOST_CLASS_IID(10)
    std::array<std::optional<bool>, 13> flags;
    bool written() const;  // once any member was written

    HRESULT put_Flag(int32_t member, VARIANT_BOOL flag) override;
    HRESULT get_Flag(int32_t member, VARIANT_BOOL* flag) override;
};

class QVR_HOST_API HostEnumValue final : public qvr::Object<HostEnumValue, IHostEnumValue> {
public:
    QVR_REFHOST_CLASS_IID(11)
    std::optional<int32_t> value;
    std::optional<std::u16string> description;
    std::optional<std::u16string> help;

    HRESULT put_Value(int32_t value) override;
    HRESULT get_Value(int32_t* value) override;
    HRESULT put_Description(BSTR text) override;
    HRESULT get_Description(BSTR* text) override;
    HRESULT put_Help(BSTR text) override;
    HRESULT get_Help(BSTR* text) override;
};

class QVR_HOST_API HostOutputClass final : public qvr::Object<HostOutputClass, IHostOutputClass> {
public:
    QVR_REFHOST_CLASS_IID(12)
    std::optional<int32_t> output;
    std::map<int32_t, bool> flags;

    HRESULT put_Output(int32_t output) override;
    HRESULT put_Flag(int32_t index, VARIANT_BOOL flag) override;
};

class QVR_HOST_API HostOutputClassSet final : public qvr::Object<HostOutputClassSet, IHostOutputClassSet> {
public:
    QVR_REFHOST_CLASS_IID(13)
    std::vector<ComPtr<HostOutputClass>> items;

    HRESULT Add(IHostOutputClass* output_class) override;
};

class QVR_HOST_API HostStatusClassSet final : public qvr::Object<HostStatusClassSet, IHostStatusClassSet> {
public:
    QVR_REFHOST_CLASS_IID(14)
    std::map<int32_t, bool> flags;  // member index -> flag, as written
    std::optional<ComPtr<HostOutputClassSet>> output_classes;

    HRESULT put_Flag(int32_t member, VARIANT_BOOL flag) override;
    HRESULT putref_OutputClasses(IHostOutputClassSet* output_classes) override;
    HRESULT get_OutputClasses(IHostOutputClassSet** output_classes) override;
};

class QVR_HOST_API HostBitEnumValue final : public qvr::Object<HostBitEnumValue, IHostBitEnumValue> {
public:
    QVR_REFHOST_CLASS_IID(15)
    std::optional<int32_t> value;
    std::optional<std::u16string> description;
    std::optional<std::u16string> help;
    std::optional<ComPtr<HostItemRef>> action;
    std::optional<ComPtr<HostClassSet>> classes;
    std::optional<ComPtr<HostStatusClassSet>> status_classes;

    HRESULT put_Value(int32_t bit) override;
    HRESULT put_Description(BSTR text) override;
    HRESULT put_Help(BSTR text) override;
    HRESULT putref_Action(IHostItemRef* method) override;
    HRESULT putref_Classes(IHostClassSet* classes) override;
    HRESULT putref_StatusClasses(IHostStatusClassSet* status_classes) override;
    HRESULT get_StatusClasses(IHostStatusClassSet** status_classes) override;
};

class QVR_HOST_API HostIndexValueList final : public qvr::Object<HostIndexValueList, IHostIndexValueList> {
public:
    QVR_REFHOST_CLASS_IID(16)
    std::vector<Variant> values;

    HRESULT Add(VARIANT index) override;
    HRESULT get_Count(int32_t* count) override;
};

class QVR_HOST_API HostVarType final : public qvr::Object<HostVarType, IHostVarType> {
public:
    QVR_REFHOST_CLASS_IID(17)
    struct EnumEntry {
        int32_t key;  // the value given to AddEnumValue
        ComPtr<HostEnumValue> value;
    };
    struct BitEntry {
        int32_t key;  // the bit given to AddBitEnumValue
        ComPtr<HostBitEnumValue> value;
    };
    std::optional<int32_t> code;
    std::optional<int16_t> size;
    std::optional<Variant> scaling_factor;
    std::optional<std::u16string> display_format;
    std::optional<std::u16string> edit_format;
    std::optional<int16_t> numeric_option;
    std::map<int32_t, Variant> min_values;  // by range index
    std::map<int32_t, Variant> max_values;
    std::optional<int32_t> largest_enum_value;
    std::optional<int32_t> largest_bit_value;
    std::vector<EnumEntry> enum_values;  // in the order added since LargestEnumValue was last written
    std::vector<BitEntry> bit_values;
    std::optional<ComPtr<HostArray>> indexed_array;
    std::optional<ComPtr<HostIndexValueList>> index_values;

    bool written() const;  // once any attribute was written or any value added

    HRESULT put_TypeCode(int32_t code) override;
    HRESULT get_TypeCode(int32_t* code) override;
    HRESULT put_Size(int16_t size) override;
    HRESULT get_Size(int16_t* size) override;
    HRESULT put_ScalingFactor(VARIANT factor) override;
    HRESULT put_DisplayFormat(BSTR format) override;
    HRESULT put_EditFormat(BSTR format) override;
    HRESULT put_NumericOption(int16_t option) override;
    HRESULT put_MinValue(int32_t range, VARIANT bound) override;
    HRESULT put_MaxValue(int32_t range, VARIANT bound) override;
    HRESULT put_LargestEnumValue(int32_t value) override;
    HRESULT put_LargestBitValue(int32_t value) override;
    // The first enumeration value object whose value equals `value` (its written Value, else the value it
    // was added under); DISP_E_BADINDEX when there is none.
    HRESULT get_EnumValue(int32_t value, IHostEnumValue** enum_value) override;
    HRESULT AddEnumValue(int32_t value, IHostEnumValue* enum_value) override;
    HRESULT AddBitEnumValue(int32_t bit, IHostBitEnumValue* bit_value) override;
    HRESULT putref_IndexedArray(IHostArray* array) override;
    HRESULT get_IndexedArray(IHostArray** array) override;
    HRESULT putref_IndexValues(IHostIndexValueList* values) override;
    HRESULT get_IndexValues(IHostIndexValueList** values) override;
};

class QVR_HOST_API HostVariable final : public qvr::Object<HostVariable, IHostVariable>, public HostItem {
public:
    QVR_REFHOST_CLASS_IID(18)
    QVR_REFHOST_ITEM(HostVariable, HOST_KIND_VARIABLE)
    struct ActionList {
        ComPtr<HostRefList> list;  // null when set to nothing
        int32_t a = 0;
        int32_t b = 0;
    };
    std::optional<std::u16string> label;
    std::optional<std::u16string> help;
    ComPtr<HostClassSet> classes = ComPtr<HostClassSet>::adopt(HostClassSet::create());  // written(): see there
    std::array<std::optional<bool>, 2> handling;                                         // 0 WRITE, 1 READ
    // A new variable holds an empty type descriptor, which non-FLOAT variables write into; FLOAT variables
    // replace it. Null once set to nothing.
    std::optional<ComPtr<HostVarType>> type = ComPtr<HostVarType>::adopt(HostVarType::create());
    const HostVarType* type_descriptor() const { return type && *type ? type->get() : nullptr; }
    std::optional<std::u16string> constant_unit;
    std::optional<ActionList> pre_edit_actions;
    std::optional<ActionList> post_edit_actions;
    std::optional<bool> validity;  // reads true while never written
    Variant value;                 // the current value the host holds (empty until set)

    bool handling_written() const { return handling[0].has_value() || handling[1].has_value(); }

    HRESULT Register(IHostItemRef* ref) override;
    HRESULT get_Entry(IHostItemEntry** entry) override;
    HRESULT put_Label(BSTR label) override;
    HRESULT put_Help(BSTR help) override;
    HRESULT get_Classes(IHostClassSet** classes) override;
    HRESULT put_Handling(int32_t flag_index, VARIANT_BOOL flag) override;
    HRESULT get_Handling(int32_t flag_index, VARIANT_BOOL* flag) override;
    HRESULT get_Type(IHostVarType** type) override;
    HRESULT putref_Type(IHostVarType* type) override;
    HRESULT put_ConstantUnit(BSTR unit) override;
    HRESULT PostEditActions(IHostRefList* actions, int32_t a, int32_t b) override;
    HRESULT PreEditActions(IHostRefList* actions, int32_t a, int32_t b) override;
    HRESULT put_Validity(VARIANT_BOOL valid) override;
    HRESULT get_Validity(VARIANT_BOOL* valid) override;
    HRESULT get_Value(VARIANT* value) override;
    HRESULT put_Value(VARIANT value) override;
};

// ---- commands ---------------------------------------------------------------------------------

class QVR_HOST_API HostDataItem final : public qvr::Object<HostDataItem, IHostDataItem> {
public:
    QVR_REFHOST_CLASS_IID(20)
    std::optional<int32_t> kind;
    std::optional<int16_t> constant;
    std::optional<ComPtr<HostItemRef>> ref;
    std::optional<int32_t> mask;
    std::optional<bool> index_qualifier;
    std::optional<bool> info_qualifier;

    HRESULT put_Kind(int32_t kind) override;
    HRESULT put_Constant(int16_t constant) override;
    HRESULT putref_Ref(IHostItemRef* ref) override;
    HRESULT put_Mask(int32_t mask) override;
    HRESULT put_IndexQualifier(VARIANT_BOOL flag) override;
    HRESULT put_InfoQualifier(VARIANT_BOOL flag) override;
};

// Add(item, position, reserved): position 0 appends, position p >= 1 inserts before the p-th item
// (p = count + 1 appends); a position past that fails with DISP_E_BADINDEX.
class QVR_HOST_API HostDataItemList final : public qvr::Object<HostDataItemList, IHostDataItemList> {
public:
    QVR_REFHOST_CLASS_IID(21)
    std::vector<ComPtr<HostDataItem>> items;

    HRESULT Add(IHostDataItem* item, int32_t position, int32_t reserved) override;
    HRESULT get_Count(int32_t* count) override;
};

class QVR_HOST_API HostTransaction final : public qvr::Object<HostTransaction, IHostTransaction> {
public:
    QVR_REFHOST_CLASS_IID(22)
    std::optional<int32_t> number;
    std::optional<ComPtr<HostDataItemList>> request;
    std::optional<ComPtr<HostDataItemList>> reply;

    HRESULT put_Number(int32_t number) override;
    HRESULT putref_Request(IHostDataItemList* items) override;
    HRESULT get_Request(IHostDataItemList** items) override;
    HRESULT putref_Reply(IHostDataItemList* items) override;
    HRESULT get_Reply(IHostDataItemList** items) override;
};

class QVR_HOST_API HostTransactionList final : public qvr::Object<HostTransactionList, IHostTransactionList> {
public:
    QVR_REFHOST_CLASS_IID(23)
    std::vector<ComPtr<HostTransaction>> items;

    HRESULT Add(IHostTransaction* transaction) override;
    HRESULT get_Count(int32_t* count) override;
};

class QVR_HOST_API HostResponseCode final : public qvr::Object<HostResponseCode, IHostResponseCode> {
public:
    QVR_REFHOST_CLASS_IID(24)
    std::optional<int32_t> value;
    std::optional<int32_t> type;
    std::optional<std::u16string> description;
    std::optional<std::u16string> help;

    HRESULT put_Value(int32_t value) override;
    HRESULT put_Type(int32_t type) override;
    HRESULT put_Description(BSTR text) override;
    HRESULT put_Help(BSTR text) override;
};

class QVR_HOST_API HostResponseCodeList final : public qvr::Object<HostResponseCodeList, IHostResponseCodeList> {
public:
    QVR_REFHOST_CLASS_IID(25)
    std::vector<ComPtr<HostResponseCode>> items;

    HRESULT Add(IHostResponseCode* code) override;
    HRESULT get_Count(int32_t* count) override;
};

class QVR_HOST_API HostCommand final : public qvr::Object<HostCommand, IHostCommand>, public HostItem {
public:
    QVR_REFHOST_CLASS_IID(26)
    QVR_REFHOST_ITEM(HostCommand, HOST_KIND_COMMAND)
    std::optional<int32_t> number;
    std::optional<int32_t> operation;
    // The command's own list: the module appends to it, so it grows with every computation.
    ComPtr<HostTransactionList> transactions = ComPtr<HostTransactionList>::adopt(HostTransactionList::create());
    std::optional<ComPtr<HostResponseCodeList>> response_codes;  // replaced on every computation

    HRESULT Register(IHostItemRef* ref, int32_t a, int32_t b) override;
    HRESULT get_Entry(IHostItemEntry** entry) override;
    HRESULT put_Number(int32_t number) override;
    HRESULT get_Number(int32_t* number) override;
    HRESULT put_Operation(int32_t operation) override;
    HRESULT get_Transactions(IHostTransactionList** transactions) override;
    HRESULT putref_ResponseCodes(IHostResponseCodeList* codes) override;
    HRESULT get_ResponseCodes(IHostResponseCodeList** codes) override;
};

// ---- presentation -----------------------------------------------------------------------------

class QVR_HOST_API HostMenuItem final : public qvr::Object<HostMenuItem, IHostMenuItem> {
public:
    QVR_REFHOST_CLASS_IID(30)
    std::optional<ComPtr<HostItemRef>> ref;  // absent / set to nothing (null) / set
    std::map<int32_t, bool> qualifiers;      // 0 DISPLAY_VALUE, 1 READ_ONLY, as written

    HRESULT putref_Ref(IHostItemRef* ref) override;
    HRESULT put_Qualifier(int32_t index, VARIANT_BOOL flag) override;
};

// Add as HostDataItemList.Add.
class QVR_HOST_API HostMenuItemList final : public qvr::Object<HostMenuItemList, IHostMenuItemList> {
public:
    QVR_REFHOST_CLASS_IID(31)
    std::vector<ComPtr<HostMenuItem>> items;

    HRESULT Add(IHostMenuItem* item, int32_t position, int32_t reserved) override;
    HRESULT get_Count(int32_t* count) override;
};

class QVR_HOST_API HostMenu final : public qvr::Object<HostMenu, IHostMenu>, public HostItem {
public:
    QVR_REFHOST_CLASS_IID(32)
    QVR_REFHOST_ITEM(HostMenu, HOST_KIND_MENU)
    std::optional<std::u16string> label;
    std::optional<ComPtr<HostMenuItemList>> items;

    HRESULT Register(IHostItemRef* ref) override;
    HRESULT get_Entry(IHostItemEntry** entry) override;
    HRESULT put_Label(BSTR label) override;
    HRESULT putref_Items(IHostMenuItemList* items) override;
    HRESULT get_Items(IHostMenuItemList** items) override;
};

class QVR_HOST_API HostArrayElement final : public qvr::Object<HostArrayElement, IHostArrayElement> {
public:
    QVR_REFHOST_CLASS_IID(33)
    std::optional<int32_t> index;
    std::optional<ComPtr<HostItemRef>> ref;
    std::optional<std::u16string> description;
    std::optional<std::u16string> help;

    HRESULT put_Index(int32_t index) override;
    HRESULT get_Index(int32_t* index) override;
    HRESULT putref_Ref(IHostItemRef* ref) override;
    HRESULT put_Description(BSTR text) override;
    HRESULT put_Help(BSTR text) override;
};

// Add as HostDataItemList.Add.
class QVR_HOST_API HostArrayElementList final : public qvr::Object<HostArrayElementList, IHostArrayElementList> {
public:
    QVR_REFHOST_CLASS_IID(34)
    std::vector<ComPtr<HostArrayElement>> items;

    HRESULT Add(IHostArrayElement* element, int32_t position, int32_t reserved) override;
    HRESULT get_Count(int32_t* count) override;
    HRESULT get_Item(int32_t position, IHostArrayElement** element) override;
};

class QVR_HOST_API HostArray final : public qvr::Object<HostArray, IHostArray>, public HostItem {
public:
    QVR_REFHOST_CLASS_IID(35)
    QVR_REFHOST_ITEM(HostArray, HOST_KIND_ARRAY)
    std::optional<ComPtr<HostArrayElementList>> elements;

    HRESULT Register(IHostItemRef* ref) override;
    HRESULT get_Entry(IHostItemEntry** entry) override;
    HRESULT putref_Elements(IHostArrayElementList* elements) override;
    HRESULT get_Elements(IHostArrayElementList** elements) override;
};

class QVR_HOST_API HostMember final : public qvr::Object<HostMember, IHostMember> {
public:
    QVR_REFHOST_CLASS_IID(36)
    std::optional<std::u16string> name;
    std::optional<ComPtr<HostItemRef>> ref;
    std::optional<std::u16string> description;
    std::optional<std::u16string> help;

    HRESULT put_Name(BSTR name) override;
    HRESULT putref_Ref(IHostItemRef* ref) override;
    HRESULT put_Description(BSTR text) override;
    HRESULT put_Help(BSTR text) override;
};

class QVR_HOST_API HostMemberList final : public qvr::Object<HostMemberList, IHostMemberList> {
public:
    QVR_REFHOST_CLASS_IID(37)
    std::vector<ComPtr<HostMember>> items;

    HRESULT Add(IHostMember* member) override;
    HRESULT get_Count(int32_t* count) override;
};

class QVR_HOST_API HostCollection final : public qvr::Object<HostCollection, IHostCollection>, public HostItem {
public:
    QVR_REFHOST_CLASS_IID(38)
    QVR_REFHOST_ITEM(HostCollection, HOST_KIND_COLLECTION)
    std::optional<std::u16string> label;
    std::optional<ComPtr<HostMemberList>> members;

    HRESULT Register(IHostItemRef* ref) override;
    HRESULT get_Entry(IHostItemEntry** entry) override;
    HRESULT put_Label(BSTR label) override;
    HRESULT putref_Members(IHostMemberList* members) override;
    HRESULT get_Members(IHostMemberList** members) override;
};

class QVR_HOST_API HostRefItemList final : public qvr::Object<HostRefItemList, IHostRefItemList> {
public:
    QVR_REFHOST_CLASS_IID(39)
    std::vector<ComPtr<HostItemRef>> items;

    HRESULT Add(IHostItemRef* ref) override;
    HRESULT get_Count(int32_t* count) override;
};

class QVR_HOST_API HostUnitRelation final : public qvr::Object<HostUnitRelation, IHostUnitRelation>, public HostItem {
public:
    QVR_REFHOST_CLASS_IID(40)
    QVR_REFHOST_ITEM(HostUnitRelation, HOST_KIND_UNIT_RELATION)
    std::optional<ComPtr<HostItemRef>> unit_variable;
    std::optional<ComPtr<HostRefItemList>> items;

    HRESULT Register(IHostItemRef* ref, int32_t a, int32_t b) override;
    HRESULT get_Entry(IHostItemEntry** entry) override;
    HRESULT putref_UnitVariable(IHostItemRef* unit) override;
    HRESULT putref_Items(IHostRefItemList* items) override;
    HRESULT get_Items(IHostRefItemList** items) override;
};

class QVR_HOST_API HostRefreshRelation final : public qvr::Object<HostRefreshRelation, IHostRefreshRelation>,
                                               public HostItem {
public:
    QVR_REFHOST_CLASS_IID(41)
    QVR_REFHOST_ITEM(HostRefreshRelation, HOST_KIND_REFRESH_RELATION)
    std::optional<ComPtr<HostRefItemList>> refreshed_items;
    std::optional<ComPtr<HostRefItemList>> watched_items;

    HRESULT Register(IHostItemRef* ref, int32_t a, int32_t b) override;
    HRESULT get_Entry(IHostItemEntry** entry) override;
    HRESULT putref_RefreshedItems(IHostRefItemList* items) override;
    HRESULT get_RefreshedItems(IHostRefItemList** items) override;
    HRESULT putref_WatchedItems(IHostRefItemList* items) override;
    HRESULT get_WatchedItems(IHostRefItemList** items) override;
};

// Parameter types only: the description has no such items, but the operations take the objects.
class QVR_HOST_API HostEditDisplay final : public qvr::Object<HostEditDisplay, IHostEditDisplay>, public HostItem {
public:
    QVR_REFHOST_CLASS_IID(42)
    QVR_REFHOST_ITEM(HostEditDisplay, HOST_KIND_EDIT_DISPLAY)
    HRESULT Register(IHostItemRef* ref) override;
    HRESULT get_Entry(IHostItemEntry** entry) override;
};

// Write-as-one relations have no item-kind code, so they cannot be registered; the object only remembers
// what Register was given.
class QVR_HOST_API HostWriteAsOneRelation final : public qvr::Object<HostWriteAsOneRelation, IHostWriteAsOneRelation> {
public:
    QVR_REFHOST_CLASS_IID(43)
    ComPtr<HostItemRef> ref;
    std::optional<std::array<int32_t, 2>> register_args;
    HRESULT Register(IHostItemRef* ref, int32_t a, int32_t b) override;
    HRESULT get_Entry(IHostItemEntry** entry) override;  // E_NOTIMPL: never registered
};

// ---- methods ----------------------------------------------------------------------------------

class QVR_HOST_API HostMethodClassSet final : public qvr::Object<HostMethodClassSet, IHostMethodClassSet> {
public:
    QVR_REFHOST_CLASS_IID(50)
    std::array<std::optional<bool>, 11> flags;
    bool written() const;

    HRESULT put_Flag(int32_t member, VARIANT_BOOL flag) override;
};

class QVR_HOST_API HostMethod final : public qvr::Object<HostMethod, IHostMethod>, public HostItem {
public:
    QVR_REFHOST_CLASS_IID(51)
    QVR_REFHOST_ITEM(HostMethod, HOST_KIND_METHOD)
    std::optional<bool> validity;  // reads true while never written
    std::optional<std::u16string> label;
    std::optional<std::u16string> help;
    ComPtr<HostMethodClassSet> classes = ComPtr<HostMethodClassSet>::adopt(HostMethodClassSet::create());

    HRESULT Register(IHostItemRef* ref) override;
    HRESULT get_Entry(IHostItemEntry** entry) override;
    HRESULT put_Validity(VARIANT_BOOL valid) override;
    HRESULT get_Validity(VARIANT_BOOL* valid) override;
    HRESULT put_Label(BSTR label) override;
    HRESULT put_Help(BSTR help) override;
    HRESULT get_Classes(IHostMethodClassSet** classes) override;
};

// Status bytes of a sent command; Size resizes (new bytes 0); Item outside the size fails with
// DISP_E_BADINDEX.
class QVR_HOST_API HostCommStatus final : public qvr::Object<HostCommStatus, IHostCommStatus> {
public:
    QVR_REFHOST_CLASS_IID(52)
    std::vector<uint8_t> bytes;

    HRESULT put_Size(int32_t size) override;
    HRESULT get_Size(int32_t* size) override;
    HRESULT get_Item(int32_t index, uint8_t* byte) override;
    HRESULT put_Item(int32_t index, uint8_t byte) override;
};

#undef QVR_REFHOST_ITEM

// Registers the class factories of every creatable host class (classes.h) with the platform. Runs once when
// the library is loaded; calling it again does nothing.
QVR_HOST_API void register_host_classes();

}  // namespace qvr::refhost
