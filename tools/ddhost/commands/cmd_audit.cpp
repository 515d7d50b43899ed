// ddhost audit [--since TIME] [--json]: the audit trail of the host's writes, one line a record or a JSON array.
// The trail is read as it is: a missing file is an empty trail, a line that is no record (or a torn one) is
// reported and skipped.
#include "ddhost.h"
#include "format/tool_texts.h"
#include "session/audit_trail.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <fstream>
#include <string>

namespace ddhost {

namespace {

std::string text_of(const nlohmann::ordered_json& v) {
    if (v.is_null()) return "?";
    return v.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string field(const nlohmann::ordered_json& record, const char* name) {
    const auto it = record.find(name);
    if (it == record.end() || it->is_null()) return {};
    return it->is_string() ? it->get<std::string>() : text_of(*it);
}

// The event in `lang`; one this reader does not know (a newer writer's) as the record has it.
std::string event_words(const std::string& event, const std::string& lang) {
    if (event == "sending") return tool_text(Tx::audit_sending, lang);
    if (event == "sent") return tool_text(Tx::audit_sent, lang);
    if (event == "no reply") return tool_text(Tx::audit_no_reply, lang);
    return event;
}

// "2026-12-13T18:10:00.123Z sent alice 1A2B3C4D5E (TANK 4) message "OLD" -> "NEW", command 17, response code 0"
std::string line_of(const nlohmann::ordered_json& r, const std::string& lang) {
    std::string out = field(r, "time") + " " + event_words(field(r, "event"), lang) + " " + field(r, "user");
    if (const auto device = r.find("device"); device != r.end() && device->is_object()) {
        out += " " + field(*device, "long_address");
        if (std::string tag = field(*device, "tag"); !tag.empty()) out += " (" + tag + ")";
    }
    if (std::string variable = field(r, "variable"); !variable.empty())
        out += " " + variable + " " + text_of(r.value("old", nlohmann::ordered_json())) + " -> " +
               text_of(r.value("new", nlohmann::ordered_json())) + ",";
    out += " " + tool_text(Tx::audit_command, lang, {field(r, "command")});
    if (std::string request = field(r, "request"); !request.empty())
        out += ", " + tool_text(Tx::audit_request, lang, {request});
    if (std::string code = field(r, "response_code"); !code.empty())
        out += ", " + tool_text(Tx::rc_other, lang, {code});
    return out;
}

}  // namespace

int cmd_audit(const Options& opt) {
    if (!opt.positional.empty())
        throw UsageError{"audit: " +
                         tool_text(Tx::takes_no_arguments_got, opt.lang, {"\"" + opt.positional[0] + "\""})};
    const std::string path = audit_path();
    std::vector<nlohmann::ordered_json> records;
    std::ifstream in(path);  // no trail yet: nothing was written
    std::string line;
    const auto is_record = [](const nlohmann::ordered_json& r) {
        return r.is_object() && r.contains("time") && r["time"].is_string();
    };
    for (size_t number = 1; std::getline(in, line); ++number) {
        if (line.empty()) continue;
        nlohmann::ordered_json record = nlohmann::ordered_json::parse(line, nullptr, false);
        if (!is_record(record)) {
            // A record cut short (a full disk, a crash) reads as the start of one; an older writer may have joined
            // the next record to it on the same line, which is read on.
            const bool torn = line.starts_with("{\"time\":");
            std::fprintf(
                stderr, "ddhost: %s\n",
                tool_text(torn ? Tx::audit_torn : Tx::audit_not_record, opt.lang, {path, std::to_string(number)})
                    .c_str());
            const size_t joined = line.find("{\"time\":", 1);
            if (!torn || joined == std::string::npos) continue;
            record = nlohmann::ordered_json::parse(line.substr(joined), nullptr, false);
            if (!is_record(record)) continue;
        }
        if (!opt.since.empty() && record["time"].get<std::string>() < opt.since) continue;
        records.push_back(std::move(record));
    }
    if (opt.json) {
        nlohmann::ordered_json array = nlohmann::ordered_json::array();
        for (auto& r : records) array.push_back(std::move(r));
        std::printf("%s\n", array.dump(2, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
    } else {
        for (const auto& r : records) std::printf("%s\n", line_of(r, opt.lang).c_str());
    }
    return 0;
}

}  // namespace ddhost
