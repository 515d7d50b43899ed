// The transmitter's own variables: validity first, then label, help, class, handling, type, unit, edit actions.
#include "variables/conditions.h"
#include "variables/entries.h"
#include "variables/texts.h"
#include "shell/item_names.h"

namespace qvr::module::var::entry {
namespace {

// Shared by the calibration values, zero offset, 4 and 20 mA values, table coordinates and
// simulated measurements.
constexpr Range kDisplayRange = range(-19999, 19999);

// Each wraps one test from conditions.h; the variables below that open with one are valid only
// while it holds, e.g. valid_in_level_calibration while calibration_mode = 0.
constexpr Validity valid_in_level_calibration{level_calibration};
constexpr Validity valid_unless_pressure_calibration{not_pressure_calibration};
constexpr Validity valid_in_dry_calibration{dry_calibration};
// Valid for any simulation_mode other than 0.
constexpr Validity valid_while_simulating{simulating};

}  // namespace

// --- Unit lists ----------------------------------------------------------------------------------------------------

constexpr EnumRow level_units[] = {
    {57, u"%", nullptr},      {45, u"m", nullptr},     {48, u"cm", nullptr},       {243, u"dm", nullptr},
    {44, u"ft", nullptr},     {47, u"inch", nullptr},  {41, u"l", nullptr},        {236, u"hl", nullptr},
    {43, u"m3", nullptr},     {242, u"dm3", nullptr},  {241, u"cm3", nullptr},     {112, u"ft3", nullptr},
    {40, u"us_gal", nullptr}, {42, u"i_gal", nullptr}, {61, u"kg", nullptr},       {62, u"t", nullptr},
    {63, u"lb.", nullptr},    {64, u"ton", nullptr},   {251, u"       ", nullptr},
};
// The level list as the unit after linearization offers it: "dm" under the device's own code 240.
constexpr EnumRow level_units_after_lin[] = {
    {57, u"%", nullptr},      {45, u"m", nullptr},     {48, u"cm", nullptr},       {240, u"dm", nullptr},
    {44, u"ft", nullptr},     {47, u"inch", nullptr},  {41, u"l", nullptr},        {236, u"hl", nullptr},
    {43, u"m3", nullptr},     {242, u"dm3", nullptr},  {241, u"cm3", nullptr},     {112, u"ft3", nullptr},
    {40, u"us_gal", nullptr}, {42, u"i_gal", nullptr}, {61, u"kg", nullptr},       {62, u"t", nullptr},
    {63, u"lb.", nullptr},    {64, u"ton", nullptr},   {251, u"       ", nullptr},
};
// The same codes as level_units, with the lengths moved to the front.
constexpr EnumRow calibration_units[] = {
    {45, u"m", nullptr},      {48, u"cm", nullptr},    {44, u"ft", nullptr},       {47, u"inch", nullptr},
    {57, u"%", nullptr},      {243, u"dm", nullptr},   {41, u"l", nullptr},        {236, u"hl", nullptr},
    {43, u"m3", nullptr},     {242, u"dm3", nullptr},  {241, u"cm3", nullptr},     {112, u"ft3", nullptr},
    {40, u"us_gal", nullptr}, {42, u"i_gal", nullptr}, {61, u"kg", nullptr},       {62, u"t", nullptr},
    {63, u"lb.", nullptr},    {64, u"ton", nullptr},   {251, u"       ", nullptr},
};
// No code here also appears in level_units, simulation_level_units or current_units, so
// displayed_unit and sim_unit can merge the lists into one enumeration. Code 240 means mH2O here
// and dm in level_units_after_lin, two lists that are never merged.
constexpr EnumRow pressure_units[] = {
    {8, u"mbar", nullptr},  {7, u"bar", nullptr},     {240, u"mH2O", nullptr},   {4, u"mmH2O", nullptr},
    {6, u"psi", nullptr},   {3, u"ftH2O", nullptr},   {1, u"inH2O", nullptr},    {11, u"Pa", nullptr},
    {237, u"MPa", nullptr}, {244, u"hPa", nullptr},   {5, u"mmHg", nullptr},     {2, u"inHg", nullptr},
    {9, u"g/cm2", nullptr}, {10, u"kg/cm2", nullptr}, {245, u"lb/ft2", nullptr}, {246, u"kgf/cm2", nullptr},
};
// Simulation offers the volume and mass units first, then the lengths, the pressures and the current.
constexpr EnumRow simulation_level_units[] = {
    {57, u"%", nullptr},      {243, u"dm", nullptr},   {41, u"l", nullptr},        {236, u"hl", nullptr},
    {43, u"m3", nullptr},     {242, u"dm3", nullptr},  {241, u"cm3", nullptr},     {112, u"ft3", nullptr},
    {40, u"us_gal", nullptr}, {42, u"i_gal", nullptr}, {61, u"kg", nullptr},       {62, u"t", nullptr},
    {63, u"lb.", nullptr},    {64, u"ton", nullptr},   {251, u"       ", nullptr}, {45, u"m", nullptr},
    {48, u"cm", nullptr},     {44, u"ft", nullptr},    {47, u"inch", nullptr},
};
// Used both as the current entry of sim_unit and by the read-only current_unit.
constexpr EnumRow current_units[] = {{39, u"mA", nullptr}};
constexpr EnumRow temperature_unit_values[] = {{32, u"degC", nullptr}, {33, u"degF", nullptr}};
// Lengths only, a subset of calibration_units with the same codes.
constexpr EnumRow dry_calibration_units[] = {
    {45, u"m", nullptr}, {48, u"cm", nullptr}, {44, u"ft", nullptr}, {47, u"inch", nullptr}};

// --- Units -----------------------------------------------------------------------------------------------------

constexpr Step displayed_unit_steps[] = {
    Label{u"SELECT UNIT|049WEAHLE EINHEIT"},
    classes(DEVICE),
    EnumType{1, largest_of(level_units, pressure_units)},
    EnumValues{level_units},
    EnumValues{pressure_units},
};
// Merges level_units with pressure_units; the type's largest code is 251, from level_units. It has
// no validity or handling step.
constexpr Steps displayed_unit{displayed_unit_steps};

constexpr Step pressure_unit_steps[] = {
    Label{u"SELECT PRESS.UNIT|049WEAHLE DRUCKEINH."},
    classes(DEVICE),
    read_only,
    EnumType{1, largest_of(pressure_units)},
    EnumValues{pressure_units},
};
// Shares its list with pressure_unit_edit; this one is read_only and the edit one is
// lock_dependent, writable only while security_locking holds kUnlockCode.
constexpr Steps pressure_unit{pressure_unit_steps};

constexpr Step pressure_unit_edit_steps[] = {
    Label{u"PRESSURE UNIT|049DRUCKEINHEIT"},
    classes(DEVICE),
    lock_dependent,
    EnumType{1, largest_of(pressure_units)},
    EnumValues{pressure_units},
};
constexpr Steps pressure_unit_edit{pressure_unit_edit_steps};

constexpr Step calibration_unit_steps[] = {
    valid_in_level_calibration,
    Label{u"CALIBR. UNIT|049ABGLEICH EINHEIT"},
    classes(DEVICE),
    EnumType{1, largest_of(calibration_units)},
    EnumValues{calibration_units},
};
// Valid only in level calibration (mode 0), while calibration_unit2 below, with the same label and
// list, is valid in modes 0, 1 and 2.
constexpr Steps calibration_unit{calibration_unit_steps};

constexpr Step calibration_unit2_steps[] = {
    valid_unless_pressure_calibration,
    Label{u"CALIBR. UNIT|049ABGLEICH EINHEIT"},
    classes(DEVICE),
    EnumType{1, largest_of(calibration_units)},
    EnumValues{calibration_units},
};
constexpr Steps calibration_unit2{calibration_unit2_steps};

constexpr Step level_unit_steps[] = {
    valid_unless_pressure_calibration,          Label{u"LEVEL UNIT|049FUELLST. EINH."}, classes(DEVICE),
    EnumType{1, largest_of(calibration_units)}, EnumValues{calibration_units},
};
// The same validity and list as calibration_unit2 under a level label.
constexpr Steps level_unit{level_unit_steps};

constexpr Step zero_offset_unit_steps[] = {
    Label{u"Zero Offset Unit"},
    classes(DEVICE),
    EnumType{1, largest_of(calibration_units)},
    EnumValues{calibration_units},
};
// Unlike zero_offset it has no validity step, so it stays valid in pressure calibration.
constexpr Steps zero_offset_unit{zero_offset_unit_steps};

constexpr Step dry_calibration_unit_steps[] = {
    valid_in_dry_calibration, Label{u"SELECT UNIT|049WAEHLE EINHEITEN"},      classes(DEVICE),
    lock_dependent,           EnumType{1, largest_of(dry_calibration_units)}, EnumValues{dry_calibration_units},
};
// dry_calibration excludes modes 0 and 3, so of calibration_modes only 1 and 2 make this valid.
constexpr Steps dry_calibration_unit{dry_calibration_unit_steps};

constexpr Step displayed_unit_edit_before_lin_steps[] = {
    valid_in_level_calibration,
    Label{u"UNIT BEF. LIN 1|049EINH. VOR LIN. 1"},
    classes(DEVICE),
    EnumType{1, largest_of(level_units)},
    EnumValues{level_units},
};
// Before linearization dm is 243 and the variable is valid only in mode 0; after it, dm is 240 and
// the variable is valid in every mode but 3.
constexpr Steps displayed_unit_edit_before_lin{displayed_unit_edit_before_lin_steps};

constexpr Step displayed_unit_edit_after_lin_steps[] = {
    valid_unless_pressure_calibration,
    Label{u"UNIT AFTER LIN.|049EINH. NACH LIN."},
    classes(DEVICE),
    EnumType{1, largest_of(level_units_after_lin)},
    EnumValues{level_units_after_lin},
};
constexpr Steps displayed_unit_edit_after_lin{displayed_unit_edit_after_lin_steps};

constexpr Step sim_unit_steps[] = {
    valid_while_simulating,
    Label{u"SIMULATION UNIT|049SIMULATIONS EINHEIT"},
    classes(LOCAL),
    EnumType{1, largest_of(simulation_level_units, pressure_units, current_units)},
    EnumValues{simulation_level_units},
    EnumValues{pressure_units},
    EnumValues{current_units},
};
// A LOCAL variable offering three lists in one type; its largest code is 251, from
// simulation_level_units.
constexpr Steps sim_unit{sim_unit_steps};

constexpr Step temperature_units_steps[] = {
    Label{u"TEMPERATURE UNIT|049TEMP. EINHEIT"},
    classes(DEVICE),
    read_only,
    EnumType{1, largest_of(temperature_unit_values)},
    EnumValues{temperature_unit_values},
};
// temperature_units and temperature_units_edit differ only in read_only against lock_dependent.
constexpr Steps temperature_units{temperature_units_steps};

constexpr Step temperature_units_edit_steps[] = {
    Label{u"TEMPERATURE UNIT|049TEMP. EINHEIT"},
    classes(DEVICE),
    lock_dependent,
    EnumType{1, largest_of(temperature_unit_values)},
    EnumValues{temperature_unit_values},
};
constexpr Steps temperature_units_edit{temperature_units_edit_steps};

constexpr EnumRow damping_units[] = {{51, u"s", nullptr}};
constexpr Step damping_unit_steps[] = {
    Label{u"DAMPING UNIT|049DAEMPFUNGS EINH."}, classes(DEVICE),           read_only,
    EnumType{1, largest_of(damping_units)},     EnumValues{damping_units},
};
// A single code, 51, under read_only, so the unit cannot be changed.
constexpr Steps damping_unit{damping_unit_steps};

constexpr Step current_unit_steps[] = {
    Label{u"CURRENT UNIT|049STROM EINHEIT"}, classes(DEVICE),           read_only,
    EnumType{1, largest_of(current_units)},  EnumValues{current_units},
};
constexpr Steps current_unit{current_unit_steps};

constexpr EnumRow no_units[] = {{250, u"", nullptr}};
constexpr Step nul_unit_steps[] = {
    Label{u"NO UNIT|049EINHEITENLOS"},
    classes(DEVICE),
    EnumType{1, largest_of(no_units)},
    EnumValues{no_units},
};
// Code 250 with an empty text, for values shown without a unit.
constexpr Steps nul_unit{nul_unit_steps};

// --- Calibration and output settings ---------------------------------------------------------------------------

constexpr EnumRow calibration_modes[] = {
    {0, u"LEVEL       |049FUELLSTAND   ", nullptr},
    {1, u"DRY CALIBR.H|049TROCKENABGL.H", nullptr},
    {2, u"DRY CALIBR.%|049TROCKENABGL.%", nullptr},
    {3, u"PRESSURE    |049DRUCK        ", nullptr},
};
// Its codes are the ones conditions.cpp tests: 0 level, 3 pressure, and 1 or 2 dry calibration.
constexpr Step calibration_mode_steps[] = {
    Label{u"CALIBRATION MODE|049ABGLEICHMODE"},
    classes(DEVICE),
    lock_dependent,
    EnumType{1, largest_of(calibration_modes)},
    EnumValues{calibration_modes},
};
constexpr Steps calibration_mode{calibration_mode_steps};

constexpr Step empty_value_steps[] = {
    valid_in_level_calibration,
    Label{u"EMPTY CALIBRATION|049ABGLEICH LEER"},
    classes(DEVICE),
    lock_dependent,
    FloatType{},
    DisplayFormat{u".3f"},
    EditFormat{u".3f"},
    kDisplayRange,
};
// Valid only in level calibration, while full_value below is valid in every mode but pressure.
constexpr Steps empty_value{empty_value_steps};

constexpr Step full_value_steps[] = {
    valid_unless_pressure_calibration,
    Label{u"FULL CALIBRATION|049ABGLEICH VOLL"},
    classes(DEVICE),
    lock_dependent,
    FloatType{},
    DisplayFormat{u".3f"},
    EditFormat{u".3f"},
    kDisplayRange,
};
constexpr Steps full_value{full_value_steps};

constexpr Step density_factor_steps[] = {
    valid_unless_pressure_calibration,
    Label{u"DENSITY FACTOR|049DICHTEFAKTOR"},
    classes(DEVICE),
    lock_dependent,
    FloatType{},
    DisplayFormat{u".3f"},
    EditFormat{u".3f"},
    range(fractional(0.01), fractional(9.999)),
};
// Bounds that are not integers are written through fractional; 0.01 to 9.999 fits the
// three-decimal edit format.
constexpr Steps density_factor{density_factor_steps};

constexpr Step zero_offset_steps[] = {
    valid_unless_pressure_calibration,
    Label{u"ZERO OFFSET VALUE|049NULLPKT. VERS."},
    classes(DEVICE),
    lock_dependent,
    FloatType{},
    DisplayFormat{u".3f"},
    EditFormat{u".3f"},
    kDisplayRange,
};
constexpr Steps zero_offset{zero_offset_steps};

constexpr Step level_damping_steps[] = {
    Label{u"OUTPUT DAMPING|049INTEGRATIONSZEIT"},
    classes(MEASUREMENT),
    lock_dependent,
    FloatType{},
    DisplayFormat{u"4.0f"},
    EditFormat{u"4.0f"},
    range(0, 99),
    ConstantUnit{u"s"},
};
// Whole seconds from 0 to 99 in a MEASUREMENT class, with a fixed unit instead of a unit variable.
constexpr Steps level_damping{level_damping_steps};

constexpr Step display_value_at_04_mA_steps[] = {
    Label{u"VALUE FOR 4 mA|049WERT FUER 4mA"},
    classes(DEVICE),
    lock_dependent,
    FloatType{},
    DisplayFormat{u".3f"},
    EditFormat{u".3f"},
    kDisplayRange,
};
constexpr Steps display_value_at_04_mA{display_value_at_04_mA_steps};

constexpr Step display_value_at_20_mA_steps[] = {
    Label{u"VALUE FOR 20 mA|049WERT FUER 20mA"},
    classes(DEVICE),
    lock_dependent,
    FloatType{},
    DisplayFormat{u".3f"},
    EditFormat{u".3f"},
    kDisplayRange,
};
constexpr Steps display_value_at_20_mA{display_value_at_20_mA_steps};

constexpr EnumRow current_low_limits[] = {{0, u"OFF|049AUS", nullptr}, {1, u"ON |049EIN", nullptr}};
constexpr Step current_low_limit_steps[] = {
    Label{u"MIN. CURRENT 4mA|049STROMAUSG.MIN 4mA"},
    classes(DEVICE),
    lock_dependent,
    EnumType{1, largest_of(current_low_limits)},
    EnumValues{current_low_limits},
};
// 0 is OFF and 1 is ON.
constexpr Steps current_low_limit{current_low_limit_steps};

constexpr EnumRow safety_alarms[] = {
    {1, u"MIN.|049MIN.", nullptr},
    {0, u"MAX.|049MAX.", nullptr},
    {239, u"HOLD|049HALTEN", nullptr},
};
// Listed MIN, MAX, HOLD, in display order rather than code order; the largest code is 239.
constexpr Step alarm_selection_code_1_steps[] = {
    Label{u"SAFETY ALARM|049AUSG.BEI STOERUNG"}, classes(DEVICE),           lock_dependent,
    EnumType{1, largest_of(safety_alarms)},      EnumValues{safety_alarms},
};
constexpr Steps alarm_selection_code_1{alarm_selection_code_1_steps};

// Linearization modes beyond linear; the output transfer function lists them after its linear value.
constexpr EnumRow table_modes[] = {
    {4, u"ACTIVATE TABLE|049TAB.AKTIVIEREN", nullptr},
    {241, u"MANUAL        |049MANUELL       ", nullptr},
    {242, u"SEMIAUTOMATIC |0493HALBAUTOMAT. ", nullptr},
    {243, u"CLEAR         |049LOESCHEN      ", nullptr},
};
constexpr EnumRow linear_mode[] = {{0, u"LINEAR        |049LINEAR        ", nullptr}};
// output_transfer_function writes its largest code as the literal 243; this check fails the build
// if the modes' largest code moves away from it.
static_assert(largest_of(linear_mode, table_modes) == 243);

constexpr int32_t linear_transfer[] = {0};
// Copies the row for code 0 from transfer_function_code's enumeration, then adds table_modes; the
// copied codes come from linear_transfer, and the type's 243 is the largest of both.
constexpr Step output_transfer_function_steps[] = {
    Label{u"Xfer fnctn|fr|Fonct tr|de|Uebertr.funkt.|kt|dennsou taipu"},
    classes(DEVICE),
    read_only,
    EnumType{1, 243},
    CopiedEnumValues{name::transfer_function_code, linear_transfer},
    EnumValues{table_modes},
};
constexpr Steps output_transfer_function{output_transfer_function_steps};

// Its value, 0 to 4, chooses measured_parameter's display format.
constexpr Step format_steps[] = {
    Label{u"FORMAT"}, classes(DYNAMIC), read_only, UnsignedType{1}, range(0, 4),
};
constexpr Steps format{format_steps};

// --- Measured values -------------------------------------------------------------------------------------------

constexpr Step percent_range_steps[] = {
    Label{u"PERCENT RANGE|049PROZENT BEREICH"},
    classes(DYNAMIC),
    read_only,
    FloatType{},
    DisplayFormat{u"6.1f"},
    ConstantUnit{u"%"},
};
constexpr Steps percent_range{percent_range_steps};

constexpr Step output_current_steps[] = {
    Label{u"CURRENT|049STROMANZEIGE"},
    classes(DYNAMIC),
    read_only,
    FloatType{},
    DisplayFormat{u"5.2f"},
    ConstantUnit{u"mA"},
};
constexpr Steps output_current{output_current_steps};

constexpr Step sensor_pressure_steps[] = {
    Label{u"SENSOR PRESSURE|049SENSOR DRUCK (P)"}, classes(DYNAMIC), read_only, FloatType{}, DisplayFormat{u"6.3f"},
};
constexpr Steps sensor_pressure{sensor_pressure_steps};

constexpr Step fill_height_steps[] = {
    valid_unless_pressure_calibration,
    Label{u"MEASURED LEVEL|049MESSWERT FUELLST."},
    classes(DYNAMIC),
    read_only,
    FloatType{},
    DisplayFormat{u"6.3f"},
};
constexpr Steps fill_height{fill_height_steps};

// The number of decimals follows `format`; 4 shows as many as 3.
constexpr Step six_digits[] = {DisplayFormat{u"6.0f"}};
constexpr Step one_decimal[] = {DisplayFormat{u"7.1f"}};
constexpr Step two_decimals[] = {DisplayFormat{u"7.2f"}};
constexpr Step three_decimals[] = {DisplayFormat{u"7.3f"}};
// format = 2 selects "7.2f" and format = 0 selects "6.0f".
constexpr Case display_formats[] = {
    {0, six_digits}, {1, one_decimal}, {2, two_decimals}, {3, three_decimals}, {4, three_decimals},
};
// The format is picked by Select on the current value of format, after the type step.
constexpr Step measured_parameter_steps[] = {
    Label{u"MEASURED VALUE|049MESSWERT"},
    classes(DYNAMIC),
    read_only,
    FloatType{},
    Select{name::format, display_formats, six_digits},
};
constexpr Steps measured_parameter{measured_parameter_steps};

constexpr Step temperature_value_steps[] = {
    Label{u"MEASURED TEMP.|049MESSW. TEMPERATUR"},
    classes(MEASUREMENT, DYNAMIC),
    read_only,
    FloatType{},
    DisplayFormat{u"6.0f"},
};
// A member of both the MEASUREMENT and DYNAMIC classes.
constexpr Steps temperature_value{temperature_value_steps};

// --- Linearization table ---------------------------------------------------------------------------------------

constexpr Step linearization_mode_steps[] = {
    valid_unless_pressure_calibration,
    Label{u"LINEARIZATION|049LINEARISIERUNG"},
    classes(DEVICE),
    EnumType{1, largest_of(linear_mode, table_modes)},
    EnumValues{linear_mode},
    EnumValues{table_modes},
};
// Codes 0, 4, 241, 242 and 243; 241 and 242 are the manual and semi-automatic codes that the
// table's writability tests check.
constexpr Steps linearization_mode{linearization_mode_steps};

constexpr EnumRow table_lines[] = {
    {1, u"POINT  1|049PUNKT  1", nullptr},  {2, u"POINT  2|049PUNKT  2", nullptr},
    {3, u"POINT  3|049PUNKT  3", nullptr},  {4, u"POINT  4|049PUNKT  4", nullptr},
    {5, u"POINT  5|049PUNKT  5", nullptr},  {6, u"POINT  6|049PUNKT  6", nullptr},
    {7, u"POINT  7|049PUNKT  7", nullptr},  {8, u"POINT  8|049PUNKT  8", nullptr},
    {9, u"POINT  9|049PUNKT  9", nullptr},  {10, u"POINT 10|049PUNKT 10", nullptr},
    {11, u"POINT 11|049PUNKT 11", nullptr},
};
constexpr Step xy_table_index_1_steps[] = {
    valid_unless_pressure_calibration,
    Label{u"LINE NO.|049ZEILENNUMMER"},
    classes(DEVICE),
    lock_dependent,
    EnumType{1, largest_of(table_lines)},
    EnumValues{table_lines},
    post_edit(name::post_edit_21),
};
constexpr Steps xy_table_index_1{xy_table_index_1_steps};

// The level coordinate: a class of its own in pressure calibration, else a measured value in semi-automatic entry.
constexpr Step level_in_semiautomatic_entry[] = {class_members(MEASUREMENT, DYNAMIC)};
// Adds MEASUREMENT and DYNAMIC only when linearization_mode = 242; in manual entry (241) no class
// is added.
constexpr Step level_outside_pressure_calibration[] = {When{semiautomatic_linearization, level_in_semiautomatic_entry}};
constexpr Step level_in_pressure_calibration[] = {class_members(PRESSURE_CALIBRATED)};
// The class list starts empty and When fills it: mode 3 gives PRESSURE_CALIBRATED, any other mode
// gives the semi-automatic rule above. Writable only in mode ≠ 3 with manual entry.
constexpr Step xy_table_X_steps[] = {
    valid_unless_pressure_calibration,
    Label{u"INPUT LEVEL|049EINGABE FUELLST."},
    classes(),
    When{pressure_calibration, level_in_pressure_calibration, level_outside_pressure_calibration},
    read_and_write_while(xy_level_writable),
    FloatType{},
    DisplayFormat{u"6.3f"},
    EditFormat{u"6.3f"},
    kDisplayRange,
};
constexpr Steps xy_table_X{xy_table_X_steps};

// Writable in mode ≠ 3 with manual or semi-automatic entry, and runs post_edit_23 after an edit.
constexpr Step xy_table_Y_steps[] = {
    valid_unless_pressure_calibration,
    Label{u"INPUT VOLUME|049EINGABE VOLUMEN"},
    classes(DEVICE),
    read_and_write_while(xy_volume_writable),
    FloatType{},
    DisplayFormat{u"6.3f"},
    EditFormat{u"6.3f"},
    kDisplayRange,
    post_edit(name::post_edit_23),
};
constexpr Steps xy_table_Y{xy_table_Y_steps};

// --- Simulation ------------------------------------------------------------------------------------------------

constexpr EnumRow simulations[] = {
    {0, u"OFF              |049AUS             ", nullptr},
    {1, u"CURRENT          |049STROM           ", nullptr},
    {2, u"PRESSURE         |049DRUCK           ", nullptr},
};
// Level and volume simulation need a level calibration.
constexpr EnumRow level_simulations[] = {
    {3, u"LEVEL/DIST.      |049FUELLST./ABST.  ", nullptr},
    {4, u"VOLUME           |049VOLUMEN         ", nullptr},
};
// Wrapped as a step list so that When can add the level rows as one step.
constexpr Step level_simulation_values[] = {EnumValues{level_simulations}};
// Codes 3 and 4 are offered only while calibration_mode ≠ 3, but the type's largest code, 4,
// covers them in every mode.
constexpr Step simulation_mode_steps[] = {
    Label{u"SIMULATION|049SIMULATION"},
    classes(DEVICE),
    lock_dependent,
    EnumType{1, largest_of(simulations, level_simulations)},
    EnumValues{simulations},
    When{not_pressure_calibration, level_simulation_values},
};
constexpr Steps simulation_mode{simulation_mode_steps};

// Current simulation: 3.6 to 22 with two decimals.
constexpr Step simulated_current[] = {
    DisplayFormat{u"6.2f"},
    EditFormat{u"6.2f"},
    range(fractional(3.6), integral(22)),
};
// Any other simulation (2, 3 or 4): the shared display range with three decimals.
constexpr Step simulated_measurement[] = {
    DisplayFormat{u"7.3f"},
    EditFormat{u"7.3f"},
    kDisplayRange,
};
// Valid while simulation_mode ≠ 0; mode 1 takes the current limits and every other mode the
// measurement ones.
constexpr Step simulation_value_steps[] = {
    valid_while_simulating,
    Label{u"SIM. VALUE       |049SIM. MESSWERT"},
    classes(DEVICE),
    lock_dependent,
    FloatType{},
    When{simulating_current, simulated_current, simulated_measurement},
};
constexpr Steps simulation_value{simulation_value_steps};

// --- Diagnostics, peak values and device information -----------------------------------------------------------

constexpr Step diagnostic_code_steps[] = {
    Label{u"DIAGNOSTIC CODE|049DIAGNOSE CODE"},
    classes(DYNAMIC, DIAGNOSTIC),
    read_only,
    UnsignedType{2},
};
// Read-only, while last_diagnostic below shares its classes and type but is lock_dependent.
constexpr Steps diagnostic_code{diagnostic_code_steps};

constexpr Step last_diagnostic_steps[] = {
    Label{u"LAST DIAGNOSTIC  |049LETZT. DIAGN. CODE"},
    classes(DYNAMIC, DIAGNOSTIC),
    lock_dependent,
    UnsignedType{2},
};
constexpr Steps last_diagnostic{last_diagnostic_steps};

constexpr Step temperature_value_max_steps[] = {
    Label{u"MAX. TEMPERATURE |049MAX. TEMPERATUR"},
    classes(MEASUREMENT, DYNAMIC),
    lock_dependent,
    FloatType{},
    DisplayFormat{u"6.0f"},
};
constexpr Steps temperature_value_max{temperature_value_max_steps};

constexpr Step sensor_pressure_max_steps[] = {
    Label{u"MAX. PRESSURE|049MAX. DRUCK"},
    classes(MEASUREMENT, DYNAMIC),
    lock_dependent,
    FloatType{},
    DisplayFormat{u".4f"},
};
constexpr Steps sensor_pressure_max{sensor_pressure_max_steps};

constexpr Step sensor_upper_limit_steps[] = {
    Label{u"HIGH SENSOR LIMIT|049OBERE MESSGRENZE"}, classes(DEVICE), read_only, FloatType{}, DisplayFormat{u".4f"},
};
constexpr Steps sensor_upper_limit{sensor_upper_limit_steps};

constexpr Step sensor_lower_limit_steps[] = {
    Label{u"LOW SENSOR LIMIT|049UNTERE MESSGRENZE"}, classes(DEVICE), read_only, FloatType{}, DisplayFormat{u".4f"},
};
constexpr Steps sensor_lower_limit{sensor_lower_limit_steps};

constexpr Step sensor_minimum_span_steps[] = {
    Label{u"Min. Span|049Min. Span"}, classes(DEVICE), read_only, FloatType{}, DisplayFormat{u"6.1f"},
};
constexpr Steps sensor_minimum_span{sensor_minimum_span_steps};

constexpr Step sensor_serial_number_steps[] = {
    Label{u"SERIAL-NO. SENS.|049SERIENNR. SENSOR"}, classes(DEVICE), read_only, UnsignedType{3}, DisplayFormat{u"7d"},
};
constexpr Steps sensor_serial_number{sensor_serial_number_steps};

constexpr Step instr_and_softw_no_steps[] = {
    Label{u"INSTR.&SOFTW.NO|049GERAETE&SOFTW.NR."}, classes(DEVICE), read_only, UnsignedType{2}, DisplayFormat{u"4d"},
};
constexpr Steps instr_and_softw_no{instr_and_softw_no_steps};

constexpr Step dummy_float_steps[] = {
    Label{u"DUMMY FLOAT|049DUMMY FLOAT"},
    classes(DEVICE),
    read_only,
    FloatType{},
};
constexpr Steps dummy_float{dummy_float_steps};

// --- Locking and reset -----------------------------------------------------------------------------------------

constexpr Step security_locking_steps[] = {
    Label{u"SECURITY LOCKING|049VERRIEGELUNG"}, classes(DEVICE), read_write, UnsignedType{2}, range(0, 19999),
};
// read_write rather than lock_dependent, since this value is what opens the lock; 0 to 19999
// covers both kUnlockCode 738 and kLockCode 6158.
constexpr Steps security_locking{security_locking_steps};

constexpr Step default_values_steps[] = {
    Label{u"RESET DEVICE|049RESET GERAET"},
    classes(DEVICE_RESET),
    lock_dependent,
    UnsignedType{2},
    DisplayFormat{u"4d"},
    EditFormat{u"4d"},
    range(0, 9999),
    pre_edit(name::method_actualize_default_values),
};
// Runs method_actualize_default_values before an edit; the accepted value is 0 to 9999.
constexpr Steps default_values{default_values_steps};

// --- Host-local variables --------------------------------------------------------------------------------------

// The index variables: label, INDEX type over their array, and the class last.
constexpr Step variable_array_index_steps[] = {
    Label{u""},
    IndexType{name::variable_array_val},
    classes(LOCAL),
};
// IndexType names the array the index addresses: variable_array_val here and format_table below.
constexpr Steps variable_array_index{variable_array_index_steps};

constexpr Step format_table_index_steps[] = {
    Label{u""},
    IndexType{name::format_table},
    classes(LOCAL),
};
constexpr Steps format_table_index{format_table_index_steps};

// Unlike the other rows, each of these carries a help text in its third field.
constexpr EnumRow burst_options[] = {
    {1, u"PV|fr|Variable principale|de|Hauptvariable|kt|.b.PV.e.",
     u"Primary Variable|fr|Variable primaire|de|Hauptvariable|kt|itizihennsuu"},
    {2, u"% range/current|fr|% échelle & courant|de|% Meßspanne/Strom|kt|% rennzi/dennryuu",
     u"Percent of Range of the Primary Variable and Analog Output 1 Current|fr|Pourcentage d'étendue de mesure de la "
     u"variable primaire et courant de la sortie analogique 1.|de|Prozent der Meßspanne der Hauptvariablen und Strom "
     u"Analogausgang 1|kt|itizihennsuuno rennzino pa-senntooyobi anarogusyuturyoku 1 dennryuu"},
    {3, u"Process vars/crnt|fr|Var proc/courant|de|Proz.variab/Strom|kt|purosesu bariaburu/dennryuu",
     u"All Dynamic Process Variables and Analog Output 1 Current|fr|Toutes les variables de procédé dynamiques et "
     u"courant de la sortie analogique 1.|de|Alle dynamischen Prozeßvariablen und Strom Analogausg. 1|kt|subeteno "
     u"dainamiltuku purosesu bariaburuoyobi anarogusyuturyoku 1 dennryuu."},
};
// A write-only LOCAL variable that runs method_set_burst_command_number after an edit.
constexpr Step burst_command_number_local_steps[] = {
    Label{u"Burst option|fr|Option rafale|de|Burst-Option|kt|ba-suto opusyonn"},
    Help{texts::help_burst_command_number},
    classes(LOCAL),
    write_only,
    EnumType{1, largest_of(burst_options)},
    EnumValues{burst_options},
    post_edit(name::method_set_burst_command_number),
};
constexpr Steps burst_command_number_local{burst_command_number_local_steps};

// Codes copied from burst_mode_control_code's enumeration; EnumType's 253 must be kept equal to
// the largest of them by hand, as there is no static_assert here.
constexpr int32_t burst_modes[] = {0, 1, 250, 251, 252, 253};
constexpr Step burst_mode_select_local_steps[] = {
    Label{u"Burst mode|fr|Mode rafale|de|Burst-Betriebsart|kt|ba-sutomo-do"},
    Help{texts::help_burst_mode_select},
    classes(LOCAL),
    write_only,
    EnumType{1, 253},
    CopiedEnumValues{name::burst_mode_control_code, burst_modes},
    post_edit(name::method_set_burst_mode_select),
};
constexpr Steps burst_mode_select_local{burst_mode_select_local_steps};

// One byte with no range step, write-only, followed by method_set_response_preambles.
constexpr Step response_preambles_local_steps[] = {
    Label{u"Num resp preams|fr|Nbre préamb req|de|Anz.Antw.Einl.|kt|puriannburusuu"},
    Help{texts::help_response_preambles_local},
    classes(LOCAL),
    write_only,
    UnsignedType{1},
    post_edit(name::method_set_response_preambles),
};
constexpr Steps response_preambles_local{response_preambles_local_steps};

}  // namespace qvr::module::var::entry
