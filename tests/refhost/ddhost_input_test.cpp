// ddhost's edges: values checked against the variable's type, options per subcommand, one exit-code rule,
// and faults injected from the command line.
#include "format/tree_format.h"
#include "format/value_types.h"
#include "support/ddhost_cli.h"

#include <qvr/refhost/method_context.h>

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using qvrtest::CliRun;

// Every test in this file starts ddhost through this one helper, so a change in how the binary is
// launched reaches all of them at once.
CliRun ddhost(const std::string& args) { return qvrtest::run_ddhost(args); }

// Splits at each newline with getline: a trailing newline adds no empty last line, and empty text
// gives an empty vector, which the long-argument test checks before reading back().
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

// The size is written only when positive, so a size of 0 leaves whatever size the fresh type
// starts with; that is how the "never written" rows below reach type_refusal.
qvr::ComPtr<qvr::refhost::HostVarType> var_type(int32_t code, int16_t size) {
    auto t = qvr::ComPtr<qvr::refhost::HostVarType>::adopt(qvr::refhost::HostVarType::create());
    t->code = code;
    if (size > 0) t->size = size;
    return t;
}

// Each row is checked by whether type_refusal returns an empty reason. For example, an unsigned of
// size 2 holds 0 to 65535, so 65536 is refused; size 3 reaches 16777215, which is 2^24 - 1. A
// float accepts -3.4e38 but not 1e39, which lies past single precision. A packed text of size 8
// takes exactly eight upper-case characters, and a date must be a real calendar day written as two
// digits, two digits and a year.
TEST(DdhostValueTypes, AValueMustFitTheTypeCodeAndSize) {
    struct Case {
        int32_t code;
        int16_t size;  // 0: never written
        qvr::Variant value;
        // Set when the value was typed with a leading minus, kept apart from the Variant because
        // "-0" arrives as a plain 0 and an unsigned type must still refuse it.
        bool minus;
        bool fits;
    };
    const Case cases[] = {
        {HOST_TYPE_UNSIGNED, 2, qvr::Variant::i4(65535), false, true},
        {HOST_TYPE_UNSIGNED, 2, qvr::Variant::i4(65536), false, false},
        {HOST_TYPE_UNSIGNED, 2, qvr::Variant::i4(0), true, false},  // "-0"
        {HOST_TYPE_UNSIGNED, 2, qvr::Variant::i4(-5), true, false},
        {HOST_TYPE_UNSIGNED, 3, qvr::Variant::i4(16777215), false, true},
        {HOST_TYPE_UNSIGNED, 0, qvr::Variant::i4(2147483647), false, true},
        {HOST_TYPE_ENUMERATED, 1, qvr::Variant::i4(255), false, true},
        {HOST_TYPE_ENUMERATED, 1, qvr::Variant::i4(256), false, false},
        {HOST_TYPE_BIT_ENUMERATED, 1, qvr::Variant::r8(3.0), false, false},
        {HOST_TYPE_INDEX, 1, qvr::Variant::str(u"1"), false, false},
        {HOST_TYPE_FLOAT, 0, qvr::Variant::r8(-3.4e38), true, true},
        {HOST_TYPE_FLOAT, 0, qvr::Variant::r8(1e39), false, false},
        {HOST_TYPE_FLOAT, 0, qvr::Variant::i4(-7), true, true},
        {HOST_TYPE_FLOAT, 0, qvr::Variant::str(u"1.5"), false, false},
        {HOST_TYPE_PACKED_ASCII, 8, qvr::Variant::str(u"NIVO-01 "), false, true},
        {HOST_TYPE_PACKED_ASCII, 8, qvr::Variant::str(u"NIVO-01 X"), false, false},
        {HOST_TYPE_PACKED_ASCII, 8, qvr::Variant::str(u"nivo"), false, false},
        {HOST_TYPE_PACKED_ASCII, 8, qvr::Variant::i4(5), false, false},
        {HOST_TYPE_DATE, 3, qvr::Variant::str(u"29/02/2024"), false, true},
        {HOST_TYPE_DATE, 3, qvr::Variant::str(u"01/01/2156"), false, false},
        {HOST_TYPE_DATE, 3, qvr::Variant::str(u"1/1/2000"), false, false},
        {HOST_TYPE_UNSIGNED, 1, qvr::Variant(), false, true},  // empty fits every type
        {HOST_TYPE_DATE, 3, qvr::Variant(), false, true},
    };
    for (const Case& c : cases) {
        // vt is the Variant's type tag; printing it with code and size tells which row of the
        // table failed.
        SCOPED_TRACE(::testing::Message() << "code " << c.code << " size " << c.size << " vt " << c.value->vt);
        const auto type = var_type(c.code, c.size);
        // The reason is built in the language passed last and is streamed on failure, so a wrong
        // refusal shows its own text.
        const std::string why = ddhost::type_refusal(type.get(), *c.value, c.minus, "en");
        EXPECT_EQ(why.empty(), c.fits) << why;
    }
    // With no type there is nothing to check the value against, so even 1e300 is taken.
    EXPECT_TRUE(ddhost::type_refusal(nullptr, *qvr::Variant::r8(1e300), false, "en").empty());

    // A text variable without a value yet is still edited as a text.
    EXPECT_TRUE(ddhost::holds_text(var_type(HOST_TYPE_PACKED_ASCII, 8).get(), *qvr::Variant()));
    EXPECT_FALSE(ddhost::holds_text(var_type(HOST_TYPE_FLOAT, 0).get(), *qvr::Variant::str(u"1")));
    // With no type known, the value's own kind decides, and a string is then edited as text.
    EXPECT_TRUE(ddhost::holds_text(nullptr, *qvr::Variant::str(u"1")));
}

