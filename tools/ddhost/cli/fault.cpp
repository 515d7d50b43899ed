/*
 * Builds a Fault from --fail-at and --fail-with, reading a code as a name or as hexadecimal, then
 * arms a HostModel to fail that call and words what became of it. arm must run before the
 * operation it concerns and fault_outcome after it, because both read the model's call count.
 */
#include "cli/fault.h"

#include <qvr/refhost/module_file.h>

#include <cctype>
#include <cstdlib>

namespace ddhost {

namespace {

bool hex_digits(const std::string& s, size_t from) {
    // Between 1 and 8 hex digits after "0x": "0x" alone and nine digits are refused, so the value
    // fits in 32 bits.
    if (from >= s.size() || s.size() - from > 8) return false;
    for (size_t i = from; i < s.size(); ++i)
        if (!std::isxdigit(static_cast<unsigned char>(s[i]))) return false;
    return true;
}

}  // namespace

std::optional<Fault> fault_option(const Options& opt) {
    if (!opt.fail_at) return std::nullopt;
    return Fault{*opt.fail_at, opt.fail_with.value_or(E_FAIL)};
}

HRESULT fault_code(const std::string& code) {
    HRESULT out = E_FAIL;
    if (auto named = qvr::refhost::hresult_named(code)) {
        out = *named;
    } else if (code.size() > 2 && code[0] == '0' && (code[1] == 'x' || code[1] == 'X') && hex_digits(code, 2)) {
        // "0x80004005" keeps its bit pattern when cast to HRESULT, becoming the same value as
        // E_FAIL.
        out = static_cast<HRESULT>(std::strtoul(code.c_str() + 2, nullptr, 16));
    } else {
        throw UsageError{
            "--fail-with wants a name such as E_FAIL or S_FALSE, or 0x followed by up to 8 hex "
            "digits, got \"" +
            code + "\""};
    }
    if (out == S_OK) throw UsageError{"--fail-with S_OK injects nothing"};
    return out;
}

void arm(qvr::refhost::HostModel& model, const std::optional<Fault>& fault) {
    // The count restarts here, so `at` is counted from the start of the operation that follows.
    model.reset_calls();
    if (fault) model.fail_call(fault->at, fault->code);
}

std::string fault_outcome(const qvr::refhost::HostModel& model, const std::optional<Fault>& fault) {
    if (!fault) return {};
    // No failed call recorded means the operation ended before call `at`; the message gives how
    // many calls it made.
    if (model.failed_call().empty())
        return "; no fault injected: the operation made " + std::to_string(model.calls_counted()) +
               " host calls, fewer than " + std::to_string(fault->at);
    return "; host call " + std::to_string(fault->at) + " answered " + qvr::refhost::hresult_text(fault->code) + ": " +
           model.failed_call();
}

}  // namespace ddhost
