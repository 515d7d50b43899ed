// HART-IP messages: the session exchange worked out from the wire facts, header refusals, and the TCP splitter.
#include <qvr/hart/hart_ip.h>
#include <qvr/hart/hart_ip_client.h>

#include <gtest/gtest.h>

#include <vector>

namespace qvr::hart::ip {
namespace {

using Bytes = std::vector<uint8_t>;

// Header: version, message type, message id, status, two-byte sequence and a two-byte byte count
// that includes the eight header bytes, so 0x0D is 8 plus the five-byte body.
TEST(HartIpCodec, SessionExchangeAndPassThrough) {
    // Body: 0x01 for primary master, then the timer in milliseconds, 0x00007530 = 30000.
    const Bytes initiate = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0D, 0x01, 0x00, 0x00, 0x75, 0x30};
    auto encoded = encode_message(MessageType::request, MessageId::session_initiate, 0, 0,
                                  encode_session_body({true, std::chrono::seconds(30)}));
    ASSERT_TRUE(encoded.ok());
    EXPECT_EQ(*encoded, initiate);

    // The same bytes with type 1, a response.
    const Bytes answer = {0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0D, 0x01, 0x00, 0x00, 0x75, 0x30};
    auto m = decode_message(answer);
    ASSERT_TRUE(m.ok()) << m.error();
    EXPECT_EQ(m->header.type, MessageType::response);
    EXPECT_EQ(m->header.id, MessageId::session_initiate);
    auto session = decode_session_body(m->body);
    ASSERT_TRUE(session.ok());
    EXPECT_TRUE(session->primary_master);
    EXPECT_EQ(session->inactivity_timer, std::chrono::milliseconds(30000));

    // Id 3 is pass-through with sequence 1; the count, 13, is 8 plus the five-byte frame carried
    // unchanged as the body.
    const Bytes pass = {0x01, 0x00, 0x03, 0x00, 0x00, 0x01, 0x00, 0x0D, 0x02, 0x80, 0x00, 0x00, 0x82};
    auto frame = Bytes{0x02, 0x80, 0x00, 0x00, 0x82};
    EXPECT_EQ(*encode_message(MessageType::request, MessageId::pass_through, 0, 1, frame), pass);
    auto p = decode_message(pass);
    ASSERT_TRUE(p.ok());
    EXPECT_EQ(p->header.sequence, 1);
    EXPECT_EQ(p->body, frame);
}

// Version must be 1 or 2; the count must cover the header and match the bytes given exactly, a
// surplus refused as well as a shortfall; the 2000-byte input is refused on its total size though
// its own count, 0x0101, is 257.
TEST(HartIpCodec, UntrustedMessagesGiveClearErrors) {
    const struct {
        Bytes bytes;
        const char* error;
    } cases[] = {
        {{0x01, 0x00, 0x02}, "header too short: 3 bytes of 8"},
        {{0x03, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x08}, "version 3, expected 1 or 2"},
        {{0x01, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x07}, "byte count 7 is smaller than its header"},
        {{0x01, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x0A, 0x00}, "byte count 10 but the message has 9 bytes"},
        {{0x01, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x08, 0x00}, "byte count 8 but the message has 9 bytes"},
        {Bytes(2000, 0x01), "more than the 1024 accepted"},
    };
    for (const auto& c : cases) {
        auto m = decode_message(c.bytes);
        ASSERT_FALSE(m.ok()) << c.error;
        EXPECT_NE(m.error().find(c.error), std::string::npos) << m.error();
    }
    // A session body is five bytes; a first byte of 7 is refused where 1 reads as primary master.
    EXPECT_FALSE(decode_session_body(Bytes{0x01, 0x00}).ok());
    EXPECT_FALSE(decode_session_body(Bytes{0x07, 0, 0, 0, 0}).ok());
}

TEST(HartIpCodec, SplitterCutsAStreamByByteCount) {
    // Three responses with sequences 0–2 and bodies of 0, 10 and 20 bytes, laid end to end.
    Bytes stream;
    for (uint16_t seq = 0; seq < 3; ++seq) {
        auto m = encode_message(MessageType::response, MessageId::pass_through, 0, seq, Bytes(seq * 10, 0xAB));
        stream.insert(stream.end(), m->begin(), m->end());
    }
    // Any cut of the stream gives the same messages.
    for (size_t chunk : {size_t{1}, size_t{5}, size_t{9}, stream.size()}) {
        SCOPED_TRACE(chunk);
        StreamSplitter splitter;
        std::vector<Message> got;
        for (size_t at = 0; at < stream.size(); at += chunk) {
            // The final chunk is shortened to what remains.
            splitter.feed(std::span<const uint8_t>(stream).subspan(at, std::min(chunk, stream.size() - at)));
            for (;;) {
                // next() gives an error, an empty optional when no whole message is buffered, or a
                // message; it is drained after every feed.
                auto next = splitter.next();
                ASSERT_TRUE(next.ok()) << next.error();
                if (!*next) break;
                got.push_back(**next);
            }
        }
        ASSERT_EQ(got.size(), 3u);
        for (uint16_t seq = 0; seq < 3; ++seq) {
            EXPECT_EQ(got[seq].header.sequence, seq);
            EXPECT_EQ(got[seq].body.size(), seq * 10u);
        }
        EXPECT_EQ(splitter.buffered(), 0u);
    }
}

TEST(HartIpCodec, SplitterRefusesOversizedAndBrokenStreamsForGood) {
    // The argument is the largest message size accepted.
    StreamSplitter splitter(64);
    // The header announces 0xFFFF = 65535 bytes, refused on the header alone before any body
    // arrives.
    splitter.feed(Bytes{0x01, 0x01, 0x03, 0x00, 0x00, 0x00, 0xFF, 0xFF});
    auto next = splitter.next();
    ASSERT_FALSE(next.ok());
    EXPECT_NE(next.error().find("65535 bytes, more than the 64 accepted"), std::string::npos);
    // Nothing after it is taken for a message.
    splitter.feed(*encode_message(MessageType::response, MessageId::keep_alive, 0, 0, {}));
    // The splitter stays failed: later well-formed input is not read.
    EXPECT_FALSE(splitter.next().ok());

    StreamSplitter garbage;
    garbage.feed(Bytes{'G', 'E', 'T', ' ', '/', ' ', 'H', 'T'});
    // Read as a header, 'G' = 71 lands in the version byte.
    EXPECT_NE(garbage.next().error().find("version 71"), std::string::npos);
}

TEST(HartIpCodec, StatusesInWords) {
    // Known codes read as text with the number; unknown ones fall back to the bare number.
    EXPECT_EQ(error_code_text(1), "primary session unavailable (1)");
    EXPECT_EQ(error_code_text(9), "error code 9");
    // The text depends on the message id: 8 is a timer note for session initiate but a warning for
    // pass-through.
    EXPECT_EQ(status_text(MessageId::session_initiate, 8), "inactivity timer set by the server (8)");
    const struct {
        MessageId id;
        uint8_t status;
        const char* text;
    } statuses[] = {
        {MessageId::pass_through, 8, "warning: set to nearest possible value (8)"},
        {MessageId::session_initiate, 2, "invalid selection (2)"},
        {MessageId::session_initiate, 9, "security not initialized (9)"},
        {MessageId::session_initiate, 14, "protocol version not supported (14)"},
        {MessageId::session_initiate, 15, "all available sessions in use (15)"},
        {MessageId::keep_alive, 16, "access restricted (16)"},
        {MessageId::session_initiate, 3, "status 3"},
    };
    for (const auto& c : statuses) EXPECT_EQ(status_text(c.id, c.status), c.text);
}

}  // namespace
}  // namespace qvr::hart::ip

