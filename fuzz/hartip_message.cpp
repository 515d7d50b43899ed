// Untrusted bytes into the HART-IP decoders: one datagram, and a TCP stream cut into chunks whose sizes come
// from the input. No crash, no out-of-bounds read, no message larger than allowed.
#include <qvr/hart/hart_ip.h>

#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace qvr::hart::ip;
    const std::span<const uint8_t> bytes(data, size);
    constexpr size_t max_size = 300;

    if (auto m = decode_message(bytes, max_size)) {
        if (m->body.size() + header_size != size || m->header.byte_count != size) __builtin_trap();
        (void)decode_session_body(m->body);
        (void)status_text(m->header.id, m->header.status);
        (void)message_type_text(m->header.type);
    }

    StreamSplitter splitter(max_size);
    size_t at = 0;
    size_t seen = 0;
    while (at < size) {
        const size_t chunk = 1 + bytes[at] % 64;
        const size_t n = chunk < size - at ? chunk : size - at;
        splitter.feed(bytes.subspan(at, n));
        at += n;
        for (;;) {
            auto next = splitter.next();
            if (!next || !*next) break;
            if ((*next)->header.byte_count > max_size || (*next)->header.byte_count < header_size) __builtin_trap();
            seen += (*next)->header.byte_count;
        }
        if (seen > at) __builtin_trap();
    }
    return 0;
}
