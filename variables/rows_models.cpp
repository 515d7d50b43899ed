// Device-type and model-code tables of the HART common tables.
#include "variables/rows_special.h"
#include "variables/standard_rows.h"

namespace qvr::module {

// Returns a view of a function-local static array, so the span stays valid for the whole program
// and every call yields the same rows. Each row's help is nullptr, which standard_rows.h maps to
// an empty help.
std::span<const EnumRow> unique_device_type_code_rows() {
    // Built at compile time from three rows: 0, then 253 from rows::kSpecial, then 254.
    static constexpr EnumRow rows[] = {
        {0, u"ASCII Term|fr|Term ASCII|kt|.b.ASCII Term.e.", nullptr},
        rows::kSpecial,
        {254, u"Expansion|fr|Expansion|de|Expansion|kt|kakutyou", nullptr},
    };
    // The array converts to a span over its three rows, so callers see exactly this count.
    return rows;
}

// Model codes read as a sorted enum table; like the other model tables, no row here has a help.
std::span<const EnumRow> rosemount_model_code_rows() {
    // Values jump from 6 to 11, so 7 to 10 have no row. The last value, 20, equals the largest
    // value given for this table in standard_tables.cpp. Row 5 has only a kt segment after its
    // default text.
    static constexpr EnumRow rows[] = {
        {1, u"3051|fr|3051 Pression|de|3051 Druck|kt|3051", nullptr},
        {2, u"3044 Temp|fr|3044 Température|de|3044 Temperatur|kt|3044 .b.Temp.e.", nullptr},
        {3, u"1151|fr|1151 Pression|de|1151 Druck|kt|1151", nullptr},
        {4, u"Magmeter|fr|Débitmètre électrom|de|Magmeter|kt|magume-ta-", nullptr},
        {5, u"2001|kt|2001", nullptr},
        {6, u"3051C|fr|3051C Pression|de|3051C Druck|kt|3051.b.C.e.", nullptr},
        {11, u"3001L HTG|fr|3001L Transm HTG|de|3001L HTG MU|kt|3001.b.L HTG.e.", nullptr},
        {12, u"Mag HS|fr|Déb mag ht signal|de|Ho Signal Mag|kt|magu .b.HS.e.", nullptr},
        {13, u"3044C Temp|fr|3044C Température|de|3044C Temperatur|kt|3044.b.C Temp.e.", nullptr},
        {14, u"3001C HTG|fr|3001C Transm HTG|de|3001C HTG MU|kt|3001.b.C HTG.e.", nullptr},
        {15, u"3051C LP|fr|3051C Faible consom|de|3051C Low Power|kt|3051.b.C .e.ro-pawa-", nullptr},
        {16, u"Vortex|fr|Débitmètre à vortex|de|Vortex Durchfluß|kt|boruteltukusu", nullptr},
        {17, u"3201 SAM|fr|3201 SAM|de|3201 SAM|kt|3201 .b.SAM.e.", nullptr},
        {18, u"1152|fr|1152 Pression|de|1152 Druck|kt|1152", nullptr},
        {19, u"3202 SAM|fr|3202 SAM|de|3202 SAM|kt|3202 .b.SAM.e.", nullptr},
        {20, u"3001S HTG|fr|3001S Transm HTG|de|3001S HTG MU|kt|3001.b.S HTG.e.", nullptr},
    };
    return rows;
}

// Four codes only: 6, 7, 10 and 11.
std::span<const EnumRow> rosemount_analytical_model_code_rows() {
    // The top value, 11, is the largest value given for this table in standard_tables.cpp.
    static constexpr EnumRow rows[] = {
        {6, u"2081 pH|fr|2081 pH|de|2081 pH|kt|2081 .b.pH.e.", nullptr},
        {7, u"2081 Cond|fr|2081 Conductivité|de|2081 Leitfähigk.|kt|2081 doudennritu", nullptr},
        {10, u"2054 pH|fr|2054 pH|de|2054 pH|kt|2054 .b.pH.e.", nullptr},
        {11, u"2054 Cond|fr|2054 Conductivité|de|2054 Leitfähigk.|kt|2054 doudennritu", nullptr},
    };
    return rows;
}

// Three codes: 8, 9 and 15.
std::span<const EnumRow> kayray_model_code_rows() {
    // Row 8 has no fr or de segment. The table ends at 15, which matches its largest value in
    // standard_tables.cpp.
    static constexpr EnumRow rows[] = {
        {8, u"4050|kt|4050", nullptr},
        {9, u"3680 Dens|fr|3680 Masse vol|de|3680 Dichte|kt|3680 .b.Dens.e.", nullptr},
        {15, u"3280 Steam qual|fr|3280 Qualité vapeur|de|3280 Dampfqual.|kt|3280 .b.Steam qual.e.", nullptr},
    };
    return rows;
}

std::span<const EnumRow> micro_motion_model_code_rows() {
    // Two rows, 7 and 21. The 21 is this table's largest value in standard_tables.cpp.
    static constexpr EnumRow rows[] = {
        {7, u"9712 Mass flo|fr|9712 Débit massique|de|9712 Massefluß|kt|9712 masu huro-", nullptr},
        {21, u"9739 Mass flo|fr|9739 Débit massique|de|9739 Massefluß|kt|9739 masu huro-", nullptr},
    };
    return rows;
}

}  // namespace qvr::module
