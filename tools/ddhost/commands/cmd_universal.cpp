// read, watch, diagnose and write through the universal view (session/universal_view.h): a device no installed
// module describes, or ours with --universal. The subcommands hand over here right after connecting; the output
// has the shape the module's view gives, the names and labels being the universal view's own.
#include "commands/cmd_universal.h"

#include "ddhost.h"
#include "format/live_blocks.h"
#include "format/tool_texts.h"
#include "session/audit_trail.h"
#include "session/universal_view.h"

#include <qvr/hart/frame.h>
#include <qvr/refhost/dump.h>

#include <algorithm>
#include <cstdio>

namespace ddhost {

using qvr::hart::UniversalField;
using qvr::refhost::json_quote;

namespace {

std::string json_text(const std::string& text) { return json_quote(std::string_view(text)); }

std::string status_lines(int status, const std::string& lang) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "0x%02X", status & 0xFF);
    const auto words = UniversalView::status_words(status, lang);
    std::string out = "  " + tool_text(Tx::device_status, lang) + ": " + std::string(hex) +
                      (words.empty() ? " (" + tool_text(Tx::none_set, lang) + ")" : "") + "\n";
    for (const std::string& w : words) out += "    " + w + "\n";
    return out;
}

std::string status_json(int status, const std::string& lang) {
    std::string out = "\"device_status\": " + std::to_string(status) + ", \"status\": [";
    const auto words = UniversalView::status_words(status, lang);
    for (size_t i = 0; i < words.size(); ++i) out += (i ? ", " : "") + json_text(words[i]);
    return out + "]";
}

}  // namespace

int read_universal(DeviceSession& session, const Options& opt) {
    UniversalView view(session, opt.lang);
    const UniversalView::Reading reading = view.read(opt.positional, "read");
    const bool json = opt.json;
    std::string out = json ? "{\n  \"values\": {" : "";
    bool first = true;
    for (const std::string& name : opt.positional) {
        const auto found = reading.values.find(name);
        if (json) {
            out += std::string(first ? "\n" : ",\n") + "    " + json_text(name) + ": {" +
                   (found == reading.values.end() ? "\"value\": null, \"unit\": null, \"text\": null"
                                                  : view.json_fields(found->second)) +
                   "}";
        } else {
            out += name + ": " +
                   (found == reading.values.end() ? tool_text(Tx::universal_no_value, opt.lang)
                                                  : view.shown_text(found->second)) +
                   "\n";
        }
        first = false;
    }
    if (json) out += "\n  },\n  \"device_status\": " + std::to_string(reading.device_status) + "\n}\n";
    std::fputs(out.c_str(), stdout);
    return 0;
}

int watch_universal(DeviceSession& session, const Options& opt) {
    const double period = opt.watch.period;
    const long long count = opt.watch.count.value_or(0);
    UniversalView view(session, opt.lang);
    const std::vector<std::string> items = {"pv", "loop_current", "percent_of_range"};
    const bool json = opt.json;
    show_live_blocks(count, json, [&](long long n) -> std::optional<std::string> {
        if (n) live_wait(period);
        if (live_interrupted()) return std::nullopt;
        const UniversalView::Reading reading = view.read(items, "watch");
        std::string block;
        if (json) {
            block = "{\"view\": \"universal\", \"label\": " + json_text(view.title()) + ", \"items\": [";
            for (size_t i = 0; i < items.size(); ++i) {
                const UniversalField* f = reading.values.count(items[i]) ? &reading.values.at(items[i]) : nullptr;
                const std::string unit = f ? view.unit_text(*f) : std::string();
                block += std::string(i ? ", " : "") + "{\"name\": " + json_text(items[i]) +
                         ", \"label\": " + json_text(UniversalView::label(items[i], opt.lang)) +
                         ", \"value\": " + (f ? UniversalView::json_value(*f) : "null") +
                         ", \"unit\": " + (unit.empty() ? "null" : json_text(unit)) + "}";
            }
            block += "], " + status_json(reading.device_status, opt.lang) + "}\n";
        } else {
            block = view.title() + "\n";
            for (const std::string& name : items)
                block += "  " + UniversalView::label(name, opt.lang) + ": " +
                         (reading.values.count(name) ? view.shown_text(reading.values.at(name))
                                                     : tool_text(Tx::universal_no_value, opt.lang)) +
                         "\n";
            block += status_lines(reading.device_status, opt.lang);
        }
        return block;
    });
    return 0;
}

