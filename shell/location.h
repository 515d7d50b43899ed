// Where an expression stands in the description sources: the place that an evaluation message names.
#pragma once

#include <cstdint>
#include <string>

namespace qvr::module {

struct Location {
    const char16_t* file = nullptr;  // the source as the messages spell it, colon included
    int16_t line = 0;
    int16_t column = 0;
};

// The two standard descriptions that the device's own imports, and the device's own.
inline constexpr const char16_t* kUniversalSource = u"00\\\\02\\\\0501\\\\UNIV5:";
inline constexpr const char16_t* kCommonPracticeSource = u"00\\\\03\\\\0701\\\\COMMON7:";
inline constexpr const char16_t* kDeviceSource = u"7e\\\\2c\\\\0305\\\\Nivorap:";

constexpr Location loc(int16_t line, int16_t column) { return {kDeviceSource, line, column}; }
constexpr Location universal_loc(int16_t line, int16_t column) { return {kUniversalSource, line, column}; }
constexpr Location common_practice_loc(int16_t line, int16_t column) { return {kCommonPracticeSource, line, column}; }

// The source, the line right-aligned in four characters, a comma, the column right-aligned in three:
// loc(2801, 22) reads 7e\\2c\\0305\\Nivorap:2801, 22. Built only when a message is reported.
inline std::u16string location_text(const Location& at) {
    std::u16string text(at.file ? at.file : u"");
    const auto right_aligned = [&text](int32_t value, size_t width) {
        std::u16string digits;
        do {
            digits.insert(digits.begin(), static_cast<char16_t>(u'0' + value % 10));
            value /= 10;
        } while (value > 0);
        if (digits.size() < width) text.append(width - digits.size(), u' ');
        text += digits;
    };
    right_aligned(at.line, 4);
    text += u',';
    right_aligned(at.column, 3);
    return text;
}

}  // namespace qvr::module
