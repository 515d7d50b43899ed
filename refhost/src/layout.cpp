/*
 * Works out which bytes each data item of a request or reply occupies on the wire. wire_size turns
 * a type code and size into a byte count, and read_type takes both from the model's computed
 * variable. layout walks the items in order while advancing a running byte position. Masked items
 * that follow one another share one byte. Once the size of any item is unknown, the position is
 * dropped and no later item gets a byte range. The command overload lays out the request or reply
 * of the command's last transaction.
 */
#include <qvr/refhost/layout.h>

namespace qvr::refhost {

std::optional<int> wire_size(std::optional<int32_t> type_code, std::optional<int16_t> size) {
    if (!type_code) return std::nullopt;
    switch (*type_code) {
        case HOST_TYPE_FLOAT:
            return 4;
        case HOST_TYPE_DATE:
            return 3;
        case HOST_TYPE_PACKED_ASCII:
            // Four characters of six bits each fill three bytes.
            if (size) return *size * 3 / 4;
            return std::nullopt;
        case HOST_TYPE_UNSIGNED:
        case HOST_TYPE_ENUMERATED:
        case HOST_TYPE_BIT_ENUMERATED:
        case HOST_TYPE_INDEX:
            if (size) return *size;
            return std::nullopt;
        // An unknown type code, or a sized type without a size, has no known wire size.
        default:
            return std::nullopt;
    }
}

const char* type_name(int32_t type_code) {
    switch (type_code) {
        case HOST_TYPE_FLOAT:
            return "FLOAT";
        case HOST_TYPE_UNSIGNED:
            return "UNSIGNED";
        case HOST_TYPE_ENUMERATED:
            return "ENUMERATED";
        case HOST_TYPE_BIT_ENUMERATED:
            return "BIT_ENUMERATED";
        case HOST_TYPE_INDEX:
            return "INDEX";
        case HOST_TYPE_PACKED_ASCII:
            return "PACKED_ASCII";
        case HOST_TYPE_DATE:
            return "DATE";
        default:
            // Any code not listed prints "?".
            return "?";
    }
}

namespace {

// The type the module gave the variable, computing it first if the kernel has not done so yet.
void read_type(HostModel& model, LayoutEntry& e) {
    // Only variable references have a type. Other kinds leave type_code and size unset, so their
    // wire size stays unknown.
    if (e.ref_kind != HOST_KIND_VARIABLE) return;
    const auto variable = model.computed<HostVariable>(*e.name);
    const HostVarType* type = variable ? variable->type_descriptor() : nullptr;
    if (!type) return;
    e.type_code = type->code;
    e.size = type->size;
}

}  // namespace

std::vector<LayoutEntry> layout(HostModel& model, const HostDataItemList& items) {
    std::vector<LayoutEntry> out;
    out.reserve(items.items.size());
    std::optional<int> position = 0;  // next free byte
    bool in_masked_byte = false;      // the previous item was masked: a masked item shares its byte
    std::optional<int> shared_byte;
    for (const auto& item : items.items) {
        LayoutEntry e;
        std::optional<int> bytes;
        // An item without a kind counts as a reference. A constant always takes one byte, and a
        // missing constant value is taken as 0.
        if (item->kind.value_or(HOST_ITEM_REFERENCE) == HOST_ITEM_CONSTANT) {
            e.constant = true;
            e.constant_value = item->constant.value_or(0);
            bytes = 1;
        } else {
            e.mask = item->mask.value_or(0);
            e.info = item->info_qualifier.value_or(false);
            e.index = item->index_qualifier.value_or(false);
            // A reference without a name leaves bytes unset, which drops the running position
            // below.
            if (item->ref && *item->ref && (*item->ref)->name) {
                e.name = *(*item->ref)->name;
                e.ref_kind = (*item->ref)->kind.value_or(HOST_KIND_VARIABLE);
                read_type(model, e);
                bytes = wire_size(e.type_code, e.size);
            }
        }
        // A masked item directly after a masked item reuses that item's byte and does not advance
        // the position. For example, after a 2-byte item at bytes 0 to 1, two masked items both
        // get byte 2, and the next unmasked item starts at byte 3.
        if (e.mask != 0 && in_masked_byte) {
            e.first = e.last = shared_byte;
        } else {
            // The first masked item of a run always takes exactly one byte, whatever its type's
            // size.
            if (e.mask != 0) bytes = 1;
            if (position && bytes && *bytes > 0) {
                e.first = *position;
                e.last = *position + *bytes - 1;
                *position += *bytes;
            } else {
                // The position is never given a value again, so every later unshared item also
                // gets no byte range.
                position.reset();
            }
            shared_byte = e.first;
        }
        in_masked_byte = e.mask != 0;
        out.push_back(std::move(e));
    }
    return out;
}

std::vector<LayoutEntry> layout(HostModel& model, const HostCommand& command, bool reply) {
    const auto& transactions = command.transactions->items;
    // An empty layout results when there are no transactions, or when the chosen list is unwritten
    // or null.
    if (transactions.empty()) return {};
    const HostTransaction& last = *transactions.back();
    const auto& list = reply ? last.reply : last.request;
    if (!list || !*list) return {};
    return layout(model, **list);
}

}  // namespace qvr::refhost
