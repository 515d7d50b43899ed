/*
 * Resolves which device a command talks to and turns that choice into connection options.
 * device_url takes the URL text from chosen_device (--device, then $QVR_DEVICE, then the settings
 * file's "device", then sim) and sorts it by prefix into the in-process simulation, a saved
 * configuration (file:), a serial modem (serial:) or a HART-IP address. A secure HART-IP URL gets
 * its identity and key through add_psk, which reads the key file with read_private_file and
 * decodes it with hex_key. open_transport later opens a serial port or a HART-IP client from the
 * result, and refuse_offline stops commands that need an answering device when it is a saved
 * configuration.
 */
#include "session/device_url.h"

#include "format/tool_texts.h"

#include <nlohmann/json.hpp>

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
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

// The settings file's object, absent when there is no file.
std::optional<nlohmann::json> settings_document(const std::string& path) {
    // A missing file (ENOENT, or ENOTDIR when a directory in the path is a file) means there are
    // no settings; any other stat failure is reported.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
        throw OperationError{path + ": cannot read: " + std::strerror(errno)};
    }
    // Checked before opening, so a directory or device node is refused by name rather than read.
    if (!S_ISREG(st.st_mode)) throw OperationError{path + ": not a regular file"};
    std::ifstream in(path, std::ios::binary);
    // The buffer is one byte bigger than the limit, and reading limit+1 bytes shows an oversize
    // file without reading all of it: a 65536-byte file gives gcount 65536 and passes, while a
    // 65537-byte one gives 65537 and is refused.
    std::string text(static_cast<size_t>(kMaxSettingsSize) + 1, '\0');
    if (!in) throw OperationError{path + ": cannot read: " + std::strerror(errno)};
    in.read(text.data(), kMaxSettingsSize + 1);
    // Keeps only the bytes read; gcount is below the request whenever the file is shorter.
    text.resize(static_cast<size_t>(in.gcount()));
    if (text.size() > static_cast<size_t>(kMaxSettingsSize))
        throw OperationError{path + ": too big for a settings file"};
    // With exceptions off, malformed JSON comes back as a discarded value instead of throwing, so
    // it gets the same message as valid JSON that is not an object.
    const nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
    if (doc.is_discarded() || !doc.is_object())
        throw OperationError{path +
                             ": not a settings file: want a JSON object such as {\"device\": \"hartip://HOST\"}"};
    return doc;
}

// A text of the settings file, absent when there is no file or it has none.
std::optional<std::string> settings_text(const std::string& path, const char* key, const char* example) {
    // An empty path means neither XDG_CONFIG_HOME nor HOME is set, so there is no file to consult.
    if (path.empty()) return std::nullopt;
    const auto doc = settings_document(path);
    if (!doc) return std::nullopt;
    const auto value = doc->find(key);
    if (value == doc->end()) return std::nullopt;
    // A key that is present but is not a non-empty string is an error rather than absent, so a
    // mistyped setting is never quietly ignored; `example` finishes the message.
    if (!value->is_string() || value->get_ref<const std::string&>().empty())
        throw OperationError{path + ": \"" + key + "\" must be " + example};
    return value->get<std::string>();
}

// The device named in the settings file, absent when there is no file or it names none.
std::optional<std::string> settings_device(const std::string& path) {
    const auto doc = settings_document(path);
    if (!doc) return std::nullopt;
    const auto device = doc->find("device");
    if (device == doc->end()) return std::nullopt;
    if (!device->is_string() || device->get_ref<const std::string&>().empty())
        throw OperationError{path + ": \"device\" must be a device URL such as \"hartip://HOST\""};
    return device->get<std::string>();
}

// The device a command talks to and where that came from, for the messages about it.
std::pair<std::string, std::string> chosen_device(const Options& opt) {
    // The second member names where the text came from, so a bad URL is reported against that
    // source, e.g. "$HOME/.config/qvr/ddhost.json: device: ...".
    if (opt.device) return {*opt.device, "--device"};
    if (const char* env = std::getenv("QVR_DEVICE"); env && *env) return {env, "QVR_DEVICE"};
    const std::string path = settings_path();
    if (!path.empty())
        if (auto device = settings_device(path)) return {*device, path + ": device"};
    // The default is labelled as --device, so an error about it reads like one about the flag.
    return {"sim", "--device"};
}

