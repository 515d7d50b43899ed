#include "session/device_values.h"

#include <algorithm>
#include <set>

namespace ddhost {

int read_from_device(DeviceSession& session, const std::vector<std::u16string>& variables, const std::string& lang) {
    auto& engine = session.engine();
    std::vector<qvr::hart::Carrier> plan;
    std::set<std::pair<int32_t, int32_t>> planned;
    for (const std::u16string& name : variables) {
        const auto carriers = engine.read_carriers(name);
        if (carriers.empty()) continue;
        const auto& c = carriers.front();
        if (planned.insert({c.command, c.index.value_or(-1)}).second) plan.push_back(c);
    }
    int status = 0;
    for (const auto& carrier : plan) {
        const auto reply = session.send(carrier);
        const auto meaning = engine.meaning(carrier.command, reply.response_code);
        if (reply.response_code != 0 && (!meaning || meaning->error()))
            throw OperationError{"command " + std::to_string(carrier.command) + " answered " +
                                 std::to_string(reply.response_code) + " (" +
                                 response_text(engine, carrier.command, reply.response_code, lang) + ")"};
        status = reply.device_status;
    }
    // Formats, units and handling follow the values just read.
    session.model().forget_computed();
    return status;
}

std::vector<std::u16string> identity_variables(qvr::hart::CommandEngine& engine, std::span<const int32_t> commands) {
    std::vector<std::u16string> names;
    for (int32_t number : commands)
        for (const qvr::refhost::LayoutEntry& e : engine.reply_layout(number))
            if (e.name && !e.constant && *e.name != u"response_code" && *e.name != u"device_status" &&
                std::find(names.begin(), names.end(), *e.name) == names.end())
                names.push_back(*e.name);
    return names;
}

}  // namespace ddhost
