/*
 * Tests the JSON registry file that maps ProgIDs and class ids to module files and records type
 * libraries. Each test creates a TempRegistry that points the registry path at a temporary file,
 * then works through the public calls and checks the results by lookups and by reading the file
 * text back. Writes read the whole file, change the matching records and write it again, so the
 * tests also cover replacement of duplicates, escaping, errors for corrupt files and unusable
 * paths reported through RegistryError, writes through symbolic links, kept permissions and
 * concurrent writers. RegistryCollect redirects a module's registration calls away from the file.
 */
#include "support.h"

#include <qvr/registration.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

namespace {

using qvrtest::occurrences;
using qvrtest::TempRegistry;
// Alias for the support helper that returns a file's content as a string, compared here against
// whole texts and counted substrings.
constexpr auto& file_text = qvrtest::slurp;

// Two class ids that differ only in their last byte, plus one type library id; they are fixed
// values for these tests and are never loaded.
constexpr CLSID kFirst{0x11111111, 0x2222, 0x3333, {0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x01}};
constexpr CLSID kSecond{0x11111111, 0x2222, 0x3333, {0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x02}};
constexpr GUID kLib{0xAABBCCDD, 0x0102, 0x0304, {0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C}};

// A class record with threading model "Apartment" and kLib as its type library; registration only
// records the module path, and these tests never load it.
qvr::ClassRegistration reg(const char* progid, const CLSID& clsid, const char* module = "/opt/m/first.so") {
    return {progid, clsid, module, "Apartment", kLib};
}

// The class a ProgID resolves to, or the failure.
HRESULT lookup(const char* progid, CLSID* clsid) {
    // CLSIDFromProgID takes UTF-16, so the UTF-8 names used in the tests, including the non-ASCII
    // ones, are converted first.
    const std::u16string name = qvr::from_utf8(progid);
    return CLSIDFromProgID(name.c_str(), clsid);
}

TEST(GuidText, RoundTripsInRegistryForm) {
    // 32 hex digits, 4 dashes and 2 braces make 38 characters, plus the terminating null.
    char text[39];
    qvr::GuidToString(kLib, text);
    EXPECT_STREQ(text, "{AABBCCDD-0102-0304-0506-0708090A0B0C}");
    GUID back{};
    // Writing uses upper-case hex; reading also accepts lower case.
    ASSERT_TRUE(qvr::GuidFromString("{aabbccdd-0102-0304-0506-0708090a0b0c}", &back));
    EXPECT_EQ(back, kLib);
    // Refused in turn: empty text, missing braces, a missing closing brace, trailing text, a wrong
    // separator and a non-hex digit.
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
    // HOME and XDG_CONFIG_HOME are saved here and restored at the end, since the environment is
    // process-wide and later tests would see the changes.
    const std::string saved_xdg = xdg ? xdg : "", saved_home = home ? home : "";
    ::unsetenv("QVR_REGISTRY");
    ::setenv("XDG_CONFIG_HOME", "/x/config", 1);
    ::setenv("HOME", "/x/home", 1);
    // Without QVR_REGISTRY the path is XDG_CONFIG_HOME plus qvr/registry.json; without that as
    // well, HOME plus .config/qvr/registry.json.
    EXPECT_EQ(std::string(qvr::RegistryPath()), "/x/config/qvr/registry.json");
    ::unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(std::string(qvr::RegistryPath()), "/x/home/.config/qvr/registry.json");
    xdg ? (void)::setenv("XDG_CONFIG_HOME", saved_xdg.c_str(), 1) : (void)::unsetenv("XDG_CONFIG_HOME");
    home ? (void)::setenv("HOME", saved_home.c_str(), 1) : (void)::unsetenv("HOME");
}

TEST(Registry, ClassesAreAddedReplacedAndRemoved) {
    TempRegistry temp;
    CLSID found{};
    // A missing file reads as an empty registry, so the lookup fails as an unknown ProgID and not
    // as a read error.
    EXPECT_EQ(lookup("Vendor.First", &found), CO_E_CLASSSTRING) << "no file yet is an empty registry";

    ASSERT_EQ(qvr::RegistryAddClass(reg("Vendor.First", kFirst)), S_OK);
    EXPECT_TRUE(std::filesystem::exists(temp.file())) << "parent folders are created";
    // ProgIDs are matched without case.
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
    // Re-registering "VENDOR.renamed" for kSecond dropped kFirst's record completely, so the file
    // holds one "clsid" key and kFirst cannot be activated.
    EXPECT_EQ(occurrences(file_text(temp.file()), "\"clsid\""), 1u);

    EXPECT_EQ(qvr::RegistryRemoveClass(kSecond), S_OK);
    // Removing a class that is not there answers S_FALSE, not an error.
    EXPECT_EQ(qvr::RegistryRemoveClass(kSecond), S_FALSE);
    EXPECT_EQ(lookup("Vendor.Renamed", &found), CO_E_CLASSSTRING);
    // A null ProgID and an empty module path are both refused.
    EXPECT_EQ(qvr::RegistryAddClass(reg(nullptr, kFirst)), E_INVALIDARG);
    EXPECT_EQ(qvr::RegistryAddClass(reg("Vendor.NoModule", kFirst, "")), E_INVALIDARG);
}

// A module's self-registration, collected in memory: the classes come back, the file stays as it was, and a
// registration afterwards reaches the file again.
TEST(Registry, CollectedRegistrationsLeaveTheFileAlone) {
    TempRegistry temp;
    ASSERT_EQ(qvr::RegistryAddClass(reg("Vendor.Kept", kSecond, "/opt/m/kept.so")), S_OK);
    const std::string before = file_text(temp.file());
    std::vector<std::pair<std::string, CLSID>> found;
    const auto registration = []() -> HRESULT {
        // Each step answers the SELFREG code of the part that failed, as a module's own
        // registration function would.
        if (FAILED(qvr::RegistryAddTypeLib({kLib, "Lib", 1, 0, "/opt/m/first.so"}))) return SELFREG_E_TYPELIB;
        if (FAILED(qvr::RegistryAddClass(reg("Vendor.First", kFirst)))) return SELFREG_E_CLASS;
        return qvr::RegistryAddClass(reg("Vendor.Second", kSecond));  // an empty registry: nothing is replaced
    };
    // Called once per class registration with the list pointer handed to RegistryCollect; the type
    // library is not passed, so found ends up holding the two classes.
    const auto collect = [](const qvr::ClassRegistration& r, void* list) {
        static_cast<std::vector<std::pair<std::string, CLSID>>*>(list)->emplace_back(r.progid, r.clsid);
    };
    ASSERT_EQ(qvr::RegistryCollect(registration, collect, &found), S_OK);
    EXPECT_EQ(found,
              (std::vector<std::pair<std::string, CLSID>>{{"Vendor.First", kFirst}, {"Vendor.Second", kSecond}}));
    // The file still holds only Vendor.Kept, byte for byte.
    EXPECT_EQ(file_text(temp.file()), before);
    // A failed registration answers its failure.
    EXPECT_EQ(qvr::RegistryCollect([]() -> HRESULT { return SELFREG_E_CLASS; }, collect, &found), SELFREG_E_CLASS);
    EXPECT_EQ(qvr::RegistryCollect(nullptr, collect, &found), E_POINTER);

    ASSERT_EQ(qvr::RegistryAddClass(reg("Vendor.First", kFirst)), S_OK);
    // Once collection is over, a plain registration reaches the file again.
    EXPECT_NE(file_text(temp.file()), before);
}

TEST(Registry, TypeLibrariesAreAddedReplacedAndRemoved) {
    TempRegistry temp;
    ASSERT_EQ(qvr::RegistryAddTypeLib({kLib, "Lib", 1, 0, "/opt/m/first.so"}), S_OK);
    // The same libid with a new version and module replaces the record: the GUID appears once, the
    // version is written as "2.7" and the old module path is gone.
    ASSERT_EQ(qvr::RegistryAddTypeLib({kLib, "Lib", 2, 7, "/opt/m/second.so"}), S_OK);
    const std::string text = file_text(temp.file());
    EXPECT_EQ(occurrences(text, "{AABBCCDD-0102-0304-0506-0708090A0B0C}"), 1u);
    EXPECT_EQ(occurrences(text, "\"2.7\""), 1u);
    EXPECT_EQ(occurrences(text, "first.so"), 0u);
    EXPECT_EQ(qvr::RegistryRemoveTypeLib(kLib), S_OK);
    EXPECT_EQ(qvr::RegistryRemoveTypeLib(kLib), S_FALSE);
    // After removal no trace of the libid is left in the file.
    EXPECT_EQ(occurrences(file_text(temp.file()), "AABBCCDD"), 0u);
}

TEST(Registry, TextThatNeedsEscapingSurvives) {
    TempRegistry temp;
    // The ProgID holds a quote, a backslash, a control character and a valid two-byte UTF-8
    // sequence; the module path adds a space, quotes and a newline.
    const char* progid = "Vendor.\"Quoted\\\x01\xC3\xBC";
    ASSERT_EQ(qvr::RegistryAddClass(reg(progid, kFirst, "/opt/a \"b\"\\c\n.so")), S_OK);
    // The second add reads back the file the first one wrote, so a badly escaped record would
    // already fail here.
    ASSERT_EQ(qvr::RegistryAddClass(reg("Vendor.Other", kSecond)), S_OK);  // rereads what was written
    CLSID found{};
    ASSERT_EQ(lookup(progid, &found), S_OK);
    EXPECT_EQ(found, kFirst);

    // A JSON reader refuses text that is not UTF-8: such a record would make the whole file unreadable.
    const std::string before = file_text(temp.file());
    // Refused before anything is written: a lone 0xFF byte, a lead byte followed by '.' instead of
    // a continuation byte, and a three-byte sequence cut short at the end of the name.
    EXPECT_EQ(qvr::RegistryAddClass(reg("Vendor.\xFF", kSecond)), E_INVALIDARG);
    EXPECT_EQ(qvr::RegistryAddClass(reg("Vendor.Third", kSecond, "/opt/\xC3.so")), E_INVALIDARG);
    EXPECT_EQ(qvr::RegistryAddTypeLib({kLib, "Lib\xE2\x82", 1, 0, "/opt/m/first.so"}), E_INVALIDARG);
    EXPECT_EQ(file_text(temp.file()), before);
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
    ASSERT_EQ(lookup("V.\xC3\xBC\xE2\x82\xAC\xF0\x9F\x98\x80"
                     "A",
                     &found),
              S_OK);
    EXPECT_EQ(found, kFirst);
}

// The error names the file and says what is wrong with it; nothing is written over it.
TEST(Registry, CorruptFileIsAnErrorWithItsCauseAndIsLeftAlone) {
    TempRegistry temp;
    // Ten thousand opening brackets, far past the 64 nesting levels the expected message names.
    const std::string deep(10000, '[');
    struct Case {
        std::string text;
        const char* cause;
    };
    // Byte positions count from 0, so "{" fails at byte 1, just past its only character; the later
    // cases are valid JSON of the wrong shape and name the bad member by its path, such as
    // classes[0].clsid.
    const Case cases[] = {
        {"", "not JSON at byte 0: unexpected end of input; expected '[', '{', or a literal"},
        {"{", "not JSON at byte 1: unexpected end of input; expected string literal"},
        {"not json", "not JSON at byte 1: invalid literal"},
        {"\xEF\xBB\xBF{}", "not JSON at byte 0: unexpected byte order mark"},
        {"{\"classes\" []}", "not JSON at byte 11: unexpected '['; expected ':'"},
        {"{\"classes\": [1 2]}", "not JSON at byte 15: unexpected number literal; expected ']'"},
        {"{\"classes\": [] \"typelibs\": []}", "not JSON at byte 24: unexpected string literal; expected '}'"},
        {"{classes: []}", "not JSON at byte 1: invalid literal; expected string literal"},
        {"{\"classes\": [-]}", "not JSON at byte 14: invalid number; expected digit after '-'"},
        {"{\"classes\": [1e+e]}", "not JSON at byte 16: invalid number; expected digit after exponent sign"},
        {"{\"classes\": [\"\\ud800\"]}",
         "not JSON at byte 20: invalid string: surrogate U+D800..U+DBFF must be followed by U+DC00..U+DFFF"},
        {"{\"classes\": [\"\\x\"]}", "not JSON at byte 15: invalid string: forbidden character after backslash"},
        {"{\"classes\": [\"\x01\"]}",
         "not JSON at byte 14: invalid string: control character U+0001 (SOH) must be escaped to \\u0001"},
        {"{\"classes\": [\"open]}", "not JSON at byte 20: invalid string: missing closing quote"},
        {"{\"classes\": []} trailing", "not JSON at byte 18: invalid literal; expected end of input"},
        {"{\"classes\": [\"\xC3(\"]}", "not JSON at byte 15: invalid string: ill-formed UTF-8 byte"},
        {"{\"classes\": [1e999]}", "not JSON at byte 18: number overflow parsing '1e999'"},
        {deep, "not JSON at byte 65: nested more than 64 levels deep"},
        {"[]", "the document is not a JSON object"},
        {"{\"classes\": 5}", "classes is not an array"},
        {"{\"typelibs\": [7]}", "typelibs[0] is not an object"},
        {"{\"classes\": [{\"progid\": \"X\"}]}", "classes[0].clsid is missing"},
        {"{\"classes\": [{\"progid\": \"X\", \"clsid\": \"{nope}\", \"module\": \"/m.so\"}]}",
         "classes[0].clsid is not a GUID in braces"},
        {"{\"classes\": [{\"progid\": 1}]}", "classes[0].progid is not a string"},
        {"{\"typelibs\": [{\"libid\": \"{AABBCCDD-0102-0304-0506-0708090A0B0C}\", \"name\": \"L\", "
         "\"version\": \"1\", \"module\": \"/m.so\"}]}",
         "typelibs[0].version is not MAJOR.MINOR"},
    };
    std::filesystem::create_directories(temp.file().parent_path());
    // Every message starts with the file's path, then the cause.
    const std::string file = "registry file " + temp.file().string() + ": ";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 80));
        { std::ofstream(temp.file()) << c.text; }
        CLSID found{};
        // Lookup, activation and registration all fail with REGDB_E_READREGDB and set the same
        // cause, and the failed add leaves the corrupt text unchanged.
        EXPECT_EQ(lookup("X", &found), REGDB_E_READREGDB);
        EXPECT_EQ(qvr::RegistryError(), file + c.cause);
        void* none = nullptr;
        EXPECT_EQ(CoCreateInstance(kFirst, nullptr, qvr::uuidof<IUnknown>(), &none), REGDB_E_READREGDB);
        EXPECT_EQ(qvr::RegistryError(), file + c.cause);
        EXPECT_EQ(qvr::RegistryAddClass(reg("X", kFirst)), REGDB_E_READREGDB);
        EXPECT_EQ(qvr::RegistryError(), file + c.cause);
        EXPECT_EQ(file_text(temp.file()), c.text);
    }
    // The cause belongs to the last call only.
    { std::ofstream(temp.file()) << "{}"; }
    // After a successful read the cause is reset to empty, even though the remove itself answers
    // S_FALSE.
    EXPECT_EQ(qvr::RegistryRemoveClass(kFirst), S_FALSE);
    EXPECT_STREQ(qvr::RegistryError(), "");
}

