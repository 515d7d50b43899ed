// Common HART tables: transfer functions, materials, alarms, write protection, burst mode, signaling,
// device flags, operating mode and analog output numbers.
#include "variables/rows_special.h"
#include "variables/standard_rows.h"

namespace qvr::module {

// Each row holds a code, a short text and a longer text, for example Sq root against Square root
// for code 1. Codes 0 to 4 are the plain functions. Codes 231 to 233 repeat the three root forms
// with the special curve added.
std::span<const EnumRow> transfer_function_code_rows() {
    // static gives the array storage that lasts the whole program, so the span returned below
    // still points at live rows after the function returns. A plain local array would leave the
    // span dangling.
    static constexpr EnumRow rows[] = {
        {0, u"Linear|fr|Linéaire|de|Linear|kt|rinia", u"Linear|fr|Linéaire|kt|rinia"},
        {1, u"Sq root|fr|Racine carrée|de|Radiziert|kt|sukuwhea ru-to",
         u"Square root|fr|Racine carrée|de|Radiziert|kt|sukuwhea ru-to"},
        {2, u"Sq root to 3rd powr|fr|Rac carrée puiss 3|de|5Rad:3. Potenz|kt|3zi kinnzi",
         u"Square Root to the Third Power|fr|Racine carrée à la puissance 3|de|Radiziert zur dritten Potenz"
         u"|kt|sukuwhea ru-to 3zi kinnzi"},
        {3, u"Sq root to 5th powr|fr|Rac carrée puiss 5|de|5Rad:5. Potenz|kt|5zi kinnzi",
         u"Square Root to the Fifth Power|fr|Racine carrée à la puissance 5|de|Radiziert zur fünften Potenz"
         u"|kt|sukuwhea ru-to 5zi kinnzi"},
        {4, u"Spcl curve|fr|Courbe spéc|de|Sonderkurve|kt|supesyaru ka-bu",
         u"Special curve|fr|Courbe spéciale|de|Sonderkurve|kt|supesyaru ka-bu"},
        {231, u"Sq root+ spcl curve|fr|Rac carrée + cs|de|Radiz.+ Sonderkurve|kt|sukuwhea ru-to + supesyaru ka-bu",
         u"Square Root Plus Special Curve|fr|Racine carrée plus courbe spéciale|de|Radiziert plus Sonderkurve"
         u"|kt|sukuwhea ru-to purasu supesyaru ka-bu"},
        {232, u"Sq R to 3rd P+SCurv|fr|R carrée p 3 + cs|de|Rad:3.Pot.+Sonderk.|kt|3zi kinnzi + supesyaru ka-bu",
         u"Square Root to the Third Power Plus Special Curve|fr|Racine carrée à la puissance 3 plus courbe spéciale"
         u"|de|Radiziert zur dritten Potenz plus Sonderkurve|kt|sukuwhea ru-to 3zi kinnzi purasu supesyaru ka-bu"},
        {233, u"Sq R to 5th P+SC|fr|R carrée p 5 + cs|de|Rad:5.Pot.+Sondk|kt|5zi kinnzi + supesyaru ka-bu",
         u"Square Root to the Fifth Power Plus Special Curve|fr|Racine carrée à la puissance 5 plus courbe spéciale"
         u"|de|Radiziert zur fünften Potenz plus Sonderkurve|kt|sukuwhea ru-to 5zi kinnzi purasu supesyaru ka-bu"},
        rows::kNotUsed,
        rows::kNone,
        rows::kUnknown,
        rows::kSpecial,
    };
    // The array converts to a span of its full length, so callers see every row, including the
    // four shared rows at the end.
    return rows;
}

// Codes run from 0 to 26, then jump to 30 and 239, so a row's position in the array is not its
// code. Some long texts lack languages that the short text has: code 0 has no French long form,
// and code 15's short text names Gold/Monel while its long text names Gold only.
std::span<const EnumRow> material_code_rows() {
    static constexpr EnumRow rows[] = {
        {0, u"Carbon Steel|fr|Acier carbone|de|Stahl|kt|ka-bonn suti-ru", u"Carbon Steel|de|Stahl|kt|ka-bonn suti-ru"},
        {1, u"304 SST|fr|Inox 304|de|Edelstahl 304|kt|304 .b.SST.e.",
         u"304 Stainless Steel|de|Edelstahl 304|kt|304 sutennresu suti-ru"},
        {2, u"316 SST|fr|Inox 316|de|Edelstahl 316|kt|316 .b.SST.e.",
         u"316 Stainless Steel|de|Edelst. 316, 1.4401|kt|316 sutennresu suti-ru"},
        {3, u"Hast-C|de|Hast-C|kt|hasuteroi-.b.C.e.", u"Hastelloy C|kt|hasuteroi .b.C.e."},
        {4, u"Monel|de|Monel|kt|moneru", u"Monel|kt|moneru"},
        {5, u"Tantalum|fr|Tantale|de|Tantal|kt|tanntaru", u"Tantalum|fr|Tantale|de|Tantal|kt|tanntaru"},
        {6, u"Titanium|fr|Titane|de|Titan|kt|titann", u"Titanium|fr|Titane|de|Titan|kt|titann"},
        {7, u"Pt-Ir|de|Pt-Ir|kt|haltukinn irizyuumu",
         u"Platinum-Iridium|fr|Platine-iridium|de|Platin-Iridium|kt|haltukinn-irizyuumu"},
        {8, u"Alloy 20|de|Alloy 20|kt|aroi 20", u"Alloy 20|kt|aroi 20"},
        {9, u"Co-Cr-Ni|de|Ko-Cr-Ni|kt|.b.Co-Cr-Ni.e.",
         u"Cobalt-Chromium-Nickel|fr|Cobalt-chrome-nickel|de|Kobalt-Chrom-Nickel|kt|kobaruto-kuromu-niltukeru"},
        {10, u"PTFE|de|PTFE|kt|.b.PTFE.e.", u"PTFE(Teflon)|fr|PTFE(téflon)|kt|.b.PTFE(.e.tehuronn)"},
        {11, u"Viton|de|Viton|kt|baitonn", u"Viton|kt|baitonn"},
        {12, u"Buna-N|de|Buna-N|kt|buna-.b.N.e.", u"Buna-N|kt|buna-.b.N.e."},
        {13, u"Ethyl-Prop|fr|Ethyl-prop|de|Ethyl-Prop|kt|etirenn puropirenn",
         u"Ethyl-Prop|fr|Ethylène-propylène|kt|etirenn-puropirenn"},
        {14, u"Urethane|fr|Uréthanne|de|Urethan|kt|uretann", u"Urethane|fr|Uréthanne|de|Urethan|kt|uretann"},
        {15, u"Gold/Monel|fr|Or/Monel|de|Gold/Monel|kt|kinnmeltuki moneru", u"Gold|fr|Or|kt|kinn"},
        {16, u"Tefzel|de|Tefzel|kt|tehuzeru", u"Tefzel|kt|tehuzeru"},
        {17, u"Ryton|de|Ryton|kt|raitonn", u"Ryton|kt|raitonn"},
        {18, u"Ceramic|fr|Céramique|de|Keramik|kt|seramiltuku", u"Ceramic|fr|Céramique|de|Keramik|kt|seramiltuku"},
        {19, u"316L|fr|Inox 316L|de|Edelst1.4404 316L|kt|316.b.L.e.",
         u"316L Stainless Steel|fr|Acier inoxydable 316L|de|Edelst. 316L 1.4404|kt|316.b.L .e.sutennresu suti-ru"},
        {20, u"PVC|de|PVC|kt|.b.PVC.e.", u"PVC|kt|.b.PVC.e."},
        {21, u"Nitrile Rubber|fr|Caoutchouc nitrile|de|Nitrile Gummi|kt|nitoriru gomu",
         u"Nitrile Rubber|fr|Caoutchouc nitrile|de|Nitril Gummi|kt|nitoriru gomu"},
        {22, u"Kalrez|de|Kalrez|kt|karureltutu", u"Kalrez|kt|karureltutu"},
        {23, u"Inconel|de|Inconel|kt|innkoneru", u"Inconel|kt|innkoneru"},
        {24, u"Kynar|de|Kynar|kt|kaina-", u"Kynar|kt|kaina-"},
        {25, u"Al|de|Al|kt|aruminiumu", u"Aluminum|fr|Aluminium|de|Aluminium|kt|aruminiumu"},
        {26, u"Nickel|de|Nickel|kt|niltukeru", u"Nickel|kt|niltukeru"},
        {30, u"Hast-C276|de|Hast-C276|kt|hasuteroi-.b.C276.e.", u"Hastelloy C 276|kt|hasuteroi .b.C 276.e."},
        {239, u"Monel-400|de|Monel-400|kt|moneru-400", u"Monel 400|kt|moneru 400"},
        rows::kNotUsed,
        rows::kNone,
        rows::kUnknown,
        rows::kSpecial,
    };
    return rows;
}

// High and low are codes 0 and 1, and holding the last output value is code 239. The first two
// rows leave out the kt short text that their long texts carry.
std::span<const EnumRow> alarm_selection_code_rows() {
    static constexpr EnumRow rows[] = {
        {0, u"Hi|fr|Haut|de|Hoch", u"High|fr|Haut|de|Hoch|kt|hai"},
        {1, u"Lo|fr|Bas|de|Tief", u"Low|fr|Bas|de|Tief|kt|ro-"},
        {239, u"Hold last out valu|fr|Figer der val sortie|de|L.Wert Ausg.geh.|kt|saisinn ho-rudoti",
         u"Hold Last Output Value|fr|Conserver la dernière valeur de sortie|de|Letzt.Wert Ausg.gehalt"
         u"|kt|saigono syuturyokutiwo ho-rudo"},
        rows::kNotUsed,
        rows::kNone,
        rows::kUnknown,
        rows::kSpecial,
    };
    return rows;
}

// Only codes 0 and 1 are written out here; the rest of the table is the four shared rows.
std::span<const EnumRow> write_protect_code_rows() {
    static constexpr EnumRow rows[] = {
        {0, u"No|fr|Non|de|Nein|kt|.b.No.e.",
         u"Not Write Protected|fr|Non protégé en écriture|de|Nicht schreibgesch.|kt|kakikomikinnsini naltuteimasenn"},
        {1, u"Yes|fr|Oui|de|Ja|kt|.b.Yes.e.",
         u"Write Protected|fr|Protégé en écriture|de|Schreibgeschützt|kt|kakikomikinnsi desu"},
        rows::kNotUsed,
        rows::kNone,
        rows::kUnknown,
        rows::kSpecial,
    };
    return rows;
}

// Off is code 0 and listed first here, and the third field of both rows is nullptr. The tables
// that end with rows::kNotUsed, kNone, kUnknown and kSpecial all use the same constants, so a
// change to one of those rows reaches every such table at once.
std::span<const EnumRow> burst_mode_control_code_rows() {
    static constexpr EnumRow rows[] = {
        {0, u"Off|fr|Arrêt|de|Aus|kt|.b.Off.e.", nullptr},
        {1, u"On|fr|Marche|de|Ein|kt|.b.On.e.", nullptr},
        rows::kNotUsed,
        rows::kNone,
        rows::kUnknown,
        rows::kSpecial,
    };
    return rows;
}

// No shared rows are appended here, so codes 0 to 2 make up the whole table. The physical
// signaling variable in reserved_universal.cpp lists the same three codes.
std::span<const EnumRow> physical_signaling_codes_rows() {
    static constexpr EnumRow rows[] = {
        {0, u"Bell 202 current|fr|Courant Bell 202|de|Bell 202 Strom|kt|.b.Bell 202 .e.dennryuu", nullptr},
        {1, u"Bell 202 voltage|fr|Tension Bell 202|de|Bell 202 Spannung|kt|.b.Bell 202 .e.dennatu", nullptr},
        {2, u"RS-485|fr|RS 485|kt|.b.RS-485.e.", nullptr},
    };
    return rows;
}

// The codes are single bits, 1, 2 and 4, so each flag can be set on its own within one value. Only
// the first row has a long text, and no shared rows follow.
std::span<const EnumRow> flag_assignment_rows() {
    static constexpr EnumRow rows[] = {
        {1, u"Multisnsr dev|fr|App multicapteur|de|Mehrsensorengerät|kt|marutisennsa- debaisu",
         u"Multi Sensor Field Device|fr|Instrument multicapteur|de|Mehrfachsensor Feldgerät"
         u"|kt|marutisennsa- fwi-rudodebaisu"},
        {2,
         u"Command #39, EEPROM cntrl, required|fr|Cde 39, EEPROM req|de|Befehl #39, EEPROM Steuerung benöt."
         u"|kt|komanndo #39, .b.EEPROM .e.konntoro-ru, rikuesuto",
         nullptr},
        {4, u"Protocol bridge dev|fr|Conv protocole|de|Ger.z.Protokollums.|kt|purotokoru buriltuzi debaisu", nullptr},
    };
    return rows;
}

// The table is a single row, code 0, with no shared rows.
std::span<const EnumRow> operating_mode_code_rows() {
    static constexpr EnumRow rows[] = {
        {0, u"Normal|fr|Normal|kt|no-maru", nullptr},
    };
    return rows;
}

// Analog outputs are numbered 1 to 4, with no row for 0 and no shared rows appended.
std::span<const EnumRow> analog_output_numbers_code_rows() {
    static constexpr EnumRow rows[] = {
        {1, u"AO1|fr|Sortie ana 1|de|Analogausgang 1|kt|.b.AO1.e.",
         u"Analog Output 1|fr|Sortie analogique 1|de|Analogausgang 1|kt|anarogusyuturyoku 1"},
        {2, u"AO2|fr|Sortie ana 2|de|Analogausgang 2|kt|.b.AO2.e.",
         u"Analog Output 2|fr|Sortie analogique 2|de|Analogausgang 2|kt|anarogusyuturyoku 2"},
        {3, u"AO3|fr|Sortie ana 3|de|Analogausgang 3|kt|.b.AO3.e.",
         u"Analog Output 3|fr|Sortie analogique 3|de|Analogausgang 3|kt|anarogusyuturyoku 3"},
        {4, u"AO4|fr|Sortie ana 4|de|Analogausgang 4|kt|.b.AO4.e.",
         u"Analog Output 4|fr|Sortie analogique 4|de|Analogausgang 4|kt|anarogusyuturyoku 4"},
    };
    return rows;
}

}  // namespace qvr::module