// The key of a key file: 32 hex digits. Its content is never echoed.
std::vector<uint8_t> read_key_file(const std::string& path) {
    // read_private_file refuses a file that other users can reach or that is over 64 KiB.
    std::string text = read_private_file(path, "key file");
    const auto first = text.find_first_not_of(" \t\r\n");
    const auto last = text.find_last_not_of(" \t\r\n");
    // Surrounding whitespace is dropped, so a trailing newline is accepted; a file of blanks
    // becomes empty, which hex_key rejects.
    text = first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
    auto key = hex_key(text);
    // 32 digits give 16 bytes. Thirty digits give 15 bytes and are refused here; 33 digits are odd
    // and hex_key returns nullopt.
    if (!key || key->size() != 16)
        throw OperationError{path + ": a key file holds 32 hex digits (a 16-byte key) and nothing else"};
    return *key;
}

// Identity and key of a hartips:// device: the command line, else the settings file.
void add_psk(const Options& opt, qvr::hart::HartIpOptions& ip) {
    const std::string path = settings_path();
    // Each value is chosen on its own, and the command line wins for each, so the identity can
    // come from a flag and the key file from the settings.
    const auto identity =
        opt.psk_identity ? opt.psk_identity : settings_text(path, "psk_identity", "a client identity");
    const auto key_file = opt.psk_key_file ? opt.psk_key_file : settings_text(path, "psk_key_file", "a file name");
    if (!identity || !key_file)
        throw UsageError{
            "hartips:// needs --psk-identity ID and --psk-key-file FILE (or \"psk_identity\" and "
            "\"psk_key_file\" in " +
            (path.empty() ? std::string("the settings file") : path) + ")"};
    // A valid identity is 1 to 128 characters with no whitespace; only an empty one given on the
    // command line can reach the emptiness test, since settings_text refuses empty strings.
    const bool spaces = identity->find_first_of(" \t\r\n") != std::string::npos;
    if (identity->empty() || spaces || identity->size() > 128)
        throw UsageError{tool_text(Tx::psk_identity_form, opt.lang)};
    ip.psk = {*identity, read_key_file(*key_file)};
}

}  // namespace

std::string read_private_file(const std::string& path, const std::string& what) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        throw OperationError{path + ": cannot read the " + what + ": " + std::strerror(errno)};
    if (!S_ISREG(st.st_mode)) throw OperationError{path + ": the " + what + " is not a regular file"};
    // Any group or other bit (read, write or execute) refuses the file; mode 0640 is reported as
    // "mode 0640".
    if (st.st_mode & (S_IRWXG | S_IRWXO)) {
        char mode[8];
        // Masking with 07777 keeps the permission and setuid/setgid/sticky bits and drops the
        // file-type bits, so at most four octal digits and the terminator fit in 8 bytes.
        std::snprintf(mode, sizeof mode, "%04o", unsigned(st.st_mode & 07777));
        throw OperationError{path + ": the " + what + " is open to other users (mode " + mode +
                             "); make it private: chmod 600 " + path};
    }
    std::ifstream in(path, std::ios::binary);
    std::string text(static_cast<size_t>(kMaxSettingsSize) + 1, '\0');
    if (!in) throw OperationError{path + ": cannot read the " + what + ": " + std::strerror(errno)};
    in.read(text.data(), kMaxSettingsSize + 1);
    text.resize(static_cast<size_t>(in.gcount()));
    if (text.size() > static_cast<size_t>(kMaxSettingsSize)) throw OperationError{path + ": too big for a " + what};
    return text;
}

