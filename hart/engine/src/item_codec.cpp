/*
 * Converts one layout entry of a command's data field between a VARIANT value and its bytes.
 * put_item encodes a value into the entry's places in a data buffer, and get_item decodes those
 * places back into a Variant. Both check the same cases in the same order: constant, unknown type,
 * mask, then type code. whole_number and number turn numeric VARIANTs into integers or doubles for
 * the encoders. item_text names the entry at the start of every error message.
 */
#include <qvr/hart/item_codec.h>

#include <qvr/hart/data_types.h>

#include <cmath>
#include <limits>

namespace qvr::hart::detail {

namespace {

// A missing type code shows as "?" in error messages.
std::string type_text(const refhost::LayoutEntry& e) { return e.type_code ? refhost::type_name(*e.type_code) : "?"; }

Result<uint32_t> unsigned_value(const refhost::LayoutEntry& e, const VARIANT& value) {
    const auto n = whole_number(value);
    if (!n) return fail(item_text(e) + ": not a whole number");
    // Negative values and values above 4294967295 fail, and the message gives the number and the
    // entry's type.
    if (*n < 0 || *n > std::numeric_limits<uint32_t>::max())
        return fail(item_text(e) + ": " + std::to_string(*n) + " does not fit " + type_text(e));
    return static_cast<uint32_t>(*n);
}

Variant unsigned_variant(uint32_t v) {
    // VT_I4 cannot hold values above 2147483647, so those come back as a double; for example,
    // 3000000000 becomes r8.
    if (v <= static_cast<uint32_t>(std::numeric_limits<int32_t>::max())) return Variant::i4(static_cast<int32_t>(v));
    return Variant::r8(v);
}

}  // namespace

std::optional<int64_t> whole_number(const VARIANT& value) {
    switch (value.vt) {
        case VT_I4:
            return value.lVal;
        case VT_I2:
            return value.iVal;
        case VT_UI1:
            return value.bVal;
        case VT_R4:
        case VT_R8: {
            const double d = value.vt == VT_R8 ? value.dblVal : value.fltVal;
            // Rejects NaN, infinities and fractions such as 2.5. It also rejects magnitudes above
            // 9.0e15, which keeps values below 2^53, where a double holds every integer exactly.
            if (!std::isfinite(d) || d != std::trunc(d) || std::fabs(d) > 9.0e15) return std::nullopt;
            return static_cast<int64_t>(d);
        }
        default:
            return std::nullopt;
    }
}

std::optional<double> number(const VARIANT& value) {
    if (value.vt == VT_R8) return value.dblVal;
    if (value.vt == VT_R4) return value.fltVal;
    // The integer types widen to double; any other type, such as VT_BSTR, gives no number.
    if (const auto n = whole_number(value)) return static_cast<double>(*n);
    return std::nullopt;
}

std::string item_text(const refhost::LayoutEntry& e) {
    // A constant entry has no reference, so it is named by its value.
    if (e.constant) return "constant " + std::to_string(e.constant_value);
    return e.name ? to_utf8(*e.name) : "(no reference)";
}

Result<void> put_item(const refhost::LayoutEntry& e, const VARIANT& value, std::span<uint8_t> data) {
    const size_t first = static_cast<size_t>(*e.first);
    // first and last are inclusive places, and both must be set: first 3 and last 6 give 4 bytes.
    const size_t size = static_cast<size_t>(*e.last - *e.first + 1);
    std::vector<uint8_t> bytes;
    if (e.constant) {
        // Only the low byte of constant_value is written, so the size check below passes only for
        // a one-place entry.
        if (auto r = append_unsigned(bytes, static_cast<uint8_t>(e.constant_value), 1); !r) return r.take_error();
    } else if (value.vt == VT_EMPTY) {
        return fail(item_text(e) + " has no value");
    } else if (!e.type_code) {
        return fail(item_text(e) + ": type unknown");
    } else if (e.mask != 0) {
        // A masked entry shares its byte with other entries. The value is merged into the byte
        // already in data, and the function returns before the size check.
        auto v = unsigned_value(e, value);
        if (!v) return v.take_error();
        auto merged = insert_masked(data[first], static_cast<uint32_t>(e.mask), *v);
        if (!merged) return fail(item_text(e) + ": " + merged.error());
        data[first] = static_cast<uint8_t>(*merged);
        return {};
    } else {
        switch (*e.type_code) {
            case HOST_TYPE_FLOAT: {
                const auto d = number(value);
                if (!d) return fail(item_text(e) + ": not a number");
                // The value is narrowed to a float before encoding.
                append_float(bytes, static_cast<float>(*d));
                break;
            }
            case HOST_TYPE_UNSIGNED:
            case HOST_TYPE_ENUMERATED:
            case HOST_TYPE_BIT_ENUMERATED:
            case HOST_TYPE_INDEX: {
                auto v = unsigned_value(e, value);
                if (!v) return v.take_error();
                if (auto r = append_unsigned(bytes, *v, size); !r) return fail(item_text(e) + ": " + r.error());
                break;
            }
            case HOST_TYPE_PACKED_ASCII: {
                if (value.vt != VT_BSTR) return fail(item_text(e) + ": not a text");
                // The text is packed to exactly the entry's size, or the call fails.
                auto packed = encode_packed_ascii(to_utf8(view_of(value.bstrVal)), size);
                if (!packed) return fail(item_text(e) + ": " + packed.error());
                bytes = std::move(*packed);
                break;
            }
            case HOST_TYPE_DATE: {
                if (value.vt != VT_BSTR) return fail(item_text(e) + ": not a date");
                auto date = parse_date(to_utf8(view_of(value.bstrVal)));
                if (!date) return fail(item_text(e) + ": " + date.error());
                auto encoded = encode_date(*date);
                if (!encoded) return fail(item_text(e) + ": " + encoded.error());
                bytes.assign(encoded->begin(), encoded->end());
                break;
            }
            default:
                return fail(item_text(e) + ": type " + type_text(e) + " has no wire form");
        }
    }
    // Each encoded path ends here, and nothing is written unless the length matches. A failed
    // entry therefore leaves data unchanged.
    if (bytes.size() != size)
        return fail(item_text(e) + ": " + std::to_string(bytes.size()) + " bytes for " + std::to_string(size) +
                    " places");
    std::copy(bytes.begin(), bytes.end(), data.begin() + static_cast<std::ptrdiff_t>(first));
    return {};
}

Result<Variant> get_item(const refhost::LayoutEntry& e, std::span<const uint8_t> data) {
    const size_t size = static_cast<size_t>(*e.last - *e.first + 1);
    // Unlike put_item, reading reports an entry that lies outside data.
    auto bytes = slice(data, static_cast<size_t>(*e.first), size);
    if (!bytes) return fail(item_text(e) + ": " + bytes.error());
    // A constant entry reads back only its first byte.
    if (e.constant) return Variant::i4((*bytes)[0]);
    if (!e.type_code) return fail(item_text(e) + ": type unknown");
    // A masked entry reads its bits from the first byte.
    if (e.mask != 0) return unsigned_variant(extract_masked((*bytes)[0], static_cast<uint32_t>(e.mask)));
    switch (*e.type_code) {
        case HOST_TYPE_FLOAT: {
            auto f = decode_float(*bytes);
            if (!f) return fail(item_text(e) + ": " + f.error());
            // The decoded float is widened to r8.
            return Variant::r8(*f);
        }
        case HOST_TYPE_UNSIGNED:
        case HOST_TYPE_ENUMERATED:
        case HOST_TYPE_BIT_ENUMERATED:
        case HOST_TYPE_INDEX: {
            auto v = decode_unsigned(*bytes);
            if (!v) return fail(item_text(e) + ": " + v.error());
            return unsigned_variant(*v);
        }
        case HOST_TYPE_PACKED_ASCII: {
            auto text = decode_packed_ascii(*bytes);
            if (!text) return fail(item_text(e) + ": " + text.error());
            // Blanks pad a packed text to its size; the value is the text without them.
            std::string t = std::move(*text);
            while (!t.empty() && t.back() == ' ') t.pop_back();
            return Variant::str(from_utf8(t));
        }
        case HOST_TYPE_DATE: {
            auto date = decode_date(*bytes);
            if (!date) return fail(item_text(e) + ": " + date.error());
            // A date comes back as text, the form parse_date accepts on the way in.
            return Variant::str(from_utf8(format_date(*date)));
        }
        default:
            return fail(item_text(e) + ": type " + type_text(e) + " has no wire form");
    }
}

}  // namespace qvr::hart::detail
