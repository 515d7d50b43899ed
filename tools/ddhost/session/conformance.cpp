/*
 * Checks a device against what its module describes, or against the universal commands alone, and
 * gathers the outcome into a report that can be counted, summarized or given as JSON. The
 * constructor plans a list of steps once; run() calls begin(), then step() until it returns false,
 * then end(), and a caller may drive those three itself to show progress between steps. Read steps
 * send each command and judge its response code, length and values; every steady value a reply
 * carries is kept in seen_ with the index of its case. Write steps send back values read earlier
 * in the same pass and read them back. end() then compares the kept values by name across cases,
 * so reads must come before writes and before end().
 */
#include "session/conformance.h"

#include "format/tool_texts.h"
#include "format/value_texts.h"
#include "session/audit_trail.h"
#include "session/universal_view.h"
#include "session/write_check.h"
#include "format/value_types.h"

#include <qvr/hart/frame.h>
#include <qvr/hart/item_codec.h>
#include <qvr/hart/line_timing.h>
#include <qvr/hart/universal_commands.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

namespace ddhost {

using qvr::hart::Carrier;
using qvr::refhost::HostVariable;
using qvr::refhost::HostVarType;
using qvr::refhost::LayoutEntry;
using Outcome = ConformCheck::Outcome;

namespace {

// The class-set members of values the device changes by itself: measured, diagnostic, reset by the device. Two
// commands carrying such a value a moment apart may rightly differ, and it is never written back.
constexpr int kChangingClasses[] = {9, 10, 11};

// Response codes that say the lock (or write protection) refused a write.
bool lock_refusal(int code) {
    // Used by run_write so that a refusal by the lock is reported as locked rather than failed.
    return code == qvr::hart::response_code::write_protected || code == qvr::hart::response_code::access_restricted;
}

// "%02X" pads to at least two digits; a wider value prints more, and twelve chars fit "0x", eight
// hex digits and the terminator.
std::string hex_byte(uint32_t v) {
    char text[12];
    std::snprintf(text, sizeof text, "0x%02X", v);
    return text;
}

// The three helpers fill ConformCheck in its member order: check, item, outcome, expected, got,
// why, bytes; only a failure keeps the reply bytes.
ConformCheck passed(std::string check, std::string item, std::string got) {
    return {std::move(check), std::move(item), Outcome::passed, {}, std::move(got), {}, {}};
}

ConformCheck failed(std::string check, std::string item, std::string expected, std::string got,
                    std::vector<uint8_t> bytes) {
    return {std::move(check), std::move(item), Outcome::failed, std::move(expected), std::move(got), {},
            std::move(bytes)};
}

// The outcome can be overridden so that a lock refusal is recorded as locked with the same shape
// as a skip.
ConformCheck skipped(std::string check, std::string item, std::string why, Outcome outcome = Outcome::skipped) {
    return {std::move(check), std::move(item), outcome, {}, {}, std::move(why), {}};
}

// Whether a module text ("text|de|Text|fr|...", "|049" for none) says anything in some language: the
// first segment is the default text, then language codes and their texts in turn.
bool has_text(std::u16string_view description) {
    // Even segments (0, 2, 4, ...) are texts and odd ones language codes, so "text|de|Text" is
    // true at segment 0, while "|049" has an empty segment 0, skips the code "049" as segment 1
    // and ends false.
    size_t segment = 0;
    for (size_t start = 0;; ++segment) {
        const size_t bar = description.find(u'|', start);
        const std::u16string_view text =
            description.substr(start, bar == std::u16string_view::npos ? bar : bar - start);
        // segment == 0 is already even; the test accepts any non-empty text segment.
        if ((segment == 0 || segment % 2 == 0) && !text.empty()) return true;
        if (bar == std::u16string_view::npos) return false;
        start = bar + 1;
    }
}

// An entry's explicit value wins when present; otherwise its key stands for the value.
int64_t listed_enum_value(const HostVarType::EnumEntry& e) {
    return e.value && e.value->value ? *e.value->value : e.key;
}

// What the type does not allow in `value`, as {expected, got}; absent when it allows it.
std::optional<std::pair<std::string, std::string>> type_problem(const HostVariable& var, const VARIANT& value,
                                                                const std::string& lang) {
    // A variable with no type or no type code is never judged; every case that breaks out of the
    // switch falls through to the range check below.
    const HostVarType* type = var.type_descriptor();
    if (!type || !type->code) return std::nullopt;
    const std::string got = json_value(value);
    const auto whole = qvr::hart::detail::whole_number(value);
    switch (*type->code) {
        case HOST_TYPE_ENUMERATED: {
            // An empty enumeration or a value that is not a whole number is left to the range
            // check.
            if (type->enum_values.empty() || !whole) break;
            std::string listed;
            for (const auto& e : type->enum_values) {
                if (listed_enum_value(e) == *whole) return std::nullopt;
                listed += (listed.empty() ? "" : ", ") + std::to_string(listed_enum_value(e));
            }
            // Long lists are cut to 77 characters plus "...", 80 in all, to keep the expected text
            // readable.
            if (listed.size() > 80) listed = listed.substr(0, 77) + "...";
            return std::pair{"a value of the enumeration (" + listed + ")", got};
        }
        case HOST_TYPE_BIT_ENUMERATED: {
            if (!whole) break;
            // A bit the module does not list, or lists without a meaning in any language, is reserved.
            int64_t bits = 0;
            // Only bits with a meaning count as defined: with 0x01 and 0x04 described, bits is
            // 0x05, and a value 0x07 fails with "0x07 (reserved 0x02 set)".
            for (const auto& b : type->bit_values)
                if (b.value && b.value->description && has_text(*b.value->description))
                    bits |= b.value->value ? *b.value->value : b.key;
            if ((*whole & ~bits) == 0) return std::nullopt;
            return std::pair{"reserved bits clear (defined: " + hex_byte(static_cast<uint32_t>(bits)) + ")",
                             hex_byte(static_cast<uint32_t>(*whole)) + " (reserved " +
                                 hex_byte(static_cast<uint32_t>(*whole & ~bits)) + " set)"};
        }
        case HOST_TYPE_FLOAT: {
            const auto number = qvr::hart::detail::number(value);
            if (!number) break;
            // The customary "not a number" stands for a value the device cannot give: a measurement's.
            if (std::isnan(*number)) {
                for (int member : kChangingClasses)
                    if (var.classes && var.classes->flags[member].value_or(false)) return std::nullopt;
                return std::pair{std::string("a number"), std::string("NaN")};
            }
            if (std::isinf(*number)) return std::pair{std::string("a finite number"), got};
            break;
        }
        default: {
            // type_refusal gives an empty text when the type accepts the value.
            const std::string why = type_refusal(type, value, false, lang);
            if (!why.empty()) return std::pair{why, got};
            break;
        }
    }
    // A numeric value passes when it lies in any one of the type's ranges, bounds included; a type
    // with no ranges accepts every number.
    if (const auto number = qvr::hart::detail::number(value)) {
        const auto ranges = type_ranges(*type);
        if (ranges.empty()) return std::nullopt;
        std::string within;
        for (const ValueRange& r : ranges) {
            if (*number >= r.min && *number <= r.max) return std::nullopt;
            within += (within.empty() ? "" : " or ") + std::string("[") + json_value(*qvr::Variant::r8(r.min)) + ", " +
                      json_value(*qvr::Variant::r8(r.max)) + "]";
        }
        return std::pair{"within " + within, got};
    }
    return std::nullopt;
}

// A missing variable or one without class flags counts as steady, so its values are compared and
// it may be written back.
bool changing(const HostVariable* var) {
    if (!var || !var->classes) return false;
    for (int member : kChangingClasses)
        if (var->classes->flags[member].value_or(false)) return true;
    return false;
}

// The bytes the reply's layout takes; absent where an item's place is unknown.
std::optional<size_t> layout_size(const std::vector<LayoutEntry>& layout) {
    size_t size = 2;
    for (const LayoutEntry& e : layout) {
        // One item without a known end leaves the whole size unknown; planning then assumes 2
        // bytes.
        if (!e.last) return std::nullopt;
        size = std::max(size, static_cast<size_t>(*e.last) + 1);
    }
    return size;
}

// The universal reads the host decodes, in the order conform sends them (command 0 first, 11 after 13 gave the
// tag it asks by).
constexpr int kUniversalReads[] = {0, 1, 2, 3, 12, 13, 14, 15, 16, 20, 48, 11};

// The identifiers the JSON report gives for each outcome.
const char* outcome_id(Outcome o) {
    switch (o) {
        case Outcome::passed:
            return "passed";
        case Outcome::failed:
            return "failed";
        case Outcome::skipped:
            return "skipped";
        case Outcome::locked:
            return "locked";
    }
    return "";
}

}  // namespace

// Skipped and locked checks never make a case fail; only a failed check does.
bool ConformCase::failed() const {
    return std::any_of(checks.begin(), checks.end(),
                       [](const ConformCheck& c) { return c.outcome == Outcome::failed; });
}

bool ConformReport::failed() const {
    return std::any_of(cases.begin(), cases.end(), [](const ConformCase& c) { return c.failed(); });
}

// Any outcome that is not passed, failed or skipped is counted as locked.
ConformCounts count(const ConformReport& report) {
    ConformCounts n;
    for (const ConformCase& c : report.cases)
        for (const ConformCheck& k : c.checks) {
            ++n.checks;
            (k.outcome == Outcome::passed    ? n.passed
             : k.outcome == Outcome::failed  ? n.failed
             : k.outcome == Outcome::skipped ? n.skipped
                                             : n.locked)++;
        }
    return n;
}

std::string summary_text(const ConformCounts& n, const std::string& lang) {
    return tool_text(Tx::conform_summary, lang,
                     {std::to_string(n.checks), std::to_string(n.passed), std::to_string(n.failed),
                      std::to_string(n.skipped), std::to_string(n.locked)});
}

// A module-described run names the identity; a universal run says either that it was asked for
// (with no mismatch) or why the module does not describe the device.
std::string view_text(const ConformReport& report, bool universal_asked, const std::string& lang) {
    if (!report.universal_only) return tool_text(Tx::conform_described, lang, {report.identity_text});
    if (universal_asked && report.mismatch.empty()) return tool_text(Tx::conform_universal_asked, lang);
    return tool_text(Tx::conform_universal_only, lang, {report.mismatch});
}

nlohmann::ordered_json report_json(const ConformReport& report, bool universal_asked, const std::string& lang) {
    // Keys in the order a reader meets them, as ddhost's other JSON gives them.
    using json = nlohmann::ordered_json;
    const auto& id = report.identity;
    json out;
    out["device"] = {{"manufacturer_id", id.manufacturer_id},
                     {"device_type", id.device_type},
                     {"device_revision", id.device_revision},
                     {"universal_revision", id.universal_revision},
                     {"device_id", id.device_id},
                     {"long_address", id.long_address_text()}};
    // "described" follows the mismatch alone, so it can be true while the view is universal
    // because it was asked for.
    out["described"] = report.mismatch.empty();
    out["view"] = report.universal_only ? "universal" : "module";
    out["view_text"] = view_text(report, universal_asked, lang);
    out["mismatch"] = report.mismatch.empty() ? json(nullptr) : json(report.mismatch);
    json cases = json::array();
    for (const ConformCase& c : report.cases) {
        json checks = json::array();
        for (const ConformCheck& k : c.checks) {
            // Empty strings become null, so a reader can tell an absent text from a present one.
            const auto text = [](const std::string& s) { return s.empty() ? json(nullptr) : json(s); };
            checks.push_back({{"check", k.check},
                              {"item", text(k.item)},
                              {"outcome", outcome_id(k.outcome)},
                              {"expected", text(k.expected)},
                              {"got", text(k.got)},
                              {"why", text(k.why)},
                              {"bytes", k.bytes.empty() ? json(nullptr) : json(qvr::hart::hex_text(k.bytes))}});
        }
        // A negative command number (the universal view's placeholder for writes) is given as
        // null.
        cases.push_back({{"command", c.command < 0 ? json(nullptr) : json(c.command)},
                         {"name", c.name.empty() ? json(nullptr) : json(c.name)},
                         {"index", c.index ? json(*c.index) : json(nullptr)},
                         {"index_variable", c.index ? json(c.index_variable) : json(nullptr)},
                         {"passed", !c.failed()},
                         {"checks", std::move(checks)}});
    }
    out["commands"] = std::move(cases);
    const ConformCounts n = count(report);
    out["summary"] = {{"checks", n.checks},   {"passed", n.passed}, {"failed", n.failed},
                      {"skipped", n.skipped}, {"locked", n.locked}, {"text", summary_text(n, lang)}};
    return out;
}

// The plan is built once here, so planned_ and line_time() describe exactly the steps run() will
// take.
Conformance::Conformance(DeviceSession& session, bool universal_asked, bool writes, std::string lang)
    : session_(session), wire_(*session.wire()), writes_(writes), lang_(lang.empty() ? session.lang() : lang) {
    // The universal view is used when asked for or whenever the wire reports the module does not
    // match the device.
    universal_only_ = universal_asked || !wire_.mismatch().empty();
    if (universal_only_)
        plan_universal();
    else
        plan_described();
    // Unsent steps add no exchanges; planned_ is the total a progress display can count done_
    // against.
    for (const Step& s : steps_)
        if (s.kind != Step::Kind::unsent) planned_ += s.exchanges;
}

// Reads go first, then command 11, then writes and unsent commands: command 11's request and every
// write are built from replies stored by earlier reads.
void Conformance::plan_described() {
    qvr::hart::CommandEngine& engine = wire_.engine();
    std::vector<Step> writes, reads, last;
    for (const int32_t number : engine.numbers()) {
        const auto operation = engine.operation(number);
        // A universal read the module files as a plain command (command 11, read by tag) is a read all the same.
        const auto* universal = qvr::hart::universal_command(number);
        // Any non-write universal command is treated as a read even when the module files it
        // otherwise.
        if (operation == HOST_OP_READ || (universal && !universal->changes_device)) {
            for (auto& [carrier, layout] : engine.reply_layouts(number)) {
                // A read's request carries one byte when its carrier has an index, and none
                // otherwise.
                Step s{Step::Kind::read, carrier, {}, layout_size(layout).value_or(2), carrier.index ? 1u : 0u, 1};
                // Command 11's request carries the six tag bytes.
                if (number == 11) s.request_bytes = 6;
                (number == 11 ? last : reads).push_back(s);
            }
        } else if (operation == HOST_OP_WRITE && writes_) {
            // A write's request is taken to be as long as its reply, and each item it writes adds
            // one exchange for reading it back, the same items run_write writes.
            for (auto& [carrier, layout] : engine.reply_layouts(number)) {
                const size_t size = layout_size(layout).value_or(2);
                writes.push_back({Step::Kind::write, carrier, {}, size, size, 1});
                // The request layout depends on the selected carrier, so the carrier is selected
                // before it is read.
                engine.select(carrier);
                for (const LayoutEntry& e : engine.request_layout(number))
                    if (e.name && !e.info && !e.index) ++writes.back().exchanges;
            }
        } else {
            // Writes without --writes and every other operation become unsent steps whose reason
            // the report shows as a skipped check.
            writes.push_back({Step::Kind::unsent,
                              {number, std::nullopt, std::nullopt},
                              operation == HOST_OP_WRITE ? "a write command: sent only with --writes"
                                                         : "an action that changes the device: never sent",
                              2,
                              0,
                              0});
        }
    }
    steps_ = std::move(reads);
    steps_.insert(steps_.end(), last.begin(), last.end());
    steps_.insert(steps_.end(), writes.begin(), writes.end());
}

// Commands the library does not know, or that come after the device's universal revision, are left
// out of the plan.
void Conformance::plan_universal() {
    const int revision = wire_.identity().universal_revision;
    for (const int number : kUniversalReads) {
        const auto* known = qvr::hart::universal_command(number);
        if (!known || known->since_revision > revision) continue;
        // Every universal read is planned with a 26-byte reply, and command 11 with its six tag
        // bytes as request.
        steps_.push_back({Step::Kind::read, {number, std::nullopt, std::nullopt}, {}, 26, number == 11 ? 6u : 0u, 1});
    }
    // The command number -1 marks this placeholder; step() reports it as a skipped "writes" check
    // without a name.
    steps_.push_back({Step::Kind::unsent,
                      {-1, std::nullopt, std::nullopt},
                      "the universal view sends no write command: only those a module describes are checked",
                      2,
                      0,
                      0});
}

// The estimate covers only sent steps, each exchange timed at the given baud rate and multiplied
// by its exchange count, then rounded up to whole seconds.
std::chrono::seconds Conformance::line_time(unsigned baud) {
    const qvr::hart::LineTiming timing{baud};
    // Preambles, delimiter, long address, command, byte count, checksum around each data field.
    const size_t request_frame = std::max<size_t>(5, wire_.identity().request_preambles) + 9;
    // Replies are assumed to come with five preambles.
    const size_t reply_frame = 5 + 9;
    std::chrono::microseconds total{0};
    for (const Step& s : steps_)
        if (s.kind != Step::Kind::unsent)
            total += timing.exchange(request_frame + s.request_bytes, reply_frame + s.reply_bytes) *
                     static_cast<long>(s.exchanges);
    return std::chrono::ceil<std::chrono::seconds>(total);
}

// done_ grows for every attempt, answered or not, so progress keeps pace with planned_.
Conformance::Exchange Conformance::ask(int command, std::span<const uint8_t> data) {
    Exchange out;
    auto reply = wire_.transact(static_cast<uint8_t>(command), data, true);
    ++done_;
    if (!reply) {
        out.error = failure_text(reply.take_error(), lang_);
        return out;
    }
    out.answered = true;
    // The reply is rebuilt as response code, device status, then data, the byte order that every
    // layout offset in judge_reply expects.
    out.full = {reply->response_code(), reply->device_status()};
    out.full.insert(out.full.end(), reply->data.begin(), reply->data.end());
    return out;
}

ConformReport Conformance::run(const Progress& before) {
    ConformReport report = begin(before);
    while (step(report)) {}
    end(report);
    return report;
}

// Progress callback and step position are reset; the report starts with the identity the wire gave
// at connecting.
ConformReport Conformance::begin(const Progress& before) {
    before_ = before;
    next_ = 0;
    ConformReport report;
    report.identity = wire_.identity();
    report.identity_text = qvr::hart::identity_text(session_.model(), report.identity);
    report.universal_only = universal_only_;
    report.mismatch = wire_.mismatch();
    return report;
}

bool Conformance::step(ConformReport& report) {
    if (next_ >= steps_.size()) return false;
    const Step& step = steps_[next_++];
    // An unsent step sends nothing and calls no progress callback; its case holds one skipped
    // check carrying the planned reason.
    if (step.kind == Step::Kind::unsent) {
        ConformCase c;
        c.command = step.carrier.command;
        if (c.command >= 0) c.name = qvr::to_utf8(wire_.engine().name(c.command).value_or(u""));
        c.checks.push_back(skipped(step.carrier.command >= 0 ? "write" : "writes", "", step.why));
        report.cases.push_back(std::move(c));
        return true;
    }
    // The callback hears of a step before it is sent, with the count of exchanges done so far.
    if (before_) before_(step.carrier.command, step.carrier.index, done_);
    if (universal_only_)
        run_universal(report, step);
    else if (step.kind == Step::Kind::write)
        run_write(report, step);
    else
        run_described(report, step);
    return true;
}

void Conformance::end(ConformReport& report) { cross_check(report); }

// Response code, length, and every value of a reply by the module's command; whether the reply carries data.
bool Conformance::judge_reply(ConformCase& c, const Carrier& carrier, const std::vector<uint8_t>& full) {
    qvr::hart::CommandEngine& engine = wire_.engine();
    qvr::refhost::HostModel& model = session_.model();
    // judge_reply is only called for answered exchanges, whose full reply always holds at least
    // the code and status bytes.
    const int code = full[0];
    // A set top bit marks a communication error; no further check is made and the reply is not
    // usable.
    if (code & 0x80) {
        c.checks.push_back(failed("response_code", "", "a command response code",
                                  "communication error " + hex_byte(static_cast<uint32_t>(code)), full));
        return false;
    }
    const auto meaning = engine.meaning(carrier.command, code);
    // Code 0 is never an error; any other code is one only when the module gives it a meaning that
    // is an error.
    const bool error = code != 0 && meaning && meaning->error();
    if (code == 0 || (meaning && meaning->listed)) {
        c.checks.push_back(passed("response_code", "", std::to_string(code)));
    } else {
        std::string listed = "0";
        // The expected text lists 0 and each code from 1 to 127 the command lists.
        for (int other = 1; other < 128; ++other)
            if (const auto m = engine.meaning(carrier.command, other); m && m->listed)
                listed += ", " + std::to_string(other);
        c.checks.push_back(
            failed("response_code", "", "one the command lists (" + listed + ")",
                   std::to_string(code) + " (" + response_text(engine, carrier.command, code, lang_) + ")", full));
    }
    engine.select(carrier);
    const std::vector<LayoutEntry> layout = engine.reply_layout(carrier);
    // An error reply is expected to carry only the code and status bytes.
    const auto size = error ? std::optional<size_t>(2) : layout_size(layout);
    if (!size)
        c.checks.push_back(skipped("length", "", "the module's layout leaves an item's place unknown"));
    else if (*size == full.size())
        c.checks.push_back(passed("length", "", std::to_string(full.size()) + " bytes"));
    else
        c.checks.push_back(
            failed("length", "", std::to_string(*size) + " bytes", std::to_string(full.size()) + " bytes", full));

    size_t values = 0;
    bool value_failed = false;
    for (const LayoutEntry& e : layout) {
        // Items without a name, that are not variables, or whose place is unknown are not decoded.
        if (!e.name || e.ref_kind != HOST_KIND_VARIABLE || !e.first || !e.last) continue;
        // Items beyond the reply's end are skipped, and an error reply has no data items past its
        // first two bytes.
        if (static_cast<size_t>(*e.last) >= full.size() || (error && *e.first >= 2)) continue;
        const std::string name = qvr::to_utf8(*e.name);
        if (name == "response_code") continue;
        auto value = qvr::hart::detail::get_item(e, full);
        if (!value) {
            c.checks.push_back(failed("value", name, "a value of its type", value.error(), full));
            value_failed = true;
            continue;
        }
        ++values;
        const auto var = model.computed<HostVariable>(*e.name);
        // A value whose variable the model does not compute is counted as read but not judged
        // against a type.
        if (!var) continue;
        if (auto problem = type_problem(*var, **value, lang_)) {
            c.checks.push_back(
                failed(var->type_descriptor()->code == HOST_TYPE_BIT_ENUMERATED ? "status_bits" : "value", name,
                       problem->first, problem->second, full));
            value_failed = true;
            continue;
        }
        // The index a reply echoes is the carrier's own, different at each index value.
        const bool index = e.index || (carrier.index_variable && *carrier.index_variable == *e.name);
        // Values kept for cross_check leave out the device status, indexes and values the device
        // changes by itself; the case index 0 is replaced by run_described once the case's place
        // is known.
        if (name != "device_status" && !index && !changing(var.get()))
            seen_.push_back({name, json_value(**value), 0, false});
    }
    // The summary value check is added only when nothing failed and at least one value was
    // decoded.
    if (!value_failed && values) c.checks.push_back(passed("value", "", std::to_string(values) + " values"));
    // A reply is usable when its code is not an error, even if some of its values failed.
    return !error;
}

// The report's case of one step: its command, the command's name and the index it carries.
template <class Carrier>
ConformCase case_of(qvr::hart::CommandEngine& engine, const Carrier& carrier) {
    ConformCase c;
    c.command = carrier.command;
    c.name = qvr::to_utf8(engine.name(c.command).value_or(u""));
    c.index = carrier.index;
    if (carrier.index_variable) c.index_variable = qvr::to_utf8(*carrier.index_variable);
    return c;
}

void Conformance::run_described(ConformReport& report, const Step& step) {
    qvr::hart::CommandEngine& engine = wire_.engine();
    const int number = step.carrier.command;
    ConformCase c = case_of(engine, step.carrier);
    // Everything judge_reply adds to seen_ from here on belongs to this case.
    const size_t first_seen = seen_.size();

    engine.select(step.carrier);
    auto request = engine.request(number);
    if (!request) {
        // What the request carries was not read (command 11's tag when 13 failed): the host's gap, not the device's.
        c.checks.push_back(skipped("reply", "", "no request to send: " + request.error()));
        report.cases.push_back(std::move(c));
        return;
    }
    const Exchange got = ask(number, *request);
    if (!got.answered) {
        c.checks.push_back(failed("reply", "", "a valid reply", got.error, {}));
        report.cases.push_back(std::move(c));
        return;
    }
    c.reply = got.full;
    const bool usable = judge_reply(c, step.carrier, got.full);
    if (number == 0 || number == 11) {
        // The data starts after the code and status bytes.
        const std::vector<uint8_t> data(got.full.begin() + 2, got.full.end());
        if (number == 0) {
            identity_bytes_ = data;
            // Command 0 is compared against the connect-time device id, device type and device
            // revision, and its data is kept for command 11.
            if (auto id = qvr::hart::decode_identity(data); !id)
                c.checks.push_back(failed("identity", "", "command 0's identity", id.error(), got.full));
            else if (id->device_id != wire_.identity().device_id || id->device_type != wire_.identity().device_type ||
                     id->device_revision != wire_.identity().device_revision)
                c.checks.push_back(failed("identity", "", "the identity the device gave at connecting",
                                          qvr::hart::hex_text(data), got.full));
            else
                c.checks.push_back(passed("identity", "", report.identity_text));
        } else if (usable) {
            // Command 11's data must start with command 0's bytes and be at least as long: with 12
            // bytes kept, 12 equal bytes pass and only 10 fail.
            const size_t common = std::min(data.size(), identity_bytes_.size());
            if (!std::equal(data.begin(), data.begin() + static_cast<long>(common), identity_bytes_.begin()) ||
                common < identity_bytes_.size())
                c.checks.push_back(failed("identity", "",
                                          "command 0's identity " + qvr::hart::hex_text(identity_bytes_),
                                          qvr::hart::hex_text(data), got.full));
            else
                c.checks.push_back(passed("identity", "", "as command 0"));
        }
    }
    // report.cases.size() is the index this case gets when pushed below.
    for (size_t i = first_seen; i < seen_.size(); ++i) seen_[i].case_index = report.cases.size();
    // What later requests (command 11's tag, the writes) are built from.
    if (usable) (void)engine.store_reply(number, got.full);
    report.cases.push_back(std::move(c));
}

void Conformance::run_write(ConformReport& report, const Step& step) {
    qvr::hart::CommandEngine& engine = wire_.engine();
    qvr::refhost::HostModel& model = session_.model();
    const int number = step.carrier.command;
    ConformCase c = case_of(engine, step.carrier);

    // Each written item must hold what this pass read of it, so that the write changes nothing.
    engine.select(step.carrier);
    // Each written item paired with the text of the first value this pass read of it, to compare
    // against the read-back.
    std::vector<std::pair<std::u16string, std::string>> written;
    std::string unsendable;
    // The module's lock: writing it is the user's decision, never a check's.
    const std::optional<std::u16string> lock = lock_variable(model);
    // The first item that cannot be written back stops the loop and skips the whole write.
    for (const LayoutEntry& e : engine.request_layout(number)) {
        if (!e.name || e.info || e.index) continue;
        const std::string name = qvr::to_utf8(*e.name);
        const auto var = model.computed<HostVariable>(*e.name);
        const auto read = std::find_if(seen_.begin(), seen_.end(), [&](const Seen& s) { return s.name == name; });
        if (lock && *e.name == *lock)
            unsendable = "the lock is the user's to set: conform neither locks nor unlocks";
        else if (changing(var.get()))
            unsendable = name + " is a value the device changes by itself: not written back";
        else if (read == seen_.end())
            unsendable = "no read command carried " + name + " in this pass: nothing to write back";
        else
            written.emplace_back(*e.name, read->value);
        if (!unsendable.empty()) break;
    }
    // A request with no writable item is also skipped, since it would test nothing.
    if (!unsendable.empty() || written.empty()) {
        c.checks.push_back(skipped("write", "", unsendable.empty() ? "the request writes no item" : unsendable));
        report.cases.push_back(std::move(c));
        return;
    }
    auto request = engine.request(number);
    if (!request) {
        c.checks.push_back(failed("write", "", "a request laid out by the module", request.error(), {}));
        report.cases.push_back(std::move(c));
        return;
    }
    Exchange got;
    // The exchange goes through the audit trail; the callback throws when no reply came rather
    // than returning a code.
    audited_send(session_, "conform", number, *request, [&] {
        got = ask(number, *request);
        if (!got.answered) throw OperationError{"conform: " + got.error};
        return static_cast<int>(got.full[0]);
    });
    const int code = got.full[0];
    // A lock refusal is recorded as locked, with the reply bytes, and neither judged nor read
    // back.
    if (lock_refusal(code)) {
        c.checks.push_back(skipped("write", "",
                                   "response code " + std::to_string(code) + " (" +
                                       response_text(engine, number, code, lang_) + "): the lock refuses it",
                                   Outcome::locked));
        c.checks.back().bytes = got.full;
        report.cases.push_back(std::move(c));
        return;
    }
    // judge_reply still checks the echo's code, length and values.
    const size_t first_seen = seen_.size();
    const bool taken = judge_reply(c, step.carrier, got.full);
    seen_.resize(first_seen);  // an echo is no read of the device's values
    // An error reply means nothing was written, so nothing is read back.
    if (!taken) {
        report.cases.push_back(std::move(c));
        return;
    }
    // Read back by the commands that carry each written value.
    for (const auto& [name, before] : written) {
        const std::string shown = qvr::to_utf8(name);
        // Only the first command that carries the item is used to read it back.
        const auto carriers = engine.read_carriers(name);
        if (carriers.empty()) {
            c.checks.push_back(skipped("read_back", shown, "no read command carries it"));
            continue;
        }
        const Carrier& carrier = carriers.front();
        engine.select(carrier);
        auto read_request = engine.request(carrier.command);
        if (before_) before_(carrier.command, carrier.index, done_);
        // A request that cannot be built sends nothing; the failure then gives the request's
        // error.
        const Exchange back = read_request ? ask(carrier.command, *read_request) : Exchange{};
        // Any nonzero response code on the read-back counts as failure, warnings included.
        if (!back.answered || back.full[0] != 0) {
            c.checks.push_back(failed("read_back", shown, before,
                                      back.answered ? "response code " + std::to_string(back.full[0])
                                                    : (read_request ? back.error : read_request.error()),
                                      back.full));
            continue;
        }
        std::optional<std::string> now;
        // If the item is missing from the layout or does not decode, now stays empty and the check
        // fails with "nothing".
        for (const LayoutEntry& e : engine.reply_layout(carrier))
            if (e.name == name)
                if (auto v = qvr::hart::detail::get_item(e, back.full)) now = json_value(**v);
        if (now == before)
            c.checks.push_back(passed("read_back", shown, before));
        else
            c.checks.push_back(failed("read_back", shown, before, now.value_or("nothing"), back.full));
    }
    report.cases.push_back(std::move(c));
}

void Conformance::run_universal(ConformReport& report, const Step& step) {
    const int number = step.carrier.command;
    const int revision = wire_.identity().universal_revision;
    ConformCase c;
    c.command = number;
    // plan_universal only plans commands the library knows, so the lookup has a name.
    c.name = qvr::hart::universal_command(number)->name;
    // Command 11 asks by the six tag bytes command 13 gave; it is planned last for that reason.
    if (number == 11 && tag_bytes_.size() != 6) {
        c.checks.push_back(skipped("reply", "", "command 13 gave no tag to ask by"));
        report.cases.push_back(std::move(c));
        return;
    }
    const Exchange got = ask(number, number == 11 ? std::span<const uint8_t>(tag_bytes_) : std::span<const uint8_t>());
    if (!got.answered) {
        c.checks.push_back(failed("reply", "", "a valid reply", got.error, {}));
        report.cases.push_back(std::move(c));
        return;
    }
    c.reply = got.full;
    const int code = got.full[0];
    // Only success and the warning code 8 are accepted in this view; any other code stops the
    // case.
    if (code != 0 && code != 8) {
        c.checks.push_back(failed("response_code", "", "0 (success) or 8 (a warning)",
                                  std::to_string(code) + " (" + UniversalView::response_text(code, lang_) + ")",
                                  got.full));
        report.cases.push_back(std::move(c));
        return;
    }
    c.checks.push_back(passed("response_code", "", std::to_string(code)));
    const std::vector<uint8_t> data(got.full.begin() + 2, got.full.end());
    if (number == 0 || number == 11) {
        auto id = qvr::hart::decode_identity(data);
        if (!id) {
            c.checks.push_back(failed("length", "", "the identity's layout", id.error(), got.full));
        } else {
            c.checks.push_back(passed("length", "", std::to_string(got.full.size()) + " bytes"));
            if (number == 0) identity_bytes_ = data;
            // Command 0 is matched on device id and type; command 11 must give exactly command 0's
            // bytes.
            const bool same = number == 0 ? id->device_id == wire_.identity().device_id &&
                                                id->device_type == wire_.identity().device_type
                                          : data == identity_bytes_;
            if (same)
                c.checks.push_back(passed("identity", "", report.identity_text));
            else
                c.checks.push_back(failed("identity", "",
                                          "command 0's identity " + qvr::hart::hex_text(identity_bytes_),
                                          qvr::hart::hex_text(data), got.full));
        }
        report.cases.push_back(std::move(c));
        return;
    }
    // The reply's fields are decoded by the layout of the device's universal revision; a decoding
    // failure is reported as a length failure.
    auto fields = qvr::hart::decode_universal_reply(number, revision, data);
    if (!fields) {
        c.checks.push_back(
            failed("length", "", "the layout of HART " + std::to_string(revision), fields.error(), got.full));
        report.cases.push_back(std::move(c));
        return;
    }
    c.checks.push_back(passed("length", "", std::to_string(got.full.size()) + " bytes"));
    if (number == 13 && data.size() >= 6) tag_bytes_.assign(data.begin(), data.begin() + 6);

    UniversalView view(session_, lang_);
    const auto units = session_.model().computed<HostVariable>(u"units_code");
    // The "not used" code, or a module without units_code, accepts every unit; otherwise the
    // module's units type decides.
    const auto unit_known = [&](uint32_t unit) {
        if (unit == qvr::hart::unit_code::not_used || !units) return true;
        return !type_problem(*units, *qvr::Variant::i4(static_cast<int32_t>(unit)), lang_);
    };
    bool value_failed = false;
    for (const qvr::hart::UniversalField& f : *fields) {
        std::optional<std::pair<std::string, std::string>> problem;
        // Only the first problem of a field is reported; NaN passes but infinity does not.
        if (const auto* v = std::get_if<float>(&f.value); v && std::isinf(*v))
            problem = std::pair{std::string("a finite number or NaN"), view.value_text(f)};
        else if (f.unit && !unit_known(*f.unit))
            problem = std::pair{std::string("a unit code of the units table"), std::to_string(*f.unit)};
        else if (const auto* d = std::get_if<qvr::hart::Date>(&f.value); d && !qvr::hart::encode_date(*d))
            problem = std::pair{std::string("a day of the calendar"), view.value_text(f)};
        else if (const auto* n = std::get_if<uint32_t>(&f.value);
                 n && f.table != qvr::hart::CodeTable::none &&
                 (f.table == qvr::hart::CodeTable::units ? !unit_known(*n) : view.code_text(f).empty()))
            problem = std::pair{std::string("a code of its universal table"), std::to_string(*n)};
        if (problem) {
            c.checks.push_back(failed("value", f.name, problem->first, problem->second, got.full));
            value_failed = true;
            continue;
        }
        // Measured values move between two commands; what describes them (their units, settings) must not.
        if (!std::holds_alternative<float>(f.value)) seen_.push_back({f.name, view.value_text(f), report.cases.size()});
        if (f.unit && std::holds_alternative<float>(f.value))
            seen_.push_back({f.name + " unit", std::to_string(*f.unit), report.cases.size(), true});
    }
    // The count is of all decoded fields, given only when none failed.
    if (!value_failed) c.checks.push_back(passed("value", "", std::to_string(fields->size()) + " values"));
    report.cases.push_back(std::move(c));
}

void Conformance::cross_check(ConformReport& report) {
    // The unit variables of the module's unit relations: a difference in one is a value shown in a wrong unit.
    std::vector<std::string> unit_variables;
    // Unit variables come from the module's unit relations, so the universal view has none and
    // relies on the flag set by run_universal.
    if (!universal_only_)
        for (const auto& relation : session_.model().registered<qvr::refhost::HostUnitRelation>()) {
            const auto computed = session_.model().computed<qvr::refhost::HostUnitRelation>(relation->bound_name());
            if (computed && computed->unit_variable && *computed->unit_variable)
                unit_variables.push_back(qvr::to_utf8((*computed->unit_variable)->name.value_or(u"")));
        }
    std::map<std::string, const Seen*> first;
    for (const Seen& s : seen_) {
        // Each value is compared with the first sighting of its name, not the previous one.
        auto [it, fresh] = first.emplace(s.name, &s);
        // Equal values and repeats within one case raise nothing.
        if (fresh || it->second->value == s.value || it->second->case_index == s.case_index) continue;
        const bool unit =
            s.unit || std::find(unit_variables.begin(), unit_variables.end(), s.name) != unit_variables.end();
        // With units read as 1 in command 3's case and 2 in a later one, the later case gets a
        // unit failure expecting "1 (as command 3)".
        const ConformCase& was = report.cases[it->second->case_index];
        std::string where = "command " + std::to_string(was.command);
        if (was.index) where += " " + was.index_variable + " " + std::to_string(*was.index);
        ConformCase& now = report.cases[s.case_index];
        // The failure goes to the later case with that case's reply bytes, so that case counts as
        // failed.
        now.checks.push_back(failed(unit ? "unit" : "same_value", s.name, it->second->value + " (as " + where + ")",
                                    s.value, now.reply));
    }
}

}  // namespace ddhost