int diagnose_universal(DeviceSession& session, const Options& opt) {
    UniversalView view(session, opt.lang);
    // Command 48's reply carries the device status of the moment it was read, with the bytes that explain it.
    const UniversalView::Answer answer = view.ask(48);
    const UniversalField* bytes = nullptr;
    for (const UniversalField& f : answer.fields)
        if (f.name == "additional_status") bytes = &f;
    std::string out;
    if (opt.json) {
        out = "{\"view\": \"universal\", \"label\": " + json_text(view.title()) + ", " +
              status_json(answer.device_status, opt.lang) +
              ", \"additional_status\": {\"response_code\": " + std::to_string(answer.response_code) +
              ", \"response_text\": " + json_text(UniversalView::response_text(answer.response_code, opt.lang)) +
              ", \"bytes\": " + (bytes ? UniversalView::json_value(*bytes) : "null") + ", \"fields\": {";
        bool first = true;
        for (const UniversalField& f : answer.fields) {
            if (&f == bytes) continue;
            out += std::string(first ? "" : ", ") + json_text(f.name) + ": " + UniversalView::json_value(f);
            first = false;
        }
        out += "}}}\n";
    } else {
        out = view.title() + "\n" + status_lines(answer.device_status, opt.lang);
        if (!answer.usable()) {
            out += "  " +
                   tool_text(Tx::universal_additional_not_read, opt.lang,
                             {std::to_string(answer.response_code),
                              UniversalView::response_text(answer.response_code, opt.lang)}) +
                   "\n";
        } else {
            const std::string shown = bytes ? view.value_text(*bytes) : tool_text(Tx::universal_none, opt.lang);
            out += "  " + tool_text(Tx::universal_additional_status, opt.lang, {shown}) + "\n";
            for (const UniversalField& f : answer.fields) {
                if (&f == bytes) continue;
                std::string value = view.value_text(f);
                if (const auto* n = std::get_if<uint32_t>(&f.value)) {
                    char hex[8];
                    std::snprintf(hex, sizeof hex, "0x%02X", *n & 0xFF);
                    value = hex;
                }
                out += "    " + UniversalView::label(f.name, opt.lang) + ": " + value + "\n";
            }
        }
    }
    std::fputs(out.c_str(), stdout);
    return 0;
}

namespace {

// What the universal view writes, and the command that carries each.
struct Writable {
    const char* name;
    uint8_t command;
    bool text;  // a double-quoted text, else a whole number
};
constexpr Writable kWritable[] = {
    {"tag", 18, true},
    {"descriptor", 18, true},
    {"date", 18, true},
    {"message", 17, true},
    {"final_assembly_number", 19, false},
    {"polling_address", 6, false},
};

struct Write {
    const Writable* what;
    std::string text;
    uint32_t number = 0;
};

[[noreturn]] void refuse(const std::string& why, const std::string& lang) {
    throw OperationError{"write: " + tool_text(Tx::then_nothing_written, lang, {why})};
}

template <class T>
T checked(qvr::hart::Result<T> result, const std::string& lang) {
    if (!result) refuse(result.error(), lang);
    return std::move(result.value());
}

}  // namespace

