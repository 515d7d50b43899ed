// The four host-reserved variables and the HART universal variables.
#include "variables/entries.h"
#include "variables/texts.h"
#include "shell/item_names.h"

namespace qvr::module::var::entry {

// --- Reserved: label, help, class, type, values ------------------------------------------------------------------

constexpr EnumRow dyn_avail_time_values[] = {
    {0, u"No Refresh|de|keine Aktualisierung", nullptr}, {5, u"after 5 sec|de|nach 5 Sek.", nullptr},
    {10, u"after 10 sec|de|nach 10 Sek.", nullptr},      {20, u"after 20 sec|de|nach 20 Sek.", nullptr},
    {30, u"after 30 sec|de|nach 30 Sek.", nullptr},      {60, u"after 60 sec|de|nach 60 Sek.", nullptr},
};
// The dynamic refresh choices are codes 0, 5, 10, 20, 30 and 60, and their labels give the same
// numbers in seconds. Each text is one literal holding the English string, then the |de| marker
// and the German string. EnumType's second argument is not written out: largest_of takes it from
// this table, so adding a row with a higher code keeps the two in step.
constexpr Step dyn_avail_time_steps[] = {
    Label{u"Dynamic Parameter Refresh|de|Aktualisierung dynamischer Parameter"},
    Help{u"timer interval for refresh of dynamic parameters|de|Zeitintervall für die Aktualisierung dynamischer "
         u"Parameter"},
    classes(LOCAL),
    EnumType{1, largest_of(dyn_avail_time_values)},
    EnumValues{dyn_avail_time_values},
};
constexpr Steps qvr_dyn_avail_time{dyn_avail_time_steps};

// The static refresh choices also use 0 for no refresh, but the other codes count seconds that the
// labels show as minutes: 120 is 2 minutes and 3600 is 60 minutes.
constexpr EnumRow static_avail_time_values[] = {
    {0, u"No Refresh|de|keine Aktualisierung", nullptr}, {120, u"after 2 min|de|nach 2 Min.", nullptr},
    {300, u"after 5 min|de|nach 5 Min.", nullptr},       {600, u"after 10 min|de|nach 10 Min.", nullptr},
    {1200, u"after 20 min|de|nach 20 Min.", nullptr},    {1800, u"after 30 min|de|nach 30 Min.", nullptr},
    {3600, u"after 60 min|de|nach 60 Min.", nullptr},
};
// EnumType's first argument is 2 here and 1 for the dynamic interval. The dynamic interval's codes
// all stay below 256, while this table reaches 3600.
constexpr Step static_avail_time_steps[] = {
    Label{u"Static Parameter Refresh|de|Aktualisierung statischer Parameter"},
    Help{u"timer interval for refresh of static parameters|de|Zeitintervall für die Aktualisierung statischer "
         u"Parameter"},
    classes(LOCAL),
    EnumType{2, largest_of(static_avail_time_values)},
    EnumValues{static_avail_time_values},
};
constexpr Steps qvr_static_avail_time{static_avail_time_steps};

// Code 1 is listed before code 0, so the array order differs from the code order. The largest code
// is still 1, so largest_of gives 1 either way.
constexpr EnumRow refresh_on_connect_values[] = {
    {1, u"Refresh Data Set|de|Datensatz Aktualisieren", nullptr},
    {0, u"No Refresh|de|keine Aktualisierung ", nullptr},
};
// Adjacent u"" literals join into one string at compile time. The whole help text is therefore a
// single literal split at |de|, and each language half uses \r\n to break into three paragraphs.
constexpr Step refresh_on_connect_steps[] = {
    Label{u"Refresh on Connect|de|Aktualisierung beim Verbindungsaufbau"},
    Help{u"Sets the behavior for the connect.\r\n"
         u"If refresh is switched off, data that was loaded from the device in a previous session is not loaded from "
         u"the device again. Update of the data is then dependend only from the refresh intervalls.\r\n"
         u"If refresh is switched on, all data will be loaded from the device."
         u"|de|Legt das Verhalten während eines Verbindungsaufbaus fest.\r\n"
         u"Wird die Aktualisierung ausgeschaltet, werden die zuletzt gelesenen Daten weiter verwendet. Die "
         u"Aktualiserung der Daten ist dann abhängig von der Einstellung der Aktualisierungsintervalle.\r\n"
         u"Wird die Aktualisierung eingeschaltet, werden alle benötigten Daten direkt vom Gerät neu geladen."},
    classes(LOCAL),
    EnumType{1, largest_of(refresh_on_connect_values)},
    EnumValues{refresh_on_connect_values},
};
constexpr Steps qvr_refresh_on_connect{refresh_on_connect_steps};

// Code 252 labels the unknown case and is the largest code in the table. The EnumType bound is
// therefore 252, even though the two named interfaces use only 0 and 1. Unlike the other reserved
// tables, these rows carry no German text.
constexpr EnumRow interface_version_values[] = {
    {252, u"unknown", nullptr},
    {0, u"PACTware IDL", nullptr},
    {1, u"FDT 1.2", nullptr},
};
// This variable has only a label and no Help step.
constexpr Step interface_version_steps[] = {
    Label{u"Interface Version"},
    classes(LOCAL),
    EnumType{1, largest_of(interface_version_values)},
    EnumValues{interface_version_values},
};
constexpr Steps qvr_interface_version{interface_version_steps};

// --- Universal: help, label, handling, class, type ---------------------------------------------------------------

constexpr EnumRow manufacturer_values[] = {
    {kManufacturerCode, u"Korvendalmatic|kt|.b.Korvendalmatic.e.", nullptr},
};
// The table has a single row, whose code is kManufacturerCode. The bound is written as that
// constant directly instead of through largest_of, and the two agree.
constexpr Step manufacturer_id_steps[] = {
    Help{texts::help_manufacturer_id},
    Label{u"Manufacturer|fr|Fabricant|de|Hersteller|kt|me-ka-"},
    read_only,
    classes(HART),
    EnumType{1, kManufacturerCode},
    EnumValues{manufacturer_values},
};
constexpr Steps manufacturer_id{manufacturer_id_steps};

constexpr EnumRow device_type_values[] = {
    {kDeviceTypeCode, u"QK 5..", nullptr},
};
constexpr Step device_type_steps[] = {
    Help{texts::help_device_type},
    Label{u"Model|fr|Type d'instrument|de|Gerätetyp|kt|moderu"},
    read_only,
    classes(HART),
    EnumType{1, kDeviceTypeCode},
    EnumValues{device_type_values},
};
constexpr Steps device_type{device_type_steps};

// range(2, 20) limits the request preamble count to between 2 and 20.
constexpr Step request_preambles_steps[] = {
    Help{texts::help_request_preambles},
    Label{u"Num req preams|fr|Nbr préamb requis|de|Anz.ben.Einleit.|kt|puriannburusuu"},
    read_only,
    classes(HART),
    UnsignedType{1},
    range(2, 20),
};
constexpr Steps request_preambles{request_preambles_steps};

// maximum(253) sets only an upper limit, and the unsigned type gives no value below 0.
constexpr Step universal_revision_steps[] = {
    Help{texts::help_universal_revision},
    Label{u"Universal rev|fr|Indice universel|de|Universal Rev.|kt|yuniba-saru rebizyonn"},
    read_only,
    classes(HART),
    UnsignedType{1},
    maximum(253),
};
constexpr Steps universal_revision{universal_revision_steps};

// range(1, 1) admits the single value 1, so any other revision falls outside the range.
constexpr Step transmitter_revision_steps[] = {
    Help{texts::help_transmitter_revision},
    Label{u"Fld dev rev|fr|Indice instrument|de|Feldgeräte Rev.|kt|fwi-rudodebaisu rebizyonn"},
    read_only,
    classes(HART),
    UnsignedType{1},
    range(1, 1),
};
constexpr Steps transmitter_revision{transmitter_revision_steps};

// The software and hardware revisions are in the DEVICE class, not HART like the revisions above.
// Of the two, only the software revision has a limit step, maximum(253); the hardware revision has
// none.
constexpr Step software_revision_steps[] = {
    Help{texts::help_software_revision},
    Label{u"Software rev|fr|Indice logiciel|de|Software Rev.|kt|sohutowhea rebizyonn"},
    read_only,
    classes(DEVICE),
    UnsignedType{1},
    maximum(253),
};
constexpr Steps software_revision{software_revision_steps};

constexpr Step hardware_revision_steps[] = {
    Help{texts::help_hardware_revision},
    Label{u"Hardware rev|fr|Indice matériel|de|Hardware Rev.|kt|ha-dowhea rebizyonn"},
    read_only,
    classes(DEVICE),
    UnsignedType{1},
};
constexpr Steps hardware_revision{hardware_revision_steps};

// The codes 0, 1 and 2 pick rows from the shared physical-signaling names. The EnumType bound 2 is
// written out by hand, so it must be changed together with this list.
constexpr int32_t physical_signaling_values[] = {0, 1, 2};
constexpr Step physical_signaling_code_steps[] = {
    Help{texts::help_physical_signaling_code},
    Label{u"Physicl signl code|fr|Code signal phys|de|Code phys.Sign.|kt|fwizikaru sigunaru ko-do"},
    read_only,
    classes(DEVICE),
    EnumType{1, 2},
    CopiedEnumValues{name::physical_signaling_codes, physical_signaling_values},
};
constexpr Steps physical_signaling_code{physical_signaling_code_steps};

// Each flag is a single bit, 1, 2 or 4, so one device value can combine them: 5 = 1 | 4 sets the
// first and third flags. BitEnumType's second argument, 4, equals the highest of these bits.
constexpr int32_t device_flag_bits[] = {1, 2, 4};
constexpr Step device_flags_steps[] = {
    Help{texts::help_device_flags},
    Label{u"Dev flags|fr|Fanions instrument|de|Gerätekennzeichen|kt|debaisu sirusi"},
    read_only,
    classes(HART),
    BitEnumType{1, 4},
    CopiedBitValues{name::flag_assignment, device_flag_bits},
};
constexpr Steps device_flags{device_flags_steps};

// UnsignedType{3} is also used by final_assembly_number, and neither variable carries a range or
// maximum step.
constexpr Step device_id_steps[] = {
    Help{texts::help_device_id}, Label{u"SERIAL NUMBER|049SERIENNUMMER"}, read_only, classes(HART), UnsignedType{3},
};
constexpr Steps device_id{device_id_steps};

// The polling address is write_only and capped at 15, so with an unsigned type the accepted
// addresses are 0 to 15.
constexpr Step polling_address_steps[] = {
    Help{texts::help_polling_address},
    Label{u"Poll addr|fr|Adresse|de|Aufrufadresse|kt|po-ru adoresu"},
    write_only,
    classes(HART),
    UnsignedType{1},
    maximum(15),
};
constexpr Steps polling_address{polling_address_steps};

// Among the text variables, only the tag uses lock_dependent from entries.h, so reading and
// writing it depend on lock_open. Message, descriptor and date carry no handling step at all.
constexpr Step tag_steps[] = {
    Help{texts::help_tag}, Label{u"SET TAG NUMBER|049MESSTELLE"}, classes(DEVICE), PackedAsciiType{8}, lock_dependent,
};
constexpr Steps tag{tag_steps};

constexpr Step message_steps[] = {
    Help{texts::help_message},
    Label{u"Message|fr|Message|de|Nachricht|kt|meltuse-zi"},
    classes(DEVICE),
    PackedAsciiType{32},
};
constexpr Steps message{message_steps};

constexpr Step descriptor_steps[] = {
    Help{texts::help_descriptor},
    Label{u"Descriptor|fr|Descripteur|de|Beschreibung|kt|kizyutu"},
    classes(DEVICE),
    PackedAsciiType{16},
};
constexpr Steps descriptor{descriptor_steps};

constexpr Step date_steps[] = {
    Help{texts::help_date},
    Label{u"Date|fr|Date|de|Datum|kt|hiduke"},
    classes(DEVICE),
    DateType{},
};
constexpr Steps date{date_steps};

// Besides 0 and 1, the codes 250 to 253 are copied from the shared write-protect names, the same
// four codes the distributor list adds at its end. The bound 253 is the largest of the six.
constexpr int32_t write_protect_values[] = {0, 1, 250, 251, 252, 253};
constexpr Step write_protect_steps[] = {
    Help{texts::help_write_protect},
    Label{u"Write protect|fr|Protect en écrit|de|Schreibgeschützt|kt|kakikomikinnsi"},
    read_only,
    classes(DEVICE),
    EnumType{1, 253},
    CopiedEnumValues{name::write_protect_code, write_protect_values},
};
constexpr Steps write_protect{write_protect_steps};

// The distributor codes of the manufacturer table: 1 to 74, 100, and the four special rows.
constexpr auto distributor_values = [] {
    // There are 79 slots: 74 codes from 1 to 74, code 100 and the four codes 250 to 253, so n ends
    // at exactly 79. If a range grows, the size must grow too, because a write past the end fails
    // constant evaluation. If a range shrinks, values{} leaves trailing zeros that would be copied
    // as code 0.
    std::array<int32_t, 79> values{};
    std::size_t n = 0;
    for (int32_t v = 1; v <= 74; ++v) values[n++] = v;
    values[n++] = 100;
    for (int32_t v = 250; v <= 253; ++v) values[n++] = v;
    return values;
}();
// The bound 253 is the last entry of distributor_values.
constexpr Step private_label_distributor_steps[] = {
    Help{texts::help_private_label_distributor},
    Label{u"Distributor|fr|Distributeur|de|Vertreiber|kt|dhisutoribyu-ta-"},
    read_only,
    classes(DEVICE),
    EnumType{1, 253},
    CopiedEnumValues{name::company_identification_code, distributor_values},
};
constexpr Steps private_label_distributor{private_label_distributor_steps};

// The display and the edit step use the same format string, 6u, so the number looks the same
// whether shown or edited.
constexpr Step final_assembly_number_steps[] = {
    Help{texts::help_final_assembly_number},
    Label{u"Final asmbly num|fr|Numéro ens final|de|Werknummer|kt|seizoubanngou"},
    classes(DEVICE),
    UnsignedType{3},
    DisplayFormat{u"6u"},
    EditFormat{u"6u"},
};
constexpr Steps final_assembly_number{final_assembly_number_steps};

// Like the polling address, the response preamble count is write_only. Unlike the request
// preambles, it has no range step.
constexpr Step response_preambles_steps[] = {
    Help{texts::help_response_preambles},
    Label{u"Num resp preams|fr|Nbre préamb req|de|Anz.Antw.Einl.|kt|puriannburusuu"},
    classes(HART),
    UnsignedType{1},
    write_only,
};
constexpr Steps response_preambles{response_preambles_steps};

// The burst command codes start at 1 and end at 3, so largest_of gives 3 as the bound.
constexpr EnumRow burst_command_values[] = {
    {1, u"PV|fr|Variable principale|de|Hauptvariable|kt|.b.PV.e.", nullptr},
    {2, u"% range/current|fr|% échelle & courant|de|% Meßspanne/Strom|kt|% rennzi/dennryuu", nullptr},
    {3, u"Process vars/crnt|fr|Var proc/courant|de|Proz.variab/Strom|kt|purosesu bariaburu/dennryuu", nullptr},
};
// Here write_only comes after the values step, while burst_mode_select lists it before the type.
// Both variables carry the same handling.
constexpr Step burst_command_number_steps[] = {
    Help{texts::help_burst_command_number},
    Label{u"Burst option|fr|Option rafale|de|Burst-Option|kt|ba-suto opusyonn"},
    classes(HART),
    EnumType{1, largest_of(burst_command_values)},
    EnumValues{burst_command_values},
    write_only,
};
constexpr Steps burst_command_number{burst_command_number_steps};

// As in refresh_on_connect, On (1) is listed before Off (0), and the bound is 1.
constexpr EnumRow burst_mode_values[] = {
    {1, u"On|fr|Marche|de|Ein|kt|.b.On.e.", nullptr},
    {0, u"Off|fr|Arrêt|de|Aus|kt|.b.Off.e.", nullptr},
};
constexpr Step burst_mode_select_steps[] = {
    Help{texts::help_burst_mode_select},
    Label{u"Burst mode|fr|Mode rafale|de|Burst-Betriebsart|kt|ba-sutomo-do"},
    classes(HART),
    write_only,
    EnumType{1, largest_of(burst_mode_values)},
    EnumValues{burst_mode_values},
};
constexpr Steps burst_mode_select{burst_mode_select_steps};

}  // namespace qvr::module::var::entry
