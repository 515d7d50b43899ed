// Language picking of ddhost.
#include "format/text_lang.h"
#include "format/tool_texts.h"
#include "format/value_texts.h"
#include "session/universal_view.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <qvr/hart/frame.h>
#include <qvr/hart/universal_commands.h>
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

// The page fetches the table of one language and looks each text up by its id: every text is there, in the list's
// order, as the command line words it.
TEST(ToolTexts, ThePageGetsEveryTextByItsId) {
    for (const std::string& lang : ddhost::known_languages()) {
        SCOPED_TRACE(lang);
        const auto page = nlohmann::ordered_json::parse(ddhost::tool_texts_json(lang));
        EXPECT_EQ(page["lang"], lang);
        ASSERT_EQ(page["texts"].size(), static_cast<size_t>(ddhost::Tx::count_));
        int i = 0;
        for (const auto& [id, text] : page["texts"].items()) {
            const auto key = static_cast<ddhost::Tx>(i++);
            EXPECT_EQ(id, ddhost::tool_text_id(key));
            EXPECT_EQ(text, ddhost::tool_text(key, lang)) << id;
        }
    }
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

// The universal view's English is the library's, to the byte, for every response code and status byte: the table
// took over the words, not changed them.
TEST(ToolTexts, UniversalViewKeepsTheLibrarysEnglish) {
    using ddhost::UniversalView;
    for (int code = 0; code < 256; ++code) {
        SCOPED_TRACE(code);
        EXPECT_EQ(UniversalView::response_text(code, "en"), qvr::hart::response_code_text(static_cast<uint8_t>(code)));
        std::string joined;
        for (const std::string& word : UniversalView::status_words(code, "en"))
            joined += (joined.empty() ? "" : ", ") + word;
        EXPECT_EQ(joined, qvr::hart::device_status_text(static_cast<uint8_t>(code)));
    }
    EXPECT_EQ(UniversalView::response_text(0x88, "de"), "Kommunikationsfehler: Prüfsummenfehler");
    EXPECT_EQ(UniversalView::response_text(9, "fr"), "code de réponse 9");
}

// ddhost's JSON is written by the one library, and its choice for odd text is deliberate: DEL stays a character
// (JSON needs no escape for it), a byte that is not UTF-8 becomes U+FFFD so that every answer parses, the other
// control characters are escaped; whole and laid-out forms alike.
TEST(JsonText, AnyTextGivesJsonThatParses) {
    struct Case {
        std::string text;
        std::string json;
    };
    const Case cases[] = {
        {"A\x7F"
         "B",
         "\"A\x7F"
         "B\""},
        {"A\xFF"
         "B\xC3",
         "\"A\xEF\xBF\xBD"
         "B\xEF\xBF\xBD\""},
        {"\t\n\x01\"\\", "\"\\t\\n\\u0001\\\"\\\\\""},
        {"Zulauf \xC3\xA4", "\"Zulauf \xC3\xA4\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(ddhost::json_text(c.text), c.json);
        const std::string laid_out = ddhost::json_layout({{"name", c.text}}, 1);
        EXPECT_EQ(laid_out, "{\n  \"name\": " + c.json + "\n}");
        // It parses, and reads back as the text written.
        EXPECT_EQ(nlohmann::json::parse(laid_out)["name"].dump(), c.json);
    }
}

// Every field the host decodes, of every universal revision, has a label of the table's in each language: a field
// the decoder gains without one would be spelt out in English whatever the language.
TEST(ToolTexts, EveryDecodedUniversalFieldHasALabel) {
    std::set<std::string> names;
    for (int revision = 5; revision <= 7; ++revision) {
        for (int number = 0; number < 128; ++number) {
            const qvr::hart::UniversalCommand* command = qvr::hart::universal_command(number);
            if (!command || !command->decoded || revision < command->since_revision) continue;
            // A reply long enough for any layout: command 0's expansion code, its revision, ones elsewhere.
            std::vector<uint8_t> data(40, 1);
            data[0] = 254;
            data[4] = static_cast<uint8_t>(revision);
            auto fields = qvr::hart::decode_universal_reply(number, revision, data);
            ASSERT_TRUE(fields) << number << ": " << fields.error();
            for (const auto& f : *fields) names.insert(f.name);
        }
    }
    EXPECT_GT(names.size(), 40u);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        if (name.size() == 2 && name[1] == 'v') continue;  // PV, SV, TV, QV in every language
        // Some words are alike in two languages ("Date", "Flags"); spelt out, a name would be alike in all.
        const std::string english = ddhost::UniversalView::label(name, "en");
        bool own_words = false;
        for (const char* lang : {"de", "fr", "kt"}) own_words |= ddhost::UniversalView::label(name, lang) != english;
        EXPECT_TRUE(own_words) << english;
    }
}

}  // namespace
