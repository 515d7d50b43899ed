// ddhost conform [--writes [--yes]] [--universal] [--json] [--junit FILE]: the device checked against its own
// description (session/conformance.h), reported check by check, grouped by command and index value, with a
// summary line. Exit 0 when every check passed, 1 when one failed. Write commands go out only with --writes, and
// only once --yes or the person at the terminal agreed, before anything is sent.
#include "cli/confirm.h"
#include "ddhost.h"
#include "format/tool_texts.h"
#include "session/conformance.h"

#include <qvr/hart/line_timing.h>
#include <qvr/hart/universal_commands.h>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>

namespace ddhost {

namespace {

using Outcome = ConformCheck::Outcome;

// cmd_conform refuses arguments, asks for agreement before any write checks, and refuses an
// offline device. It then opens a session, runs Conformance with a progress callback, optionally
// writes a JUnit XML file, and prints either JSON or a text report; the exit code is 1 when the
// report failed. outcome_text, case_title and check_line format the pieces shared by the text
// report and the JUnit file, and xml_escaped and junit build the XML.
std::string outcome_text(Outcome o, const std::string& lang) {
    switch (o) {
        case Outcome::passed:
            return tool_text(Tx::conform_passed, lang);
        case Outcome::failed:
            return tool_text(Tx::conform_failed, lang);
        case Outcome::skipped:
            return tool_text(Tx::conform_skipped, lang);
        case Outcome::locked:
            return tool_text(Tx::conform_locked, lang);
    }
    // This is reached only when o holds a value outside the four listed outcomes, which yields
    // empty text.
    return "";
}

bool agreed(const std::string& lang) { return confirmed_on_terminal(tool_text(Tx::conform_confirm, lang), lang); }

// "command 144 (read_unit_parameter), variable_array_index 8"
std::string case_title(const ConformCase& c) {
    // A negative command number stands for the case that covers the write commands.
    std::string out = c.command < 0 ? std::string("write commands") : "command " + std::to_string(c.command);
    if (!c.name.empty()) out += " (" + c.name + ")";
    if (c.index) out += ", " + c.index_variable + " " + std::to_string(*c.index);
    return out;
}

std::string check_line(const ConformCheck& k, const std::string& lang) {
    // Check lines are indented two spaces under their case title. A failed check shows expected
    // against got, plus its bytes in hex when there are any; any other check shows why, or else
    // got.
    std::string line = "  " + outcome_text(k.outcome, lang) + " " + k.check + (k.item.empty() ? "" : " " + k.item);
    if (k.outcome == Outcome::failed)
        line += ": " + tool_text(Tx::conform_expected, lang, {k.expected, k.got}) +
                (k.bytes.empty() ? "" : "; " + qvr::hart::hex_text(k.bytes));
    else if (!k.why.empty())
        line += ": " + k.why;
    else if (!k.got.empty())
        line += ": " + k.got;
    return line + "\n";
}

std::string xml_escaped(const std::string& text) {
    std::string out;
    for (const char ch : text) {
        switch (ch) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                // Control characters (a device's text may hold any byte) have no place in XML 1.0.
                out += static_cast<unsigned char>(ch) < 0x20 && ch != '\n' && ch != '\t' ? '?' : ch;
        }
    }
    return out;
}

// One test case per command and index value: failed when a check failed, skipped when none was made.
std::string junit(const ConformReport& report, double seconds, const std::string& lang) {
    size_t failures = 0, skips = 0;
    std::string cases;
    for (const ConformCase& c : report.cases) {
        // Cases are grouped by command in the classname, and the write case goes under
        // "conform.command_writes".
        std::string classname =
            "conform.command_" + (c.command < 0 ? std::string("writes") : std::to_string(c.command));
        cases +=
            "    <testcase classname=\"" + xml_escaped(classname) + "\" name=\"" + xml_escaped(case_title(c)) + "\">\n";
        std::string details;
        for (const ConformCheck& k : c.checks) details += check_line(k, lang);
        const bool any_passed = std::any_of(c.checks.begin(), c.checks.end(),
                                            [](const ConformCheck& k) { return k.outcome == Outcome::passed; });
        // The failure's type and message come from the first check whose outcome is failed; the
        // details of every check go in its body.
        if (c.failed()) {
            ++failures;
            const auto first = std::find_if(c.checks.begin(), c.checks.end(),
                                            [](const ConformCheck& k) { return k.outcome == Outcome::failed; });
            cases += "      <failure type=\"" + xml_escaped(first->check) + "\" message=\"" +
                     xml_escaped(first->check + (first->item.empty() ? "" : " " + first->item) + ": " +
                                 tool_text(Tx::conform_expected, lang, {first->expected, first->got})) +
                     "\">" + xml_escaped(details) + "</failure>\n";
        } else if (!any_passed && !c.checks.empty()) {
            ++skips;
            const ConformCheck& k = c.checks.front();
            cases += "      <skipped message=\"" + xml_escaped(outcome_text(k.outcome, lang) + ": " + k.why) + "\"/>\n";
        }
        // Every case carries its check lines in system-out, including failed ones, which also have
        // them in the failure body.
        cases += "      <system-out>" + xml_escaped(details) + "</system-out>\n    </testcase>\n";
    }
    char time[32];
    // The time is written with three decimals; for example, 12.3456 seconds becomes "12.346".
    std::snprintf(time, sizeof time, "%.3f", seconds);
    // The same counts go on both testsuites and testsuite, and errors is always 0.
    const std::string counts = " tests=\"" + std::to_string(report.cases.size()) + "\" failures=\"" +
                               std::to_string(failures) + "\" errors=\"0\" skipped=\"" + std::to_string(skips) +
                               "\" time=\"" + time + "\"";
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites name=\"ddhost conform\"" + counts +
           ">\n  <testsuite name=\"" + xml_escaped("conform " + report.identity_text) + "\"" + counts + ">\n" + cases +
           "  </testsuite>\n</testsuites>\n";
}

}  // namespace

