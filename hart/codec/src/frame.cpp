/*
 * Encodes and decodes HART frames: preambles, a delimiter, a one- or five-byte address, the
 * command, a byte count, the data and an XOR checksum. decode_frame demands exactly one whole
 * frame and says what is wrong with it, while scan_frame walks a receive buffer and tells its
 * caller how many bytes to drop and whether a frame or a bad frame turned up, so it can be called
 * again as bytes arrive. Both hand a frame to the same parse only after its size and checksum
 * hold.
 */
#include <qvr/hart/frame.h>

#include <qvr/hart/hex.h>

namespace qvr::hart {

namespace {

constexpr uint8_t long_address_bit = 0x80;

bool known_delimiter(uint8_t d) {
    // Asynchronous physical layer, no expansion bytes: only the frame type and address length may vary.
    const uint8_t type = d & 0x07;
    // Bits 3-6 must be zero and the type 1, 2 or 6, so 0x82 passes and 0x0A fails.
    return (d & 0x78) == 0 && (type == 1 || type == 2 || type == 6);
}

size_t address_size(uint8_t d) { return (d & long_address_bit) ? 5 : 1; }

// Length of the frame whose delimiter is bytes[0], once its byte count is known; 0 if the header is incomplete.
size_t frame_size(std::span<const uint8_t> bytes) {
    // The header is delimiter, address, command and byte count: 4 bytes short, 8 long; then come
    // the data and one checksum byte, so a short frame with byte count 3 is 8 bytes.
    const size_t header = 1 + address_size(bytes[0]) + 2;
    if (bytes.size() < header) return 0;
    return header + bytes[header - 1] + 1;
}

Frame parse(std::span<const uint8_t> bytes) {
    // Callers have already checked the frame's size, so these subspans stay inside bytes.
    const size_t n_addr = address_size(bytes[0]);
    Frame f;
    f.type = static_cast<FrameType>(bytes[0] & 0x07);
    f.address = Address::from_bytes(bytes.subspan(1, n_addr));
    f.command = bytes[1 + n_addr];
    const size_t count = bytes[2 + n_addr];
    const auto data = bytes.subspan(3 + n_addr, count);
    f.data.assign(data.begin(), data.end());
    return f;
}

std::string checksum_error(uint8_t said, uint8_t computed) {
    return "bad checksum: frame says " + hex_byte(said) + ", bytes give " + hex_byte(computed);
}

}  // namespace

uint8_t delimiter(FrameType type, bool long_address) {
    return static_cast<uint8_t>(static_cast<uint8_t>(type) | (long_address ? long_address_bit : 0));
}

uint8_t checksum(std::span<const uint8_t> bytes) {
    uint8_t x = 0;
    for (uint8_t b : bytes) x ^= b;
    return x;
}

Result<std::vector<uint8_t>> encode_frame(const Frame& frame) { return encode_frame(frame, 0); }

Result<std::vector<uint8_t>> encode_frame(const Frame& frame, size_t preambles) {
    if (frame.data.size() > max_data_size)
        return fail("frame data of " + std::to_string(frame.data.size()) + " bytes, at most 255 fit");
    // Preambles go first and stay out of the checksum, which covers the delimiter through the last
    // data byte.
    std::vector<uint8_t> out(preambles, preamble_byte);
    out.reserve(preambles + max_frame_size);
    out.push_back(delimiter(frame.type, frame.address.is_long()));
    const auto addr = frame.address.bytes();
    out.insert(out.end(), addr.begin(), addr.end());
    out.push_back(frame.command);
    out.push_back(static_cast<uint8_t>(frame.data.size()));
    out.insert(out.end(), frame.data.begin(), frame.data.end());
    out.push_back(checksum(std::span<const uint8_t>(out).subspan(preambles)));
    return out;
}

Result<Frame> decode_frame(std::span<const uint8_t> bytes) {
    size_t start = 0;
    while (start < bytes.size() && bytes[start] == preamble_byte) ++start;
    const auto f = bytes.subspan(start);
    if (f.empty()) return fail("too short: no frame, only " + std::to_string(bytes.size()) + " preamble bytes");
    if (!known_delimiter(f[0])) return fail("unexpected delimiter " + hex_byte(f[0]));
    const size_t header = 1 + address_size(f[0]) + 2;
    // Even with no data a frame needs its header and checksum: 5 bytes short, 9 long.
    if (f.size() < header + 1)
        return fail("too short: " + std::to_string(f.size()) + " bytes, a frame needs at least " +
                    std::to_string(header + 1));
    const size_t size = frame_size(f);
    if (f.size() < size)
        return fail("truncated frame: byte count " + std::to_string(f[header - 1]) + " needs " + std::to_string(size) +
                    " bytes, got " + std::to_string(f.size()));
    // Bytes after the checksum are an error rather than ignored.
    if (f.size() > size)
        return fail("wrong byte count: byte count " + std::to_string(f[header - 1]) + " but " +
                    std::to_string(f.size() - size) + " bytes follow the checksum");
    const uint8_t computed = checksum(f.first(size - 1));
    if (computed != f[size - 1]) return fail(checksum_error(f[size - 1], computed));
    return parse(f);
}

ScanResult scan_frame(std::span<const uint8_t> buffer) {
    ScanResult r;
    size_t at = 0;
    while (at < buffer.size() && !known_delimiter(buffer[at])) ++at;
    r.consumed = at;
    const auto f = buffer.subspan(at);
    if (f.empty()) return r;
    const size_t size = frame_size(f);
    // An incomplete frame returns without a frame, consuming only the skipped bytes, so the caller
    // waits for more.
    if (size == 0 || f.size() < size) return r;
    const uint8_t computed = checksum(f.first(size - 1));
    if (computed != f[size - 1]) {
        r.outcome = ScanResult::Outcome::bad_frame;
        // Only the delimiter byte is dropped on a bad checksum, so a frame starting inside the bad
        // one can still be found by the next scan.
        r.consumed = at + 1;
        r.error = checksum_error(f[size - 1], computed);
        return r;
    }
    r.outcome = ScanResult::Outcome::frame;
    r.consumed = at + size;
    // Only the frame's own bytes are parsed; whatever follows it in the buffer stays for the next
    // call.
    r.frame = parse(f.first(size));
    return r;
}

std::string response_code_text(uint8_t code) {
    // Bit 7 marks a communication-error summary whose other bits name the errors, e.g. 0x88 reads
    // "communication error: checksum error".
    if (code & 0x80) {
        static const std::pair<uint8_t, const char*> bits[] = {{0x40, "parity error"},
                                                               {0x20, "overrun error"},
                                                               {0x10, "framing error"},
                                                               {0x08, "checksum error"},
                                                               {0x02, "buffer overflow"}};
        std::string s = "communication error";
        const char* sep = ": ";
        for (const auto& [bit, text] : bits) {
            if (code & bit) {
                s += sep;
                s += text;
                sep = ", ";
            }
        }
        return s;
    }
    namespace rc = response_code;
    static const std::pair<uint8_t, const char*> words[] = {
        {rc::success, "success"},
        {rc::invalid_selection, "invalid selection"},
        {rc::too_large, "passed parameter too large"},
        {rc::too_small, "passed parameter too small"},
        {rc::too_few_bytes, "too few data bytes received"},
        {rc::device_specific_error, "device-specific command error"},
        {rc::write_protected, "in write-protect mode"},
        {rc::warning, "warning"},
        {rc::access_restricted, "access restricted"},
        {rc::busy, "busy"},
        {rc::delayed_initiated, "delayed response initiated"},
        {rc::delayed_running, "delayed response running"},
        {rc::delayed_dead, "delayed response dead"},
        {rc::not_implemented, "command not implemented"},
    };
    for (const auto& [number, text] : words)
        if (number == code) return text;
    // Codes without words come out as their number, e.g. "response code 99".
    return "response code " + std::to_string(code);
}

std::string device_status_text(uint8_t status) {
    static const char* const names[8] = {"primary variable out of limits", "non-primary variable out of limits",
                                         "loop current saturated",         "loop current fixed",
                                         "more status available",          "cold start",
                                         "configuration changed",          "device malfunction"};
    std::string s;
    // Bits are listed high to low, so 0x81 reads "device malfunction, primary variable out of
    // limits"; a status of 0 gives "".
    for (int bit = 7; bit >= 0; --bit) {
        if (!(status & (1u << bit))) continue;
        if (!s.empty()) s += ", ";
        s += names[bit];
    }
    return s;
}

}  // namespace qvr::hart
