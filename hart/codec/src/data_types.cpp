/*
 * Reads and writes HART data types big-endian: unsigned integers of 1 to 4 bytes, IEEE floats,
 * packed ASCII (four 6-bit characters in three bytes), three-byte dates and bit fields under a
 * mask. Decoders want spans of the exact length, which callers cut with slice, and every failure
 * comes back as a one-line Error rather than an exception.
 */
#include <qvr/hart/data_types.h>

#include <bit>
#include <charconv>
#include <cstdio>

namespace qvr::hart {

Result<std::span<const uint8_t>> slice(std::span<const uint8_t> data, size_t offset, size_t size) {
    // Checks offset first so that data.size() - offset cannot wrap, then compares size with what
    // remains.
    if (offset > data.size() || size > data.size() - offset)
        return fail("data too short: needs bytes " + std::to_string(offset) + "-" + std::to_string(offset + size - 1) +
                    ", has " + std::to_string(data.size()));
    return data.subspan(offset, size);
}

Result<uint32_t> decode_unsigned(std::span<const uint8_t> bytes) {
    if (bytes.empty() || bytes.size() > 4)
        return fail("an unsigned integer has 1 to 4 bytes, not " + std::to_string(bytes.size()));
    uint32_t v = 0;
    // Most significant byte first: {0x01, 0x02} gives 0x0102.
    for (uint8_t b : bytes) v = (v << 8) | b;
    return v;
}

Result<void> append_unsigned(std::vector<uint8_t>& out, uint32_t value, size_t size) {
    if (size == 0 || size > 4) return fail("an unsigned integer has 1 to 4 bytes, not " + std::to_string(size));
    // A value with bits above the given size fails, e.g. 256 in one byte; size 4 is skipped
    // because shifting a 32-bit value by 32 is undefined.
    if (size < 4 && value >> (8 * size))
        return fail("value " + std::to_string(value) + " does not fit in " + std::to_string(size) + " bytes");
    // Counts i down from size - 1 to 0, so the highest byte goes out first.
    for (size_t i = size; i-- > 0;) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
    return {};
}

Result<float> decode_float(std::span<const uint8_t> bytes) {
    if (bytes.size() != 4) return fail("a float has 4 bytes, not " + std::to_string(bytes.size()));
    // Four bytes always decode, so the result is read without a test; its bits are then
    // reinterpreted as an IEEE single.
    return std::bit_cast<float>(*decode_unsigned(bytes));
}

void append_float(std::vector<uint8_t>& out, float value) {
    (void)append_unsigned(out, std::bit_cast<uint32_t>(value), 4);
}

Result<std::string> decode_packed_ascii(std::span<const uint8_t> bytes) {
    if (bytes.size() % 3 != 0)
        return fail("packed ASCII comes in groups of 3 bytes, not " + std::to_string(bytes.size()));
    std::string text;
    text.reserve(bytes.size() / 3 * 4);
    for (size_t i = 0; i < bytes.size(); i += 3) {
        const uint32_t group = (uint32_t{bytes[i]} << 16) | (uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
        for (int shift = 18; shift >= 0; shift -= 6) {
            const uint8_t v = (group >> shift) & 0x3F;
            // Maps each 6-bit value back into 0x20-0x5F: values under 0x20 gain 0x40, so 0x01
            // becomes 'A' while 0x20 stays a space.
            text.push_back(static_cast<char>(v < 0x20 ? v + 0x40 : v));
        }
    }
    return text;
}

Result<std::vector<uint8_t>> encode_packed_ascii(std::string_view text, size_t byte_count) {
    if (byte_count % 3 != 0) return fail("packed ASCII comes in groups of 3 bytes, not " + std::to_string(byte_count));
    // Three bytes carry four characters: byte_count 6 holds 8, and shorter text is padded with
    // spaces up to that.
    const size_t chars = byte_count / 3 * 4;
    if (text.size() > chars)
        return fail("text of " + std::to_string(text.size()) + " characters, at most " + std::to_string(chars) +
                    " fit");
    std::vector<uint8_t> out;
    out.reserve(byte_count);
    uint32_t group = 0;
    for (size_t i = 0; i < chars; ++i) {
        unsigned char c = i < text.size() ? static_cast<unsigned char>(text[i]) : ' ';
        // Lower case is folded to upper, since the 6-bit set only reaches 0x20-0x5F and anything
        // outside it fails below.
        if (c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 'a' + 'A');
        if (c < 0x20 || c > 0x5F) {
            char code[8];
            std::snprintf(code, sizeof code, "0x%02X", c);
            return fail(std::string("character ") + code + " at " + std::to_string(i) + " has no packed ASCII form");
        }
        // Keeping the low six bits undoes the decoder's mapping: 'A' (0x41) becomes 0x01, a space
        // stays 0x20.
        group = (group << 6) | (c & 0x3F);
        // Every fourth character completes 24 bits, written out as three bytes.
        if (i % 4 == 3) {
            out.push_back(static_cast<uint8_t>(group >> 16));
            out.push_back(static_cast<uint8_t>(group >> 8));
            out.push_back(static_cast<uint8_t>(group));
            group = 0;
        }
    }
    return out;
}

Result<Date> decode_date(std::span<const uint8_t> bytes) {
    if (bytes.size() != 3) return fail("a date has 3 bytes, not " + std::to_string(bytes.size()));
    // The year byte counts from 1900, so 0-255 covers 1900 to 2155.
    return Date{bytes[0], bytes[1], static_cast<uint16_t>(1900 + bytes[2])};
}

Result<std::array<uint8_t, 3>> encode_date(const Date& date) {
    if (date.month < 1 || date.month > 12 || date.year < 1900 || date.year > 2155)
        return fail("date " + format_date(date) + " is out of range (01/01/1900 to 31/12/2155)");
    static constexpr uint8_t days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Gregorian rule: 2000 is a leap year, 1900 is not.
    const bool leap = date.year % 4 == 0 && (date.year % 100 != 0 || date.year % 400 == 0);
    // The bool adds a day only to February of a leap year: 29/02/2024 passes, 29/02/2023 fails.
    if (date.day < 1 || date.day > days[date.month - 1] + (date.month == 2 && leap))
        return fail("date " + format_date(date) + " is not a day of the calendar");
    return std::array<uint8_t, 3>{date.day, date.month, static_cast<uint8_t>(date.year - 1900)};
}

std::string format_date(const Date& date) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02u/%02u/%04u", unsigned{date.day}, unsigned{date.month}, unsigned{date.year});
    return buf;
}

Result<Date> parse_date(std::string_view text) {
    auto bad = [&] { return fail("date \"" + std::string(text) + "\" is not DD/MM/YYYY"); };
    if (text.size() != 10 || text[2] != '/' || text[5] != '/') return bad();
    auto number = [&](size_t at, size_t n, unsigned& v) {
        const char* first = text.data() + at;
        const auto [end, ec] = std::from_chars(first, first + n, v);
        return ec == std::errc() && end == first + n;
    };
    unsigned d = 0, m = 0, y = 0;
    if (!number(0, 2, d) || !number(3, 2, m) || !number(6, 4, y)) return bad();
    const Date date{static_cast<uint8_t>(d), static_cast<uint8_t>(m), static_cast<uint16_t>(y)};
    // Range and calendar checks come from encode_date; its bytes are thrown away.
    if (auto bytes = encode_date(date); !bytes) return bytes.take_error();
    return date;
}

uint32_t extract_masked(uint32_t raw, uint32_t mask) {
    if (mask == 0) return 0;
    // Shifts the field down to bit 0: raw 0x34 under mask 0x30 gives 3.
    return (raw & mask) >> std::countr_zero(mask);
}

Result<uint32_t> insert_masked(uint32_t raw, uint32_t mask, uint32_t value) {
    if (mask == 0) return fail("mask 0 holds no value");
    const int shift = std::countr_zero(mask);
    const uint32_t width_mask = mask >> shift;
    // A contiguous mask takes values up to its width; others up to what fits after the shift.
    if (value & ~width_mask)
        return fail("value " + std::to_string(value) + " does not fit mask 0x" + [&] {
            char b[16];
            std::snprintf(b, sizeof b, "%X", mask);
            return std::string(b);
        }());
    // Clears the mask's bits in raw and puts the shifted value in their place, e.g. raw 0x34, mask
    // 0x30, value 1 gives 0x14.
    return (raw & ~mask) | (value << shift);
}

}  // namespace qvr::hart
