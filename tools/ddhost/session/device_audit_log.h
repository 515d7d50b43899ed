// The device's audit log (HART-IP version 2, read audit log): every record it keeps, read page by page, and
// the record as `ddhost audit-log` shows it, one line or one JSON object.
#pragma once

#include <qvr/hart/hart_ip_client.h>
#include <qvr/hart/hart_ip_v2.h>
#include <qvr/hart/result.h>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

namespace ddhost {

// Every record, oldest first, asking again from where a reduced page (status 8) ended. The head (power-up
// time, server status) is the first page's. Errors are the client's.
qvr::hart::Result<qvr::hart::ip::AuditLog> read_device_audit_log(qvr::hart::HartIpClient& client);

// Seconds since 1970 as "YYYY-MM-DDTHH:MM:SSZ"; "still connected" for the all-0xFF disconnect time.
std::string audit_time_text(uint64_t seconds);

// "127.0.0.1:50123 to port 5094, connected 2026-12-13T20:00:00Z, disconnected 2026-12-13T20:01:00Z, status:
// insecure session, configuration changes 3 to 4, 7 requests, 7 responses, 0 publishes"
std::string audit_record_line(const qvr::hart::ip::SessionRecord& record);
nlohmann::ordered_json audit_record_json(const qvr::hart::ip::SessionRecord& record);

}  // namespace ddhost