std::optional<std::vector<uint8_t>> hex_key(std::string_view hex) {
    // Converted to unsigned char because isxdigit is undefined for negative char values.
    const auto digit = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
    // Empty, odd-length or non-hex input gives nullopt, so stoi below always gets two valid digits
    // and cannot throw.
    if (hex.empty() || hex.size() % 2 != 0 || !std::all_of(hex.begin(), hex.end(), digit)) return std::nullopt;
    std::vector<uint8_t> key;
    for (size_t i = 0; i < hex.size(); i += 2)
        key.push_back(static_cast<uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    return key;
}

std::string settings_path() {
    // A set but empty variable counts as unset, the same as for HOME below.
    if (const char* env = std::getenv("XDG_CONFIG_HOME"); env && *env) return std::string(env) + "/qvr/ddhost.json";
    if (const char* env = std::getenv("HOME"); env && *env) return std::string(env) + "/.config/qvr/ddhost.json";
    return {};
}

void announce_simulation(std::string_view lang) {
    std::fflush(stdout);  // in its place among what was printed
    std::fprintf(stderr, "%s\n", tool_text(Tx::simulation_notice, lang).c_str());
}

DeviceUrl device_url(const Options& opt) {
    DeviceUrl out;
    const auto [text, source] = chosen_device(opt);
    out.text = text;
    out.poll_address = opt.poll_address;
    // These flag checks run before the URL is sorted, so --no-rts or a PSK flag is refused even
    // with sim or file:.
    if (opt.no_rts && out.text.rfind("serial:", 0) != 0) throw UsageError{tool_text(Tx::no_rts_serial, opt.lang)};
    if ((opt.psk_identity || opt.psk_key_file) && out.text.rfind("hartips", 0) != 0)
        throw UsageError{tool_text(Tx::psk_for_secure, opt.lang)};
    // Only the exact text "sim" leaves ip, serial and file unset, which is what
    // DeviceUrl::simulation() tests.
    if (out.text == "sim") return out;
    if (out.text.rfind("file:", 0) == 0) {
        // substr(5) drops "file:"; a bare "file:" leaves an empty name and is refused.
        out.file = out.text.substr(5);
        if (out.file->empty()) throw UsageError{source + ": file: wants a configuration file, file:CONFIG.json"};
        return out;
    }
    if (out.text.rfind("serial:", 0) == 0) {
        auto serial = qvr::hart::parse_serial_url(out.text);
        if (!serial) throw UsageError{source + ": " + serial.error()};
        // Set after parsing, so --no-rts decides keying whatever the URL says.
        serial->key_rts = !opt.no_rts;
        out.serial = std::move(serial.value());
        return out;
    }
    // Any other text must parse as HART-IP; the error also lists the other accepted forms.
    auto ip = qvr::hart::parse_hart_ip_url(out.text);
    if (!ip)
        throw UsageError{source + ": " + ip.error() +
                         "; or serial:PATH, file:CONFIG.json, or sim for the in-process simulation"};
    if (ip->secure) add_psk(opt, *ip);
    out.ip = std::move(ip.value());
    return out;
}

void refuse_offline(const DeviceUrl& url, const std::string& command, Tx why, std::string_view lang) {
    // Only file: is refused; sim, serial and HART-IP pass.
    if (url.file)
        throw OperationError{command + ": " + tool_text(Tx::saved_not_device, lang, {*url.file, tool_text(why, lang)})};
}

}  // namespace ddhost

namespace ddhost {

std::unique_ptr<qvr::hart::Transport> open_transport(const DeviceUrl& url, std::string_view lang) {
    if (url.serial) {
        auto port = qvr::hart::SerialTransport::open(*url.serial);
        if (!port) throw OperationError{failure_text(port.take_error(), lang)};  // it names the port
        return std::move(port.value());
    }
    // Both sim and file: URLs have neither serial nor ip set, so they end here.
    if (!url.ip) throw OperationError{"no device place to connect to"};
    auto client = qvr::hart::HartIpClient::connect(*url.ip);
    if (!client) throw OperationError{failure_text(client.take_error(), lang)};  // it names the place
    return std::move(client.value());
}

}  // namespace ddhost