// What a person types at the terminal: never a cast of a double that the integer cannot hold.
TEST(DdhostValueTypes, TypedNumbersAreRefusedUnlessTheTypeHoldsThem) {
    // Rows with -1 pass a null type to typed_number, which then reads any finite number as a
    // double.
    struct Case {
        int32_t code;  // -1: no type known
        const char* text;
        VARTYPE vt;  // VT_EMPTY: refused
        double number;
    };
    const Case cases[] = {
        {HOST_TYPE_UNSIGNED, "1e10", VT_EMPTY, 0},
        {HOST_TYPE_UNSIGNED, "-1e10", VT_EMPTY, 0},
        {HOST_TYPE_UNSIGNED, "1.5", VT_EMPTY, 0},
        {HOST_TYPE_UNSIGNED, "-0", VT_EMPTY, 0},
        {HOST_TYPE_UNSIGNED, "nan", VT_EMPTY, 0},
        {HOST_TYPE_UNSIGNED, "inf", VT_EMPTY, 0},
        {HOST_TYPE_UNSIGNED, "abc", VT_EMPTY, 0},
        {HOST_TYPE_UNSIGNED, "", VT_EMPTY, 0},
        {HOST_TYPE_UNSIGNED, "12x", VT_EMPTY, 0},
        {HOST_TYPE_UNSIGNED, "738", VT_I4, 738},
        {HOST_TYPE_UNSIGNED, "7.0", VT_I4, 7},
        {HOST_TYPE_FLOAT, "1e39", VT_EMPTY, 0},
        {HOST_TYPE_FLOAT, "-infinity", VT_EMPTY, 0},
        {HOST_TYPE_FLOAT, "1e-400", VT_EMPTY, 0},
        {HOST_TYPE_FLOAT, "12.5", VT_R8, 12.5},
        {HOST_TYPE_FLOAT, "-2", VT_R8, -2},
        {-1, "1e10", VT_R8, 1e10},
        {-1, "1e300", VT_R8, 1e300},
        {-1, "nan", VT_EMPTY, 0},
        // German (the language these run in) writes a decimal comma: read as a point, never dropped.
        {HOST_TYPE_FLOAT, "4,5", VT_R8, 4.5},
        {HOST_TYPE_UNSIGNED, "4,5", VT_EMPTY, 0},
        {HOST_TYPE_FLOAT, "1.000,5", VT_EMPTY, 0},
        {HOST_TYPE_FLOAT, "1,5,0", VT_EMPTY, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "code " << c.code << " \"" << c.text << "\"");
        // All typed rows use size 2. No accepted unsigned row comes near 65535, so the size never
        // decides a case here.
        const auto type = var_type(c.code, 2);
        std::string why;
        // Read in German, so the decimal-comma rows apply. A refusal comes back as an empty result
        // with the reason written to why.
        const auto v =
            ddhost::typed_number(c.code < 0 ? nullptr : type.get(), c.text, *qvr::Variant::i4(0), "de", &why);
        // A refused row must give both no value and a non-empty reason, so a silent refusal also
        // fails the test.
        if (c.vt == VT_EMPTY) {
            EXPECT_FALSE(v);
            EXPECT_FALSE(why.empty());
            continue;
        }
        ASSERT_TRUE(v) << why;
        ASSERT_EQ((*v)->vt, c.vt);
        // Unsigned results are VT_I4 and are compared through lVal; the rest are VT_R8. For
        // example, "7.0" has no fraction and becomes the integer 7, while "1.5" and "-0" are
        // refused. "1e-400" is refused because it would underflow to zero.
        EXPECT_DOUBLE_EQ(c.vt == VT_I4 ? (*v)->lVal : (*v)->dblVal, c.number);
    }
    // English has no decimal comma: refused with a reason, not read as 45 nor as 4.
    std::string why;
    // The same "4,5" that German reads as 4.5 must fail in English, with a reason that says how to
    // write the number.
    EXPECT_FALSE(ddhost::typed_number(var_type(HOST_TYPE_FLOAT, 4).get(), "4,5", *qvr::Variant::r8(0), "en", &why));
    EXPECT_NE(why.find("decimal separator as a point"), std::string::npos) << why;
}

