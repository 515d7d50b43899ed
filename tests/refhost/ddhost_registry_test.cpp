// ddhost register / unregister against a registry file that is a link or that cannot be used: the one line
// on standard error names the file and what is wrong with it.
#include "support/ddhost_cli.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using qvrtest::CliRun;
using qvrtest::slurp;

// QVR_REGISTRY points ddhost at the given file, so register and unregister work only on the test's
// own temporary file.
CliRun ddhost(const std::string& args, const fs::path& registry) {
    return qvrtest::run_ddhost(args, qvrtest::Stderr::separate, "QVR_REGISTRY=" + registry.string());
}

// Each broken file is run with both subcommands. The exit code must be 1 with no standard output,
// and the error line names the entry point, the file and the parse cause. The file must be left
// byte for byte as written.
TEST(DdhostRegistry, BrokenRegistryIsOneLineWithItsCauseAndExitOne) {
    qvrtest::TempDir dir;
    const fs::path registry = dir.path() / "registry.json";
    struct Case {
        const char* text;
        const char* cause;
    };
    const Case cases[] = {
        {"{\"classes\": [}", "not JSON at byte 13: unexpected '}'; expected '[', '{', or a literal"},
        {"{\"classes\": {}}", "classes is not an array"},
    };
    for (const Case& c : cases) {
        for (const char* sub : {"register", "unregister"}) {
            SCOPED_TRACE(std::string(sub) + " " + c.text);
            { std::ofstream(registry) << c.text; }
            const CliRun r = ddhost(sub, registry);
            EXPECT_EQ(r.exit_code, 1);
            EXPECT_EQ(r.out, "");
            const std::string entry = sub == std::string("register") ? "DllRegisterServer" : "DllUnregisterServer";
            EXPECT_EQ(r.err,
                      "ddhost: " + entry + " failed: registry file " + registry.string() + ": " + c.cause + "\n");
            EXPECT_EQ(slurp(registry), c.text);
        }
    }
}

TEST(DdhostRegistry, RegisteringThroughALinkKeepsTheLink) {
    qvrtest::TempDir dir;
    // The link is relative and resolves against its own directory to kept/registry.json.
    const fs::path link = dir.path() / "registry.json", target = dir.path() / "kept" / "registry.json";
    fs::create_directories(target.parent_path());
    { std::ofstream(target) << "{}"; }
    // Mode 0600 is set so the test can check that rewriting through the link keeps the target's
    // permissions.
    fs::permissions(target, fs::perms(0600));
    fs::create_symlink("kept/registry.json", link);

    const CliRun reg = ddhost("register", link);
    ASSERT_EQ(reg.exit_code, 0) << reg.err;
    // After register the link must still be a link, and the new classes must be in the target
    // file. A replaced link would fail the first check.
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_NE(slurp(target).find("QVR7E_2C_0305.DDDataModel"), std::string::npos);
    EXPECT_EQ(fs::status(target).permissions(), fs::perms(0600));

    const CliRun unreg = ddhost("unregister", link);
    ASSERT_EQ(unreg.exit_code, 0) << unreg.err;
    EXPECT_TRUE(fs::is_symlink(link));
    // Unregister leaves no entry with the prefix at all, and still keeps both the link and the
    // mode.
    EXPECT_EQ(slurp(target).find("QVR7E_2C_0305"), std::string::npos);
    EXPECT_EQ(fs::status(target).permissions(), fs::perms(0600));
}

}  // namespace
