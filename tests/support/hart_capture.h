// Capturing HART-IP traffic on loopback and reading it back two ways: Debian's tshark (software this project
// did not write) decodes fields, and our own reader (libpcap) gives the raw payloads so that byte counts and
// checksums can be checked with our codec. Needs root and dumpcap; capture_unavailable() says why not.
#pragma once

#include <qvr/hart/hart_ip.h>

#include <gtest/gtest.h>
#include <pcap/pcap.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <array>
#include <chrono>
#include <csignal>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace qvrtest {

inline bool on_path(const std::string& program) {
    return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

// Why a capture cannot run here, or nullopt when it can.
inline std::optional<std::string> capture_unavailable() {
    if (::geteuid() != 0) return "capturing on loopback needs root";
    if (!on_path("dumpcap")) return "dumpcap is not installed";
    if (!on_path("tshark")) return "tshark is not installed";
    return std::nullopt;
}

// Standard output of a shell command, and its exit status.
inline std::pair<int, std::string> run_command(const std::string& command) {
    std::string out;
    FILE* p = ::popen(command.c_str(), "r");
    if (!p) return {-1, out};
    std::array<char, 4096> buf;
    size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
    const int status = ::pclose(p);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

// One TCP segment's or UDP datagram's payload, to or from the server's port, in capture order.
struct CapturedPayload {
    bool tcp = false;
    bool to_server = false;
    uint16_t client_port = 0;
    std::vector<uint8_t> bytes;
};

inline std::vector<CapturedPayload> read_payloads(const std::filesystem::path& file, uint16_t port, std::string* error);

// dumpcap on `lo` for one port (TCP and UDP) into `file`, from construction until stop(). That the capture has
// begun, and at stop() that it holds all that was sent before, is seen by a datagram of our own to a port of its
// own (a probe), sent and looked for in the file; the readers below leave the probes out.
class LoopbackCapture {
public:
    LoopbackCapture(std::filesystem::path file, uint16_t port) : file_(std::move(file)) {
        probe_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (::bind(probe_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            ::getsockname(probe_, reinterpret_cast<sockaddr*>(&a), &len) != 0 ||
            ::connect(probe_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            ADD_FAILURE() << "no probe socket";
            return;
        }
        probe_port_ = ntohs(a.sin_port);
        const auto log = file_.string() + ".log";
        const std::string filter = "tcp port " + std::to_string(port) + " or udp port " + std::to_string(port) +
                                   " or udp port " + std::to_string(probe_port_);
        pid_ = ::fork();
        if (pid_ == 0) {
            if (FILE* f = std::freopen(log.c_str(), "w", stderr); !f) ::_exit(127);
            std::freopen("/dev/null", "w", stdout);
            ::execlp("dumpcap", "dumpcap", "-i", "lo", "-f", filter.c_str(), "-w", file_.c_str(), nullptr);
            ::_exit(127);
        }
        // Capturing once a probe is in the file. Bounds are liveness only: dumpcap starts in well under a second,
        // tests run beside others under sanitizers.
        if (!probe_seen()) {
            int status;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) pid_ = -1;
            ADD_FAILURE() << "dumpcap did not start capturing: " << read_text(log);
        }
    }
    ~LoopbackCapture() {
        stop();
        if (probe_ >= 0) ::close(probe_);
    }
    LoopbackCapture(const LoopbackCapture&) = delete;
    LoopbackCapture& operator=(const LoopbackCapture&) = delete;

    bool capturing() const { return pid_ > 0; }

    // Waits until the file holds a probe sent now, and so all sent before it; then ends dumpcap so that the file
    // is complete.
    void stop() {
        if (pid_ <= 0) return;
        EXPECT_TRUE(probe_seen()) << "dumpcap did not write what it captured";
        ::kill(pid_, SIGINT);
        int status;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (::waitpid(pid_, &status, WNOHANG) == 0 && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (::waitpid(pid_, &status, WNOHANG) == 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
        }
        pid_ = -1;
    }

    const std::filesystem::path& file() const { return file_; }

private:
    // Sends probes (a new one every half second, in case one went before the capture began) until the file holds
    // one; false after 30 s or when dumpcap has ended.
    bool probe_seen() {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        auto next_send = std::chrono::steady_clock::now();
        std::vector<std::vector<uint8_t>> sent;
        while (std::chrono::steady_clock::now() < end) {
            int status;
            if (pid_ <= 0 || ::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return false;
            }
            if (std::chrono::steady_clock::now() >= next_send) {
                const std::string text = "probe " + std::to_string(++probes_);
                sent.emplace_back(text.begin(), text.end());
                ::send(probe_, text.data(), text.size(), 0);
                next_send += std::chrono::milliseconds(500);
            }
            std::string error;
            for (const auto& p : read_payloads(file_, probe_port_, &error))
                for (const auto& s : sent)
                    if (!p.tcp && p.bytes == s) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    static std::string read_text(const std::string& path) {
        std::ifstream in(path);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    std::filesystem::path file_;
    pid_t pid_ = -1;
    int probe_ = -1;
    uint16_t probe_port_ = 0;
    int probes_ = 0;
};

// tshark's decoding of every packet that passes `display_filter`: one row per packet, the fields in the order
// asked (several occurrences of a field joined by ',').
inline std::vector<std::vector<std::string>> tshark_fields(const std::filesystem::path& file, uint16_t port,
                                                           const std::vector<std::string>& fields,
                                                           const std::string& display_filter = "") {
    const std::string p = std::to_string(port);
    std::string command = "tshark -n -r '" + file.string() + "' -d tcp.port==" + p + ",hart_ip -d udp.port==" + p +
                          ",hart_ip -T fields -E separator=/t -E occurrence=a -E aggregator=,";
    for (const auto& f : fields) command += " -e " + f;
    // Only the port's packets: the capture's probes are left out.
    command += " -Y '(tcp.port==" + p + " or udp.port==" + p + ")" +
               (display_filter.empty() ? "" : " and (" + display_filter + ")") + "'";
    command += " 2>/dev/null";
    auto [status, out] = run_command(command);
    EXPECT_EQ(status, 0) << command;
    std::vector<std::vector<std::string>> rows;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> row;
        size_t at = 0;
        for (size_t tab; (tab = line.find('\t', at)) != std::string::npos; at = tab + 1)
            row.push_back(line.substr(at, tab - at));
        row.push_back(line.substr(at));
        rows.push_back(std::move(row));
    }
    return rows;
}

// A field as tshark decoded it: what it shows, and its raw bytes in hex (compare floats by these).
struct DecodedField {
    std::string show;
    std::string value;
};
// Every field of one packet by name, occurrences in order.
using DecodedPacket = std::map<std::string, std::vector<DecodedField>>;

inline std::string xml_attribute(const std::string& element, const std::string& name) {
    const std::string key = " " + name + "=\"";
    const size_t at = element.find(key);
    if (at == std::string::npos) return "";
    const size_t start = at + key.size();
    const std::string raw = element.substr(start, element.find('"', start) - start);
    std::string text;
    static const std::pair<const char*, char> entities[] = {
        {"&quot;", '"'}, {"&apos;", '\''}, {"&lt;", '<'}, {"&gt;", '>'}, {"&amp;", '&'}};
    for (size_t i = 0; i < raw.size();) {
        bool replaced = false;
        for (const auto& [entity, c] : entities) {
            if (raw.compare(i, std::strlen(entity), entity) == 0) {
                text += c;
                i += std::strlen(entity);
                replaced = true;
                break;
            }
        }
        if (!replaced) text += raw[i++];
    }
    return text;
}

// tshark's full decoding (PDML) of every packet that passes `display_filter`.
inline std::vector<DecodedPacket> tshark_decode(const std::filesystem::path& file, uint16_t port,
                                                const std::string& display_filter) {
    const std::string p = std::to_string(port);
    const std::string command = "tshark -n -r '" + file.string() + "' -d tcp.port==" + p +
                                ",hart_ip -d udp.port==" + p + ",hart_ip -T pdml -Y '(tcp.port==" + p +
                                " or udp.port==" + p + ")" +
                                (display_filter.empty() ? "" : " and (" + display_filter + ")") + "' 2>/dev/null";
    auto [status, out] = run_command(command);
    EXPECT_EQ(status, 0) << command;
    std::vector<DecodedPacket> packets;
    for (size_t at = out.find("<packet>"); at != std::string::npos; at = out.find("<packet>", at + 1)) {
        const size_t end = std::min(out.find("</packet>", at), out.size());
        DecodedPacket packet;
        for (size_t f = out.find("<field ", at); f < end; f = out.find("<field ", f + 1)) {
            const std::string element = out.substr(f, out.find('>', f) - f);
            packet[xml_attribute(element, "name")].push_back(
                {xml_attribute(element, "show"), xml_attribute(element, "value")});
        }
        packets.push_back(std::move(packet));
    }
    return packets;
}

// Our own reading of the capture file (IPv4 on loopback), independent of tshark: the packets to or from `port`.
// What cannot be read is said in `error`; a file still being written is read as far as it is whole.
inline std::vector<CapturedPayload> read_payloads(const std::filesystem::path& file, uint16_t port,
                                                  std::string* error) {
    std::vector<CapturedPayload> out;
    char err[PCAP_ERRBUF_SIZE] = {};
    pcap_t* pcap = ::pcap_open_offline(file.c_str(), err);
    if (!pcap) {
        *error = std::string("pcap_open_offline: ") + err;
        return out;
    }
    size_t link_header = 0;
    switch (::pcap_datalink(pcap)) {
        case DLT_EN10MB:
            link_header = 14;
            break;
        case DLT_NULL:
            link_header = 4;
            break;
        case DLT_LINUX_SLL:
            link_header = 16;
            break;
        case DLT_LINUX_SLL2:
            link_header = 20;
            break;
        case DLT_RAW:
            link_header = 0;
            break;
        default:
            *error = "link type " + std::to_string(::pcap_datalink(pcap));
            ::pcap_close(pcap);
            return out;
    }
    pcap_pkthdr* header;
    const u_char* data;
    while (::pcap_next_ex(pcap, &header, &data) == 1) {
        const size_t n = header->caplen;
        auto be16 = [&](size_t at) { return static_cast<uint16_t>((data[at] << 8) | data[at + 1]); };
        const size_t ip = link_header;
        if (n < ip + 20 || (data[ip] >> 4) != 4) continue;
        const size_t ip_len = std::min<size_t>(be16(ip + 2), n - ip);
        const size_t l4 = ip + (data[ip] & 0x0F) * 4u;
        const uint8_t proto = data[ip + 9];
        CapturedPayload p;
        size_t payload;
        if (proto == 6 && n >= l4 + 20) {
            p.tcp = true;
            payload = l4 + (data[l4 + 12] >> 4) * 4u;
        } else if (proto == 17 && n >= l4 + 8) {
            payload = l4 + 8;
        } else {
            continue;
        }
        const uint16_t src = be16(l4), dst = be16(l4 + 2);
        if (src != port && dst != port) continue;  // the capture's own probes
        p.to_server = dst == port;
        p.client_port = p.to_server ? src : dst;
        const size_t end = ip + ip_len;
        if (payload >= end) continue;  // a bare TCP acknowledgement
        p.bytes.assign(data + payload, data + end);
        out.push_back(std::move(p));
    }
    ::pcap_close(pcap);
    return out;
}

inline std::vector<CapturedPayload> captured_payloads(const std::filesystem::path& file, uint16_t port) {
    std::string error;
    auto out = read_payloads(file, port, &error);
    if (!error.empty()) ADD_FAILURE() << error;
    return out;
}

// The HART-IP messages of a capture, TCP streams reassembled per connection and direction; a stream that does
// not split into messages, or a datagram that is not one message, is a test failure.
struct CapturedMessage {
    bool tcp = false;
    bool to_server = false;
    qvr::hart::ip::Message message;
};

inline std::vector<CapturedMessage> captured_messages(const std::filesystem::path& file, uint16_t port) {
    std::vector<CapturedMessage> out;
    std::map<std::pair<uint16_t, bool>, qvr::hart::ip::StreamSplitter> streams;
    for (const auto& p : captured_payloads(file, port)) {
        if (!p.tcp) {
            auto m = qvr::hart::ip::decode_message(p.bytes);
            if (m)
                out.push_back({false, p.to_server, std::move(*m)});
            else
                ADD_FAILURE() << "UDP datagram: " << m.error();
            continue;
        }
        auto& splitter = streams[{p.client_port, p.to_server}];
        splitter.feed(p.bytes);
        for (;;) {
            auto m = splitter.next();
            if (!m) {
                ADD_FAILURE() << "TCP stream: " << m.error();
                break;
            }
            if (!*m) break;
            out.push_back({true, p.to_server, std::move(**m)});
        }
    }
    for (const auto& [key, splitter] : streams)
        EXPECT_EQ(splitter.buffered(), 0u) << "TCP stream of port " << key.first << " ends inside a message";
    return out;
}

}  // namespace qvrtest
