// The labels and members of the collections of collections.def as constant rows.
#include "shell/items.h"
#include "shell/item_names.h"

namespace qvr::module {

namespace {

// Every member gets all four fields written, empty strings included: name as text, then the
// variable reference, then description and help.
struct MemberRow {
    const char16_t* name;
    const char16_t* ref;  // always a variable
    const char16_t* description;
    const char16_t* help;
};

// The default span gives an empty member list, and fill_collection still attaches a fresh, empty
// list for it.
struct CollectionRow {
    const char16_t* label = nullptr;  // none: not even an empty label is written
    std::span<const MemberRow> members{};
};

template <const CollectionRow& Row>
void fill_collection(const Ctx&, IHostCollection* collection) {
    if (Row.label) check(collection->put_Label(text(Row.label).get()));
    auto list = create<IHostMemberList>();
    // The list is attached before any member is added, and members are added in the order of
    // Row.members.
    check(collection->putref_Members(list.get()));
    for (const MemberRow& row : Row.members) {
        auto member = create<IHostMember>();
        check(member->put_Name(text(row.name).get()));
        check(member->putref_Ref(make_ref(row.ref, HOST_KIND_VARIABLE).get()));
        check(member->put_Description(text(row.description).get()));
        check(member->put_Help(text(row.help).get()));
        check(list->Add(member.get()));
    }
}

// Shared by the unit member of the level, meas_val_unit and temperature collections.
constexpr const char16_t* unit_description = u"Unit|fr|Unité phys|de|Phys.Einheit|kt|tanni";

// connection_menu passes the names TAG and ADDRESSNr to member_ref for DTMData, so renaming a
// member here means renaming it there too.
constexpr MemberRow dtm_data_members[] = {
    {u"TAG", name::tag, u"", u""},
    {u"ADDRESSNr", name::polling_address, u"", u""},
};

// DIGITAL_UNITS, SENSOR_UNITS and RANGE_UNITS all refer to displayed_unit, and both range values
// refer to dummy_float. These members therefore show the same variable under different names.
constexpr MemberRow level_members[] = {
    {u"DIGITAL_UNITS", name::displayed_unit, unit_description, u""},
    {u"DIGITAL_VALUE", name::measured_parameter, u"", u""},
    {u"ANALOG_VALUE", name::output_current, u"AO|fr|AO|de|Analogausgang|kt|.b.AO.e.", u""},
    {u"PERCENT_RANGE", name::percent_range, u"%-RANGE", u""},
    {u"SENSOR_UNITS", name::displayed_unit, u"Snsr unit|fr|Unité capt|de|Sensoreinheit|kt|sennsa-rimiltuto", u""},
    {u"UPPER_SENSOR_LIMIT", name::sensor_upper_limit, u"USL|fr|MaxG|de|Ob.Meßb.grenze|kt|.b.USL.e.", u""},
    {u"LOWER_SENSOR_LIMIT", name::sensor_lower_limit, u"LSL|fr|MinG|de|Unt.Meßb.grenze|kt|.b.LSL.e.", u""},
    {u"MINIMUM_SPAN", name::sensor_minimum_span, u"Min span|fr|EMR mini|de|Min.Meßspanne|kt|saisyou supann", u""},
    {u"SENSOR_SERIAL_NUMBER", name::sensor_serial_number,
     u"Snsr s/n|fr|N° série capt|de|Sensor Seriennr.|kt|sennsa- .b.S/N.e.", u""},
    {u"ALARM_CODE", name::alarm_selection_code_1,
     u"AO Alrm typ|fr|Type al SA|de|An.ausg.Alarmtyp|kt|.b.AO .e.ara-mutaipu", u""},
    {u"TRANSFER_FUNCTION", name::output_transfer_function, u"Xfer fnctn|fr|Fonct tr|de|Uebertr.funkt.|kt|dennsou taipu",
     u""},
    {u"RANGE_UNITS", name::displayed_unit, u"Rnge unit|fr|Unité échelle|de|Einheit|kt|rennzi tanni", u""},
    {u"UPPER_RANGE_VALUE", name::dummy_float, u"URV|fr|VHE|de|Meßende|kt|.b.URV.e.", u""},
    {u"LOWER_RANGE_VALUE", name::dummy_float, u"LRV|fr|VBE|de|Meßanfang|kt|.b.LRV.e.", u""},
    {u"DAMPING_VALUE", name::level_damping, u"Damp|fr|Amort|de|Dämpfung|kt|dannpinngu", u""},
};

constexpr MemberRow meas_val_unit_members[] = {
    {u"Units", name::displayed_unit, unit_description, u""},
    {u"VALUE", name::measured_parameter, u"", u""},
};

// The two help texts are literal words of the description, not references to other texts.
constexpr MemberRow temperature_members[] = {
    {u"DIGITAL_UNITS", name::temperature_units, unit_description, u"temperature_digital_units_help"},
    {u"DIGITAL_VALUE", name::temperature_value, u"", u"temperature_digital_value_help"},
};

// With no label, fill_collection writes only the members for DTMData.
constexpr CollectionRow DTMData{.members = dtm_data_members};
constexpr CollectionRow var_collection_level_1{.label = u"Lvl|fr|Niveau|de|Füllstand|kt|reberu",
                                               .members = level_members};
constexpr CollectionRow meas_val_unit{.label = u"MeasVal+Unit", .members = meas_val_unit_members};
constexpr CollectionRow temperature{.label = u"Snsr temp|fr|Temp capt|de|Sensortemperatur|kt|sennsa- onndo",
                                    .members = temperature_members};

}  // namespace

std::span<const CollectionItem> collection_items() {
    // Each QVR_COLLECTION(tag) in collections.def pairs an item name with fill_collection<tag>, so
    // each tag must name one of the CollectionRow constants above.
    static constexpr CollectionItem items[] = {
#define QVR_COLLECTION(tag) {QVR_ITEM_NAME(tag), fill_collection<tag>},
#include "presentation/collections.def"
    };
    return items;
}

}  // namespace qvr::module
