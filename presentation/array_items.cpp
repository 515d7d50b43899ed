// The elements of the reference arrays of arrays.def as constant rows.
#include "presentation/parameter_indexes.h"
#include "shell/items.h"
#include "shell/item_names.h"

#include <array>
#include <iterator>
#include <string_view>

namespace qvr::module {

namespace {

// One element for a host array. Rows that leave out description or help still pass text() an empty
// literal rather than a null pointer, and kind stays HOST_KIND_VARIABLE unless the row names
// another kind.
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
    // Elements go into the list in row order. The index is each row's own value, not its position,
    // so hart_var starts at 0 and dynamic_variables starts at 1.
    for (const ElementRow& row : Rows) {
        auto element = create<IHostArrayElement>();
        check(element->put_Index(row.index));
        check(element->putref_Ref(make_ref(row.ref, row.kind).get()));
        check(element->put_Description(text(row.description).get()));
        check(element->put_Help(text(row.help).get()));
        check(list->Add(element.get(), 0, 0));
    }
}

// Both rows set kind HOST_KIND_COLLECTION, so these references are to collections rather than
// variables. The texts go to text() exactly as written.
constexpr ElementRow dynamic_variables[] = {
    {.index = 1,
     .ref = name::var_collection_level_1,
     .kind = HOST_KIND_COLLECTION,
     .description = u"PV|fr|VP|de|PV|kt|.b.PV.e.",
     .help =
         u"Primary Variable- Digital representation that tracks the Analog Output(if it exists) Number 1, under normal "
         u"operating modes.|fr|Variable primaire- Représentation numérique qui, dans les modes de fonctionnement "
         u"normaux, suit la sortie analogique numéro 1 (si elle existe).|de|Hauptvariable- digitaler Meßwert der den "
         u"analogen Ausgang Nr.1 steuert (falls vorhanden), bei normaler Betriebsart.|kt|itizi hennsuu - no-maru "
         u"opere-thinngu mo-dodeno anarogusyuturyoku(sonnzaisurubaai).b.No.1.e.no dezitaruhyouzidesu."},
    {.index = 2,
     .ref = name::temperature,
     .kind = HOST_KIND_COLLECTION,
     .description = u"SV|fr|SV|de|SV|kt|.b.SV.e.",
     .help =
         u"Secondary Variable- Digital representation that tracks the Analog Output(if it exists) Number 2, under "
         u"normal operating modes.|fr|Variable secondaire- Représentation numérique qui, dans les modes de "
         u"fonctionnement normaux, suit la sortie analogique numéro 2 (si elle existe).|de|Zweite Variable- digitaler "
         u"Meßwert der den analogen Ausgang Nr.2 steuert (falls vorhanden), bei normaler Betriebsart.|kt|nizi hennsuu "
         u"- no-maru opere-thinngu mo-dodeno anarogusyuturyoku(sonnzaisurubaai).b.No.2.e.no dezitaruhyouzidesu."},
};

// Menu rows of Target::hart_var ask for index 0 and index 1, so these two indexes must stay.
constexpr ElementRow hart_var[] = {
    {.index = 0, .ref = name::tag, .description = u"Tag|fr|Référence|de|Instr.kennzeichen|kt|tagu"},
    {.index = 1,
     .ref = name::device_id,
     .description = u"Dev id|fr|Id instrument|de|Gerätebezeichnung|kt|debaisu .b.ID.e."},
};

// The parameter access commands select a value and its unit by the same index: 16 * matrix group + position.
struct ParameterRow {
    // Worked examples of the formula: 114 = 16 * 7 + 2 and 162 = 16 * 10 + 2.
    int32_t index;
    const char16_t* value;
    // Rows with no physical unit name nul_unit, so the unit array gets an element for every index
    // the value array has.
    const char16_t* unit;
};

// Each row becomes one element of variable_array_val and one of variable_array_unit at the same
// index. For example, {8, sensor_pressure, pressure_unit} gives element 8 in both arrays.
constexpr ParameterRow parameters[] = {
    {1, name::empty_value, name::calibration_unit},
    {2, name::full_value, name::calibration_unit2},
    {3, name::current_low_limit, name::nul_unit},
    {4, name::level_damping, name::damping_unit},
    {5, name::display_value_at_04_mA, name::displayed_unit},
    {6, name::display_value_at_20_mA, name::displayed_unit},
    {7, name::alarm_selection_code_1, name::nul_unit},
    {8, name::sensor_pressure, name::pressure_unit},
    {9, name::fill_height, name::level_unit},
    {32, name::linearization_mode, name::nul_unit},
    {33, name::xy_table_index_1, name::nul_unit},
    {34, name::xy_table_X, name::level_unit},
    {35, name::xy_table_Y, name::displayed_unit_edit_after_lin},
    {48, name::calibration_mode, name::nul_unit},
    {49, name::dry_calibration_unit, name::nul_unit},
    {50, name::density_factor, name::nul_unit},
    {51, name::zero_offset, name::zero_offset_unit},
    {52, name::pressure_unit_edit, name::nul_unit},
    {53, name::temperature_units_edit, name::nul_unit},
    {114, name::sensor_pressure_max, name::pressure_unit},
    {115, name::temperature_value, name::temperature_units},
    {116, name::temperature_value_max, name::temperature_units},
    {144, name::diagnostic_code, name::nul_unit},
    {145, name::last_diagnostic, name::nul_unit},
    {147, name::instr_and_softw_no, name::nul_unit},
    {149, name::default_values, name::nul_unit},
    {150, name::simulation_mode, name::nul_unit},
    {151, name::simulation_value, name::sim_unit},
    {153, name::security_locking, name::nul_unit},
    {162, name::displayed_unit_edit_before_lin, name::nul_unit},
    {163, name::displayed_unit_edit_after_lin, name::nul_unit},
};

// The index that the table gives a parameter, or -1.
constexpr int32_t index_of(std::u16string_view value) {
    // Searches linearly in table order and returns the first match. It compares text contents
    // through u16string_view, not pointers, and here it runs at compile time inside the assertions
    // below.
    for (const ParameterRow& row : parameters)
        if (value == row.value) return row.index;
    return -1;
}
// Turns the parameter into text, for example u"xy_table_index_1", and finds its row by name
// string. The build succeeds only when that row's index equals the constant in
// parameter_indexes.h, here 33. A name missing from the table gives -1 and fails the build.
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
    // Value-initialized rows keep ElementRow's defaults, so description and help stay empty and
    // kind stays variable.
    std::array<ElementRow, std::size(parameters)> rows{};
    // Column picks the value pointer or the unit pointer of each ParameterRow, so position i of
    // the result stays aligned with row i of parameters.
    for (size_t i = 0; i < rows.size(); ++i) rows[i] = {.index = parameters[i].index, .ref = parameters[i].*Column};
    return rows;
}

constexpr auto variable_array_val = parameter_elements<&ParameterRow::value>();
constexpr auto variable_array_unit = parameter_elements<&ParameterRow::unit>();

constexpr ElementRow format_table[] = {
    {.index = 0, .ref = name::format},
};

}  // namespace

std::span<const ArrayItem> array_items() {
    // Each QVR_ARRAY(tag) in arrays.def pairs an item name with fill_array<tag>, so every tag must
    // name a constant row array visible here.
    static constexpr ArrayItem items[] = {
#define QVR_ARRAY(tag) {QVR_ITEM_NAME(tag), fill_array<tag>},
#include "presentation/arrays.def"
    };
    // The span points at static storage, so it stays valid for the whole program.
    return items;
}

}  // namespace qvr::module
