// Variables, their types, class sets, enumeration and bit-enumeration values.
#include "call.h"

#include <algorithm>

namespace qvr::refhost {

using namespace detail;

// ---- class sets ----

bool HostClassSet::written() const {
    // True once any flag has been set, whether to true or to false.
    return std::ranges::any_of(flags, [](const std::optional<bool>& f) { return f.has_value(); });
}

HRESULT HostClassSet::put_Flag(int32_t member, VARIANT_BOOL flag) {
    QVR_HOST_CALL("IHostClassSet", "Flag", member, Bool{flag});
    // member is an index starting at 0 and limited by flags.size(). An index out of range returns
    // DISP_E_BADINDEX before anything is written.
    if (member < 0 || member >= static_cast<int32_t>(flags.size())) return DISP_E_BADINDEX;
    flags[member] = is_true(flag);
    return S_OK;
}

HRESULT HostClassSet::get_Flag(int32_t member, VARIANT_BOOL* flag) {
    QVR_HOST_CALL("IHostClassSet", "Flag", member);
    // The null check runs before the range check, so a null out pointer gives E_POINTER even when
    // member is also out of range. The stored optional goes to out_bool together with false.
    if (!flag) return E_POINTER;
    if (member < 0 || member >= static_cast<int32_t>(flags.size())) return DISP_E_BADINDEX;
    return out_bool(flags[member], false, flag);
}

// ---- enumeration values ----

HRESULT HostEnumValue::put_Value(int32_t v) {
    QVR_HOST_CALL("IHostEnumValue", "Value", v);
    value = v;
    return S_OK;
}

// Returns, through out_value, the value last written by put_Value. HostVarType::get_EnumValue
// matches lookups against this same value.
HRESULT HostEnumValue::get_Value(int32_t* v) {
    QVR_HOST_CALL("IHostEnumValue", "Value");
    return out_value(value, v);
}

HRESULT HostEnumValue::put_Description(BSTR text) {
    QVR_HOST_CALL("IHostEnumValue", "Description", text);
    description = text_of(text);
    return S_OK;
}

// The description comes back through out_text from the text last stored by put_Description.
HRESULT HostEnumValue::get_Description(BSTR* text) {
    QVR_HOST_CALL("IHostEnumValue", "Description");
    return out_text(description, text);
}

HRESULT HostEnumValue::put_Help(BSTR text) {
    QVR_HOST_CALL("IHostEnumValue", "Help", text);
    help = text_of(text);
    return S_OK;
}

HRESULT HostEnumValue::get_Help(BSTR* text) {
    QVR_HOST_CALL("IHostEnumValue", "Help");
    return out_text(help, text);
}

HRESULT HostOutputClass::put_Output(int32_t o) {
    QVR_HOST_CALL("IHostOutputClass", "Output", o);
    output = o;
    return S_OK;
}

HRESULT HostOutputClass::put_Flag(int32_t index, VARIANT_BOOL flag) {
    QVR_HOST_CALL("IHostOutputClass", "Flag", index, Bool{flag});
    // An output class has exactly two flags, at indices 0 and 1. Any other index returns
    // DISP_E_BADINDEX.
    if (index < 0 || index > 1) return DISP_E_BADINDEX;
    flags[index] = is_true(flag);
    return S_OK;
}

// Output classes are appended in call order through append, with no check for duplicates.
HRESULT HostOutputClassSet::Add(IHostOutputClass* output_class) {
    QVR_HOST_CALL("IHostOutputClassSet", "Add", output_class);
    return append(items, output_class);
}

HRESULT HostStatusClassSet::put_Flag(int32_t member, VARIANT_BOOL flag) {
    QVR_HOST_CALL("IHostStatusClassSet", "Flag", member, Bool{flag});
    if (member < 0) return DISP_E_BADINDEX;
    flags[member] = is_true(flag);
    return S_OK;
}

// The output class set is stored by take_object and returned unchanged by get_OutputClasses.
HRESULT HostStatusClassSet::putref_OutputClasses(IHostOutputClassSet* set) {
    QVR_HOST_CALL("IHostStatusClassSet", "OutputClasses", set);
    return take_object(set, &output_classes);
}

HRESULT HostStatusClassSet::get_OutputClasses(IHostOutputClassSet** set) {
    QVR_HOST_CALL("IHostStatusClassSet", "OutputClasses");
    return out_object(output_classes, set);
}

// The bit is stored as given. HostVarType::AddBitEnumValue keys its entries by its own bit
// argument and does not compare it with this value.
HRESULT HostBitEnumValue::put_Value(int32_t bit) {
    QVR_HOST_CALL("IHostBitEnumValue", "Value", bit);
    value = bit;
    return S_OK;
}

HRESULT HostBitEnumValue::put_Description(BSTR text) {
    QVR_HOST_CALL("IHostBitEnumValue", "Description", text);
    description = text_of(text);
    return S_OK;
}

HRESULT HostBitEnumValue::put_Help(BSTR text) {
    QVR_HOST_CALL("IHostBitEnumValue", "Help", text);
    help = text_of(text);
    return S_OK;
}

// The action is held as a reference object through take_object. This value does not call it.
HRESULT HostBitEnumValue::putref_Action(IHostItemRef* method) {
    QVR_HOST_CALL("IHostBitEnumValue", "Action", method);
    return take_object(method, &action);
}

HRESULT HostBitEnumValue::putref_Classes(IHostClassSet* set) {
    QVR_HOST_CALL("IHostBitEnumValue", "Classes", set);
    return take_object(set, &classes);
}

HRESULT HostBitEnumValue::putref_StatusClasses(IHostStatusClassSet* set) {
    QVR_HOST_CALL("IHostBitEnumValue", "StatusClasses", set);
    return take_object(set, &status_classes);
}

HRESULT HostBitEnumValue::get_StatusClasses(IHostStatusClassSet** set) {
    QVR_HOST_CALL("IHostBitEnumValue", "StatusClasses");
    return out_object(status_classes, set);
}

// The VARIANT goes through keep_copy, and the callback appends the resulting Variant. Values
// therefore keep their call order, and duplicates are kept.
HRESULT HostIndexValueList::Add(VARIANT index) {
    QVR_HOST_CALL("IHostIndexValueList", "Add", index);
    return keep_copy(index, [&](Variant v) { values.push_back(std::move(v)); });
}

HRESULT HostIndexValueList::get_Count(int32_t* count) {
    QVR_HOST_CALL("IHostIndexValueList", "Count");
    return out_count(values, count);
}

// ---- type ----

bool HostVarType::written() const {
    // Reports whether any part of the type was supplied. Each field is tested in a boolean context
    // and each list for emptiness, so a single setter call or a single added value is enough.
    return code || size || scaling_factor || display_format || edit_format || numeric_option || !min_values.empty() ||
           !max_values.empty() || largest_enum_value || largest_bit_value || !enum_values.empty() ||
           !bit_values.empty() || indexed_array || index_values;
}

HRESULT HostVarType::put_TypeCode(int32_t c) {
    QVR_HOST_CALL("IHostVarType", "TypeCode", c);
    code = c;
    return S_OK;
}

HRESULT HostVarType::get_TypeCode(int32_t* c) {
    QVR_HOST_CALL("IHostVarType", "TypeCode");
    return out_value(code, c);
}

HRESULT HostVarType::put_Size(int16_t s) {
    QVR_HOST_CALL("IHostVarType", "Size", s);
    size = s;
    return S_OK;
}

HRESULT HostVarType::get_Size(int16_t* s) {
    QVR_HOST_CALL("IHostVarType", "Size");
    return out_value(size, s);
}

// The factor is copied through keep_copy, and that copy replaces any earlier scaling_factor.
HRESULT HostVarType::put_ScalingFactor(VARIANT factor) {
    QVR_HOST_CALL("IHostVarType", "ScalingFactor", factor);
    return keep_copy(factor, [&](Variant v) { scaling_factor = std::move(v); });
}

HRESULT HostVarType::put_DisplayFormat(BSTR format) {
    QVR_HOST_CALL("IHostVarType", "DisplayFormat", format);
    display_format = text_of(format);
    return S_OK;
}

HRESULT HostVarType::put_EditFormat(BSTR format) {
    QVR_HOST_CALL("IHostVarType", "EditFormat", format);
    edit_format = text_of(format);
    return S_OK;
}

HRESULT HostVarType::put_NumericOption(int16_t option) {
    QVR_HOST_CALL("IHostVarType", "NumericOption", option);
    numeric_option = option;
    return S_OK;
}

// range selects the slot in min_values through operator[], so a second bound for the same range
// replaces the first.
HRESULT HostVarType::put_MinValue(int32_t range, VARIANT bound) {
    QVR_HOST_CALL("IHostVarType", "MinValue", range, bound);
    return keep_copy(bound, [&](Variant v) { min_values[range] = std::move(v); });
}

// The same rule as put_MinValue applies, but the bound goes into max_values; the minimum and
// maximum maps are independent.
HRESULT HostVarType::put_MaxValue(int32_t range, VARIANT bound) {
    QVR_HOST_CALL("IHostVarType", "MaxValue", range, bound);
    return keep_copy(bound, [&](Variant v) { max_values[range] = std::move(v); });
}

HRESULT HostVarType::put_LargestEnumValue(int32_t v) {
    QVR_HOST_CALL("IHostVarType", "LargestEnumValue", v);
    // The largest value comes before any value of a computation: a type computed again (every refresh) lists
    // its values afresh instead of appending a second copy, and a value left out under a condition is gone.
    enum_values.clear();
    // For example, AddEnumValue(1, a), AddEnumValue(2, b) and then put_LargestEnumValue(2) leave
    // enum_values empty. Only values added after this call remain.
    largest_enum_value = v;
    return S_OK;
}

HRESULT HostVarType::put_LargestBitValue(int32_t v) {
    QVR_HOST_CALL("IHostVarType", "LargestBitValue", v);
    // Bit values are not cleared here. Repeated bits are handled instead by replacement in
    // AddBitEnumValue.
    largest_bit_value = v;
    return S_OK;
}

HRESULT HostVarType::get_EnumValue(int32_t v, IHostEnumValue** out) {
    QVR_HOST_CALL("IHostVarType", "EnumValue", v);
    if (!out) return E_POINTER;
    *out = nullptr;
    // A match uses the enum value's own Value when it is set, and otherwise the key given to
    // AddEnumValue. An entry added with key 3 whose value object got put_Value(5) is found by 5,
    // not by 3. The first match in insertion order wins; with no match the result is
    // DISP_E_BADINDEX and a null *out.
    for (const EnumEntry& e : enum_values)
        if (e.value->value.value_or(e.key) == v) return out_object(e.value, out);
    return DISP_E_BADINDEX;
}

// Entries are appended without looking for an existing key, so two values with the same key both
// stay and get_EnumValue returns the earlier one. If require_object fails, nothing is added.
HRESULT HostVarType::AddEnumValue(int32_t v, IHostEnumValue* enum_value) {
    QVR_HOST_CALL("IHostVarType", "AddEnumValue", v, enum_value);
    ComPtr<HostEnumValue> c;
    if (HRESULT hr = require_object(enum_value, &c); FAILED(hr)) return hr;
    enum_values.push_back({v, std::move(c)});
    return S_OK;
}

// A repeated bit keeps its original position in bit_values, and a new bit goes to the end. For
// example, adding bits 0, 2 and then 0 again leaves the keys in order 0, 2, with the third object
// under 0.
HRESULT HostVarType::AddBitEnumValue(int32_t bit, IHostBitEnumValue* bit_value) {
    QVR_HOST_CALL("IHostVarType", "AddBitEnumValue", bit, bit_value);
    ComPtr<HostBitEnumValue> c;
    if (HRESULT hr = require_object(bit_value, &c); FAILED(hr)) return hr;
    // A type computed again lists its bits again: the later entry takes the earlier one's place.
    for (BitEntry& b : bit_values)
        if (b.key == bit) {
            b.value = std::move(c);
            return S_OK;
        }
    bit_values.push_back({bit, std::move(c)});
    return S_OK;
}

// The array is stored by take_object, and get_IndexedArray returns that same stored array.
HRESULT HostVarType::putref_IndexedArray(IHostArray* array) {
    QVR_HOST_CALL("IHostVarType", "IndexedArray", array);
    return take_object(array, &indexed_array);
}

HRESULT HostVarType::get_IndexedArray(IHostArray** array) {
    QVR_HOST_CALL("IHostVarType", "IndexedArray");
    return out_object(indexed_array, array);
}

// The index value list is stored by take_object. Values added to that list afterwards are visible
// through get_IndexValues.
HRESULT HostVarType::putref_IndexValues(IHostIndexValueList* values) {
    QVR_HOST_CALL("IHostVarType", "IndexValues", values);
    return take_object(values, &index_values);
}

HRESULT HostVarType::get_IndexValues(IHostIndexValueList** values) {
    QVR_HOST_CALL("IHostVarType", "IndexValues");
    return out_object(index_values, values);
}

// ---- variable ----

HRESULT HostVariable::Register(IHostItemRef* r) {
    // A variable registers with a reference alone. bind leaves register_args as it was and keeps
    // the old ref if the new one is rejected.
    QVR_HOST_CALL("IHostVariable", "Register", r);
    return bind(r);
}

HRESULT HostVariable::get_Entry(IHostItemEntry** out) {
    QVR_HOST_CALL("IHostVariable", "Entry");
    return give_entry(*this, out);
}

HRESULT HostVariable::put_Label(BSTR text) {
    QVR_HOST_CALL("IHostVariable", "Label", text);
    label = text_of(text);
    return S_OK;
}

HRESULT HostVariable::put_Help(BSTR text) {
    QVR_HOST_CALL("IHostVariable", "Help", text);
    help = text_of(text);
    return S_OK;
}

// The class set is only handed out here through out_object. Callers set its flags on the returned
// object.
HRESULT HostVariable::get_Classes(IHostClassSet** out) {
    QVR_HOST_CALL("IHostVariable", "Classes");
    return out_object(classes, out);
}

HRESULT HostVariable::put_Handling(int32_t index, VARIANT_BOOL flag) {
    QVR_HOST_CALL("IHostVariable", "Handling", index, Bool{flag});
    // handling has exactly two slots, at indices 0 and 1. Any other index returns DISP_E_BADINDEX
    // and stores nothing.
    if (index < 0 || index > 1) return DISP_E_BADINDEX;
    handling[index] = is_true(flag);
    return S_OK;
}

HRESULT HostVariable::get_Handling(int32_t index, VARIANT_BOOL* flag) {
    QVR_HOST_CALL("IHostVariable", "Handling", index);
    // The null check comes before the range check. A valid index passes its stored slot to
    // out_bool together with false.
    if (!flag) return E_POINTER;
    if (index < 0 || index > 1) return DISP_E_BADINDEX;
    return out_bool(handling[index], false, flag);
}

HRESULT HostVariable::get_Type(IHostVarType** out) {
    QVR_HOST_CALL("IHostVariable", "Type");
    return out_object(type, out);
}

// The type object is stored by take_object, and get_Type returns that same stored object.
HRESULT HostVariable::putref_Type(IHostVarType* t) {
    QVR_HOST_CALL("IHostVariable", "Type", t);
    return take_object(t, &type);
}

HRESULT HostVariable::put_ConstantUnit(BSTR unit) {
    QVR_HOST_CALL("IHostVariable", "ConstantUnit", unit);
    constant_unit = text_of(unit);
    return S_OK;
}

namespace {
// A null list is accepted and still fills the slot with a null list plus a and b, so the actions
// count as given. If concrete cannot turn a non-null list into a HostRefList, the call returns
// E_INVALIDARG and the slot is left as it was.
HRESULT take_actions(IHostRefList* list, int32_t a, int32_t b, std::optional<HostVariable::ActionList>* slot) {
    HostVariable::ActionList actions{nullptr, a, b};
    if (list) {
        actions.list = concrete<HostRefList>(list);
        if (!actions.list) return E_INVALIDARG;
    }
    *slot = std::move(actions);
    return S_OK;
}
}  // namespace

// Post-edit and pre-edit actions both go through take_actions and differ only in the slot they
// write. Each successful call replaces the earlier ActionList in its slot.
HRESULT HostVariable::PostEditActions(IHostRefList* actions, int32_t a, int32_t b) {
    QVR_HOST_CALL("IHostVariable", "PostEditActions", actions, a, b);
    return take_actions(actions, a, b, &post_edit_actions);
}

HRESULT HostVariable::PreEditActions(IHostRefList* actions, int32_t a, int32_t b) {
    QVR_HOST_CALL("IHostVariable", "PreEditActions", actions, a, b);
    return take_actions(actions, a, b, &pre_edit_actions);
}

HRESULT HostVariable::put_Validity(VARIANT_BOOL valid) {
    QVR_HOST_CALL("IHostVariable", "Validity", Bool{valid});
    validity = is_true(valid);
    return S_OK;
}

HRESULT HostVariable::get_Validity(VARIANT_BOOL* valid) {
    QVR_HOST_CALL("IHostVariable", "Validity");
    return out_bool(validity, true, valid);
}

HRESULT HostVariable::get_Value(VARIANT* out) {
    QVR_HOST_CALL("IHostVariable", "Value");
    if (!out) return E_POINTER;
    // VariantInit marks *out as empty before VariantCopy runs. VariantCopy clears its destination
    // first and would otherwise free whatever the caller's VARIANT held.
    VariantInit(out);
    return VariantCopy(out, value.get());
}

HRESULT HostVariable::put_Value(VARIANT v) {
    QVR_HOST_CALL("IHostVariable", "Value", v);
    // The incoming VARIANT is copied through keep_copy, and the lambda moves that copy into value.
    // Each get_Value then copies out of it again.
    return keep_copy(v, [&](Variant copy) { value = std::move(copy); });
}

}  // namespace qvr::refhost