// A scripted selection is checked against the options of one language's list.
TEST(ScriptedUser, OptionCountIsThatOfOneLanguagesList) {
    const std::pair<const char16_t*, size_t> cases[] = {
        {u"Yes;No|049Ja;Nein", 2}, {u"|en|A;B;C|de|X;Y;Z", 3}, {u"Only", 1}, {u"", 1}, {u"a;b;c;|049x", 4},
    };
    for (const auto& [options, count] : cases) {
        SCOPED_TRACE(qvr::to_utf8(options));
        EXPECT_EQ(qvr::refhost::option_count(options), count);
    }
}

// 0 success, 1 the operation failed (module, device, file), 2 usage error; one line on standard error.
TEST(DdhostCli, EveryErrorFollowsTheExitCodeRule) {
    // 400 nines overflow a double to infinity, so this value can never be taken as a number.
    const std::string digits400(400, '9');
    struct Case {
        std::string args;
        int exit_code;
        const char* names;  // a word the message must contain
    };
    // Exit 1 marks a module that cannot be loaded, including an ordinary file such as
    // /etc/hostname. An empty --module, an option given to a subcommand that does not take it, a
    // value out of its variable's type, or a bad fault option is exit 2. --fail-with without
    // --fail-at names --fail-at. Calls count from 1, so 0 is refused, and S_OK or a code wider
    // than 32 bits is no fault code.
    const Case cases[] = {
        {"--module /nonexistent/module.so info", 1, "/nonexistent/module.so"},
        {"--module /nonexistent/module.so dump", 1, "/nonexistent/module.so"},
        {"--module /nonexistent/module.so register", 1, "/nonexistent/module.so"},
        {"--module /etc/hostname trace variable tag", 1, "/etc/hostname"},
        {"--module '' info", 2, "--module"},
        {"--module= dump", 2, "--module"},
        {"info --set x=1", 2, "--set"},
        {"tree --respond 1=2", 2, "--respond"},
        {"register --lang de", 2, "--lang"},
        {"layout read_unit_parameter --json", 2, "--json"},
        {"dump --select 1", 2, "--select"},
        {"trace variable tag --interactive", 2, "--interactive"},
        {"tree --fail-at 1", 2, "--fail-at"},
        {"dump --set security_locking=-0", 2, "security_locking"},
        {"dump --set security_locking=-5", 2, "security_locking"},
        {"dump --set security_locking=65536", 2, "security_locking"},
        {"dump --set calibration_mode=1.5", 2, "calibration_mode"},
        {"dump --set empty_value=" + digits400 + ".0", 2, "empty_value"},
        {"dump --set empty_value=0." + std::string(400, '0') + "1", 2, "empty_value"},
        {"dump --set tag=5", 2, "tag"},
        {"dump --set 'tag=\"lower\"'", 2, "tag"},
        {"dump --set 'tag=\"NINE CHAR\"'", 2, "tag"},
        {"dump --set 'date=\"2024-03-14\"'", 2, "date"},
        {"trace variable tag --fail-with E_FAIL", 2, "--fail-at"},
        {"trace variable tag --fail-at 0", 2, "--fail-at"},
        {"trace variable tag --fail-at x", 2, "--fail-at"},
        {"trace variable tag --fail-at 1 --fail-with E_NOPE", 2, "E_NOPE"},
        {"trace variable tag --fail-at 1 --fail-with 0x123456789", 2, "0x123456789"},
        {"trace variable tag --fail-at 1 --fail-with S_OK", 2, "S_OK"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.substr(0, 80));
        const CliRun r = ddhost(c.args);
        EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
        EXPECT_NE(r.err.find(c.names), std::string::npos) << r.err;
        // Exactly one newline on standard error and nothing on standard output, even when the run
        // fails while loading the module.
        EXPECT_EQ(qvrtest::occurrences(r.err, "\n"), 1u) << r.err;
        EXPECT_TRUE(r.out.empty()) << r.out.substr(0, 200);
    }
}

