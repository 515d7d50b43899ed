/*
 * Reads the device's whole audit log page by page and renders one session record as a line of text
 * or as a JSON object. The read asks from a growing start record until a page comes back empty or
 * not reduced, keeping only the first page's head. Both renderings word their times through
 * audit_time_text.
 */
#include "session/device_audit_log.h"

#include <ctime>
#include <vector>

namespace ddhost {

namespace ip = qvr::hart::ip;

qvr::hart::Result<ip::AuditLog> read_device_audit_log(qvr::hart::HartIpClient& client) {
    ip::AuditLog out;
    size_t start = 0;
    // The start record is one byte: at most 256 pages, and fewer as each page brings at least one record.
    for (bool first = true; start <= 255; first = false) {
        // Each request asks from `start` for up to 255 records. A failed page ends the read with
        // the client's error, and the records gathered so far are dropped.
        auto page = client.read_audit_log(static_cast<uint8_t>(start), 255);
        if (!page) return page.take_error();
        // Only the first page's head is kept; the heads of later pages are ignored.
        if (first) {
            out.power_up = page->log.power_up;
            out.security_change = page->log.security_change;
            out.server_status = page->log.server_status;
        }
        const size_t n = page->log.records.size();
        out.records.insert(out.records.end(), page->log.records.begin(), page->log.records.end());
        // An empty page ends the read even when it is marked reduced, so a device that keeps
        // saying reduced without records cannot keep the loop going. For example, pages of 100,
        // 100 and 56 records with the first two reduced are asked from 0, 100 and 200, and the
        // read ends after the third.
        if (n == 0 || !page->reduced) break;
        start += n;
    }
    return out;
}

std::string audit_time_text(uint64_t seconds) {
    if (seconds == ip::still_connected) return "still connected";
    const auto t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    char text[32];
    // A count above INT64_MAX would turn negative as time_t, so it falls back to the raw seconds.
    // So does a time that gmtime_r cannot break down or that strftime cannot fit in 32 bytes.
    if (seconds > static_cast<uint64_t>(INT64_MAX) || !::gmtime_r(&t, &tm) ||
        std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm) == 0)
        return std::to_string(seconds) + " s since 1970";
    return text;
}

std::string audit_record_line(const ip::SessionRecord& r) {
    std::string out = ip::record_address(r) + ":" + std::to_string(r.client_port) + " to port " +
                      std::to_string(r.server_port) + ", connected " + audit_time_text(r.connected);
    // An open session is worded here rather than through audit_time_text, which would give
    // "disconnected still connected".
    out += r.disconnected == ip::still_connected ? ", still connected"
                                                 : ", disconnected " + audit_time_text(r.disconnected);
    out += ", status: " + ip::session_status_text(r.status);
    out += ", configuration changes " + std::to_string(r.changes_at_start) + " to " + std::to_string(r.changes_at_end);
    out += ", " + std::to_string(r.requests) + " requests, " + std::to_string(r.responses) + " responses, " +
           std::to_string(r.publishes) + " publishes";
    return out;
}

nlohmann::ordered_json audit_record_json(const ip::SessionRecord& r) {
    nlohmann::ordered_json status = nlohmann::ordered_json::array();
    // Each set bit of the 16-bit status becomes its own text, lowest bit first: status 0x0005
    // gives two entries, for bits 0 and 2.
    for (int bit = 0; bit < 16; ++bit)
        if (r.status & (1u << bit)) status.push_back(ip::session_status_text(static_cast<uint16_t>(1u << bit)));
    const bool open = r.disconnected == ip::still_connected;
    return nlohmann::ordered_json{
        {"client_address", ip::record_address(r)},
        {"client_port", r.client_port},
        {"server_port", r.server_port},
        {"connected", audit_time_text(r.connected)},
        {"disconnected", open ? nlohmann::ordered_json() : nlohmann::ordered_json(audit_time_text(r.disconnected))},
        {"still_connected", open},
        {"status", status},
        {"status_bits", r.status},
        {"changes_at_start", r.changes_at_start},
        {"changes_at_end", r.changes_at_end},
        {"requests", r.requests},
        {"responses", r.responses},
        {"publishes", r.publishes},
    };
}

}  // namespace ddhost
