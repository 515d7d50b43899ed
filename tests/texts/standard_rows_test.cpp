// The standard tables and the help and status texts: row sets, quoted rows and the composition of
// multi-language texts. The row sources are compiled into this test program (tests/CMakeLists.txt) because the
// tests do not link the module.
#include "variables/standard_rows.h"
#include "variables/texts.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace qvr::module {
namespace {

using Rows = std::span<const EnumRow> (*)();

// One row table under test: its name feeds SCOPED_TRACE, `rows` returns its rows, and the flag
// says whether it must end in the four special rows 250 to 253.
struct Table {
    const char* name;
    Rows rows;
    bool ends_with_special_rows;
};

// Both row-table tests walk these sixteen tables. Seven are flagged to end in special rows.
// unique_device_type_code is not flagged although it holds 253, because the presence check in the
// first test looks only at 250 to 252.
const Table kTables[] = {
    {"unique_device_type_code", unique_device_type_code_rows, false},
    {"rosemount_model_code", rosemount_model_code_rows, false},
    {"rosemount_analytical_model_code", rosemount_analytical_model_code_rows, false},
    {"kayray_model_code", kayray_model_code_rows, false},
    {"micro_motion_model_code", micro_motion_model_code_rows, false},
    {"units_code", units_code_rows, true},
    {"transfer_function_code", transfer_function_code_rows, true},
    {"material_code", material_code_rows, true},
    {"alarm_selection_code", alarm_selection_code_rows, true},
    {"write_protect_code", write_protect_code_rows, true},
    {"company_identification_code", company_identification_code_rows, true},
    {"burst_mode_control_code", burst_mode_control_code_rows, true},
    {"physical_signaling_codes", physical_signaling_codes_rows, false},
    {"flag_assignment", flag_assignment_rows, false},
    {"operating_mode_code", operating_mode_code_rows, false},
    {"analog_output_numbers_code", analog_output_numbers_code_rows, false},
};

// Converts UTF-16 to UTF-8 so that gtest prints failures readably and expected texts can be
// written as plain narrow literals. For example, u"é" (0x00E9) gives 0xC3 0xA9.
std::string utf8(std::u16string_view s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        char32_t c = s[i];
        // A high surrogate is joined with the unit after it, which is not checked to be a low
        // surrogate. For example, 0xD800 0xDC00 gives 0x10000, encoded as F0 90 80 80. A high
        // surrogate in last place is encoded on its own as three bytes.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < s.size()) c = 0x10000 + ((c - 0xD800) << 10) + (s[++i] - 0xDC00);
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Linear search that returns the first row holding `value`, or nullptr when there is none; the
// tests rely on nullptr to prove that a code is absent.
const EnumRow* find_row(std::span<const EnumRow> rows, int32_t value) {
    auto it = std::find_if(rows.begin(), rows.end(), [&](const EnumRow& r) { return r.value == value; });
    return it == rows.end() ? nullptr : &*it;
}

// Returns "" when the text follows the standard composition, otherwise what is wrong with it.
std::string composition_fault(std::u16string_view text) {
    // The only markers allowed, in the only order allowed. Any marker may be left out, but none
    // may repeat or come before one listed earlier in this array.
    static constexpr std::u16string_view kMarkers[] = {u"|fr|", u"|de|", u"|kt|"};
    if (text.empty()) return "empty text";
    // The check for "|049" runs before the marker scan, so it yields its own message instead of
    // the generic marker fault.
    if (text.find(u"|049") != std::u16string_view::npos) return "device-text tag in a standard text";
    if (text.find(u'\0') != std::u16string_view::npos) return "embedded NUL";
    std::vector<std::u16string_view> segments;
    size_t next_marker = 0;
    size_t start = 0;
    size_t pos = 0;
    // Every '|' must begin one of the markers at or after `next_marker`. With "A|de|B|fr|C",
    // "|de|" sets next_marker to 2, then "|fr|" is searched for only among the later markers, so
    // the text fails here.
    while ((pos = text.find(u'|', pos)) != std::u16string_view::npos) {
        size_t m = next_marker;
        while (m < std::size(kMarkers) && text.substr(pos, 4) != kMarkers[m]) ++m;
        // `pos` is the index in UTF-16 code units of the '|' that could not be matched.
        if (m == std::size(kMarkers)) return "unknown or out-of-order segment marker at " + std::to_string(pos);
        segments.push_back(text.substr(start, pos - start));
        next_marker = m + 1;
        // The text after the marker starts four units on, because every marker is four units long.
        start = pos + 4;
        pos = start;
    }
    // The text after the last marker, or the whole text when it has no marker, is the final
    // segment. An empty one, as in "X|fr|", or an empty leading one, as in "|fr|X", is then
    // rejected.
    segments.push_back(text.substr(start));
    for (auto seg : segments)
        if (seg.empty()) return "empty segment";
    // Latin passages are marked in the Japanese segment only, and each one is closed.
    const bool has_kt = text.find(u"|kt|") != std::u16string_view::npos;
    // When a "|kt|" marker is present, the loop stops short of the last segment, which is the
    // "|kt|" segment because "|kt|" is the last marker allowed. Without that marker, every segment
    // is checked.
    for (size_t i = 0; i + (has_kt ? 1 : 0) < segments.size(); ++i)
        if (segments[i].find(u".b.") != std::u16string_view::npos ||
            segments[i].find(u".e.") != std::u16string_view::npos)
            return "Latin-passage mark outside the Japanese segment";
    if (has_kt) {
        std::u16string_view kt = segments.back();
        bool open = false;
        // Steps one unit at a time over each three-unit window, tracking whether a passage is
        // open. ".b.x.e..b.y.e." passes; ".e.x" fails as closed without opening, and ".b.x" fails
        // as left open.
        for (size_t i = 0; i + 3 <= kt.size(); ++i) {
            std::u16string_view mark = kt.substr(i, 3);
            if (mark == u".b.") {
                if (open) return "Latin passage opened twice";
                open = true;
            } else if (mark == u".e.") {
                if (!open) return "Latin passage closed without opening";
                open = false;
            }
        }
        if (open) return "Latin passage left open";
    }
    return "";
}

TEST(StandardRows, EveryTableIsAscendingAndEndsWithTheSameSpecialRows) {
    // The four special rows of write_protect_code are the reference that every other flagged table
    // must match word for word.
    const auto reference = write_protect_code_rows().last(4);
    for (const Table& t : kTables) {
        SCOPED_TRACE(t.name);
        auto rows = t.rows();
        ASSERT_FALSE(rows.empty());
        // Strictly ascending values also rule out duplicate codes within a table.
        for (size_t i = 1; i < rows.size(); ++i) EXPECT_LT(rows[i - 1].value, rows[i].value) << "at row " << i;
        EXPECT_GE(rows.front().value, 0);
        EXPECT_LE(rows.back().value, 254);  // one byte on the wire
        // Only 250 to 252 count as special here, so a table whose sole high code is 253 still
        // counts as having no special rows.
        const bool has_special =
            std::any_of(rows.begin(), rows.end(), [](const EnumRow& r) { return r.value >= 250 && r.value <= 252; });
        EXPECT_EQ(has_special, t.ends_with_special_rows);
        if (!t.ends_with_special_rows) continue;
        // The last four rows must be exactly 250, 251, 252 and 253 in that order, and none may
        // carry a help.
        auto tail = rows.last(4);
        for (size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(tail[i].value, 250 + int32_t(i));
            EXPECT_EQ(std::u16string_view(tail[i].description), std::u16string_view(reference[i].description));
            EXPECT_EQ(tail[i].help, nullptr);
        }
    }
}

TEST(StandardRows, UnitsCoverExactlyTheAssignedCodes) {
    // Expanded, these ranges give 65+19+24+1+9+4+1+5+4 = 132 codes, which the size check below
    // repeats as a plain number.
    const std::pair<int32_t, int32_t> ranges[] = {{1, 65},    {70, 88},   {90, 113},  {120, 120}, {130, 138},
                                                  {150, 153}, {160, 160}, {235, 239}, {250, 253}};
    std::vector<int32_t> expected;
    for (auto [lo, hi] : ranges)
        for (int32_t v = lo; v <= hi; ++v) expected.push_back(v);
    std::vector<int32_t> actual;
    for (const EnumRow& r : units_code_rows()) actual.push_back(r.value);
    EXPECT_EQ(actual, expected);
    EXPECT_EQ(actual.size(), 132u);
    // Codes that sit just past a range, or between ranges, must have no row.
    for (int32_t gap : {66, 89, 114, 200, 240, 254}) EXPECT_EQ(find_row(units_code_rows(), gap), nullptr) << gap;

    // Every real unit is named in words in all four languages; only the special rows lack a help.
    for (const EnumRow& r : units_code_rows()) {
        // Rows 250 to 253 are the special rows, which have no help; the first test already checks
        // them.
        if (r.value >= 250) continue;
        SCOPED_TRACE(r.value);
        ASSERT_NE(r.help, nullptr);
        std::u16string_view help(r.help);
        EXPECT_NE(help.find(u"|fr|"), std::u16string_view::npos);
        // Unit 38 alone has a help without a German segment; every other real unit must have one.
        EXPECT_EQ(help.find(u"|de|") != std::u16string_view::npos, r.value != 38);
        EXPECT_NE(help.find(u"|kt|"), std::u16string_view::npos);
        EXPECT_NE(std::u16string_view(r.description).find(u"|kt|"), std::u16string_view::npos);
    }
}

// One row whose texts must match exactly. A null `help` means the row must have no help at all.
struct QuotedRow {
    const char* table;
    Rows rows;
    int32_t value;
    const char16_t* description;
    const char16_t* help;
};

// Rows whose full text is fixed, including the ones whose shape differs from their neighbours.
const QuotedRow kQuotedRows[] = {
    {"units_code", units_code_rows, 1, u"inH2O|fr|inH20|kt|.b.inH2O.e.",
     u"Inches of Water at 68 Degrees Fahrenheit|fr|Pouces d'eau à 20°C (68°F)|de|Inch Wassersäule bei 20°C (68°F)"
     u"|kt|innti suityuu .b.at 68 deg .e.fwa-rennhaito"},
    {"units_code", units_code_rows, 7, u"bar|kt|.b.bar.e.", u"Bars|fr|Bars|de|bar|kt|ba-ru"},
    {"units_code", units_code_rows, 32, u"degC|fr|°C|de|°C|kt|.b.degC.e.",
     u"Degrees Celsius|fr|Degrés Celsius|de|Grad Celsius|kt|.b.Deg .e.serusiusu"},
    {"units_code", units_code_rows, 38, u"Hz|kt|.b.Hz.e.", u"Hertz|fr|Hertz|kt|herutu"},
    {"units_code", units_code_rows, 43, u"Cum|fr|m3|de|m3|kt|.b.m3.e.",
     u"Cubic Meters|fr|Mètres cubes|de|Kubikmeter|kt|kyu-biltuku me-ta-"},
    {"units_code", units_code_rows, 57, u"%|kt|%", u"Percent|fr|Pour-cent|de|Prozent|kt|pa-sennto"},
    {"units_code", units_code_rows, 105, u"% sol-wt|fr|% mat sèche en poids|de|% Festst.-Gewicht|kt|% .b.sol-wt.e.",
     u"Percent Solids Per Weight|fr|Pourcentage de matière sèche en poids|de|Prozent Festkör.n.Gewicht"
     u"|kt|pa-sennto soriltudo pa- wheito"},
    {"units_code", units_code_rows, 239, u"mmH2O @4DegC|fr|mmH20 (4°C)|de|mmH2O (4°C)|kt|.b.mmH2O @4DegC.e.",
     u"Millimeters of Water at 4 Degrees Celsius|fr|Millimètres d'eau à 4°C|de|Millimeter Wassersäule bei 4°C"
     u"|kt|mirime-ta- suityuu .b.at 4 deg .e.serusiusu"},
    {"units_code", units_code_rows, 253, u"Spcl|fr|Spécial|de|Sonder|kt|supesyaru", nullptr},
    {"company_identification_code", company_identification_code_rows, 1, u"Acromag|kt|.b.Acromag.e.", nullptr},
    {"company_identification_code", company_identification_code_rows, 17, u"Korvendalmatic|kt|.b.Korvendalmatic.e.",
     nullptr},
    {"company_identification_code", company_identification_code_rows, 29, u"M-System Co.|kt|.b.M-.e.sisutemu", nullptr},
    {"company_identification_code", company_identification_code_rows, 38, u"Rosemount|kt|ro-zumaunnto", nullptr},
    {"company_identification_code", company_identification_code_rows, 100, u"Oval|kt|o-baru", nullptr},
    {"unique_device_type_code", unique_device_type_code_rows, 253, u"Spcl|fr|Spécial|de|Sonder|kt|supesyaru", nullptr},
    {"alarm_selection_code", alarm_selection_code_rows, 0, u"Hi|fr|Haut|de|Hoch", u"High|fr|Haut|de|Hoch|kt|hai"},
    {"material_code", material_code_rows, 14, u"Urethane|fr|Uréthanne|de|Urethan|kt|uretann",
     u"Urethane|fr|Uréthanne|de|Urethan|kt|uretann"},
    {"material_code", material_code_rows, 10, u"PTFE|de|PTFE|kt|.b.PTFE.e.",
     u"PTFE(Teflon)|fr|PTFE(téflon)|kt|.b.PTFE(.e.tehuronn)"},
    {"operating_mode_code", operating_mode_code_rows, 0, u"Normal|fr|Normal|kt|no-maru", nullptr},
    {"write_protect_code", write_protect_code_rows, 1, u"Yes|fr|Oui|de|Ja|kt|.b.Yes.e.",
     u"Write Protected|fr|Protégé en écriture|de|Schreibgeschützt|kt|kakikomikinnsi desu"},
};

TEST(StandardRows, QuotedRowsAreVerbatim) {
    for (const QuotedRow& q : kQuotedRows) {
        SCOPED_TRACE(std::string(q.table) + " " + std::to_string(q.value));
        // The row is looked up by value, so the order of entries in kQuotedRows does not matter.
        const EnumRow* row = find_row(q.rows(), q.value);
        ASSERT_NE(row, nullptr);
        // Both sides are compared as UTF-8 so that gtest shows readable text when they differ.
        EXPECT_EQ(utf8(row->description), utf8(q.description));
        if (q.help == nullptr) {
            EXPECT_EQ(row->help, nullptr);
        } else {
            EXPECT_EQ(utf8(row->help ? row->help : u"<none>"), utf8(q.help));
        }
    }
}

TEST(StandardRows, TablesWithAFixedShape) {
    std::vector<int32_t> values;
    for (const EnumRow& r : unique_device_type_code_rows()) values.push_back(r.value);
    // This table holds exactly three codes: 0, 253 and 254.
    EXPECT_EQ(values, (std::vector<int32_t>{0, 253, 254}));
    ASSERT_EQ(operating_mode_code_rows().size(), 1u);
    EXPECT_EQ(operating_mode_code_rows()[0].value, 0);

    // Outputs 2 to 4 repeat output 1 with their own number in every segment.
    auto outputs = analog_output_numbers_code_rows();
    ASSERT_EQ(outputs.size(), 4u);
    // Every '1' in output 1's texts is replaced with the output's own digit: for i = 2 it becomes
    // '3'. Output 1's texts must therefore contain '1' only where the number stands, and each
    // output must have a help.
    for (size_t i = 0; i < outputs.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(outputs[i].value, int32_t(i) + 1);
        std::u16string description(outputs[0].description), help(outputs[0].help);
        std::replace(description.begin(), description.end(), u'1', char16_t(u'1' + i));
        std::replace(help.begin(), help.end(), u'1', char16_t(u'1' + i));
        EXPECT_EQ(std::u16string_view(outputs[i].description), description);
        EXPECT_EQ(std::u16string_view(outputs[i].help), help);
    }
}

TEST(StandardRows, CompanyRowsFollowTheManufacturerList) {
    auto rows = company_identification_code_rows();
    // 79 rows: codes 1 to 74, code 100, and the four special rows 250 to 253.
    ASSERT_EQ(rows.size(), 79u);
    std::vector<int32_t> expected;
    for (int32_t v = 1; v <= 74; ++v) expected.push_back(v);
    for (int32_t v : {100, 250, 251, 252, 253}) expected.push_back(v);
    std::vector<int32_t> actual;
    for (const EnumRow& r : rows) actual.push_back(r.value);
    EXPECT_EQ(actual, expected);

    // The row for kManufacturerCode must exist and carry exactly this description.
    const EnumRow* own = find_row(rows, kManufacturerCode);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(utf8(own->description), "Korvendalmatic|kt|.b.Korvendalmatic.e.");

    for (const EnumRow& r : rows) {
        std::u16string_view d(r.description);
        SCOPED_TRACE(utf8(d));
        // No company row has a help, special rows included.
        EXPECT_EQ(r.help, nullptr);
        if (r.value >= 250) continue;
        // Only the "|kt|" segment follows the name: either the name in Latin script or a romanisation.
        auto kt = d.find(u"|kt|");
        ASSERT_NE(kt, std::u16string_view::npos);
        EXPECT_EQ(d.find(u"|fr|"), std::u16string_view::npos);
        EXPECT_EQ(d.find(u"|de|"), std::u16string_view::npos);
        std::u16string_view name = d.substr(0, kt), japanese = d.substr(kt + 4);
        // A "|kt|" segment that begins with ".b." must be exactly the name wrapped in ".b." and
        // ".e.". ".b.M-.e.sisutemu" is the one exception, since only part of it is marked as
        // Latin. Romanised segments are not checked against the name.
        if (japanese.starts_with(u".b.") && japanese != u".b.M-.e.sisutemu") {
            EXPECT_EQ(std::u16string(japanese), u".b." + std::u16string(name) + u".e.");
        }
    }
}

TEST(StandardRows, CompanyNamesMatchTheDataFile) {
    // The manufacturer table the rows were written from, kept beside the tests.
    const std::string path = std::string(QVR_SOURCE_DIR) + "/tests/data/hart_manufacturers.tsv";
    std::ifstream in(path);
    ASSERT_TRUE(in) << "manufacturer list not found at " << path;
    std::string line;
    // Throws away the first line of the file, which holds the column names.
    std::getline(in, line);  // column names
    int listed = 0;
    while (std::getline(in, line)) {
        // A trailing carriage return is dropped so that the file may have CRLF line endings
        // without the names failing to match.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        auto tab = line.find('\t');
        ASSERT_NE(tab, std::string::npos) << line;
        // std::stoi throws on a code column that is not a number, which fails the test as an
        // exception.
        const int32_t code = std::stoi(line.substr(0, tab));
        const std::string name = line.substr(tab + 1);
        const EnumRow* row = find_row(company_identification_code_rows(), code);
        ASSERT_NE(row, nullptr) << code;
        const std::string description = utf8(row->description);
        // Compares the part of the description before "|kt|", or the whole description when it has
        // no "|kt|" marker, with the name in the file.
        EXPECT_EQ(description.substr(0, description.find("|kt|")), name) << code;
        ++listed;
    }
    // Every company row other than the four special ones comes from the file.
    EXPECT_EQ(listed + 4, int(company_identification_code_rows().size()));
}

TEST(StandardRows, EveryRowTextIsComposedInLanguageOrder) {
    for (const Table& t : kTables) {
        for (const EnumRow& r : t.rows()) {
            SCOPED_TRACE(std::string(t.name) + " " + std::to_string(r.value));
            // A null description ends the whole test here, since ASSERT returns from the test
            // body.
            ASSERT_NE(r.description, nullptr);
            EXPECT_EQ(composition_fault(r.description), "");
            if (r.help) {
                EXPECT_EQ(composition_fault(r.help), "");
            }
        }
    }
}

// One help or status text: its name for tracing, its text, and whether it must carry a "|kt|"
// segment.
struct NamedText {
    const char* name;
    const char16_t* text;
    bool has_kt;
};

// Stringizes the identifier for the trace name and refers to the text of the same name in `texts`,
// so that name and text cannot drift apart.
#define QVR_TEXT(n, kt) \
    { #n, texts::n, kt }
const NamedText kTexts[] = {
    QVR_TEXT(help_manufacturer_id, true),
    QVR_TEXT(help_device_type, true),
    QVR_TEXT(help_request_preambles, true),
    QVR_TEXT(help_universal_revision, true),
    QVR_TEXT(help_transmitter_revision, true),
    QVR_TEXT(help_software_revision, true),
    QVR_TEXT(help_hardware_revision, true),
    QVR_TEXT(help_physical_signaling_code, true),
    QVR_TEXT(help_device_flags, false),
    QVR_TEXT(help_device_id, true),
    QVR_TEXT(help_polling_address, true),
    QVR_TEXT(help_tag, true),
    QVR_TEXT(help_message, true),
    QVR_TEXT(help_descriptor, true),
    QVR_TEXT(help_date, true),
    QVR_TEXT(help_write_protect, true),
    QVR_TEXT(help_private_label_distributor, true),
    QVR_TEXT(help_final_assembly_number, true),
    QVR_TEXT(help_response_preambles, true),
    QVR_TEXT(help_response_preambles_local, true),
    QVR_TEXT(help_burst_command_number, true),
    QVR_TEXT(help_burst_mode_select, true),
    QVR_TEXT(help_response_code, false),
    QVR_TEXT(help_comm_status, true),
    QVR_TEXT(help_device_status, true),
    QVR_TEXT(help_xmtr_specific_status_0, true),
    QVR_TEXT(help_xmtr_specific_status_1, true),
    QVR_TEXT(help_xmtr_specific_status_2, true),
    QVR_TEXT(help_xmtr_specific_status_3, true),
    QVR_TEXT(help_xmtr_specific_status_4, true),
    QVR_TEXT(help_xmtr_specific_status_5, true),
    QVR_TEXT(device_status_bit_1, true),
    QVR_TEXT(device_status_bit_2, true),
    QVR_TEXT(device_status_bit_4, true),
    QVR_TEXT(device_status_bit_8, true),
    QVR_TEXT(device_status_bit_16, true),
    QVR_TEXT(device_status_bit_32, true),
    QVR_TEXT(device_status_bit_64, false),
    QVR_TEXT(device_status_bit_128, true),
    QVR_TEXT(comm_status_bit_2, true),
    QVR_TEXT(comm_status_bit_8, false),
    QVR_TEXT(comm_status_bit_16, true),
    QVR_TEXT(comm_status_bit_32, true),
    QVR_TEXT(comm_status_bit_64, false),
};
#undef QVR_TEXT

TEST(Texts, EveryTextHasAllFourLanguagesWhereDue) {
    for (const NamedText& t : kTexts) {
        SCOPED_TRACE(t.name);
        std::u16string_view s(t.text);
        EXPECT_EQ(composition_fault(s), "");
        // French and German segments are required in every text. Only the "|kt|" segment is
        // optional, and its presence must match the flag exactly.
        EXPECT_NE(s.find(u"|fr|"), std::u16string_view::npos);
        EXPECT_NE(s.find(u"|de|"), std::u16string_view::npos);
        EXPECT_EQ(s.find(u"|kt|") != std::u16string_view::npos, t.has_kt);
    }
}

TEST(Texts, QuotedTextsAreVerbatim) {
    EXPECT_EQ(utf8(texts::help_hardware_revision),
              "Hardware Revision- Revision that corresponds to the electronics hardware of the Field Device."
              "|fr|Indice matériel- Indice de révision du module électronique de l'instrument."
              "|de|Hardware Revision- Revisionsstand der Elektronikbauteile des Feldgerätes."
              "|kt|ha-dowhea rebizyonn - fwi-rudodebaisuno erekutoronikusu ha-dowheano rebizyonndesu.");
    EXPECT_EQ(utf8(texts::help_response_preambles),
              "Number of Response Preambles- Number of Preambles to be sent in the response message from the Field "
              "Device to the Host.|fr|Nombre de préambules de réponse- Nombre de préambules dans la réponse transmise "
              "à l'hôte par l'instrument.|de|Anzahl der Antwort-Einleitungen- Notwendige Anzahl der Einleitungen, die "
              "das Feldgerät in Antwort auf die Anforderung vom Abfragemedium senden muß.|kt|puriannburusuu - "
              "hosutono youkyuunitaisi fwi-rudodebaisuga taioudekiru puriannburuno kazudesu.");
    // The local variant must be word for word the same text as the general one.
    EXPECT_EQ(utf8(texts::help_response_preambles_local), utf8(texts::help_response_preambles));
    EXPECT_EQ(utf8(texts::device_status_bit_64),
              "A modification has been made to the configuration of the field device|fr|La configuration a changé"
              "|de|Feldgerät Konfiguration wurde verändert");
    EXPECT_EQ(utf8(texts::comm_status_bit_64),
              "Vertical parity error|fr|Erreur parité verticale|de|Vertikalparitätsfehl");
    // A text compiled with the wrong source charset would turn "é" into two characters.
    EXPECT_NE(std::u16string_view(texts::comm_status_bit_64).find(u'\u00E9'), std::u16string_view::npos);
}

TEST(Texts, StatusByteHelpsCarryTheirByteNumber) {
    const char16_t* helps[] = {texts::help_xmtr_specific_status_0, texts::help_xmtr_specific_status_1,
                               texts::help_xmtr_specific_status_2, texts::help_xmtr_specific_status_3,
                               texts::help_xmtr_specific_status_4, texts::help_xmtr_specific_status_5};
    const std::u16string first(helps[0]);
    // The first text must hold exactly four '1' characters, each one being the byte's number, so
    // that the replacement below changes only those.
    EXPECT_EQ(std::count(first.begin(), first.end(), u'1'), 4);
    for (size_t i = 1; i < std::size(helps); ++i) {
        std::u16string expected = first;
        // For index i, every '1' becomes the digit i+1. For example, helps[3] must equal the first
        // text with '1' replaced by '4'.
        std::replace(expected.begin(), expected.end(), u'1', char16_t(u'1' + i));
        EXPECT_EQ(std::u16string_view(helps[i]), expected) << "byte " << i + 1;
    }
}

}  // namespace
}  // namespace qvr::module
