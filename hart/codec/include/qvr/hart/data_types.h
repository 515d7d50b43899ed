// The data types inside command data, all big-endian: unsigned integers of 1-4 bytes, IEEE single floats,
// packed ASCII, dates and masked items. Every read is bounds-checked and says what was missing.
#pragma once

#include <qvr/hart/result.h>

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qvr::hart {

// `size` bytes at `offset`, or "data too short: needs bytes 4-7, has 5".
Result<std::span<const uint8_t>> slice(std::span<const uint8_t> data, size_t offset, size_t size);

// Unsigned big-endian integer of 1-4 bytes (exactly bytes.size()).
Result<uint32_t> decode_unsigned(std::span<const uint8_t> bytes);
// Appends `size` (1-4) bytes; a value that does not fit is an error.
Result<void> append_unsigned(std::vector<uint8_t>& out, uint32_t value, size_t size);

// IEEE 754 single, 4 bytes, most significant first; NaN payloads kept bit for bit.
Result<float> decode_float(std::span<const uint8_t> bytes);
void append_float(std::vector<uint8_t>& out, float value);
// The customary "not a number" a device sends for a value it cannot give.
constexpr uint32_t not_a_number_bits = 0x7FA00000;

// Packed ASCII: 4 characters in 3 bytes, 6 bits each, first character in the high bits; bytes.size() must be a
// multiple of 3. Trailing blanks are kept (a tag is 8 characters, blanks included).
Result<std::string> decode_packed_ascii(std::span<const uint8_t> bytes);
// Encodes into `byte_count` bytes (a multiple of 3), padding with blanks. Lower-case letters are taken as
// upper case; any other character outside 0x20-0x5F, or text longer than byte_count * 4 / 3, is an error.
Result<std::vector<uint8_t>> encode_packed_ascii(std::string_view text, size_t byte_count);

// DATE: day, month, year - 1900 in 3 bytes.
struct Date {
    uint8_t day = 1;
    uint8_t month = 1;
    uint16_t year = 1900;
    bool operator==(const Date&) const = default;
};
Result<Date> decode_date(std::span<const uint8_t> bytes);  // the bytes as they are, not checked as a calendar day
// The one date rule of every writer: a day of the calendar (leap years counted) from 1900 to 2155.
Result<std::array<uint8_t, 3>> encode_date(const Date& date);
// "DD/MM/YYYY" both ways.
std::string format_date(const Date& date);
Result<Date> parse_date(std::string_view text);

// Masked items share one byte (or word): the value sits at the mask's bits, shifted up from bit 0.
uint32_t extract_masked(uint32_t raw, uint32_t mask);
// `raw` with the mask's bits replaced by `value`; a value wider than the mask is an error. Mask 0 is an error.
Result<uint32_t> insert_masked(uint32_t raw, uint32_t mask, uint32_t value);

}  // namespace qvr::hart
