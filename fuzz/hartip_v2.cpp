// Untrusted bytes into the HART-IP version 2 decoders (Direct PDU request and reply, read audit log request and
// reply), each decoded body encoded again to the same bytes; then the same bytes as a stream into a version 2
// server session that answers Direct PDU and the audit log. No crash, no out-of-bounds read.
#include <qvr/hart/frame.h>
#include <qvr/hart/hart_ip_session.h>
#include <qvr/hart/hart_ip_v2.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace qvr::hart;
    using namespace qvr::hart::ip;
    const std::span<const uint8_t> bytes(data, size);
    const auto same = [](const std::vector<uint8_t>& a, std::span<const uint8_t> b) {
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
    };

    if (auto request = decode_direct_request(bytes)) {
        // The request's two status bytes are not read: everything after them comes back as it was.
        auto again = encode_direct_request(*request);
        if (!again || again->size() != size || !std::equal(again->begin() + 2, again->end(), bytes.begin() + 2))
            __builtin_trap();
    }
    if (auto reply = decode_direct_reply(bytes)) {
        auto again = encode_direct_reply(*reply);
        if (!again || !same(*again, bytes)) __builtin_trap();
    }
    if (auto asked = decode_audit_request(bytes))
        if (!same(encode_audit_request(*asked), bytes)) __builtin_trap();
    if (auto log = decode_audit_log(bytes)) {
        auto again = encode_audit_log(*log);
        const size_t used = audit_reply_head_size + log->records.size() * audit_record_size;
        if (!again || used > size || !same(*again, bytes.first(used))) __builtin_trap();
        for (const SessionRecord& r : log->records) {
            (void)record_address(r);
            (void)session_status_text(r.status);
        }
        (void)server_status_text(log->server_status);
    }

    // The bytes after a version 2 session initiate, as the stream of one connection.
    ServerSessionOptions options;
    options.plaintext_v2_for_tests = true;
    options.wall_clock = [] { return uint64_t{1'700'000'000}; };
    const FrameHandler frames = [](std::span<const uint8_t> frame) -> std::optional<std::vector<uint8_t>> {
        auto f = decode_frame(frame);
        if (!f) return std::nullopt;
        return encode_frame(Frame{FrameType::ack, f->address, f->command, {0, 0}}).value();
    };
    options.direct = direct_over_frames(frames, Address::unique(17, 0x5E, 1), Address::polling(0));
    ServerSessions sessions(options, frames);
    const auto now = Clock::time_point() + std::chrono::hours(1);
    const uint64_t c = sessions.connected(0x0100007F, now, 1);
    const std::vector<uint8_t> initiate = {0x02, 0, 0, 0, 0, 1, 0, 13, 1, 0, 0, 0x75, 0x30};
    sessions.receive(c, initiate, now);
    sessions.receive(c, bytes, now);
    while (auto e = sessions.next_event()) {
        if (e->kind == ServerEvent::Kind::send && !decode_message(e->bytes, 65535)) __builtin_trap();
    }
    if (sessions.audit_log().size() != 1) __builtin_trap();
    return 0;
}
