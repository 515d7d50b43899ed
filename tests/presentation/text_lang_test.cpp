// Language picking of ddhost.
#include "format/text_lang.h"
#include "format/tool_texts.h"

#include <gtest/gtest.h>
#include <qvr/ptr.h>

#include <ostream>
#include <set>
#include <string>

namespace {

struct LangCase {
    std::u16string text;
    const char* lang;
    std::u16string expected;
};

// Names the case in test listings by its text and language rather than by its bytes.
void PrintTo(const LangCase& c, std::ostream* os) { *os << qvr::to_utf8(c.text) << " [" << c.lang << "]"; }

class PickLanguage : public ::testing::TestWithParam<LangCase> {};

TEST_P(PickLanguage, PicksSegmentOrFallsBack) {
    const LangCase& c = GetParam();
    EXPECT_EQ(std::u16string(ddhost::pick_language(c.text, c.lang)), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, PickLanguage,
    ::testing::Values(LangCase{u"Online|fr|Exploitation|de|Online|kt|onnrainn", "en", u"Online"},
                      LangCase{u"Online|fr|Exploitation|de|Online|kt|onnrainn", "fr", u"Exploitation"},
                      LangCase{u"Hot key|fr|Touche rapide|de|Blitztaste|kt|holtutoki-", "de", u"Blitztaste"},
                      LangCase{u"Hot key|fr|Touche rapide|de|Blitztaste|kt|holtutoki-", "kt", u"holtutoki-"},
                      // The device's own texts carry German after "|049", with no closing bar.
                      LangCase{u"CALIBRATION|049GRUNDABGLEICH", "de", u"GRUNDABGLEICH"},
                      LangCase{u"CALIBRATION|049GRUNDABGLEICH", "en", u"CALIBRATION"},
                      LangCase{u"CALIBRATION|049GRUNDABGLEICH", "fr", u"CALIBRATION"},
                      // A missing segment falls back to the default text, which may be empty.
                      LangCase{u"Communication|de|Kommunikation", "kt", u"Communication"},
                      LangCase{u"ASCII Term|fr|Term ASCII|kt|.b.ASCII Term.e.", "de", u"ASCII Term"},
                      LangCase{u"|049", "de", u""}, LangCase{u"|049", "en", u""},
                      LangCase{u"       ", "de", u"       "},
                      // A text that starts with "|en|" has its English segment as the default.
                      LangCase{u"|en|Level|de|Niveau", "fr", u"Level"},
                      LangCase{u"|en|Level|de|Niveau", "en", u"Level"},
                      LangCase{u"|en|Level|de|Niveau", "de", u"Niveau"},
                      // Bars that start no known marker belong to the text.
                      LangCase{u"a|b|c|de|d|e", "en", u"a|b|c"}, LangCase{u"a|b|c|de|d|e", "de", u"d|e"},
                      LangCase{u"end|", "de", u"end|"}));

// Every text of the tool's table in every language: present, with the placeholders of the English text (a
// translation that drops "{2}" would lose a value), and a stable id of its own.
TEST(ToolTexts, EveryLanguageHasEveryTextWithItsPlaceholders) {
    const auto placeholders = [](std::string_view text) {
        std::multiset<std::string> out;
        for (size_t at = text.find('{'); at != std::string_view::npos; at = text.find('{', at + 1))
            out.insert(std::string(text.substr(at, 3)));
        return out;
    };
    std::set<std::string> ids;
    for (int i = 0; i < static_cast<int>(ddhost::Tx::count_); ++i) {
        const auto key = static_cast<ddhost::Tx>(i);
        const std::string id(ddhost::tool_text_id(key));
        SCOPED_TRACE(id);
        EXPECT_TRUE(ids.insert(id).second);
        for (const std::string& lang : ddhost::known_languages()) {
            EXPECT_FALSE(ddhost::tool_text(key, lang).empty()) << lang;
            EXPECT_EQ(placeholders(ddhost::tool_text(key, lang)), placeholders(ddhost::tool_text(key, "en"))) << lang;
        }
    }
    EXPECT_EQ(ddhost::tool_text(ddhost::Tx::lost_since, "de", {"12:00"}), "keine Verbindung seit 12:00");
    EXPECT_EQ(ddhost::tool_text(ddhost::Tx::send, "xx"), "Send");
}

// A standard view keeps the module's label where it has one in the language, else the tool's name for it.
TEST(ToolTexts, StandardViewsNamedByTheModuleElseByTheTool) {
    EXPECT_EQ(ddhost::std_view_label(u"Diagnosis", "diagnosis", "en"), "Diagnosis");
    EXPECT_EQ(ddhost::std_view_label(u"Diagnosis", "diagnosis", "de"), "Diagnose");
    EXPECT_EQ(ddhost::std_view_label(u"Online|fr|Exploitation|de|Online|kt|onnrainn", "online", "fr"), "Exploitation");
    EXPECT_EQ(ddhost::std_view_label(u"OFFLINE", "offline", "en"), "OFFLINE");
    EXPECT_EQ(ddhost::std_view_label(u"OFFLINE", "offline", "fr"), "Hors ligne");
    EXPECT_EQ(ddhost::std_view_label(u"Menu|049Menue", "observe", "de"), "Menue");
}

}  // namespace
