#include "support.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

namespace {

using qvrtest::occurrences;
using qvrtest::TempRegistry;
constexpr auto& file_text = qvrtest::slurp;

constexpr CLSID kFirst{0x11111111, 0x2222, 0x3333, {0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x01}};
constexpr CLSID kSecond{0x11111111, 0x2222, 0x3333, {0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x02}};
constexpr GUID kLib{0xAABBCCDD, 0x0102, 0x0304, {0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C}};

qvr::ClassRegistration reg(const char* progid, const CLSID& clsid, const char* module = "/opt/m/first.so") {
    return {progid, clsid, module, "Apartment", kLib};
}

// The class a ProgID resolves to, or the failure.
HRESULT lookup(const char* progid, CLSID* clsid) {
    const std::u16string name = qvr::from_utf8(progid);
    return CLSIDFromProgID(name.c_str(), clsid);
}

TEST(GuidText, RoundTripsInRegistryForm) {
    char text[39];
    qvr::GuidToString(kLib, text);
    EXPECT_STREQ(text, "{AABBCCDD-0102-0304-0506-0708090A0B0C}");
    GUID back{};
    ASSERT_TRUE(qvr::GuidFromString("{aabbccdd-0102-0304-0506-0708090a0b0c}", &back));
    EXPECT_EQ(back, kLib);
    for (const char* bad : {"", "AABBCCDD-0102-0304-0506-0708090A0B0C", "{AABBCCDD-0102-0304-0506-0708090A0B0C",
                            "{AABBCCDD-0102-0304-0506-0708090A0B0C}x", "{AABBCCDD+0102-0304-0506-0708090A0B0C}",
                            "{AABBCCDG-0102-0304-0506-0708090A0B0C}"})
        EXPECT_FALSE(qvr::GuidFromString(bad, &back)) << bad;
}

TEST(Registry, PathComesFromTheEnvironment) {
    TempRegistry temp;  // restores QVR_REGISTRY afterwards
    EXPECT_EQ(std::string(qvr::RegistryPath()), temp.file().string());

    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    const std::string saved_xdg = xdg ? xdg : "", saved_home = home ? home : "";
    ::unsetenv("QVR_REGISTRY");
    ::setenv("XDG_CONFIG_HOME", "/x/config", 1);
    ::setenv("HOME", "/x/home", 1);
    EXPECT_EQ(std::string(qvr::RegistryPath()), "/x/config/qvr/registry.json");
    ::unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(std::string(qvr::RegistryPath()), "/x/home/.config/qvr/registry.json");
    xdg ? (void)::setenv("XDG_CONFIG_HOME", saved_xdg.c_str(), 1) : (void)::unsetenv("XDG_CONFIG_HOME");
    home ? (void)::setenv("HOME", saved_home.c_str(), 1) : (void)::unsetenv("HOME");
}

TEST(Registry, ClassesAreAddedReplacedAndRemoved) {
    TempRegistry temp;
    CLSID found{};
    EXPECT_EQ(lookup("Vendor.First", &found), CO_E_CLASSSTRING) << "no file yet is an empty registry";

    ASSERT_EQ(qvr::RegistryAddClass(reg("Vendor.First", kFirst)), S_OK);
    EXPECT_TRUE(std::filesystem::exists(temp.file())) << "parent folders are created";
    ASSERT_EQ(lookup("vendor.FIRST", &found), S_OK);
    EXPECT_EQ(found, kFirst);

    // Same class id under a new ProgID: the old name goes away.
    ASSERT_EQ(qvr::RegistryAddClass(reg("Vendor.Renamed", kFirst)), S_OK);
    EXPECT_EQ(lookup("Vendor.First", &found), CO_E_CLASSSTRING);
    ASSERT_EQ(lookup("Vendor.Renamed", &found), S_OK);

    // Same ProgID for another class id: the old class goes away.
    ASSERT_EQ(qvr::RegistryAddClass(reg("VENDOR.renamed", kSecond)), S_OK);
    ASSERT_EQ(lookup("Vendor.Renamed", &found), S_OK);
    EXPECT_EQ(found, kSecond);
    void* none = nullptr;
    EXPECT_EQ(CoGetClassObject(kFirst, qvr::uuidof<IClassFactory>(), &none), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(occurrences(file_text(temp.file()), "\"clsid\""), 1u);

    EXPECT_EQ(qvr::RegistryRemoveClass(kSecond), S_OK);
    EXPECT_EQ(qvr::RegistryRemoveClass(kSecond), S_FALSE);
    EXPECT_EQ(lookup("Vendor.Renamed", &found), CO_E_CLASSSTRING);
    EXPECT_EQ(qvr::RegistryAddClass(reg(nullptr, kFirst)), E_INVALIDARG);
    EXPECT_EQ(qvr::RegistryAddClass(reg("Vendor.NoModule", kFirst, "")), E_INVALIDARG);
}

TEST(Registry, TypeLibrariesAreAddedReplacedAndRemoved) {
    TempRegistry temp;
    ASSERT_EQ(qvr::RegistryAddTypeLib({kLib, "Lib", 1, 0, "/opt/m/first.so"}), S_OK);
    ASSERT_EQ(qvr::RegistryAddTypeLib({kLib, "Lib", 2, 7, "/opt/m/second.so"}), S_OK);
    const std::string text = file_text(temp.file());
    EXPECT_EQ(occurrences(text, "{AABBCCDD-0102-0304-0506-0708090A0B0C}"), 1u);
    EXPECT_EQ(occurrences(text, "\"2.7\""), 1u);
    EXPECT_EQ(occurrences(text, "first.so"), 0u);
    EXPECT_EQ(qvr::RegistryRemoveTypeLib(kLib), S_OK);
    EXPECT_EQ(qvr::RegistryRemoveTypeLib(kLib), S_FALSE);
    EXPECT_EQ(occurrences(file_text(temp.file()), "AABBCCDD"), 0u);
}

TEST(Registry, TextThatNeedsEscapingSurvives) {
    TempRegistry temp;
    const char* progid = "Vendor.\"Quoted\\\x01\xC3\xBC";
    ASSERT_EQ(qvr::RegistryAddClass(reg(progid, kFirst, "/opt/a \"b\"\\c\n.so")), S_OK);
    ASSERT_EQ(qvr::RegistryAddClass(reg("Vendor.Other", kSecond)), S_OK);  // rereads what was written
    CLSID found{};
    ASSERT_EQ(lookup(progid, &found), S_OK);
    EXPECT_EQ(found, kFirst);
}

// Another writer may escape every non-ASCII character, surrogate pairs included.
TEST(Registry, EscapedCharactersInAHandWrittenFileAreRead) {
    TempRegistry temp;
    std::filesystem::create_directories(temp.file().parent_path());
    {
        std::ofstream(temp.file()) << "{\"classes\": [{\"progid\": \"V.\\u00fc\\u20ac\\ud83d\\ude00\\u0041\", "
                                      "\"clsid\": \"{11111111-2222-3333-4444-555555555501}\", \"module\": \"/m.so\"}]}";
    }
    CLSID found{};
    ASSERT_EQ(lookup("V.\xC3\xBC\xE2\x82\xAC\xF0\x9F\x98\x80" "A", &found), S_OK);
    EXPECT_EQ(found, kFirst);
}

TEST(Registry, CorruptFileIsAnErrorAndIsLeftAlone) {
    TempRegistry temp;
    const std::string deep(10000, '[');
    const char* cases[] = {
        "",
        "{",
        "not json",
        "{\"classes\": 5}",
        "{\"classes\": [{\"progid\": \"X\"}]}",
        "{\"classes\": [{\"progid\": \"X\", \"clsid\": \"{nope}\", \"module\": \"/m.so\"}]}",
        "{\"typelibs\": [{\"libid\": \"{AABBCCDD-0102-0304-0506-0708090A0B0C}\", \"name\": \"L\", "
        "\"version\": \"1\", \"module\": \"/m.so\"}]}",
        "{\"classes\": []} trailing",
        "{\"classes\": [\"\\ud800\"]}",
        deep.c_str(),
    };
    std::filesystem::create_directories(temp.file().parent_path());
    for (const char* text : cases) {
        { std::ofstream(temp.file()) << text; }
        CLSID found{};
        EXPECT_EQ(lookup("X", &found), REGDB_E_READREGDB) << text;
        void* none = nullptr;
        EXPECT_EQ(CoCreateInstance(kFirst, nullptr, qvr::uuidof<IUnknown>(), &none), REGDB_E_READREGDB) << text;
        EXPECT_EQ(qvr::RegistryAddClass(reg("X", kFirst)), REGDB_E_READREGDB) << text;
        EXPECT_EQ(file_text(temp.file()), text);
    }
}

TEST(Registry, ConcurrentUpdatesAreNotLost) {
    TempRegistry temp;
    std::vector<std::thread> writers;
    for (uint8_t w = 0; w < 4; ++w)
        writers.emplace_back([w] {
            for (uint8_t i = 0; i < 8; ++i) {
                CLSID id = kFirst;
                id.Data4[6] = w;
                id.Data4[7] = i;
                const std::string progid = "Vendor.W" + std::to_string(w) + "." + std::to_string(i);
                EXPECT_EQ(qvr::RegistryAddClass(reg(progid.c_str(), id)), S_OK);
            }
        });
    for (auto& t : writers) t.join();
    EXPECT_EQ(occurrences(file_text(temp.file()), "\"progid\""), 32u);
}

}  // namespace
