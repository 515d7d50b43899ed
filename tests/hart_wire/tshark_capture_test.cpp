// A capture of our client and server on loopback, decoded by tshark: every frame is HART-IP, nothing is
// malformed, and the fields it decodes are the bytes the device stub sent. Byte counts and checksums are
// checked by our own reading of the same capture, since tshark does not check them.
#include "support/hart_capture.h"
#include "support/hart_server.h"
#include "support/temp_files.h"

#include <qvr/hart/data_types.h>
#include <qvr/hart/hart_ip_client.h>
#include <qvr/hart/master.h>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <bit>
#include <map>
#include <set>

namespace qvr::hart {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<uint8_t>;

const Address device = Address::unique(17, 0x5E, 0x04A824);

Bytes float_bytes(float f) {
    Bytes b;
    append_float(b, f);
    return b;
}
Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Fixed reply data (after the status bytes) of the commands tshark decodes.
std::map<uint8_t, Bytes> stub_data() {
    return {
        // Command 0 in the layout tshark reads (22 bytes, as in the golden reply).
        {0, {0xFE, 0x11, 0x5E, 0x05, 0x07, 0x02, 0x32, 0x4E, 0x00, 0x04, 0xA8,
             0x24, 0x05, 0x04, 0x00, 0x03, 0x00, 0x01, 0x01, 0x00, 0x11, 0x00}},
        {1, concat({{0x2D}, float_bytes(2.125f)})},               // unit, primary variable
        {2, concat({float_bytes(12.5f), float_bytes(53.125f)})},  // loop current, percent of range
        {13, concat({*encode_packed_ascii("NIVO-01", 6), *encode_packed_ascii("LEVEL TANK 3", 12), {24, 12, 126}})},
        {48, {0x01, 0x02, 0x03, 0x04, 0x05, 0x06}},
    };
}

std::optional<Bytes> stub_device(std::span<const uint8_t> request) {
    static const auto data = stub_data();
    auto frame = decode_frame(request);
    if (!frame) return std::nullopt;
    auto it = data.find(frame->command);
    if (it == data.end()) return std::nullopt;
    auto reply = encode_frame({FrameType::ack, frame->address, frame->command, concat({{0x00, 0x00}, it->second})});
    return reply ? std::optional<Bytes>(*reply) : std::nullopt;
}

std::string hex(const Bytes& b) {
    std::string s;
    char buf[4];
    for (uint8_t x : b) {
        std::snprintf(buf, sizeof buf, "%02x", x);
        s += buf;
    }
    return s;
}

// Where tshark's fields sit in each reply's data (after the status bytes).
struct FieldAt {
    uint8_t command;
    const char* field;
    size_t offset;
    size_t size;
};
const FieldAt decoded_fields[] = {
    {0, "hart_ip.pt.rsp.expanded_device_type", 1, 2},
    {0, "hart_ip.pt.rsp.req_min_preambles", 3, 1},
    {0, "hart_ip.pt.rsp.hart_univ_rev", 4, 1},
    {0, "hart_ip.pt.rsp.device_rev", 5, 1},
    {0, "hart_ip.pt.rsp.software_rev", 6, 1},
    {0, "hart_ip.pt.rsp.device_id", 9, 3},
    {0, "hart_ip.pt.rsp.rsp_min_preambles", 12, 1},
    {0, "hart_ip.pt.rsp.configure_change", 14, 2},
    {0, "hart_ip.pt.rsp.manufacturer_Id", 17, 2},
    {1, "hart_ip.pt.rsp.pv_units", 0, 1},
    {1, "hart_ip.pt.rsp.pv", 1, 4},
    {2, "hart_ip.pt.rsp.pv_loop_current", 0, 4},
    {2, "hart_ip.pt.rsp.pv_percent_range", 4, 4},
    {13, "hart_ip.pt.rsp.tag", 0, 6},
    {13, "hart_ip.pt.rsp.descriptor", 6, 12},
    {13, "hart_ip.pt.rsp.day", 18, 1},
    {13, "hart_ip.pt.rsp.month", 19, 1},
    {13, "hart_ip.pt.rsp.year", 20, 1},
    {48, "hart_ip.pt.rsp.device_sp_status", 0, 6},
};

std::string field_value(const qvrtest::DecodedPacket& packet, const std::string& name) {
    auto it = packet.find(name);
    return it == packet.end() || it->second.empty() ? "(missing)" : it->second.front().value;
}
std::string field_show(const qvrtest::DecodedPacket& packet, const std::string& name) {
    auto it = packet.find(name);
    return it == packet.end() || it->second.empty() ? "(missing)" : it->second.front().show;
}

TEST(HartWireCapture, TsharkDecodesOurSessionsAsWeSentThem) {
    if (auto why = qvrtest::capture_unavailable()) GTEST_SKIP() << *why;
    qvrtest::RunningHartIpServer server(stub_device);
    qvrtest::TempDir dir;
    const auto file = dir.path() / "hart.pcapng";
    qvrtest::LoopbackCapture capture(file, server.port());
    ASSERT_TRUE(capture.capturing());

    const uint8_t commands[] = {0, 1, 2, 13, 48};
    for (IpProtocol protocol : {IpProtocol::tcp, IpProtocol::udp}) {
        auto client = HartIpClient::connect(qvrtest::loopback_client(protocol, server.port(), 10000ms));
        ASSERT_TRUE(client.ok()) << client.error();
        Master master(**client, 10000ms);
        for (uint8_t command : commands) {
            auto reply = master.send(command == 0 ? Address::polling(0) : device, command);
            ASSERT_TRUE(reply.ok()) << reply.error();
        }
        ASSERT_TRUE((*client)->keep_alive().ok());
    }
    capture.stop();
    const uint16_t port = server.port();

    // Every packet that carries bytes is HART-IP, and tshark finds nothing malformed or suspect in any of them.
    EXPECT_TRUE(qvrtest::tshark_decode(file, port, "(tcp.len > 0 or udp) and not hart_ip").empty());
    for (const auto& p : qvrtest::tshark_decode(file, port, "_ws.malformed or _ws.expert.severity >= 6291456"))
        ADD_FAILURE() << "tshark flags frame " << field_show(p, "frame.number");
    const auto payloads = qvrtest::captured_payloads(file, port);

    // The fields tshark decodes are the bytes the stub sent: over TCP and over UDP.
    const auto data = stub_data();
    const auto decoded = qvrtest::tshark_decode(file, port, "hart_ip");
    EXPECT_EQ(decoded.size(), payloads.size());
    const auto packets = [&](const std::string& type, const std::string& id, const std::string& command) {
        std::vector<qvrtest::DecodedPacket> out;
        for (const auto& p : decoded)
            if (field_show(p, "hart_ip.message_type") == type && field_show(p, "hart_ip.message_id") == id &&
                (command.empty() || field_show(p, "hart_ip.pt.command") == command))
                out.push_back(p);
        return out;
    };
    for (uint8_t command : commands) {
        SCOPED_TRACE("command " + std::to_string(command));
        const auto replies = packets("1", "3", std::to_string(command));
        ASSERT_EQ(replies.size(), 2u);
        for (const auto& reply : replies) {
            EXPECT_EQ(field_value(reply, "hart_ip.pt.delimiter"), command == 0 ? "06" : "86");
            EXPECT_EQ(field_value(reply, "hart_ip.pt.response_code"), "00");
            const auto& d = data.at(command);
            for (const auto& f : decoded_fields) {
                if (f.command != command) continue;
                const Bytes sent(d.begin() + f.offset, d.begin() + f.offset + f.size);
                EXPECT_EQ(field_value(reply, f.field), hex(sent)) << f.field;
            }
            if (command == 13) {  // tshark's own reading of packed ASCII
                EXPECT_EQ(field_show(reply, "hart_ip.pt.rsp.tag"), "NIVO-01 ");
                EXPECT_EQ(field_show(reply, "hart_ip.pt.rsp.descriptor"), "LEVEL TANK 3    ");
            }
        }
    }
    const auto requests = packets("0", "3", "1");
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(field_value(requests[0], "hart_ip.pt.long_address"), "915e04a824");
    const auto initiates = packets("0", "0", "");
    ASSERT_EQ(initiates.size(), 2u);
    EXPECT_EQ(field_show(initiates[0], "hart_ip.session_init.master_type"), "1");
    EXPECT_EQ(field_show(initiates[0], "hart_ip.session_init.inactivity_close_timer"), "30000");

    // Our own reading of the capture: every message splits by its byte count, every frame has its byte count
    // and checksum right, and each reply carries the stub's data.
    const auto messages = qvrtest::captured_messages(file, port);
    size_t frames = 0;
    for (const auto& m : messages) {
        if (m.message.header.id != ip::MessageId::pass_through) continue;
        auto frame = decode_frame(m.message.body);
        ASSERT_TRUE(frame.ok()) << frame.error();
        ++frames;
        if (frame->type == FrameType::ack) {
            EXPECT_EQ(Bytes(frame->data.begin() + 2, frame->data.end()), data.at(frame->command));
        }
    }
    EXPECT_EQ(frames, 2u * 2 * std::size(commands));  // TCP and UDP, request and reply
}

// A token-passing PDU sent without a session, over TCP and UDP in versions 1 and 2, as tshark reads the answers:
// a response with status 16 (no session), never a message that an independent client takes for an empty
// success. Then a TLS session of our client, which ends with its close_notify (an alert record) and no reset.
TEST(HartWireCapture, NoSessionAnswersAndAnOrderlyTlsEnd) {
    if (auto why = qvrtest::capture_unavailable()) GTEST_SKIP() << *why;
    const tls::Psk psk{"capture-test-client", Bytes(16, 0x33)};
    HartIpServerOptions o;
    o.keys = [&](const std::string& id) { return id == psk.identity ? std::optional(psk.key) : std::nullopt; };
    qvrtest::RunningHartIpServer server(stub_device, o);
    qvrtest::TempDir dir;
    const auto file = dir.path() / "no-session.pcapng";
    qvrtest::LoopbackCapture capture(file, server.port());
    ASSERT_TRUE(capture.capturing());

    for (int type : {SOCK_STREAM, SOCK_DGRAM})
        for (uint8_t v : {uint8_t{1}, uint8_t{2}}) {
            const int fd = ::socket(AF_INET, type, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_port = htons(server.port());
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
            const Bytes pdu = *ip::encode_message(ip::MessageType::request, ip::MessageId::pass_through, 0, 7,
                                                  Bytes{0x02, 0x80, 0x00, 0x00, 0x82}, v);
            ASSERT_EQ(::send(fd, pdu.data(), pdu.size(), MSG_NOSIGNAL), ssize_t(pdu.size()));
            pollfd p{fd, POLLIN, 0};
            EXPECT_EQ(::poll(&p, 1, 5000), 1);  // the answer, within a generous bound
            uint8_t buf[64];
            EXPECT_GT(::recv(fd, buf, sizeof buf, 0), 0);
            ::close(fd);
        }
    auto client_options = qvrtest::loopback_client(IpProtocol::tcp, server.port(), 2000ms);
    client_options.secure = true;
    client_options.psk = psk;
    {
        auto client = HartIpClient::connect(client_options);
        ASSERT_TRUE(client.ok()) << client.error();
        ASSERT_TRUE(Master(**client, 2000ms).send(Address::polling(0), 0).ok());
    }  // session close, close_notify
    capture.stop();
    const uint16_t port = server.port();

    const auto answers =
        qvrtest::tshark_fields(file, port, {"hart_ip.version", "hart_ip.message_type", "hart_ip.status"},
                               "hart_ip.version <= 2 and hart_ip.message_type != 0 and hart_ip.message_id == 3");
    ASSERT_EQ(answers.size(), 4u);  // TCP and UDP, versions 1 and 2
    std::multiset<std::string> versions;
    for (const auto& row : answers) {
        ASSERT_EQ(row.size(), 3u);
        versions.insert(row[0]);
        EXPECT_EQ(row[1], "1");   // response
        EXPECT_EQ(row[2], "16");  // no session
    }
    EXPECT_EQ(versions, (std::multiset<std::string>{"1", "1", "2", "2"}));

    // The TLS connection (the one whose client sent a handshake record): the last bytes the client sent are an
    // alert record of TLS 1.2, and no side reset it.
    const auto payloads = qvrtest::captured_payloads(file, port);
    std::optional<uint16_t> tls_port;
    for (const auto& p : payloads)
        if (p.tcp && p.to_server && !p.bytes.empty() && p.bytes[0] == 0x16) tls_port = p.client_port;
    ASSERT_TRUE(tls_port);
    const qvrtest::CapturedPayload* last = nullptr;
    for (const auto& p : payloads)
        if (p.tcp && p.to_server && p.client_port == *tls_port) last = &p;
    ASSERT_TRUE(last);
    ASSERT_GE(last->bytes.size(), 3u);
    EXPECT_EQ(Bytes(last->bytes.begin(), last->bytes.begin() + 3), (Bytes{0x15, 0x03, 0x03}));
    EXPECT_TRUE(qvrtest::tshark_fields(file, port, {"frame.number"},
                                       "tcp.flags.reset == 1 and tcp.port == " + std::to_string(*tls_port))
                    .empty());
}

}  // namespace
}  // namespace qvr::hart
