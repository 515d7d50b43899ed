// ddhost audit-log [--json]: the device's own audit log of HART-IP sessions (version 2), one line a record or a
// JSON array. A version 1 session has no audit log to read: said in one line, before anything is asked.
#include "ddhost.h"
#include "format/tool_texts.h"
#include "session/device_audit_log.h"
#include "session/device_url.h"

#include <qvr/hart/hart_ip_client.h>

#include <cstdio>

namespace ddhost {

int cmd_audit_log(const Options& opt) {
    if (!opt.positional.empty())
        throw UsageError{"audit-log: " +
                         tool_text(Tx::takes_no_arguments_got, opt.lang, {"\"" + opt.positional[0] + "\""})};
    const DeviceUrl url = device_url(opt);
    const auto refuse = [&](Tx why, const std::string& what) {
        return OperationError{"audit-log: " + tool_text(why, opt.lang, {what}) + "; " +
                              tool_text(Tx::audit_log_needs_secure, opt.lang)};
    };
    if (!url.ip) throw refuse(Tx::audit_log_not_ip, url.text);
    if (url.text.starts_with("hartip://") || url.text.starts_with("hartip+udp://"))
        throw refuse(Tx::audit_log_in_clear, url.text);
    auto client = qvr::hart::HartIpClient::connect(*url.ip);
    if (!client) throw OperationError{failure_text(client.take_error(), opt.lang)};
    if ((*client)->version() < 2) throw refuse(Tx::audit_log_v1_session, (*client)->describe());
    auto log = read_device_audit_log(**client);
    if (!log) throw OperationError{"audit-log: " + log.error()};
    if (opt.json) {
        nlohmann::ordered_json out = nlohmann::ordered_json::array();
        for (const auto& r : log->records) out.push_back(audit_record_json(r));
        std::printf("%s\n", out.dump(2).c_str());
        return 0;
    }
    std::printf("device powered up %s, %zu session records, server status: %s\n",
                audit_time_text(log->power_up).c_str(), log->records.size(),
                qvr::hart::ip::server_status_text(log->server_status).c_str());
    for (const auto& r : log->records) std::printf("%s\n", audit_record_line(r).c_str());
    return 0;
}

}  // namespace ddhost
