// read, watch, diagnose and write through the universal view (session/universal_view.h): a device no installed
// module describes, or ours with --universal. The subcommands hand over here right after connecting; the output
// has the shape the module's view gives, the names and labels being the universal view's own.
#include "commands/cmd_universal.h"

#include "ddhost.h"
#include "format/live_blocks.h"
#include "format/tool_texts.h"
#include "session/universal_view.h"
#include "format/value_types.h"
#include "session/write_transaction.h"

#include <qvr/hart/frame.h>
#include <qvr/refhost/dump.h>

#include <algorithm>
#include <cstdio>

namespace ddhost {

using qvr::hart::UniversalField;
using Json = nlohmann::ordered_json;

namespace {

// Formats the status as the hex of its low byte, e.g. 0x150 gives "0x50". When no bit has a word,
// the "none set" text goes in parentheses on that same line. Each set bit's word then gets its
// own, deeper-indented line.
std::string status_lines(int status, const std::string& lang) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "0x%02X", status & 0xFF);
    const auto words = UniversalView::status_words(status, lang);
    std::string out = "  " + tool_text(Tx::device_status, lang) + ": " + std::string(hex) +
                      (words.empty() ? " (" + tool_text(Tx::none_set, lang) + ")" : "") + "\n";
    for (const std::string& w : words) out += "    " + w + "\n";
    return out;
}

// The device status and its set bits in words, added to `doc`.
void add_status(Json& doc, int status, const std::string& lang) {
    doc["device_status"] = status;
    doc["status"] = UniversalView::status_words(status, lang);
}

// Looks the name up in the reading's values and returns null when the device gave no value for it.
// The pointer points into `reading`, so it is valid only while that reading lives.
const UniversalField* field_of(const UniversalView::Reading& reading, const std::string& name) {
    const auto found = reading.values.find(name);
    return found == reading.values.end() ? nullptr : &found->second;
}

}  // namespace

// All the positional names are read in one view.read call. The JSON and plain outputs both list
// them in the order given, and the exit code is 0 whether or not each name got a value.
int read_universal(DeviceSession& session, const Options& opt) {
    UniversalView view(session, opt.lang);
    const UniversalView::Reading reading = view.read(opt.positional, "read");
    if (opt.json) {
        Json values = Json::object();
        for (const std::string& name : opt.positional)
            values[name] = item_json(view.item(name, field_of(reading, name)));
        std::printf("%s\n",
                    json_layout({{"values", std::move(values)}, {"device_status", reading.device_status}}, 2).c_str());
        return 0;
    }
    std::string out;
    for (const std::string& name : opt.positional) {
        const UniversalField* f = field_of(reading, name);
        // In plain output a name without a value shows the universal "no value" text rather than
        // being left out.
        out += name + ": " + (f ? view.shown_text(*f) : tool_text(Tx::universal_no_value, opt.lang)) + "\n";
    }
    std::fputs(out.c_str(), stdout);
    return 0;
}

