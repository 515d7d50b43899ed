// Untrusted bytes into the frame decoder, the stream scanner, the reply check and the data-type readers: no
// crash, no out-of-bounds read, and every frame that decodes encodes back to the same bytes.
#include <qvr/hart/data_types.h>
#include <qvr/hart/frame.h>
#include <qvr/hart/master.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace qvr::hart;
    const std::span<const uint8_t> bytes(data, size);

    if (auto frame = decode_frame(bytes)) {
        size_t preambles = 0;
        while (preambles < size && bytes[preambles] == preamble_byte) ++preambles;
        auto again = encode_frame(*frame);
        if (!again || !std::equal(again->begin(), again->end(), bytes.begin() + preambles, bytes.end()))
            __builtin_trap();
    }
    (void)check_reply(bytes, Address::unique(17, 0x5E, 0x04A824), 3);

    // The stream scanner must always make progress or ask for more, and consume no more than it was given.
    std::vector<uint8_t> buffer(bytes.begin(), bytes.end());
    while (!buffer.empty()) {
        auto r = scan_frame(buffer);
        if (r.consumed > buffer.size()) __builtin_trap();
        if (r.outcome == ScanResult::Outcome::need_more) break;
        if (r.consumed == 0) __builtin_trap();
        buffer.erase(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(r.consumed));
    }

    // Data-type readers over slices picked by the first bytes, as a layout from a module would.
    if (size >= 2) {
        const auto rest = bytes.subspan(2);
        if (auto s = slice(rest, bytes[0], bytes[1] % 8)) {
            (void)decode_unsigned(*s);
            (void)decode_float(*s);
            (void)decode_date(*s);
            (void)decode_packed_ascii(*s);
        }
        (void)decode_packed_ascii(rest);
        if (auto text = decode_packed_ascii(rest.first(rest.size() / 3 * 3))) {
            auto back = encode_packed_ascii(*text, rest.size() / 3 * 3);
            if (!back || !std::equal(back->begin(), back->end(), rest.begin())) __builtin_trap();
        }
    }
    return 0;
}
