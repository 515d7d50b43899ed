// The 5 reference arrays in registration order.
#include "shell/items.h"

namespace qvr::module {

std::span<const ArrayItem> array_items() {
    static constexpr ArrayItem items[] = {
        {u"dynamic_variables", nullptr},
        {u"hart_var", nullptr},
        {u"variable_array_val", nullptr},
        {u"variable_array_unit", nullptr},
        {u"format_table", nullptr},
    };
    return items;
}

}  // namespace qvr::module
