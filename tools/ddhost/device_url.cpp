#include "device_url.h"

#include <cerrno>
#include <cstdlib>

namespace ddhost {

namespace {

long parse_number(const std::string& text, long lo, long hi, const std::string& what) {
    bool digits = !text.empty() && text.size() <= 6;
    for (char c : text) digits = digits && c >= '0' && c <= '9';
    if (!digits) throw UsageError{"bad " + what + " \"" + text + "\""};
    const long v = std::strtol(text.c_str(), nullptr, 10);
    if (v < lo || v > hi) throw UsageError{what + " " + text + " is out of range " + std::to_string(lo) + "-" + std::to_string(hi)};
    return v;
}

}  // namespace

DeviceUrl parse_device_url(const std::string& url, const std::string& poll_address) {
    DeviceUrl out;
    // HART 5 devices answer command 0 at polling addresses 0 to 15.
    out.poll_address = static_cast<int>(parse_number(poll_address, 0, 15, "--poll-address"));
    if (url == "sim") return out;
    std::string rest;
    if (url.rfind("hartip://", 0) == 0) {
        out.kind = DeviceUrl::Kind::hartip_tcp;
        rest = url.substr(9);
    } else if (url.rfind("hartip+udp://", 0) == 0) {
        out.kind = DeviceUrl::Kind::hartip_udp;
        rest = url.substr(13);
    } else {
        throw UsageError{"--device: unknown device \"" + url + "\"; give sim, hartip://HOST[:PORT] or hartip+udp://HOST[:PORT]"};
    }
    if (!rest.empty() && rest.back() == '/') rest.pop_back();
    std::string port;
    bool has_port = false;
    if (!rest.empty() && rest.front() == '[') {  // [IPv6]:port
        const size_t close = rest.find(']');
        if (close == std::string::npos) throw UsageError{"--device: unclosed [ in \"" + url + "\""};
        out.host = rest.substr(1, close - 1);
        const std::string after = rest.substr(close + 1);
        if (!after.empty()) {
            if (after[0] != ':') throw UsageError{"--device: bad address \"" + url + "\""};
            port = after.substr(1);
            has_port = true;
        }
    } else {
        const size_t colon = rest.rfind(':');
        if (colon != std::string::npos) {
            out.host = rest.substr(0, colon);
            port = rest.substr(colon + 1);
            has_port = true;
        } else {
            out.host = rest;
        }
    }
    if (out.host.empty() || out.host.find_first_of("/@?# ") != std::string::npos)
        throw UsageError{"--device: no host in \"" + url + "\""};
    if (has_port) out.port = static_cast<uint16_t>(parse_number(port, 1, 65535, "--device port"));
    return out;
}

DeviceUrl device_url(const Options& opt) {
    return parse_device_url(opt.last("--device", "sim"), opt.last("--poll-address", "0"));
}

std::string describe(const DeviceUrl& url) {
    if (url.kind == DeviceUrl::Kind::simulation) return "sim";
    const bool v6 = url.host.find(':') != std::string::npos;
    return std::string(url.kind == DeviceUrl::Kind::hartip_udp ? "hartip+udp://" : "hartip://") +
           (v6 ? "[" + url.host + "]" : url.host) + ":" + std::to_string(url.port);
}

}  // namespace ddhost
