// The four rows that close seven of the standard tables.
#pragma once

#include "variables/standard_rows.h"

namespace qvr::module::rows {

inline constexpr EnumRow kNotUsed{250, u"Not used|fr|Non utilisé|de|Nicht verwendet|kt|siyousinai", nullptr};
inline constexpr EnumRow kNone{251, u"None|fr|Néant|de|Kein|kt|nasi", nullptr};
inline constexpr EnumRow kUnknown{252, u"Unknown|fr|Inconnu|de|Unbekannt|kt|mikakuninn", nullptr};
inline constexpr EnumRow kSpecial{253, u"Spcl|fr|Spécial|de|Sonder|kt|supesyaru", nullptr};

}  // namespace qvr::module::rows
