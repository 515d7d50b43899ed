// The status bytes of every reply and the six device-specific status bytes.
#include "variables/entries.h"
#include "variables/texts.h"

namespace qvr::module::var::entry {
namespace {

// A device-specific bit without meaning: empty in both languages, status member 15 only.
constexpr const char16_t* kNoMeaning = u"|049";
// Third bit() argument of every bit built from kNoMeaning, and none of those bits gets a fourth.
// Changing this value moves all of them at once: byte 0 bit 1, the top three bits of byte 2, and
// the shared unused array.
constexpr int kUnused = 15;

}  // namespace

// The only value listed is 0, and response_code_steps gives EnumType 0 as its second argument.
// Adding a higher code here means that argument no longer equals the largest row.
constexpr EnumRow response_code_values[] = {
    {0, u"Success|fr|Succès|de|Erfolg|kt|seikou", nullptr},
};
// Unlike device_status, this variable has no Label and no read_only step. It also lists Help and
// classes before its type, while the standard tables put the type first.
constexpr Step response_code_steps[] = {
    Help{texts::help_response_code},
    classes(LOCAL, DIAGNOSTIC),
    EnumType{1, 0},
    EnumValues{response_code_values},
};
// The variable is defined wholly by the contents of response_code_steps.
constexpr Steps response_code{response_code_steps};

// Bits 1 and 4 have no entry. 64 is the highest bit and is the value BitEnumType gets below. Every
// bit here passes the same 0 and 9 to bit().
constexpr BitValue comm_status_bits[] = {
    bit(2, texts::comm_status_bit_2, 0, 9),   bit(8, texts::comm_status_bit_8, 0, 9),
    bit(16, texts::comm_status_bit_16, 0, 9), bit(32, texts::comm_status_bit_32, 0, 9),
    bit(64, texts::comm_status_bit_64, 0, 9),
};
// Classed HART, DYNAMIC and DIAGNOSTIC, as device_status is, but with no Label or read_only step.
constexpr Step comm_status_steps[] = {
    Help{texts::help_comm_status},
    classes(HART, DYNAMIC, DIAGNOSTIC),
    BitEnumType{1, 64},
    BitValues{comm_status_bits},
};
constexpr Steps comm_status{comm_status_steps};

// One-element OutputClass arrays, taken as the last BitValue member by the first four
// device_status bits. Bits 1 and 2 both use this one.
constexpr OutputClass primary_out_of_limits[] = {{0, false, true}};
// Used only by device_status bit 4.
constexpr OutputClass output_saturated[] = {{2, false, true}};
// Same first field as output_saturated, with the two flags swapped: {2, true, false} against {2,
// false, true}. It is used only by bit 8.
constexpr OutputClass output_fixed[] = {{2, true, false}};

// Bits 1 to 8 are written out as BitValue so they can carry an OutputClass; each has an empty
// third member and 0. Bits 16 to 128 go through bit() and carry none. Bit 64 is the only one here
// given a fourth bit() argument, 15.
constexpr BitValue device_status_bits[] = {
    BitValue{1, texts::device_status_bit_1, {}, 0, primary_out_of_limits},
    BitValue{2, texts::device_status_bit_2, {}, 0, primary_out_of_limits},
    BitValue{4, texts::device_status_bit_4, {}, 0, output_saturated},
    BitValue{8, texts::device_status_bit_8, {}, 0, output_fixed},
    bit(16, texts::device_status_bit_16, 13),
    bit(32, texts::device_status_bit_32, 5),
    bit(64, texts::device_status_bit_64, 5, 15),
    bit(128, texts::device_status_bit_128, 13),
};
// The Label has only default and de segments, while the six status group labels below have all
// four. BitEnumType's 128 is the top bit in device_status_bits.
constexpr Step device_status_steps[] = {
    Label{u"Device status|de|Gerätestatus"},
    Help{texts::help_device_status},
    read_only,
    classes(HART, DYNAMIC, DIAGNOSTIC),
    BitEnumType{1, 128},
    BitValues{device_status_bits},
};
// The only status variable here that has both a Label and read_only while belonging to the HART
// class.
constexpr Steps device_status{device_status_steps};

// Device-specific texts: four display lines of 20 characters joined by a blank, the last ending in the
// error or warning number, in English and then German.

constexpr BitValue xmtr_status_0_bits[] = {
    // "PRÜFEN" mends a character-set corruption ("PRšFEN") of the device's table; the line layout stays.
    // Every other device text is verbatim, odd spellings included.
    bit(128,
        u"CHECK SENSOR AND     SENSOR WIRING        REFER INSTR. MANUAL  ERROR NO.        112"
        u"|049SENSORANSCHLUSS      UND SENSOR PRÜFEN    S. BETRIEBSANLEITUNG FEHLER NR.       112",
        0, 9),
    bit(64,
        u"CHECKSUM ERROR       EEPROM DATA          REFER INSTR. MANUAL  ERROR NO.        101"
        u"|049PRUEFSUMMENFEHLER    EEPROM               S. BETRIEBSANLEITUNG FEHLER NR.       101",
        0, 10),
    bit(32,
        u"CHECKSUM ERROR       EEPROM PROD.DATA     REFER INSTR. MANUAL  ERROR NO.        121"
        u"|049PRUEFSUMMENFEHLER    EEPROM FERT. DATEN   S. BETRIEBSANLEITUNG FEHLER NR.       121",
        5, 10),
    bit(16,
        u"INITIALIZATION       PLEASE WAIT                               WARNING NR.      103"
        u"|049INITIALISIERUNG      BITTE WARTEN                              WARNUNG NR.      103",
        7, 8),
    bit(8,
        u"ERROR:EEPROM         REFER TO OPERATING   MANUAL               ERROR NR.        114"
        u"|049FEHLER:EEPROM        SIEHE BETRIEBS-      ANLEITUNG            FEHLER NR.       114",
        0, 10),
    bit(4,
        u"ERROR:ROM            REFER TO OPERATING   MANUAL               ERROR NR.        113"
        u"|049FEHLER:ROM           SIEHE BETRIEBS-      ANLEITUNG            FEHLER NR.       113",
        0, 10),
    bit(2,
        u"ERROR:RAM            REFER TO OPERATING   MANUAL               ERROR NR.        111"
        u"|049FEHLER:RAM           SIEHE BETRIEBS-      ANLEITUNG            FEHLER NR.       111",
        0, 10),
    bit(1, kNoMeaning, kUnused),
};

// Byte 1 gives all eight bits a meaning, from 128 down to 1. Each text ends in an error number,
// none in a warning. As in every device-specific byte, the bits run in descending order, the
// reverse of the ascending enum tables.
constexpr BitValue xmtr_status_1_bits[] = {
    bit(128,
        u"MANUAL CURVE         NOT COMPLETE         NOT USABLE           ERROR NR.        605"
        u"|049MANUELLE LIN. KURVE  UNVOLLSTAENDIG       NICHT AUSWERTBAR     FEHLER NR.       605",
        7, 8),
    bit(64,
        u"CALIBRAION           EMPTY = FULL;CHECK   EMPTY/FULL CALIBR.   ERROR NR.        610"
        u"|049GRUNDABGLEICH        LEER = VOLL; PRUEFEN LEER/VOLLABGLEICH    FEHLER NR.       610",
        4, 9),
    bit(32,
        u"SENSOR DATA          FRAM CUSTOMER PARAM. NOT STORED           ERROR NR.        110"
        u"|049AUFNEHMER DATEN      FRAM KUNDEN PARAMET. NICHT GESPEICHERT    FEHLER NR.       110",
        5, 9),
    bit(16,
        u"DOWN-LOAD ERROR      REFER TO OPERATING   MANUAL               ERROR NR.        116"
        u"|049DOWN-LOAD FEHLER     SIEHE BETRIEBS-      ANLEITUNG            FEHLER NR.       116",
        7, 9),
    bit(8,
        u"UP-/DOWN LOAD ACTIVE REFER TO OPERATING   MANUAL               ERROR NR.        106"
        u"|049UP-/DOWN LOAD AKTIV  SIEHE BETRIEBS-      ANLEITUNG            FEHLER NR.       106",
        7, 8),
    bit(4,
        u"TEMP. MEASUREMENT:   TOO LOW              REFER INSTR. MANUAL  ERROR NR.        117"
        u"|049TEMPERATURMESSUNG:   ZU KLEIN             S. BETRIEBSANLEITUNG FEHLER NR.       117",
        0, 10),
    bit(2,
        u"WIRE CONTROL SIGNAL  SOURCE CURR. CIRCUIT INTERRUPTED          ERROR NR.        122"
        u"|049STEUERSIGNALLEITUNG  STROMQUELLEUMSCHALTG UNTERBROCHEN         FEHLER NR.       122",
        0, 9),
    bit(1,
        u"SENSOR FAULT         A-SIGNAL ADC VALUE   OVER OR UNDERFLOW    ERROR NR.        125"
        u"|049SENSORFEHLER         A-SIGNAL ADC WERT    OVER BZW.UNDERFLOW   FEHLER NR.       125",
        0, 10),
};

// Only bits 16 down to 1 carry texts here, and each ends in a warning number. Bits 128, 64 and 32
// use kNoMeaning and kUnused, like the unused bytes.
constexpr BitValue xmtr_status_2_bits[] = {
    bit(128, kNoMeaning, kUnused),
    bit(64, kNoMeaning, kUnused),
    bit(32, kNoMeaning, kUnused),
    bit(16,
        u"SIMULATION                                                     WARNING NR.      613"
        u"|049SIMULATION                                                     WARNUNG NR.      613",
        4, 9),
    bit(8,
        u"MIN/MAX INDICAT.FRAM NOT STORED           REFER INSTR. MANUAL  WARNING NR.      102"
        u"|049SCHLEPPZEIG.IN FRAM  NICHT GESPEICHERT    S. BETRIEBSANLEITUNG WARNUNG NR.      102",
        2, 9),
    bit(4,
        u"CURRENT OUT          OF RANGE             REFER  MANUAL        WARNING NR.      620"
        u"|049STROM AUSSERHALB     NENNBEREICH          S. BETRIEBSANLEITUNG WARNUNG NR.      620",
        5, 9),
    bit(2,
        u"LINEARIZATION        FAILURE              LINEARIZATION POINTS WARNING NR.      602"
        u"|049LINEARISIERUNG       FEHLERHAFT           LIN. KURVE PRUEFEN   WARNUNG NR.      602",
        4, 9),
    bit(1,
        u"MANUAL CURVE         NO. OF LINEARIZATION POINTS < 2           WARNING NR.      604"
        u"|049MANUELLE LIN. KURVE  ANZAHL der LINEARI-  SIERUNGSPUNKTE < 2   WARNUNG NR.      604",
        4, 9),
};

// Bytes 4 to 6 carry no meaning in any bit.
constexpr BitValue xmtr_status_unused_bits[] = {
    bit(128, kNoMeaning, kUnused), bit(64, kNoMeaning, kUnused), bit(32, kNoMeaning, kUnused),
    bit(16, kNoMeaning, kUnused),  bit(8, kNoMeaning, kUnused),  bit(4, kNoMeaning, kUnused),
    bit(2, kNoMeaning, kUnused),   bit(1, kNoMeaning, kUnused),
};

// Variable suffixes count from 0, while the label and help count from 1: suffix 0 is Status group
// 1 and Byte 1. All six variables share this step order and these classes; they differ only in
// help, label and bit array.
constexpr Step xmtr_specific_status_0_steps[] = {
    Help{texts::help_xmtr_specific_status_0},
    Label{u"Status group 1|fr|Groupe états 1|de|Zustandsgruppe 1|kt|sute-tasu guru-pu1"},
    read_only,
    classes(DEVICE, DIAGNOSTIC, DYNAMIC),
    BitEnumType{1, 128},
    BitValues{xmtr_status_0_bits},
};
// Wraps the steps of status group 1, whose bits are xmtr_status_0_bits.
constexpr Steps xmtr_specific_status_0{xmtr_specific_status_0_steps};

// Suffix 1 maps to Status group 2 and help Byte 2. Its bits are the all-error byte
// xmtr_status_1_bits.
constexpr Step xmtr_specific_status_1_steps[] = {
    Help{texts::help_xmtr_specific_status_1},
    Label{u"Status group 2|fr|Groupe états 2|de|Zustandsgruppe 2|kt|sute-tasu guru-pu2"},
    read_only,
    classes(DEVICE, DIAGNOSTIC, DYNAMIC),
    BitEnumType{1, 128},
    BitValues{xmtr_status_1_bits},
};
constexpr Steps xmtr_specific_status_1{xmtr_specific_status_1_steps};

// Suffix 2 maps to Status group 3, whose bits hold the warnings of xmtr_status_2_bits.
constexpr Step xmtr_specific_status_2_steps[] = {
    Help{texts::help_xmtr_specific_status_2},
    Label{u"Status group 3|fr|Groupe états 3|de|Zustandsgruppe 3|kt|sute-tasu guru-pu3"},
    read_only,
    classes(DEVICE, DIAGNOSTIC, DYNAMIC),
    BitEnumType{1, 128},
    BitValues{xmtr_status_2_bits},
};
constexpr Steps xmtr_specific_status_2{xmtr_specific_status_2_steps};

// This variable and the next two all point at xmtr_status_unused_bits, so editing that array
// changes status groups 4, 5 and 6 together.
constexpr Step xmtr_specific_status_3_steps[] = {
    Help{texts::help_xmtr_specific_status_3},
    Label{u"Status group 4|fr|Groupe états 4|de|Zustandsgruppe 4|kt|sute-tasu guru-pu4"},
    read_only,
    classes(DEVICE, DIAGNOSTIC, DYNAMIC),
    BitEnumType{1, 128},
    BitValues{xmtr_status_unused_bits},
};
constexpr Steps xmtr_specific_status_3{xmtr_specific_status_3_steps};

// Suffix 4 maps to Status group 5 and help Byte 5. Its bits are the same unused array as groups 4
// and 6.
constexpr Step xmtr_specific_status_4_steps[] = {
    Help{texts::help_xmtr_specific_status_4},
    Label{u"Status group 5|fr|Groupe états 5|de|Zustandsgruppe 5|kt|sute-tasu guru-pu5"},
    read_only,
    classes(DEVICE, DIAGNOSTIC, DYNAMIC),
    BitEnumType{1, 128},
    BitValues{xmtr_status_unused_bits},
};
constexpr Steps xmtr_specific_status_4{xmtr_specific_status_4_steps};

// Last of the six bytes. Suffix 5 maps to Status group 6 and help Byte 6.
constexpr Step xmtr_specific_status_5_steps[] = {
    Help{texts::help_xmtr_specific_status_5},
    Label{u"Status group 6|fr|Groupe états 6|de|Zustandsgruppe 6|kt|sute-tasu guru-pu6"},
    read_only,
    classes(DEVICE, DIAGNOSTIC, DYNAMIC),
    BitEnumType{1, 128},
    BitValues{xmtr_status_unused_bits},
};
// Wraps the steps of status group 6; nothing in this file follows it.
constexpr Steps xmtr_specific_status_5{xmtr_specific_status_5_steps};

}  // namespace qvr::module::var::entry