// Always watches the same three universal items, regardless of positional arguments, and gives
// each block the module watch's shape under the universal view's title.
int watch_universal(DeviceSession& session, const Options& opt) {
    const double period = opt.watch.period;
    const long long count = opt.watch.count.value_or(0);
    UniversalView view(session, opt.lang);
    const std::vector<std::string> items = {"pv", "loop_current", "percent_of_range"};
    const bool json = opt.json;
    show_live_blocks(count, json, [&](long long n) -> std::optional<std::string> {
        // Block 0 is read at once; each later block first waits the period.
        if (n) live_wait(period);
        // Returning no block once interrupted tells show_live_blocks that the watch is over.
        if (live_interrupted()) return std::nullopt;
        const UniversalView::Reading reading = view.read(items, "watch");
        std::string block;
        if (json) {
            // Each item is the object the module view's watch carries.
            Json shown = {{"view", "universal"}, {"label", view.title()}, {"items", Json::array()}};
            for (const std::string& name : items)
                shown["items"].push_back(item_json(view.item(name, field_of(reading, name))));
            add_status(shown, reading.device_status, opt.lang);
            block = json_layout(shown, 0) + "\n";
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

// Asks command 48 once. Its additional_status field is shown as the bytes, and every other field
// is listed beside it.
int diagnose_universal(DeviceSession& session, const Options& opt) {
    UniversalView view(session, opt.lang);
    // Command 48's reply carries the device status of the moment it was read, with the bytes that explain it.
    const UniversalView::Answer answer = view.ask(48);
    const UniversalField* bytes = nullptr;
    // Without a break, the last field with that name is the one kept.
    for (const UniversalField& f : answer.fields)
        if (f.name == "additional_status") bytes = &f;
    std::string out;
    if (opt.json) {
        Json fields = Json::object();
        for (const UniversalField& f : answer.fields)
            if (&f != bytes) fields[f.name] = UniversalView::value_json(f);
        Json shown = {{"view", "universal"}, {"label", view.title()}};
        add_status(shown, answer.device_status, opt.lang);
        // The JSON form always carries the response code and text, usable answer or not, so that a
        // reader can tell a refused command 48 from an empty one.
        shown["additional_status"] = {{"response_code", answer.response_code},
                                      {"response_text", UniversalView::response_text(answer.response_code, opt.lang)},
                                      {"bytes", bytes ? UniversalView::value_json(*bytes) : Json(nullptr)},
                                      {"fields", std::move(fields)}};
        out = json_layout(shown, 0) + "\n";
    } else {
        out = view.title() + "\n" + status_lines(answer.device_status, opt.lang);
        // A reply that is not usable shows its response code and text in place of any fields.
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
                // A numeric field is shown as the hex of its low byte, replacing the view's own
                // text; 419 becomes "0xA3".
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

// The values are read as the module's view reads a text or a number (a text needs no quotes); the write is one
// write transaction (write_transaction.h), which sends the universal commands for a device in this view.
int write_universal(DeviceSession& session, const Options& opt) {
    // Every argument is parsed and checked before write_transaction is called, so a bad name
    // throws with nothing sent.
    const std::string lang = opt.lang;
    std::vector<WriteRequest> requests;
    for (const std::string& arg : opt.positional) {
        const size_t eq = arg.find('=');
        const std::string name = arg.substr(0, eq);
        // Without '=', substr(0, npos) makes the whole argument the name and the value empty text.
        const std::string text = eq == std::string::npos ? std::string() : arg.substr(eq + 1);
        const UniversalWritable* w = universal_writable(name);
        if (!w) throw UsageError{"write: " + tool_text(Tx::universal_writes_only, lang, {name})};
        // A writable marked as text takes the value as words. Any other writable is parsed as a
        // set value.
        requests.push_back({qvr::from_utf8(name), w->text ? text_in_words(text, lang) : parse_set_value(text, lang)});
    }
    const WriteResult result = write_transaction(session, requests, lang);
    for (const WriteAnswer& a : result.answers) {
        if (a.refused) continue;  // the line that ends the write says it
        const std::string what =
            tool_text(Tx::command_what, lang,
                      {std::to_string(a.carrier.command),
                       qvr::hart::universal_command(static_cast<uint8_t>(a.carrier.command))->name});
        const std::string code = std::to_string(a.response_code);
        // A nonzero response code is warned about on stderr, and the answer is still printed on
        // stdout like any other.
        if (a.response_code != 0)
            std::fprintf(stderr, "ddhost: %s\n",
                         tool_text(Tx::universal_warning, lang, {what, code, a.response}).c_str());
        std::printf("%s\n", tool_text(Tx::universal_command_answered, lang, {what, code, a.response}).c_str());
    }
    // When the transaction stopped early, each item's state is printed only if something reached
    // the device. The error then adds that the write stopped there.
    if (!result.complete()) {
        if (result.sent) {
            ValueTexts texts(session.model(), lang);
            for (const WriteItem& item : result.items)
                std::printf("%s\n", item_line(item, session.model(), texts).c_str());
        }
        throw OperationError{"write: " + result.why + (result.sent ? "; the write stopped there" : "")};
    }
    // What the device holds now, in the order given.
    for (const WriteRequest& r : requests)
        for (const WriteItem& item : result.items)
            if (item.name == r.name) std::printf("%s: %s\n", qvr::to_utf8(item.name).c_str(), item.shown.c_str());
    return 0;
}

}  // namespace ddhost
