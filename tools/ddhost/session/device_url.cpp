#include "session/device_url.h"

#include <nlohmann/json.hpp>

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

namespace ddhost {

namespace {

// A settings file is a few lines; a bigger one is not ours.
constexpr std::streamsize kMaxSettingsSize = 64 * 1024;

// The device named in the settings file, absent when there is no file or it names none.
std::optional<std::string> settings_device(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
        throw OperationError{path + ": cannot read: " + std::strerror(errno)};
    }
    if (!S_ISREG(st.st_mode)) throw OperationError{path + ": not a regular file"};
    std::ifstream in(path, std::ios::binary);
    std::string text(static_cast<size_t>(kMaxSettingsSize) + 1, '\0');
    if (!in) throw OperationError{path + ": cannot read: " + std::strerror(errno)};
    in.read(text.data(), kMaxSettingsSize + 1);
    text.resize(static_cast<size_t>(in.gcount()));
    if (text.size() > static_cast<size_t>(kMaxSettingsSize))
        throw OperationError{path + ": too big for a settings file"};
    const nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
    if (doc.is_discarded() || !doc.is_object())
        throw OperationError{path +
                             ": not a settings file: want a JSON object such as {\"device\": \"hartip://HOST\"}"};
    const auto device = doc.find("device");
    if (device == doc.end()) return std::nullopt;
    if (!device->is_string() || device->get_ref<const std::string&>().empty())
        throw OperationError{path + ": \"device\" must be a device URL such as \"hartip://HOST\""};
    return device->get<std::string>();
}

// The device a command talks to and where that came from, for the messages about it.
std::pair<std::string, std::string> chosen_device(const Options& opt) {
    if (opt.device) return {*opt.device, "--device"};
    if (const char* env = std::getenv("QVR_DEVICE"); env && *env) return {env, "QVR_DEVICE"};
    const std::string path = settings_path();
    if (!path.empty())
        if (auto device = settings_device(path)) return {*device, path + ": device"};
    return {"sim", "--device"};
}

}  // namespace

std::string settings_path() {
    if (const char* env = std::getenv("XDG_CONFIG_HOME"); env && *env) return std::string(env) + "/qvr/ddhost.json";
    if (const char* env = std::getenv("HOME"); env && *env) return std::string(env) + "/.config/qvr/ddhost.json";
    return {};
}

void announce_simulation() {
    std::fflush(stdout);  // in its place among what was printed
    std::fputs("in-process simulation: nothing is sent to a device\n", stderr);
}

DeviceUrl device_url(const Options& opt) {
    DeviceUrl out;
    const auto [text, source] = chosen_device(opt);
    out.text = text;
    out.poll_address = opt.poll_address;
    if (opt.no_rts && out.text.rfind("serial:", 0) != 0) throw UsageError{"--no-rts is for --device serial:PATH"};
    if (out.text == "sim") return out;
    if (out.text.rfind("file:", 0) == 0) {
        out.file = out.text.substr(5);
        if (out.file->empty()) throw UsageError{source + ": file: wants a configuration file, file:CONFIG.json"};
        return out;
    }
    if (out.text.rfind("serial:", 0) == 0) {
        auto serial = qvr::hart::parse_serial_url(out.text);
        if (!serial) throw UsageError{source + ": " + serial.error()};
        serial->key_rts = !opt.no_rts;
        out.serial = std::move(serial.value());
        return out;
    }
    auto ip = qvr::hart::parse_hart_ip_url(out.text);
    if (!ip)
        throw UsageError{source + ": " + ip.error() +
                         "; or serial:PATH, file:CONFIG.json, or sim for the in-process simulation"};
    out.ip = std::move(ip.value());
    return out;
}

void refuse_offline(const DeviceUrl& url, const std::string& command, const std::string& what) {
    if (url.file) throw OperationError{command + ": " + *url.file + " is a saved configuration, not a device: " + what};
}

}  // namespace ddhost

namespace ddhost {

std::unique_ptr<qvr::hart::Transport> open_transport(const DeviceUrl& url) {
    if (url.serial) {
        auto port = qvr::hart::SerialTransport::open(*url.serial);
        if (!port) throw OperationError{port.error()};  // it names the port
        return std::move(port.value());
    }
    if (!url.ip) throw OperationError{"no device place to connect to"};
    auto client = qvr::hart::HartIpClient::connect(*url.ip);
    if (!client) throw OperationError{client.error()};  // it names the place
    return std::move(client.value());
}

}  // namespace ddhost
