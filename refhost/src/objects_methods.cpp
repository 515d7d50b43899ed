// Methods, their class sets, and the status bytes of a sent command.
#include "call.h"

#include <algorithm>

namespace qvr::refhost {

using namespace detail;

// Reports whether any flag was ever set, including being set to false. A set in which no put_Flag
// call succeeded counts as unwritten.
bool HostMethodClassSet::written() const {
    return std::ranges::any_of(flags, [](const std::optional<bool>& f) { return f.has_value(); });
}

// member is an index starting at 0. With N flags, any negative member, or member N and above,
// returns DISP_E_BADINDEX and changes nothing.
HRESULT HostMethodClassSet::put_Flag(int32_t member, VARIANT_BOOL flag) {
    QVR_HOST_CALL("IHostMethodClassSet", "Flag", member, Bool{flag});
    if (member < 0 || member >= static_cast<int32_t>(flags.size())) return DISP_E_BADINDEX;
    flags[member] = is_true(flag);
    return S_OK;
}

HRESULT HostMethod::Register(IHostItemRef* r) {
    QVR_HOST_CALL("IHostMethod", "Register", r);
    return bind(r);
}

HRESULT HostMethod::get_Entry(IHostItemEntry** out) {
    QVR_HOST_CALL("IHostMethod", "Entry");
    return give_entry(*this, out);
}

// The validity is stored as a bool here. get_Validity passes it to out_bool with true as the
// second argument, while the class-set flags use false.
HRESULT HostMethod::put_Validity(VARIANT_BOOL valid) {
    QVR_HOST_CALL("IHostMethod", "Validity", Bool{valid});
    validity = is_true(valid);
    return S_OK;
}

HRESULT HostMethod::get_Validity(VARIANT_BOOL* valid) {
    QVR_HOST_CALL("IHostMethod", "Validity");
    return out_bool(validity, true, valid);
}

HRESULT HostMethod::put_Label(BSTR text) {
    QVR_HOST_CALL("IHostMethod", "Label", text);
    label = text_of(text);
    return S_OK;
}

HRESULT HostMethod::put_Help(BSTR text) {
    QVR_HOST_CALL("IHostMethod", "Help", text);
    help = text_of(text);
    return S_OK;
}

HRESULT HostMethod::get_Classes(IHostMethodClassSet** out) {
    QVR_HOST_CALL("IHostMethod", "Classes");
    return out_object(classes, out);
}

// Negative sizes are rejected before the resize. Growing pads with zero bytes and shrinking drops
// the tail: Size 3 on an empty status gives {0,0,0}, and then Size 1 leaves {0}.
HRESULT HostCommStatus::put_Size(int32_t size) {
    QVR_HOST_CALL("IHostCommStatus", "Size", size);
    if (size < 0) return E_INVALIDARG;
    bytes.resize(static_cast<size_t>(size), 0);
    return S_OK;
}

HRESULT HostCommStatus::get_Size(int32_t* size) {
    QVR_HOST_CALL("IHostCommStatus", "Size");
    return out_count(bytes, size);
}

// Indices start at 0. With 3 bytes, indices 0 to 2 are valid; index 3 returns DISP_E_BADINDEX and
// leaves *byte unwritten.
HRESULT HostCommStatus::get_Item(int32_t index, uint8_t* byte) {
    QVR_HOST_CALL("IHostCommStatus", "Item", index);
    if (!byte) return E_POINTER;
    if (index < 0 || static_cast<size_t>(index) >= bytes.size()) return DISP_E_BADINDEX;
    *byte = bytes[static_cast<size_t>(index)];
    return S_OK;
}

// put_Item never grows the buffer, so Size must be set first. Until then every index fails.
HRESULT HostCommStatus::put_Item(int32_t index, uint8_t byte) {
    QVR_HOST_CALL("IHostCommStatus", "Item", index, byte);
    if (index < 0 || static_cast<size_t>(index) >= bytes.size()) return DISP_E_BADINDEX;
    bytes[static_cast<size_t>(index)] = byte;
    return S_OK;
}

}  // namespace qvr::refhost