// A long argument echoed in an error line is cut short there, whichever part of it is echoed.
TEST(DdhostCli, ALongArgumentIsCutInItsErrorLine) {
    // 100000 characters, far past the 300-character limit checked below, so any echo that is not
    // cut fails.
    const std::string long_text(100000, 'x');
    const struct {
        std::string args;
        int exit_code;
    } cases[] = {
        {"read " + long_text, 2},
        {"write " + long_text + "=1", 2},
        {"dump --set 'tag=\"" + long_text + "\"'", 2},
        {"--device hartip://" + long_text + " read tag", 1},
        {"trace variable " + long_text, 2},
    };
    // A bad device address fails while connecting, so it exits 1. The other rows are usage errors
    // and exit 2.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.substr(0, 40));
        const CliRun r = ddhost(c.args);
        EXPECT_EQ(r.exit_code, c.exit_code) << r.err.substr(0, 300);
        const std::vector<std::string> lines = lines_of(r.err);
        ASSERT_FALSE(lines.empty());
        // The last line is the error line. It must stay short and must show the start of the
        // echoed argument followed by "...", proving the argument was shortened rather than left
        // out.
        EXPECT_LT(lines.back().size(), 300u) << lines.back().substr(0, 300);
        EXPECT_NE(lines.back().find(std::string(20, 'x') + "..."), std::string::npos) << lines.back().substr(0, 300);
    }
}

// Each value lies inside its type: 0 for the unsigned, a seven-character text under eight, a
// fractional float, a real date, and the word empty to clear the unit. Standard error must stay
// empty.
TEST(DdhostCli, SetValuesThatTheTypesHoldAreTaken) {
    const CliRun r = ddhost(
        "dump --set security_locking=0 --set 'tag=\"NIVO 02\"' --set empty_value=-19999.5 "
        "--set 'date=\"31/12/1999\"' --set level_unit=empty");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(r.err.empty()) << r.err;
}

// The failed call is named as the trace shows it: line N of the trace is the call that failed.
TEST(DdhostFault, TraceNamesTheFailedCallAndWhatTheOperationReturned) {
    // A run with no fault gives the reference list of host calls, one per line, which the faulted
    // runs are compared against.
    const CliRun clean = ddhost("trace variable tag");
    ASSERT_EQ(clean.exit_code, 0) << clean.err;
    const std::vector<std::string> calls = lines_of(clean.out);
    // More than 20 calls are needed because one case injects at call 18.
    ASSERT_GT(calls.size(), 20u);
    const int last = static_cast<int>(calls.size());
    struct Case {
        int at;
        std::string with;  // --fail-with, empty for the default
        const char* code;
        int exit_code;
        const char* returned;
    };
    // Faults named in hex are reported by name: 0x80004005 as E_FAIL and 0x8007000e as
    // E_OUTOFMEMORY. The default fault is E_FAIL. S_FALSE is a success code, so the computation
    // still returns S_OK and exits 0.
    const Case cases[] = {
        {1, "", "E_FAIL", 1, "failed: E_FAIL"},
        {3, "E_OUTOFMEMORY", "E_OUTOFMEMORY", 1, "failed: E_OUTOFMEMORY"},
        {last, "0x80004005", "E_FAIL", 1, "failed: E_FAIL"},
        {18, "0x8007000e", "E_OUTOFMEMORY", 1, "failed: E_OUTOFMEMORY"},
        {2, "S_FALSE", "S_FALSE", 0, "returned S_OK"},  // a label written: nothing handed out
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.at);
        const CliRun r = ddhost("trace variable tag --fail-at " + std::to_string(c.at) +
                                (c.with.empty() ? "" : " --fail-with " + c.with));
        EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
        const std::vector<std::string> traced = lines_of(r.out);
        ASSERT_GE(traced.size(), static_cast<size_t>(c.at));
        // The trace up to and including the faulted call must match the clean run, so the fault
        // lands on exactly that call and nothing before it changes.
        EXPECT_EQ(traced[static_cast<size_t>(c.at) - 1], calls[static_cast<size_t>(c.at) - 1]);
        const std::string& failed = calls[static_cast<size_t>(c.at) - 1];
        // The whole error line is fixed, naming the variable, what the computation returned, the
        // call number, the code and the traced call text.
        EXPECT_EQ(r.err, "ddhost: computing variable \"tag\" " + std::string(c.returned) + "; host call " +
                             std::to_string(c.at) + " answered " + c.code + ": " + failed + "\n");
    }

    // Past the last call nothing fails. The output equals the clean run and exit stays 0, but
    // standard error says no fault took effect.
    const CliRun beyond = ddhost("trace variable tag --fail-at " + std::to_string(last + 1));
    EXPECT_EQ(beyond.exit_code, 0) << beyond.err;
    EXPECT_EQ(beyond.out, clean.out);
    EXPECT_NE(beyond.err.find("no fault injected"), std::string::npos) << beyond.err;
}

