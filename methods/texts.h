// Prompts, options and labels that both the attribute procedures and the bodies use.
#pragma once

#include <iterator>

namespace qvr::module::methods {

inline constexpr char16_t yes_no[] = u"Yes;No|049Ja;Nein";
// The value entry prompts are the methods' labels.
inline constexpr char16_t sim_value_label[] = u"SIM. VALUE       |049SIM. MESSWERT";
inline constexpr char16_t xy_table_X_label[] = u"INPUT LEVEL      |049EINGABE FUELLST.";

static_assert(std::size(sim_value_label) - 1 == 34);
static_assert(std::size(xy_table_X_label) - 1 == 37);

}  // namespace qvr::module::methods