int write_universal(DeviceSession& session, const Options& opt) {
    const std::string lang = opt.lang;
    UniversalView view(session, lang);
    std::vector<Write> writes;
    for (const std::string& arg : opt.positional) {
        const size_t eq = arg.find('=');
        const std::string name = arg.substr(0, eq);
        const Writable* what = nullptr;
        for (const Writable& w : kWritable)
            if (name == w.name) what = &w;
        if (!what) throw UsageError{"write: " + tool_text(Tx::universal_writes_only, lang, {name})};
        const qvr::Variant value = parse_set_value(arg.substr(eq + 1), lang);
        Write w{what, {}, 0};
        if (what->text) {
            if (value->vt != VT_BSTR) refuse(name + " " + tool_text(Tx::wants_text, lang), lang);
            w.text = qvr::to_utf8(qvr::view_of(value->bstrVal));
        } else {
            if (value->vt != VT_I4 || value->lVal < 0)
                refuse(name + " " + tool_text(Tx::wants_whole_from_zero, lang), lang);
            w.number = static_cast<uint32_t>(value->lVal);
        }
        writes.push_back(std::move(w));
    }
    const auto given = [&](const char* name) -> const Write* {
        const Write* found = nullptr;
        for (const Write& w : writes)
            if (std::string_view(w.what->name) == name) found = &w;  // the last one given counts
        return found;
    };

    // Every request is built, and so checked, before anything is written. Command 18 carries the tag, the
    // descriptor and the date together: what is not given stays as the device holds it.
    std::vector<std::pair<uint8_t, std::vector<uint8_t>>> requests;
    if (given("tag") || given("descriptor") || given("date")) {
        const UniversalView::Reading held = view.read({"tag", "descriptor", "date"}, "write");
        const auto text = [&](const char* name) {
            if (const Write* w = given(name)) return w->text;
            return std::get<std::string>(held.values.at(name).value);
        };
        qvr::hart::Date date = std::get<qvr::hart::Date>(held.values.at("date").value);
        if (const Write* w = given("date")) date = checked(qvr::hart::parse_date(w->text), lang);
        requests.emplace_back(
            18, checked(qvr::hart::encode_tag_descriptor_date(text("tag"), text("descriptor"), date), lang));
    }
    if (const Write* w = given("message")) requests.emplace_back(17, checked(qvr::hart::encode_message(w->text), lang));
    if (const Write* w = given("final_assembly_number"))
        requests.emplace_back(19, checked(qvr::hart::encode_final_assembly_number(w->number), lang));
    // Last: the device answers at its new address from then on. A device at address 0 drives its loop current,
    // one at any other address parks it (HART 6 and later state the mode with the address).
    if (const Write* w = given("polling_address"))
        requests.emplace_back(
            6, checked(qvr::hart::encode_polling_address(w->number, view.revision(), w->number == 0), lang));

    std::map<std::string, UniversalField> echoed;
    for (const auto& sent : requests) {
        const uint8_t command = sent.first;  // named, not bound: a lambda below takes them
        const auto& request = sent.second;
        UniversalView::Answer answer;
        audited_send(session, "write", command, request, [&] {
            answer = view.ask(command, request);
            return answer.response_code;
        });
        const std::string what =
            tool_text(Tx::command_what, lang, {std::to_string(command), qvr::hart::universal_command(command)->name});
        const std::string code = std::to_string(answer.response_code);
        const std::string text = UniversalView::response_text(answer.response_code, lang);
        if (!answer.usable()) {
            std::string unwritten;
            for (const Write& w : writes)
                if (w.what->command == command)
                    unwritten += (unwritten.empty() ? "" : ", ") + std::string(w.what->name);
            const std::string refusal = tool_text(Tx::device_refused_command, lang, {what, code, text});
            throw OperationError{"write: " + tool_text(Tx::then_names_not_written, lang, {refusal, unwritten})};
        }
        if (answer.response_code != 0)
            std::fprintf(stderr, "ddhost: %s\n", tool_text(Tx::universal_warning, lang, {what, code, text}).c_str());
        std::printf("%s\n", tool_text(Tx::universal_command_answered, lang, {what, code, text}).c_str());
        for (const UniversalField& f : answer.fields) echoed.emplace(f.name, f);
    }

    // Read back what the device now holds; the polling address has no read command but its echo.
    std::vector<std::string> names;
    for (const Write& w : writes)
        if (w.what->command != 6 && std::find(names.begin(), names.end(), w.what->name) == names.end())
            names.push_back(w.what->name);
    const UniversalView::Reading back = names.empty() ? UniversalView::Reading{} : view.read(names, "write");
    for (const std::string& name : names)
        std::printf("%s: %s\n", name.c_str(), view.shown_text(back.values.at(name)).c_str());
    if (given("polling_address") && echoed.count("polling_address"))
        std::printf("polling_address: %s\n", view.shown_text(echoed.at("polling_address")).c_str());
    return 0;
}

}  // namespace ddhost