TEST(DdhostFault, DumpAndRunReportTheFailedOperation) {
    // A fault partway through a dump still lets the dump write its JSON, with the failed item
    // under "errors". The exit code is 1 and the single error line names call 40, whose traced
    // text begins with an interface name.
    const CliRun dump = ddhost("dump --fail-at 40 --fail-with E_OUTOFMEMORY");
    EXPECT_EQ(dump.exit_code, 1) << dump.err;
    EXPECT_NE(dump.out.find("\"errors\": ["), std::string::npos);
    EXPECT_NE(dump.out.find("\"error\": \"E_OUTOFMEMORY\""), std::string::npos);
    EXPECT_NE(dump.err.find("ddhost: dump: "), std::string::npos) << dump.err;
    EXPECT_NE(dump.err.find(": E_OUTOFMEMORY; host call 40 answered E_OUTOFMEMORY: I"), std::string::npos) << dump.err;
    EXPECT_EQ(qvrtest::occurrences(dump.err, "\n"), 1u) << dump.err;

    // The fifth call of post_edit_30 is its StatusHandlingA: the run ends there, nothing is sent.
    const CliRun run = ddhost("run post_edit_30 --select 0 --fail-at 5 --json");
    EXPECT_EQ(run.exit_code, 1) << run.err;
    EXPECT_EQ(run.err,
              "ddhost: run: post_edit_30 ended with the error E_FAIL (0x80004005); host call 5 answered E_FAIL: "
              "IHostMethodContext.StatusHandlingA(255, 0)\n");
    // An empty device list shows that the run sent nothing after the failed call.
    EXPECT_NE(run.out.find("\"device\": []"), std::string::npos) << run.out;

    // Late in xy_table_X_meth the method carries on past a failed host call and returns S_OK: the run still
    // failed, said in one line naming the call, and is not reported completed. (Call 3479 is its Mask, after the
    // run's check that the method is valid now.)
    for (const char* code : {"E_FAIL", "E_OUTOFMEMORY", "E_POINTER", "E_UNEXPECTED"}) {
        SCOPED_TRACE(code);
        const CliRun late = ddhost(std::string("run xy_table_X_meth --edit 0 --fail-at 3479 --fail-with ") + code);
        EXPECT_EQ(late.exit_code, 1) << late.err;
        // The word "completed" must appear in neither stream, since a method returning S_OK does
        // not make the run a success after a host call failed.
        EXPECT_EQ(late.err.find("completed"), std::string::npos) << late.err;
        EXPECT_EQ(late.out.find("completed"), std::string::npos) << late.out;
        EXPECT_NE(late.err.find("ddhost: run: xy_table_X_meth failed: a host call answered " + std::string(code) +
                                " during it, though the method returned S_OK; host call 3479 answered " + code +
                                ": IHostDataItem.Mask("),
                  std::string::npos)
            << late.err;
        EXPECT_EQ(qvrtest::occurrences(late.err, "\n"), 1u) << late.err;
    }
}

}  // namespace
