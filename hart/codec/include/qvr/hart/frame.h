// HART data-link frames (token-passing PDUs) without I/O: encode, decode one frame, and find frames in a
// byte stream from a serial line (preambles, noise, partial reads).
//   [preambles 0xFF...] delimiter address command byte_count [data ...] checksum
#pragma once

#include <qvr/hart/address.h>
#include <qvr/hart/result.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace qvr::hart {

// Bits 0-2 of the delimiter.
enum class FrameType : uint8_t {
    back = 1,  // burst frame from a device in burst mode
    stx = 2,   // master to device
    ack = 6,   // device to master
};

constexpr uint8_t preamble_byte = 0xFF;
constexpr size_t max_data_size = 255;
// Delimiter, long address, command, byte count, 255 data bytes, checksum.
constexpr size_t max_frame_size = 1 + 5 + 1 + 1 + max_data_size + 1;

struct Frame {
    FrameType type = FrameType::stx;
    Address address;
    uint8_t command = 0;
    // Every byte the byte count covers; a device's frames (ACK, BACK) start with the two status bytes.
    std::vector<uint8_t> data;
};

// Delimiter byte for a frame type and address length (0x02, 0x82, 0x06, 0x86, 0x01, 0x81).
uint8_t delimiter(FrameType type, bool long_address);

// XOR of every byte given (delimiter through the last data byte).
uint8_t checksum(std::span<const uint8_t> bytes);

// Frame bytes without preambles; more than 255 data bytes is an error.
Result<std::vector<uint8_t>> encode_frame(const Frame& frame);
// The same with `preambles` bytes of 0xFF in front, for a serial line.
Result<std::vector<uint8_t>> encode_frame(const Frame& frame, size_t preambles);

// Exactly one frame, leading preambles allowed. Errors: too short, unknown delimiter (expansion bytes or an
// unknown frame type), truncated, wrong byte count (bytes after the checksum), bad checksum.
Result<Frame> decode_frame(std::span<const uint8_t> bytes);

// One step of reading frames from a stream buffer. The caller drops `consumed` bytes from the front of its
// buffer after every call, whatever the outcome.
struct ScanResult {
    enum class Outcome {
        frame,      // `frame` holds the next frame
        need_more,  // no complete frame yet; garbage in front (if any) is consumed
        bad_frame,  // a frame-shaped run with a bad checksum; only its delimiter is consumed, so a real frame
                    // hidden behind noise is still found by the next call
    };
    Outcome outcome = Outcome::need_more;
    size_t consumed = 0;
    std::optional<Frame> frame;
    std::string error;  // for bad_frame
};
// Skips preambles and any byte that cannot start a frame, then reads one frame when it is all there.
ScanResult scan_frame(std::span<const uint8_t> buffer);

// The two status bytes that start a device's reply data.
struct ReplyStatus {
    uint8_t response_code = 0;  // with bit 7 set: the communication error summary instead
    uint8_t device_status = 0;
    bool communication_error() const { return response_code & 0x80; }
};

// Response codes every command shares the meaning of; a command may give others (and 8, a warning, its own
// words), which its description lists.
namespace response_code {
constexpr uint8_t success = 0;
constexpr uint8_t invalid_selection = 2;
constexpr uint8_t too_large = 3;
constexpr uint8_t too_small = 4;
constexpr uint8_t too_few_bytes = 5;
constexpr uint8_t device_specific_error = 6;
constexpr uint8_t write_protected = 7;
constexpr uint8_t warning = 8;
constexpr uint8_t access_restricted = 16;
constexpr uint8_t busy = 32;
constexpr uint8_t delayed_initiated = 33;
constexpr uint8_t delayed_running = 34;
constexpr uint8_t delayed_dead = 35;
constexpr uint8_t not_implemented = 64;
}  // namespace response_code

// Response code 0 and command response codes in words ("success", "in write-protect mode", ...), or the
// communication error bits in words when bit 7 is set. The module's per-command texts take precedence.
std::string response_code_text(uint8_t response_code);
// Set field device status bits in words, most significant first, joined by ", "; "" for 0.
std::string device_status_text(uint8_t device_status);

// Bits of the field device status byte.
namespace device_status {
constexpr uint8_t malfunction = 0x80;
constexpr uint8_t configuration_changed = 0x40;
constexpr uint8_t cold_start = 0x20;
constexpr uint8_t more_status_available = 0x10;
constexpr uint8_t loop_current_fixed = 0x08;
constexpr uint8_t loop_current_saturated = 0x04;
constexpr uint8_t non_primary_variable_out_of_limits = 0x02;
constexpr uint8_t primary_variable_out_of_limits = 0x01;
}  // namespace device_status

}  // namespace qvr::hart
