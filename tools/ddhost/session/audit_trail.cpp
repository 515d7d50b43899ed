#include "session/audit_trail.h"

#include "format/tool_texts.h"
#include "format/tree_format.h"
#include "format/value_texts.h"
#include "session/device_session.h"

#include <qvr/hart/universal_commands.h>
#include <qvr/host/commands.h>
#include <qvr/refhost/objects.h>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace ddhost {

namespace {

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// Creates the folders on the way to the file, each 0700 (the trail says who changed what).
void make_folders(const std::string& path) {
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
        if (::mkdir(path.substr(0, slash).c_str(), 0700) != 0 && errno != EEXIST) return;  // open says why
}

[[noreturn]] void cannot_write(const std::string& path, const std::string& reason, const std::string& lang) {
    throw OperationError{tool_text(Tx::audit_cannot_append, lang, {path, reason})};
}
[[noreturn]] void cannot_write(const std::string& path, int error, const std::string& lang) {
    cannot_write(path, os_reason(error, lang), lang);
}

// Closes the trail's descriptor on every way out.
struct TrailFd {
    int fd;
    ~TrailFd() {
        if (fd >= 0) ::close(fd);
    }
};

// Appends one record (a line ending in a newline) whole, or nothing: the file must be a regular file (a FIFO or
// a device would block or swallow it; opened without blocking and checked on the descriptor itself); the record
// goes in one write, and a short one is cut back off, so that no reader meets half a record joined to the next.
void append_line(const std::string& path, std::string line, const std::string& lang) {
    make_folders(path);
    TrailFd trail{::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0600)};
    // A FIFO without a reader refuses a non-blocking open for writing: not a file either.
    if (trail.fd < 0 && errno == ENXIO) cannot_write(path, tool_text(Tx::file_not_regular, lang), lang);
    if (trail.fd < 0) cannot_write(path, errno, lang);
    struct stat st {};
    if (::fstat(trail.fd, &st) != 0) cannot_write(path, errno, lang);
    if (!S_ISREG(st.st_mode)) cannot_write(path, tool_text(Tx::file_not_regular, lang), lang);
    // A trail that ends inside a line (torn by an older writer or a crash) gets this record on a line of its own.
    char last = '\n';
    if (st.st_size > 0 && ::pread(trail.fd, &last, 1, st.st_size - 1) == 1 && last != '\n') line.insert(0, "\n");
    ssize_t n;
    do n = ::write(trail.fd, line.data(), line.size());
    while (n < 0 && errno == EINTR);
    if (n < 0) cannot_write(path, errno, lang);
    if (static_cast<size_t>(n) < line.size()) {
        // Only part went in (the disk filled up): cut it off again, from the end of what this write appended.
        const off_t end = ::lseek(trail.fd, 0, SEEK_CUR);
        if (end >= n) (void)::ftruncate(trail.fd, end - n);
        cannot_write(path, ENOSPC, lang);
    }
    if (::fsync(trail.fd) != 0) cannot_write(path, errno, lang);
    const int fd = trail.fd;
    trail.fd = -1;
    if (::close(fd) != 0) cannot_write(path, errno, lang);
}

nlohmann::json device_identity(DeviceSession& session) {
    qvr::refhost::HostModel& model = session.model();
    qvr::hart::DeviceIdentity id;
    if (const qvr::hart::WireDevice* wire = session.wire()) {
        id = wire->identity();
    } else {
        const auto whole = [&](std::u16string_view name) { return integer_of(*model.value(name).get()).value_or(0); };
        id.address_high = static_cast<uint8_t>(whole(u"manufacturer_id"));
        id.address_low = static_cast<uint8_t>(whole(u"device_type"));
        id.device_id = static_cast<uint32_t>(whole(u"device_id"));
    }
    const qvr::Variant tag = model.value(u"tag");
    nlohmann::json tag_json = nullptr;
    if (tag->vt == VT_BSTR && tag->bstrVal && tag->bstrVal[0]) tag_json = value_json(*tag);
    return {{"long_address", id.long_address_text()}, {"tag", tag_json}};
}

// Universal commands that change the device, whatever the module calls them.
bool universal_write(int command) {
    return command == 6 || command == 17 || command == 18 || command == 19 || command == 22;
}

}  // namespace

std::string login_name() {
    char name[256];
    if (::getlogin_r(name, sizeof name) == 0 && name[0]) return name;
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_name) return pw->pw_name;
    return env("USER").empty() ? env("LOGNAME") : env("USER");
}

std::string audit_now() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm tm{};
    ::gmtime_r(&t, &tm);
    char text[96];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms));
    return text;
}

std::string audit_path() {
    if (std::string set = env("QVR_AUDIT"); !set.empty()) return set;
    if (std::string state = env("XDG_STATE_HOME"); !state.empty() && state[0] == '/')
        return state + "/ddhost/audit.jsonl";
    std::string home = env("HOME");
    if (home.empty())
        if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) home = pw->pw_dir;
    return home + "/.local/state/ddhost/audit.jsonl";
}