int cmd_conform(const Options& opt) {
    const std::string& lang = opt.lang;
    if (!opt.positional.empty())
        throw UsageError{"conform: " + tool_text(Tx::takes_no_arguments_got, lang, {"\"" + opt.positional[0] + "\""})};
    // With --writes and no --yes, the person at the terminal is asked; a refusal throws before the
    // session opens, so nothing is sent.
    if (opt.conform.writes && !opt.yes && !agreed(lang))
        throw UsageError{"conform: " + tool_text(Tx::conform_needs_yes, lang)};
    refuse_offline(device_url(opt), "conform", Tx::device_for_command, lang);

    // The device's own bytes, whichever view it gets otherwise: on a wire, the in-process simulation too.
    Options on_wire = opt;
    // Only the session's copy of the options forces the universal view, while Conformance still
    // gets opt.universal, so the report follows what the user asked for.
    on_wire.universal = true;
    DeviceSession session(on_wire, false, qvr::hart::WireDevice::Accept::any);
    Conformance conformance(session, opt.universal, opt.conform.writes);
    // On a serial line, the number of planned checks and the line time at modem baud are printed
    // before the run starts.
    if (session.url().serial)
        std::fprintf(stderr, "ddhost: %s\n",
                     tool_text(Tx::conform_duration, lang,
                               {std::to_string(conformance.planned()),
                                std::to_string(conformance.line_time(qvr::hart::modem_baud).count())})
                         .c_str());

    // Progress goes out only when stderr is a terminal, so redirected output gets no carriage
    // returns or escapes.
    const bool progress = ::isatty(STDERR_FILENO);
    const auto start = std::chrono::steady_clock::now();
    // Clamping total to at least 1 keeps the "of N" count and the estimate meaningful when nothing
    // is planned.
    const size_t total = std::max<size_t>(conformance.planned(), 1);
    const ConformReport report = conformance.run([&](int command, std::optional<int32_t> index, size_t done) {
        if (!progress) return;
        const double spent = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // The time left is the average time per finished check multiplied by the checks remaining,
        // rounded. For example, 30 s spent after 10 of 40 checks gives 3 × 30 + 0.5, which prints
        // as "90". No estimate is shown before the first check finishes, and std::min keeps the
        // unsigned subtraction from wrapping if done exceeds total.
        const std::string left =
            done ? tool_text(Tx::scan_left, lang,
                             {std::to_string(static_cast<long>(spent / static_cast<double>(done) *
                                                                   static_cast<double>(total - std::min(done, total)) +
                                                               0.5))})
                 : std::string();
        // "\r\033[K" returns to the start of the line and clears it, so each update overwrites the
        // last; done + 1 numbers the check now running.
        std::fprintf(stderr, "\r\033[K%s",
                     tool_text(Tx::conform_progress, lang,
                               {std::to_string(command), index ? " [" + std::to_string(*index) + "]" : "",
                                std::to_string(done + 1), std::to_string(total), left})
                         .c_str());
        std::fflush(stderr);
    });
    // The progress line is cleared before the report is printed.
    if (progress) std::fprintf(stderr, "\r\033[K");
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    if (opt.conform.junit) {
        // The file is closed before its state is tested, so a write that fails on flush is caught,
        // and errno is read right after.
        std::ofstream file(*opt.conform.junit, std::ios::trunc);
        file << junit(report, seconds, lang);
        file.close();
        if (!file)
            throw OperationError{"conform: " + tool_text(Tx::conform_junit_unwritten, lang,
                                                         {*opt.conform.junit, os_reason(errno, lang)})};
    }
    if (opt.json) {
        std::printf("%s\n", report_json(report, opt.universal, lang).dump(2).c_str());
    } else {
        std::string out = qvr::hart::identity_text(session.model(), report.identity) + ", device revision " +
                          std::to_string(report.identity.device_revision) + ", HART " +
                          std::to_string(report.identity.universal_revision) + ", device id " +
                          std::to_string(report.identity.device_id) + "\n" + view_text(report, opt.universal, lang) +
                          "\n";
        for (const ConformCase& c : report.cases) {
            out += case_title(c) + "\n";
            for (const ConformCheck& k : c.checks) out += check_line(k, lang);
        }
        out += summary_text(count(report), lang) + "\n";
        std::fputs(out.c_str(), stdout);
    }
    // The exit code is 1 when report.failed() is true and 0 otherwise.
    return report.failed() ? 1 : 0;
}

}  // namespace ddhost
