// A variable's attributes as data: each variable is one constant list of steps in the order its description
// declares them, and one interpreter turns any list into host calls.
#pragma once

#include "shell/host_access.h"
#include "variables/standard_rows.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <variant>

namespace qvr::module::var {

// A test over current values that the host holds, read through the kernel each time it is asked.
using Condition = bool (*)(const Ctx& ctx);

struct Step;

// A nested list of steps (a branch); branches are named constant arrays of their own.
struct Steps {
    const Step* data = nullptr;
    std::size_t size = 0;
    constexpr Steps() = default;
    template <std::size_t N>
    constexpr Steps(const Step (&steps)[N]) : data(steps), size(N) {}
};

struct Label {
    const char16_t* text;
};
struct Help {
    const char16_t* text;
};
struct ConstantUnit {
    const char16_t* text;
};

// Class set members set true; `reset` clears all 13 first (a conditional class resets once, sets in a branch).
struct Classes {
    std::array<int8_t, 3> members{};
    uint8_t count = 0;
    bool reset = true;
};

// Both flags cleared, then READ and/or WRITE; WRITE only while `write_while` holds, when one is given.
struct Handling {
    bool read;
    bool write;
    Condition write_while = nullptr;
};

// Valid first, then the rule's outcome.
struct Validity {
    Condition valid_while;
};

struct FloatType {};  // a fresh type descriptor, code 0, arithmetic defaults
struct UnsignedType {
    int16_t size;  // code 3, the size, arithmetic defaults
};
struct EnumType {
    int16_t size;
    int32_t largest;  // written before any value: the largest value listed, conditional ones included
};
struct BitEnumType {
    int16_t size;
    int32_t largest;
};
struct PackedAsciiType {
    int16_t characters;
};
struct DateType {};
struct IndexType {
    const char16_t* array;  // the reference array whose element indexes are the valid values
};

// Formats are given without the percent sign that the defaults carry.
struct DisplayFormat {
    const char16_t* format;
};
struct EditFormat {
    const char16_t* format;
};

struct Bound {
    enum class Kind : uint8_t { none, integral, fractional };
    Kind kind = Kind::none;
    int16_t integral = 0;
    double fractional = 0;
};
struct Range {
    Bound min;
    Bound max;
};

// Values with their own texts; a row without help gets "".
struct EnumValues {
    std::span<const EnumRow> rows;
};
// The sixteen standard tables hand over their rows through a function.
struct TableRows {
    std::span<const EnumRow> (*rows)();
};
// Values whose descriptions are what the host holds for the same values of `source` at this moment.
struct CopiedEnumValues {
    const char16_t* source;
    std::span<const int32_t> values;
};

struct OutputClass {
    int32_t output;
    bool flag0;
    bool flag1;
};
struct BitValue {
    int32_t bit;
    const char16_t* description;
    std::array<int8_t, 2> status{};  // status-class members set true, in this order
    uint8_t status_count = 0;
    std::span<const OutputClass> outputs{};
};
struct BitValues {
    std::span<const BitValue> bits;
};
// Bits described by another variable's enumeration; such bits get no status-class set at all.
struct CopiedBitValues {
    const char16_t* source;
    std::span<const int32_t> bits;
};

struct EditActions {
    const char16_t* method;
    bool pre;  // PreEditActions, else PostEditActions
};

struct When {
    Condition condition;
    Steps then;
    Steps otherwise{};
};

struct Case {
    int32_t constant;
    Steps steps;
};
// Reads the variable once; the first equal constant chooses its steps, else `otherwise`.
struct Select {
    const char16_t* variable;
    std::span<const Case> cases;
    Steps otherwise{};
};

struct Step {
    std::variant<Label, Help, ConstantUnit, Classes, Handling, Validity, FloatType, UnsignedType, EnumType, BitEnumType,
                 PackedAsciiType, DateType, IndexType, DisplayFormat, EditFormat, Range, EnumValues, TableRows,
                 CopiedEnumValues, BitValues, CopiedBitValues, EditActions, When, Select>
        op;
    template <class Op>
    constexpr Step(Op o) : op(o) {}
};

// --- Short forms for the tables ------------------------------------------------------------------------------

template <class... M>
constexpr Classes classes(M... members) {
    static_assert(sizeof...(M) <= 3);
    return Classes{{static_cast<int8_t>(members)...}, static_cast<uint8_t>(sizeof...(M)), true};
}
// Members set without the reset, inside a branch after `classes()`.
template <class... M>
constexpr Classes class_members(M... members) {
    static_assert(sizeof...(M) <= 3);
    return Classes{{static_cast<int8_t>(members)...}, static_cast<uint8_t>(sizeof...(M)), false};
}

inline constexpr Handling read_only{true, false};
inline constexpr Handling write_only{false, true};
inline constexpr Handling read_write{true, true};
constexpr Handling read_and_write_while(Condition c) { return Handling{true, true, c}; }

constexpr Bound integral(int16_t v) { return Bound{Bound::Kind::integral, v, 0}; }
constexpr Bound fractional(double v) { return Bound{Bound::Kind::fractional, 0, v}; }
constexpr Range range(int16_t lo, int16_t hi) { return Range{integral(lo), integral(hi)}; }
constexpr Range range(Bound lo, Bound hi) { return Range{lo, hi}; }
constexpr Range maximum(int16_t hi) { return Range{Bound{}, integral(hi)}; }

constexpr BitValue bit(int32_t value, const char16_t* description, int status0) {
    return BitValue{value, description, {static_cast<int8_t>(status0), 0}, 1};
}
constexpr BitValue bit(int32_t value, const char16_t* description, int status0, int status1) {
    return BitValue{value, description, {static_cast<int8_t>(status0), static_cast<int8_t>(status1)}, 2};
}

constexpr EditActions post_edit(const char16_t* method) { return EditActions{method, false}; }
constexpr EditActions pre_edit(const char16_t* method) { return EditActions{method, true}; }

// The largest value of value lists: what an enumerated type declares before the values of those lists.
template <class... Lists>
constexpr int32_t largest_of(const Lists&... lists) {
    int32_t largest = INT32_MIN;
    for (auto span : {std::span<const EnumRow>(lists)...})
        for (const EnumRow& r : span) largest = r.value > largest ? r.value : largest;
    return largest;
}

// --- The interpreter -------------------------------------------------------------------------------------------

void write_attributes(const Ctx& ctx, IHostVariable* var, Steps steps);

// The attribute procedure of a variable whose steps are `S`.
template <const Steps& S>
void attributes(const Ctx& ctx, IHostVariable* var) {
    write_attributes(ctx, var, S);
}

// The validity procedure of a variable whose steps `S` open with its validity rule: that rule alone. The steps
// are defined elsewhere, out of reach of a static_assert, so std::get stops a list without the rule.
template <const Steps& S>
void validity(const Ctx& ctx, IHostVariable* var) {
    const Step rule[] = {std::get<Validity>(S.data[0].op)};
    write_attributes(ctx, var, rule);
}

}  // namespace qvr::module::var
