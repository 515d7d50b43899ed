// The elements of the reference arrays of arrays.def as constant rows.
#include "presentation/parameter_indexes.h"
#include "shell/items.h"

#include <array>
#include <iterator>
#include <string_view>

namespace qvr::module {

namespace {

struct ElementRow {
    int32_t index = 0;
    const char16_t* ref = nullptr;
    int32_t kind = HOST_KIND_VARIABLE;
    const char16_t* description = u"";
    const char16_t* help = u"";
};

// A fresh element list on every computation: a host that computes an array twice sees one set of elements.
template <const auto& Rows>
void fill_array(const Ctx&, IHostArray* array) {
    auto list = create<IHostArrayElementList>();
    check(array->putref_Elements(list.get()));
    for (const ElementRow& row : Rows) {
        auto element = create<IHostArrayElement>();
        check(element->put_Index(row.index));
        check(element->putref_Ref(make_ref(row.ref, row.kind).get()));
        check(element->put_Description(text(row.description).get()));
        check(element->put_Help(text(row.help).get()));
        check(list->Add(element.get(), 0, 0));
    }
}

constexpr ElementRow dynamic_variables[] = {
    {.index = 1,
     .ref = u"var_collection_level_1",
     .kind = HOST_KIND_COLLECTION,
     .description = u"PV|fr|VP|de|PV|kt|.b.PV.e.",
     .help =
         u"Primary Variable- Digital representation that tracks the Analog Output(if it exists) Number 1, under normal "
         u"operating modes.|fr|Variable primaire- Représentation numérique qui, dans les modes de fonctionnement "
         u"normaux, suit la sortie analogique numéro 1 (si elle existe).|de|Hauptvariable- digitaler Meßwert der den "
         u"analogen Ausgang Nr.1 steuert (falls vorhanden), bei normaler Betriebsart.|kt|itizi hennsuu - no-maru "
         u"opere-thinngu mo-dodeno anarogusyuturyoku(sonnzaisurubaai).b.No.1.e.no dezitaruhyouzidesu."},
    {.index = 2,
     .ref = u"temperature",
     .kind = HOST_KIND_COLLECTION,
     .description = u"SV|fr|SV|de|SV|kt|.b.SV.e.",
     .help =
         u"Secondary Variable- Digital representation that tracks the Analog Output(if it exists) Number 2, under "
         u"normal operating modes.|fr|Variable secondaire- Représentation numérique qui, dans les modes de "
         u"fonctionnement normaux, suit la sortie analogique numéro 2 (si elle existe).|de|Zweite Variable- digitaler "
         u"Meßwert der den analogen Ausgang Nr.2 steuert (falls vorhanden), bei normaler Betriebsart.|kt|nizi hennsuu "
         u"- no-maru opere-thinngu mo-dodeno anarogusyuturyoku(sonnzaisurubaai).b.No.2.e.no dezitaruhyouzidesu."},
};

constexpr ElementRow hart_var[] = {
    {.index = 0, .ref = u"tag", .description = u"Tag|fr|Référence|de|Instr.kennzeichen|kt|tagu"},
    {.index = 1,
     .ref = u"device_id",
     .description = u"Dev id|fr|Id instrument|de|Gerätebezeichnung|kt|debaisu .b.ID.e."},
};

// The parameter access commands select a value and its unit by the same index: 16 * matrix group + position.
struct ParameterRow {
    int32_t index;
    const char16_t* value;
    const char16_t* unit;
};

constexpr ParameterRow parameters[] = {
    {1, u"empty_value", u"calibration_unit"},
    {2, u"full_value", u"calibration_unit2"},
    {3, u"current_low_limit", u"nul_unit"},
    {4, u"level_damping", u"damping_unit"},
    {5, u"display_value_at_04_mA", u"displayed_unit"},
    {6, u"display_value_at_20_mA", u"displayed_unit"},
    {7, u"alarm_selection_code_1", u"nul_unit"},
    {8, u"sensor_pressure", u"pressure_unit"},
    {9, u"fill_height", u"level_unit"},
    {32, u"linearization_mode", u"nul_unit"},
    {33, u"xy_table_index_1", u"nul_unit"},
    {34, u"xy_table_X", u"level_unit"},
    {35, u"xy_table_Y", u"displayed_unit_edit_after_lin"},
    {48, u"calibration_mode", u"nul_unit"},
    {49, u"dry_calibration_unit", u"nul_unit"},
    {50, u"density_factor", u"nul_unit"},
    {51, u"zero_offset", u"zero_offset_unit"},
    {52, u"pressure_unit_edit", u"nul_unit"},
    {53, u"temperature_units_edit", u"nul_unit"},
    {114, u"sensor_pressure_max", u"pressure_unit"},
    {115, u"temperature_value", u"temperature_units"},
    {116, u"temperature_value_max", u"temperature_units"},
    {144, u"diagnostic_code", u"nul_unit"},
    {145, u"last_diagnostic", u"nul_unit"},
    {147, u"instr_and_softw_no", u"nul_unit"},
    {149, u"default_values", u"nul_unit"},
    {150, u"simulation_mode", u"nul_unit"},
    {151, u"simulation_value", u"sim_unit"},
    {153, u"security_locking", u"nul_unit"},
    {162, u"displayed_unit_edit_before_lin", u"nul_unit"},
    {163, u"displayed_unit_edit_after_lin", u"nul_unit"},
};

// The index that the table gives a parameter, or -1.
constexpr int32_t index_of(std::u16string_view value) {
    for (const ParameterRow& row : parameters)
        if (value == row.value) return row.index;
    return -1;
}
#define QVR_LISTED_AS_NAMED(parameter) static_assert(index_of(u"" #parameter) == parameter_index::parameter)
QVR_LISTED_AS_NAMED(xy_table_index_1);
QVR_LISTED_AS_NAMED(xy_table_X);
QVR_LISTED_AS_NAMED(xy_table_Y);
QVR_LISTED_AS_NAMED(calibration_mode);
QVR_LISTED_AS_NAMED(sensor_pressure_max);
QVR_LISTED_AS_NAMED(temperature_value_max);
QVR_LISTED_AS_NAMED(last_diagnostic);
QVR_LISTED_AS_NAMED(default_values);
QVR_LISTED_AS_NAMED(simulation_value);
#undef QVR_LISTED_AS_NAMED

template <const char16_t* ParameterRow::*Column>
constexpr auto parameter_elements() {
    std::array<ElementRow, std::size(parameters)> rows{};
    for (size_t i = 0; i < rows.size(); ++i) rows[i] = {.index = parameters[i].index, .ref = parameters[i].*Column};
    return rows;
}

constexpr auto variable_array_val = parameter_elements<&ParameterRow::value>();
constexpr auto variable_array_unit = parameter_elements<&ParameterRow::unit>();

constexpr ElementRow format_table[] = {
    {.index = 0, .ref = u"format"},
};

}  // namespace

std::span<const ArrayItem> array_items() {
    static constexpr ArrayItem items[] = {
#define QVR_ARRAY(tag) {QVR_ITEM_NAME(tag), fill_array<tag>},
#include "presentation/arrays.def"
    };
    return items;
}

}  // namespace qvr::module