namespace qvr::hart {
namespace {

TEST(HartIpUrl, DeviceUrls) {
    const struct {
        const char* url;
        IpProtocol protocol;
        const char* host;
        uint16_t port;
    } good[] = {
        {"hartip://127.0.0.1", IpProtocol::tcp, "127.0.0.1", 5094},
        {"hartip://127.0.0.1:15094", IpProtocol::tcp, "127.0.0.1", 15094},
        {"hartip+udp://gauge.local:6000", IpProtocol::udp, "gauge.local", 6000},
        {"hartip+udp://[::1]:7000", IpProtocol::udp, "::1", 7000},
        {"hartip://[::1]", IpProtocol::tcp, "::1", 5094},
    };
    for (const auto& g : good) {
        auto o = parse_hart_ip_url(g.url);
        ASSERT_TRUE(o.ok()) << g.url << ": " << o.error();
        EXPECT_EQ(o->protocol, g.protocol) << g.url;
        EXPECT_EQ(o->host, g.host);
        EXPECT_EQ(o->port, g.port);
    }
    // The scheme must be one of those two, the host non-empty, the port digits from 1 to 65535
    // with nothing after it, and a bracket closed and followed only by ':'.
    const struct {
        const char* url;
        const char* error;
    } bad[] = {
        {"sim", "expected hartip://HOST[:PORT]"},
        {"hartip+tcp://h", "expected hartip://HOST[:PORT]"},
        {"hartip://", "no host"},
        {"hartip://:5094", "no host"},
        {"hartip://h:", "empty port"},
        {"hartip://h:0", "port \"0\" is not a number from 1 to 65535"},
        {"hartip://h:65536", "port \"65536\""},
        {"hartip://h:12x", "port \"12x\""},
        {"hartip://h/path", "unexpected character"},
        {"hartip://[::1", "no ']'"},
        {"hartip://[::1]x", "expected ':' after ']'"},
    };
    for (const auto& b : bad) {
        auto o = parse_hart_ip_url(b.url);
        ASSERT_FALSE(o.ok()) << b.url;
        EXPECT_NE(o.error().find(b.error), std::string::npos) << o.error();
    }
}

}  // namespace
}  // namespace qvr::hart
