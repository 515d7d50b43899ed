// The 15 methods in registration order.
#include "shell/items.h"

namespace qvr::module {

std::span<const MethodItem> method_items() {
    static constexpr MethodItem items[] = {
        {u"method_actualize_default_values", nullptr, nullptr, nullptr},
        {u"abort_dynamic", nullptr, nullptr, nullptr},
        {u"press_meth", nullptr, nullptr, nullptr},
        {u"temp_meth", nullptr, nullptr, nullptr},
        {u"last_diag_meth", nullptr, nullptr, nullptr},
        {u"sim_value_meth", nullptr, nullptr, nullptr},
        {u"xy_table_X_meth", nullptr, nullptr, nullptr},
        {u"post_edit_21", nullptr, nullptr, nullptr},
        {u"post_edit_22", nullptr, nullptr, nullptr},
        {u"post_edit_23", nullptr, nullptr, nullptr},
        {u"post_edit_30", nullptr, nullptr, nullptr},
        {u"__QVR__ResetCCFMethod", nullptr, nullptr, nullptr},
        {u"method_set_burst_command_number", nullptr, nullptr, nullptr},
        {u"method_set_burst_mode_select", nullptr, nullptr, nullptr},
        {u"method_set_response_preambles", nullptr, nullptr, nullptr},
    };
    return items;
}

}  // namespace qvr::module
