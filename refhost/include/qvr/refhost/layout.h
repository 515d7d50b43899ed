// The data field of a command's request or reply as the host packs it: the byte range of every data item,
// from the type code and size that the module computes for each variable.
#pragma once

#include <qvr/refhost/model.h>

#include <optional>
#include <string>
#include <vector>

namespace qvr::refhost {

struct LayoutEntry {
    // Byte range in the data field (the reply counts response_code as byte 0); absent when it cannot be
    // known: the item has no reference or no known type, or an item before it is of unknown size.
    std::optional<int> first;
    std::optional<int> last;
    bool constant = false;  // a constant item (kind 0)
    int16_t constant_value = 0;
    std::optional<std::u16string> name;  // the referenced item; absent when the reference is empty
    int32_t ref_kind = HOST_KIND_VARIABLE;
    std::optional<int32_t> type_code;  // of the referenced variable, as the module computed it
    std::optional<int16_t> size;       // declared size (characters for packed ASCII)
    int32_t mask = 0;
    bool info = false;
    bool index = false;
};

// Bytes an item of this type takes on the wire (absent for an unknown type or a missing size).
QVR_HOST_API std::optional<int> wire_size(std::optional<int32_t> type_code, std::optional<int16_t> size);

// The type keyword of a type code ("FLOAT", "PACKED_ASCII", ...); "?" for an unknown one.
QVR_HOST_API const char* type_name(int32_t type_code);

// The layout of one data-item list. Referenced variables are computed through the model first if the
// kernel has not computed them yet.
QVR_HOST_API std::vector<LayoutEntry> layout(HostModel& model, const HostDataItemList& items);

// The request or reply of the command's last transaction (the one its latest computation appended);
// empty when the command has none.
QVR_HOST_API std::vector<LayoutEntry> layout(HostModel& model, const HostCommand& command, bool reply);

}  // namespace qvr::refhost
