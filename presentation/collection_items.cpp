// The 4 collections in registration order.
#include "shell/items.h"

namespace qvr::module {

std::span<const CollectionItem> collection_items() {
    static constexpr CollectionItem items[] = {
        {u"DTMData", nullptr},
        {u"var_collection_level_1", nullptr},
        {u"meas_val_unit", nullptr},
        {u"temperature", nullptr},
    };
    return items;
}

}  // namespace qvr::module