void audit_record(DeviceSession& session, const AuditWrite& write, const std::string& event,
                  std::optional<int> response_code) {
    nlohmann::ordered_json record;
    record["time"] = audit_now();
    record["event"] = event;
    record["user"] = login_name();
    record["device"] = device_identity(session);
    record["variable"] = write.variable;
    record["old"] = write.old_value;
    record["new"] = write.new_value;
    record["command"] = write.command;
    record["request"] = write.request;
    record["response_code"] = response_code ? nlohmann::json(*response_code) : nlohmann::json(nullptr);
    append_line(audit_path(), record.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n",
                session.lang());
}

int audited_send(DeviceSession& session, const std::string& subcommand, int command, std::span<const uint8_t> request,
                 const std::function<int()>& send) {
    const AuditWrite write{nullptr, nullptr, nullptr, command, qvr::hart::hex_text(request)};
    const std::string what = subcommand + ": command " + std::to_string(command);
    try {
        audit_record(session, write, "sending");
    } catch (const OperationError& e) {
        throw OperationError{what + " not sent: " + e.message};
    }
    int code = 0;
    try {
        code = send();
    } catch (const OperationError&) {
        try {
            audit_record(session, write, "no reply");
        } catch (const OperationError&) {
            // The lost exchange is what the user is told; the trail holds the record before it.
        }
        throw;
    }
    try {
        audit_record(session, write, "sent", code);
    } catch (const OperationError& e) {
        throw OperationError{what + " was sent, but " + e.message};
    }
    return code;
}

AuditedDevice::AuditedDevice(DeviceSession& session) : session_(session) {}

HRESULT AuditedDevice::read_values(qvr::refhost::HostModel& model) { return session_.device().read_values(model); }

HRESULT AuditedDevice::send(qvr::refhost::HostModel& model, const qvr::refhost::HostCommand& command,
                            qvr::refhost::DeviceReply* reply) {
    error_.clear();
    const int number = command.number.value_or(-1);
    if (!(command.operation == HOST_OP_WRITE || universal_write(number)))
        return session_.device().send(model, command, reply);
    AuditWrite write;
    write.command = number;
    if (auto bytes = session_.engine().request(number)) write.request = qvr::hart::hex_text(*bytes);
    try {
        audit_record(session_, write, "sending");
    } catch (const OperationError& e) {
        error_ = e.message;
        return E_FAIL;
    }
    Sent sent{number, {}, {}, {}, false};
    for (const auto& item : session_.engine().request_layout(number))
        if (item.name && !item.info && !item.index && !item.constant && item.ref_kind == HOST_KIND_VARIABLE)
            sent.carried.push_back({*item.name, model.value(*item.name)});
    const HRESULT hr = session_.device().send(model, command, reply);
    if (SUCCEEDED(hr)) {
        const auto meaning = session_.engine().meaning(number, reply->response_code);
        sent.response_code = reply->response_code;
        sent.response = response_text(session_.engine(), number, reply->response_code, session_.lang());
        sent.refused = reply->response_code != 0 && (!meaning || meaning->error());
    }
    writes_.push_back(std::move(sent));
    try {
        if (FAILED(hr))
            audit_record(session_, write, "no reply");
        else
            audit_record(session_, write, "sent", reply->response_code);
    } catch (const OperationError& e) {
        // Sent already: the method is told, so that it sends nothing more without a record.
        error_ = "command " + std::to_string(number) + " was sent, but " + e.message;
        return E_FAIL;
    }
    return hr;
}

std::string AuditedDevice::error() const { return error_.empty() ? session_.device().error() : error_; }

std::string audit_time_from(const std::string& text) {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    char sep = 'T';
    int used = 0;
    const int date_len = 10;
    if (text.size() < date_len || std::sscanf(text.c_str(), "%4d-%2d-%2d%n", &y, &mo, &d, &used) != 3 ||
        used != date_len)
        return {};
    std::string rest = text.substr(date_len);
    if (!rest.empty() && rest.back() == 'Z') rest.pop_back();
    if (!rest.empty()) {
        sep = rest[0];
        if (sep != 'T' && sep != ' ') return {};
        int n = 0;
        used = 0;
        const int got = std::sscanf(rest.c_str() + 1, "%2d:%2d%n:%2d%n", &h, &mi, &used, &s, &n);
        if (got < 2 || (got == 3 ? n : used) != static_cast<int>(rest.size()) - 1) return {};
    }
    if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 60 || h < 0 || mi < 0 || s < 0) return {};
    char out[96];
    std::snprintf(out, sizeof out, "%04d-%02d-%02dT%02d:%02d:%02d", y, mo, d, h, mi, s);
    return out;
}

}  // namespace ddhost