// A path the registry cannot be read from or written to: the cause is the system's.
TEST(Registry, UnusablePathIsAnErrorWithItsCause) {
    TempRegistry temp;
    namespace fs = std::filesystem;
    struct Case {
        const char* name;
        void (*make)(const fs::path& file);
        HRESULT add;
        const char* read_cause;
        const char* add_cause;
    };
    // The file is a folder, two links point at each other, or the parent folder is a regular file;
    // reading fails in all three, the add fails as a read for the folder and as a write for the
    // other two.
    const Case cases[] = {
        {"a folder", [](const fs::path& f) { fs::create_directories(f); }, REGDB_E_READREGDB,
         "cannot read: Is a directory", "cannot read: Is a directory"},
        {"links in a loop",
         [](const fs::path& f) {
             fs::create_directories(f.parent_path());
             fs::create_symlink("other.json", f);
             fs::create_symlink("registry.json", f.parent_path() / "other.json");
         },
         REGDB_E_WRITEREGDB, "cannot read: Too many levels of symbolic links", "too many levels of symbolic links"},
        {"a file for a folder", [](const fs::path& f) { std::ofstream(f.parent_path()) << "{}"; }, REGDB_E_WRITEREGDB,
         "cannot read: Not a directory", "Not a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the previous case built before the next one makes its own broken path.
        fs::remove_all(temp.dir() / "sub");
        c.make(temp.file());
        CLSID found{};
        EXPECT_EQ(lookup("X", &found), REGDB_E_READREGDB);
        EXPECT_NE(std::string(qvr::RegistryError()).find(c.read_cause), std::string::npos) << qvr::RegistryError();
        EXPECT_EQ(qvr::RegistryAddClass(reg("X", kFirst)), c.add);
        EXPECT_NE(std::string(qvr::RegistryError()).find(c.add_cause), std::string::npos) << qvr::RegistryError();
        // Whatever the cause, the message must start with "registry file " followed by a path
        // inside the temporary folder.
        EXPECT_EQ(std::string(qvr::RegistryError()).rfind("registry file " + temp.dir().string(), 0), 0u)
            << qvr::RegistryError();
    }
}

// Registering through a link updates the file it leads to, however it is reached; the links stay links and
// no temporary file is left behind.
TEST(Registry, UpdatesThroughSymbolicLinksReachTheFileAndKeepTheLinks) {
    TempRegistry temp;
    namespace fs = std::filesystem;
    // The file the links lead to, kept in a folder of its own.
    const fs::path real = temp.dir() / "real" / "registry.json";
    struct Case {
        const char* name;
        bool target_exists;
        std::vector<std::pair<fs::path, fs::path>> links;  // link -> what it holds, made in this order
    };
    // An absolute link, a link relative to its own folder, a two-step chain through middle.json,
    // and a link to a file that does not exist yet, which the add has to create.
    const Case cases[] = {
        {"absolute", true, {{temp.file(), real}}},
        {"relative", true, {{temp.file(), "../real/registry.json"}}},
        {"chain",
         true,
         {{temp.dir() / "real" / "middle.json", "registry.json"}, {temp.file(), real.parent_path() / "middle.json"}}},
        {"dangling", false, {{temp.file(), "../real/registry.json"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(temp.dir() / "sub");
        fs::remove_all(real.parent_path());
        fs::create_directories(temp.file().parent_path());
        fs::create_directories(real.parent_path());
        if (c.target_exists) std::ofstream(real) << "{}";
        // Made in listed order, so in the chain middle.json already points at registry.json when
        // the outer link is made to point at it.
        for (const auto& [link, to] : c.links) fs::create_symlink(to, link);

        ASSERT_EQ(qvr::RegistryAddClass(reg("Vendor.Linked", kFirst)), S_OK) << qvr::RegistryError();
        for (const auto& [link, to] : c.links) {
            EXPECT_TRUE(fs::is_symlink(link)) << link;
            // The link still holds what it held, so the update was written at the target instead
            // of replacing the link with a regular file.
            EXPECT_EQ(fs::read_symlink(link), to);
        }
        EXPECT_EQ(occurrences(file_text(real), "Vendor.Linked"), 1u);
        CLSID found{};
        EXPECT_EQ(lookup("Vendor.Linked", &found), S_OK);

        ASSERT_EQ(qvr::RegistryRemoveClass(kFirst), S_OK) << qvr::RegistryError();
        EXPECT_TRUE(fs::is_symlink(temp.file()));
        EXPECT_EQ(occurrences(file_text(real), "Vendor.Linked"), 0u);

        std::vector<std::string> names;
        for (const auto& dir : {temp.file().parent_path(), real.parent_path()})
            for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        // Only the link, the real file and a lock file may remain in the two folders, so no
        // temporary file is left; in the chain case middle.json sorts first.
        std::vector<std::string> expected{"registry.json", "registry.json", "registry.json.lock"};
        if (c.links.size() > 1) expected.insert(expected.begin(), "middle.json");
        EXPECT_EQ(names, expected);
    }
}

TEST(Registry, RewritesKeepTheFilePermissions) {
    TempRegistry temp;
    namespace fs = std::filesystem;
    fs::create_directories(temp.file().parent_path());
    // Each mode is set on an existing file and must survive both the add and the remove, since
    // each rewrites the file.
    for (const auto mode : {fs::perms(0600), fs::perms(0640), fs::perms(0604), fs::perms(0666)}) {
        // The trace shows the mode as a decimal int, for example 0640 as 416.
        SCOPED_TRACE(static_cast<int>(mode));
        { std::ofstream(temp.file()) << "{}"; }
        fs::permissions(temp.file(), mode);
        ASSERT_EQ(qvr::RegistryAddClass(reg("Vendor.Mode", kFirst)), S_OK);
        EXPECT_EQ(fs::status(temp.file()).permissions(), mode);
        ASSERT_EQ(qvr::RegistryRemoveClass(kFirst), S_OK);
        EXPECT_EQ(fs::status(temp.file()).permissions(), mode);
    }
}

TEST(Registry, ConcurrentUpdatesAreNotLost) {
    TempRegistry temp;
    std::vector<std::thread> writers;
    // Four threads add eight classes each; the last two bytes of the id hold writer and index, so
    // all 32 ids and ProgIDs differ and none replaces another.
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
    // 32 "progid" keys mean no writer's read-modify-write overwrote another writer's record.
    EXPECT_EQ(occurrences(file_text(temp.file()), "\"progid\""), 32u);
}

}  // namespace
