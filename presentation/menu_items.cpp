// The rows of the menus of menus.def: label and items in display order.
#include "shell/items.h"
#include "shell/references.h"
#include "variables/conditions.h"
#include "shell/item_names.h"

#include <cstdint>
#include <initializer_list>

namespace qvr::module {

namespace {

// How a menu item finds what it shows.
enum class Target : uint8_t {
    variable,    // plain name, kind 0
    menu,        // plain name, kind 2
    dtm_member,  // member of the DTMData collection; the description guarantees it, so nothing is checked
    hart_var,    // fixed element of hart_var; a missing element leaves the item without any reference
    pv_member,   // dynamic_variables[1].MEMBER with the menu kind check; a failure leaves an empty reference
};

// Bit flags that a row combines with |. For example, read_only | display_value is 3, and add_item
// tests each bit separately.
enum Qualifiers : uint8_t {
    none = 0,
    display_value = 1,
    read_only = 2,
    read_only_when_locked = 4,  // READ_ONLY only while security_locking holds kLockCode
};

// Only target is required. The other fields are read only by the targets that use them.
struct ItemRow {
    Target target;
    const char16_t* name = nullptr;  // variable, menu, member, or nothing for hart_var
    uint8_t qualifiers = none;
    int32_t index = 0;    // hart_var only
    // Passed on only for hart_var and pv_member rows; other targets ignore it.
    Location location{};  // where the expression stands in the description source
};

struct MenuRow {
    const char16_t* label;
    // Items appear in display order, and fill_menu adds them to the host list one by one.
    std::initializer_list<ItemRow> items;
};

// Passed to pv_member together with is_menu_item_kind.
constexpr const char16_t* kind_message = u"reference must evaluate to variables, menus, edit displays, or methods ";

// Accepts exactly four kinds; a collection or any other kind returns false.
bool is_menu_item_kind(int32_t kind) {
    return kind == HOST_KIND_VARIABLE || kind == HOST_KIND_MENU || kind == HOST_KIND_EDIT_DISPLAY ||
           kind == HOST_KIND_METHOD;
}

void add_item(const Ctx& ctx, IHostMenuItemList* list, const ItemRow& row) {
    // The item is built in a fixed order: the reference chosen by target, then the qualifiers, and
    // only then is it added to the list.
    auto item = create<IHostMenuItem>();
    switch (row.target) {
        case Target::variable:
            check(item->putref_Ref(make_ref(row.name, HOST_KIND_VARIABLE).get()));
            break;
        case Target::menu:
            check(item->putref_Ref(make_ref(row.name, HOST_KIND_MENU).get()));
            break;
        case Target::dtm_member:
            check(item->putref_Ref(member_ref(ctx, collection_of(ctx, name::DTMData), row.name).get()));
            break;
        // This is the only case that can leave the item without a reference. The qualifier steps
        // and the Add below still run.
        case Target::hart_var:
            if (auto ref = fixed_element(ctx, name::hart_var, row.index, row.location))
                check(item->putref_Ref(ref.get()));
            break;
        case Target::pv_member:
            check(item->putref_Ref(pv_member(ctx, row.name, row.location, is_menu_item_kind, kind_message).get()));
            break;
    }
    // Qualifiers are written only when they are true; a false qualifier is never written.
    if (row.qualifiers & display_value) check(item->put_Qualifier(HOST_QUAL_DISPLAY_VALUE, VARIANT_TRUE));
    bool read_only_now = (row.qualifiers & read_only) != 0;
    // The lock test replaces the read_only bit instead of adding to it. A row with read_only |
    // read_only_when_locked (6) is therefore writable whenever security_locking differs from
    // kLockCode.
    if (row.qualifiers & read_only_when_locked)
        read_only_now = value_equals(ctx, name::security_locking, var::kLockCode);
    if (read_only_now) check(item->put_Qualifier(HOST_QUAL_READ_ONLY, VARIANT_TRUE));
    check(list->Add(item.get(), 0, 0));
}

// Every computation replaces the item list, so the conditional qualifier follows the lock on recomputation.
template <const MenuRow& Row>
void fill_menu(const Ctx& ctx, IHostMenu* menu) {
    // Unlike a collection, a menu always has its label written.
    check(menu->put_Label(text(Row.label).get()));
    auto list = create<IHostMenuItemList>();
    check(menu->putref_Items(list.get()));
    for (const ItemRow& row : Row.items) add_item(ctx, list.get(), row);
}

// Makes a variable item with optional qualifiers. sub below makes a submenu item, which never
// carries qualifiers.
constexpr ItemRow var(const char16_t* name, uint8_t qualifiers = none) {
    return {.target = Target::variable, .name = name, .qualifiers = qualifiers};
}
constexpr ItemRow sub(const char16_t* name) { return {.target = Target::menu, .name = name}; }

// TAG and ADDRESSNr are resolved as members of DTMData, and only the address is marked read-only.
constexpr MenuRow connection_menu{
    .label = u"Communication|de|Kommunikation",
    .items = {{.target = Target::dtm_member, .name = u"TAG"},
              {.target = Target::dtm_member, .name = u"ADDRESSNr", .qualifiers = read_only},
              var(name::qvr_dyn_avail_time),
              var(name::qvr_static_avail_time),
              var(name::qvr_refresh_on_connect)}};
// measured_parameter comes first, followed by the parameters with indexes 1 to 9 of the parameter
// table, in index order.
constexpr MenuRow CALIBRATION{
    .label = u"CALIBRATION|049GRUNDABGLEICH",
    .items = {var(name::measured_parameter), var(name::empty_value), var(name::full_value),
              var(name::current_low_limit), var(name::level_damping), var(name::display_value_at_04_mA),
              var(name::display_value_at_20_mA), var(name::alarm_selection_code_1), var(name::sensor_pressure),
              var(name::fill_height)}};
// The parameters with indexes 32 to 35, which is matrix group 2.
constexpr MenuRow LINEARIZATION{.label = u"LINEARIZATION|049LINEARISIERUNG",
                                .items = {var(name::linearization_mode), var(name::xy_table_index_1),
                                          var(name::xy_table_X), var(name::xy_table_Y)}};
// The parameters with indexes 48 to 53, which is matrix group 3, in index order.
constexpr MenuRow EXTENDED_CAL{
    .label = u"EXTENDED CAL.|049ERWEIT. ABGLEICH",
    .items = {var(name::calibration_mode), var(name::dry_calibration_unit), var(name::density_factor),
              var(name::zero_offset), var(name::pressure_unit_edit), var(name::temperature_units_edit)}};
// The label differs from the tag. matrix_parameters refers to this menu through
// name::SENSOR_PARAMETER, not through its label.
constexpr MenuRow SENSOR_PARAMETER{
    .label = u"TRANSMITTER INFO|049TRANSMITTER INFO",
    .items = {var(name::sensor_lower_limit), var(name::sensor_upper_limit), var(name::sensor_pressure_max),
              var(name::temperature_value), var(name::temperature_value_max)}};
// The group 9 parameters, indexes 144 to 153, with output_current placed before security_locking.
// security_locking carries the conditional lock qualifier.
constexpr MenuRow TRANSMITTER_INFO{
    .label = u"SERVICE/SIMULATION|049SERVICE/SIMULATION",
    .items = {var(name::diagnostic_code), var(name::last_diagnostic), var(name::instr_and_softw_no),
              var(name::default_values), var(name::simulation_mode), var(name::simulation_value),
              var(name::output_current), var(name::security_locking, read_only_when_locked)}};
constexpr MenuRow USER_INFORMATION{.label = u"COMMUNICATION|049KOMMUNIKATION",
                                   .items = {var(name::tag), var(name::displayed_unit_edit_before_lin),
                                             var(name::displayed_unit_edit_after_lin), var(name::device_id)}};
// The six matrix-group submenus by name, in ascending group order.
constexpr MenuRow matrix_parameters{
    .label = u"MATRIX GROUP SEL.|049MATRIXGRUPPENWAHL",
    .items = {sub(name::CALIBRATION), sub(name::LINEARIZATION), sub(name::EXTENDED_CAL), sub(name::SENSOR_PARAMETER),
              sub(name::TRANSMITTER_INFO), sub(name::USER_INFORMATION)}};
// hart_var elements 0 and 1 sit at the first and fifth positions, and their locations go with them
// to fixed_element.
constexpr MenuRow device_data{.label = u"DEVICE DATA|049GERAETE DATEN",
                              .items = {{.target = Target::hart_var, .index = 0, .location = loc(1983, 15)},
                                        var(name::descriptor),
                                        var(name::message),
                                        var(name::date),
                                        {.target = Target::hart_var, .index = 1, .location = loc(1987, 15)},
                                        var(name::write_protect),
                                        var(name::universal_revision),
                                        var(name::transmitter_revision),
                                        var(name::software_revision),
                                        var(name::hardware_revision)}};
constexpr MenuRow hart_specific{.label = u"HART OUTPUT|049HART OUTPUT",
                                .items = {var(name::polling_address), var(name::response_preambles_local),
                                          var(name::burst_mode_select_local), var(name::burst_command_number_local)}};
constexpr MenuRow root_menu{.label = u"Online|fr|Exploitation|de|Online|kt|onnrainn",
                            .items = {sub(name::matrix_parameters), sub(name::device_data)}};
constexpr MenuRow offline_root_menu{.label = u"OFFLINE", .items = {sub(name::connection_menu), sub(name::device_data)}};
// The first item is resolved through pv_member and has display_value set; fill_height is a plain
// variable.
constexpr MenuRow hot_key{
    .label = u"Hot key|fr|Touche rapide|de|Blitztaste|kt|holtutoki-",
    .items = {
        {.target = Target::pv_member, .name = u"DIGITAL_VALUE", .qualifiers = display_value, .location = loc(2075, 30)},
        var(name::fill_height)}};
constexpr MenuRow upload_variables{
    .label = u"       ",
    .items = {var(name::current_low_limit), var(name::level_damping), var(name::display_value_at_04_mA),
              var(name::display_value_at_20_mA), var(name::alarm_selection_code_1), var(name::pressure_unit_edit),
              var(name::temperature_units_edit), var(name::tag), var(name::message), var(name::descriptor),
              var(name::date), var(name::polling_address)}};
// Six of the ten items are marked read_only; tag, descriptor, message and date stay writable.
constexpr MenuRow upload_menu{
    .label = u"       ",
    .items = {var(name::device_id, read_only), var(name::software_revision, read_only), var(name::tag),
              var(name::write_protect, read_only), var(name::descriptor), var(name::message), var(name::date),
              var(name::universal_revision, read_only), var(name::transmitter_revision, read_only),
              var(name::hardware_revision, read_only)}};
constexpr MenuRow UPLOAD_MENU_DTM{
    .label = u"Offline", .items = {var(name::tag), var(name::descriptor), var(name::message), var(name::date)}};
constexpr MenuRow observe_menu{
    .label = u"Observe",
    .items = {var(name::measured_parameter), var(name::sensor_pressure), var(name::fill_height),
              var(name::temperature_value), var(name::output_current)}};
constexpr MenuRow simulation_menu{.label = u"Simulation",
                                  .items = {var(name::simulation_mode), var(name::simulation_value)}};
constexpr MenuRow diagnosis_menu{
    .label = u"Diagnosis",
    .items = {var(name::diagnostic_code), var(name::last_diagnostic, read_only), var(name::xmtr_specific_status_0),
              var(name::xmtr_specific_status_1), var(name::xmtr_specific_status_2)}};
// Uses the same conditional qualifier as TRANSMITTER_INFO, so once security_locking holds
// kLockCode, the lock item itself is read-only on the next computation.
constexpr MenuRow lock_menu{.label = u"LockUnlock",
                            .items = {var(name::security_locking, read_only_when_locked), var(name::write_protect)}};
constexpr MenuRow reset_menu{.label = u"Reset", .items = {var(name::default_values)}};

}  // namespace

std::span<const MenuItem> menu_items() {
    // QVR_MENU names the item after its tag. QVR_RESERVED_MENU gives the item a separate reserved
    // name but still fills it from the row named by tag.
    static constexpr MenuItem items[] = {
#define QVR_MENU(tag) {QVR_ITEM_NAME(tag), fill_menu<tag>},
#define QVR_RESERVED_MENU(tag, name) {QVR_RESERVED_NAME(name), fill_menu<tag>},
#include "presentation/menus.def"
    };
    return items;
}

}  // namespace qvr::module
