/*
 * Describes the HART universal commands the host knows, through a table of numbers, names, flags,
 * first revision and whether the host decodes the reply. decode_universal_reply looks a command up
 * there, clamps the device revision to 5–7 and walks the reply with a Reader. The Reader appends
 * named fields at fixed offsets and stops at the first byte the reply lacks. universal_carriers
 * maps a field name to the read commands whose replies hold it, smallest reply first. The encode_
 * functions build request data for the write commands, and hex_text and parse_hex turn bytes into
 * spaced hex and back.
 */
#include <qvr/hart/universal_commands.h>

#include <qvr/hart/device_identity.h>

#include <algorithm>
#include <array>
#include <cstdio>

namespace qvr::hart {

namespace {

// Reads are listed by what they are; anything that writes, acts (fixes the current, resets, trims) or that
// the host cannot vouch for changes the device.
constexpr UniversalCommand kCommands[] = {
    {0, "read unique identifier", false, 5, true},
    {1, "read primary variable", false, 5, true},
    {2, "read loop current and percent of range", false, 5, true},
    {3, "read dynamic variables and loop current", false, 5, true},
    {6, "write polling address", true, 5, true},
    {7, "read loop configuration", false, 7, false},
    {8, "read dynamic variable classifications", false, 7, false},
    {9, "read device variables with status", false, 6, false},
    {11, "read unique identifier by tag", false, 5, true},
    {12, "read message", false, 5, true},
    {13, "read tag, descriptor, date", false, 5, true},
    {14, "read primary variable transducer information", false, 5, true},
    {15, "read device information", false, 5, true},
    {16, "read final assembly number", false, 5, true},
    {17, "write message", true, 5, true},
    {18, "write tag, descriptor, date", true, 5, true},
    {19, "write final assembly number", true, 5, true},
    {20, "read long tag", false, 6, true},
    {21, "read unique identifier by long tag", false, 6, false},
    {22, "write long tag", true, 6, false},
    {31, "extended command", true, 7, false},
    {33, "read device variables", false, 5, false},
    {34, "write primary variable damping value", true, 5, false},
    {35, "write primary variable range values", true, 5, false},
    {36, "set primary variable upper range value", true, 5, false},
    {37, "set primary variable lower range value", true, 5, false},
    {38, "reset configuration changed flag", true, 5, false},
    {39, "EEPROM control", true, 5, false},
    {40, "enter or exit fixed current mode", true, 5, false},
    {41, "perform self test", true, 5, false},
    {42, "perform device reset", true, 5, false},
    {43, "set primary variable zero", true, 5, false},
    {44, "write primary variable units", true, 5, false},
    {45, "trim loop current zero", true, 5, false},
    {46, "trim loop current gain", true, 5, false},
    {47, "write primary variable transfer function", true, 5, false},
    {48, "read additional device status", false, 5, true},
    {49, "write primary variable transducer serial number", true, 5, false},
    {50, "read dynamic variable assignments", false, 5, false},
    {51, "write dynamic variable assignments", true, 5, false},
    {52, "set device variable zero", true, 5, false},
    {53, "write device variable units", true, 5, false},
    {54, "read device variable information", false, 5, false},
    {55, "write device variable damping value", true, 5, false},
    {56, "write device variable transducer serial number", true, 5, false},
    {57, "read unit tag, descriptor, date", false, 5, false},
    {58, "write unit tag, descriptor, date", true, 5, false},
    {59, "write number of response preambles", true, 5, false},
};

// The read commands the view uses and the names their replies carry.
struct Carrier {
    uint8_t command;
    // The first universal revision in which the command exists. universal_carriers skips carriers
    // above the device's revision.
    uint8_t since_revision;
    size_t reply_bytes;                     // for choosing the smaller reply
    std::array<std::string_view, 6> names;  // the unused ones empty
    // An empty name never matches, because the unused slots of names are empty and would otherwise
    // match it.
    bool carries(std::string_view name) const {
        return !name.empty() && std::find(names.begin(), names.end(), name) != names.end();
    }
};
// When a name has several carriers, reply_bytes orders them. For example, loop_current is in
// command 2 (8 bytes) and command 3 (24 bytes), so 2 is offered first.
constexpr Carrier kCarriers[] = {
    {1, 5, 5, {"pv"}},
    {2, 5, 8, {"loop_current", "percent_of_range"}},
    {3, 5, 24, {"loop_current", "pv", "sv", "tv", "qv"}},
    {12, 5, 24, {"message"}},
    {13, 5, 21, {"tag", "descriptor", "date"}},
    {14, 5, 16, {"sensor_serial_number", "upper_sensor_limit", "lower_sensor_limit", "minimum_span"}},
    {15,
     5,
     17,
     {"alarm_selection", "transfer_function", "upper_range_value", "lower_range_value", "damping", "write_protect"}},
    {16, 5, 3, {"final_assembly_number"}},
    {20, 6, 32, {"long_tag"}},
    {48, 5, 6, {"additional_status"}},
};

// Lists exactly the 23 distinct names that kCarriers holds, each once, in the order
// universal_names returns them.
constexpr std::string_view kNames[] = {
    "pv",
    "sv",
    "tv",
    "qv",
    "loop_current",
    "percent_of_range",
    "upper_range_value",
    "lower_range_value",
    "damping",
    "transfer_function",
    "alarm_selection",
    "write_protect",
    "tag",
    "long_tag",
    "descriptor",
    "message",
    "date",
    "final_assembly_number",
    "sensor_serial_number",
    "upper_sensor_limit",
    "lower_sensor_limit",
    "minimum_span",
    "additional_status",
};

// Reads fields in order from a reply, failing on the first byte the reply lacks.
class Reader {
public:
    // out is held by reference and must outlive the Reader. Each successful read appends one
    // field, and a failed read appends nothing.
    Reader(std::span<const uint8_t> data, std::vector<UniversalField>& out) : data_(data), out_(out) {}

    // Decodes size bytes at `at` as an unsigned number but adds no field. When the reply is too
    // short, it passes on slice's error.
    Result<uint32_t> integer(size_t at, size_t size) {
        auto bytes = slice(data_, at, size);
        if (!bytes) return bytes.take_error();
        return decode_unsigned(*bytes);
    }
    // Adds an integer field with no unit. The code table tells how its value is shown.
    Result<void> number(std::string name, size_t at, size_t size, CodeTable table = CodeTable::none) {
        auto v = integer(at, size);
        if (!v) return v.take_error();
        out_.push_back({std::move(name), *v, table, std::nullopt});
        return {};
    }
    // Takes the 4 bytes at `at` as a float. A unit of nullopt leaves the field unitless.
    Result<void> real(std::string name, size_t at, std::optional<uint8_t> unit) {
        auto bytes = slice(data_, at, 4);
        if (!bytes) return bytes.take_error();
        out_.push_back({std::move(name), *decode_float(*bytes), CodeTable::none, unit});
        return {};
    }
    // A float whose unit code is the byte at `unit_at`.
    Result<void> real_with_unit(std::string name, size_t at, size_t unit_at) {
        // The unit byte is read first, so a reply that ends before it fails before the float is
        // looked at.
        auto unit = integer(unit_at, 1);
        if (!unit) return unit.take_error();
        return real(std::move(name), at, static_cast<uint8_t>(*unit));
    }
    // Packed ASCII without the blanks that pad it.
    Result<void> packed(std::string name, size_t at, size_t size) {
        auto bytes = slice(data_, at, size);
        if (!bytes) return bytes.take_error();
        std::string text = *decode_packed_ascii(*bytes);
        // When the text is all blanks, find_last_not_of gives npos and npos+1 wraps to 0, so the
        // whole string is erased.
        text.erase(text.find_last_not_of(' ') + 1);
        out_.push_back({std::move(name), std::move(text), CodeTable::none, std::nullopt});
        return {};
    }
    Result<void> date(std::string name, size_t at) {
        auto bytes = slice(data_, at, 3);
        if (!bytes) return bytes.take_error();
        out_.push_back({std::move(name), *decode_date(*bytes), CodeTable::none, std::nullopt});
        return {};
    }
    // ISO Latin-1 up to the first NUL, as UTF-8.
    Result<void> latin1(std::string name, size_t at, size_t size) {
        auto bytes = slice(data_, at, size);
        if (!bytes) return bytes.take_error();
        std::string text;
        for (uint8_t b : *bytes) {
            if (b == 0) break;
            if (b < 0x80) {
                text.push_back(static_cast<char>(b));
            } else {
                // Each byte from 0x80 to 0xFF becomes two UTF-8 bytes. For example, 0xE9 gives C3
                // A9.
                text.push_back(static_cast<char>(0xC0 | (b >> 6)));
                text.push_back(static_cast<char>(0x80 | (b & 0x3F)));
            }
        }
        out_.push_back({std::move(name), std::move(text), CodeTable::none, std::nullopt});
        return {};
    }
    // Unlike the other reads, this never fails. It takes whatever part of size bytes lies past
    // `at`, and adds nothing when `at` is at or past the end. For example, at 14 and size 11 on a
    // 20-byte reply keeps 6 bytes.
    void bytes(std::string name, size_t at, size_t size) {
        if (at >= data_.size()) return;
        const auto part = data_.subspan(at, std::min(size, data_.size() - at));
        out_.push_back(
            {std::move(name), std::vector<uint8_t>(part.begin(), part.end()), CodeTable::none, std::nullopt});
    }

    // Adds a bytes field holding no bytes.
    void empty_bytes(std::string name) {
        out_.push_back({std::move(name), std::vector<uint8_t>(), CodeTable::none, std::nullopt});
    }

private:
    std::span<const uint8_t> data_;
    std::vector<UniversalField>& out_;
};

// Returns the error of a failing Result from the enclosing function. decode_universal_reply then
// drops any fields already gathered.
#define TRY(expr)                                          \
    do {                                                   \
        if (auto r_ = (expr); !r_) return r_.take_error(); \
    } while (0)

// Commands 0 and 11 share this identity layout. decode_identity parses it, and each optional value
// becomes a field only when it is present, so a shorter reply yields fewer fields.
Result<void> identity_fields(std::span<const uint8_t> data, std::vector<UniversalField>& out) {
    auto id = decode_identity(data);
    if (!id) return id.take_error();
    const auto add = [&](const char* name, uint32_t value) { out.push_back({name, value, CodeTable::none, {}}); };
    add("manufacturer_id", id->manufacturer_id);
    add("device_type", id->device_type);
    add("request_preambles", id->request_preambles);
    add("universal_revision", id->universal_revision);
    add("device_revision", id->device_revision);
    add("software_revision", id->software_revision);
    add("hardware_revision", id->hardware_revision);
    add("physical_signaling_code", id->physical_signaling);
    add("device_flags", id->flags);
    add("device_id", id->device_id);
    if (id->response_preambles) add("response_preambles", *id->response_preambles);
    if (id->max_device_variables) add("max_device_variables", *id->max_device_variables);
    if (id->configuration_change_counter) add("configuration_change_counter", *id->configuration_change_counter);
    if (id->extended_device_status) add("extended_device_status", *id->extended_device_status);
    if (id->private_label_distributor) add("private_label_distributor", *id->private_label_distributor);
    if (id->device_profile) add("device_profile", *id->device_profile);
    return {};
}

// Command 48: the device-specific bytes, then from HART 6 on the standardized bytes, as far as the reply goes.
void additional_status_fields(Reader& r, std::span<const uint8_t> data, int revision) {
    // r.bytes adds nothing for an empty reply. empty_bytes covers that case, so exactly one
    // additional_status field exists either way.
    r.bytes("additional_status", 0, data.size());
    if (data.empty()) r.empty_bytes("additional_status");
    if (revision < 6) return;
    r.bytes("device_specific_status", 0, 6);
    static constexpr std::pair<size_t, const char*> named[] = {
        {6, "extended_device_status"}, {7, "operating_mode"},         {8, "standardized_status_0"},
        {9, "standardized_status_1"},  {10, "standardized_status_2"}, {11, "analog_channel_saturated"},
        {12, "standardized_status_3"}, {13, "analog_channel_fixed"},
    };
    // Each byte is added only when the reply reaches it. That same check means the ignored Result
    // of number is always a success.
    for (const auto& [at, name] : named)
        if (at < data.size()) (void)r.number(name, at, 1);
    // Covers bytes 14 to 24, as far as the reply goes, and adds nothing when it ends before byte
    // 14.
    r.bytes("more_device_specific_status", 14, 11);
}

}  // namespace

// A linear search of kCommands. It gives nullptr for numbers missing from the table, such as 4 or
// 10.
const UniversalCommand* universal_command(int number) {
    for (const UniversalCommand& c : kCommands)
        if (c.number == number) return &c;
    return nullptr;
}

Result<std::vector<UniversalField>> decode_universal_reply(int number, int universal_revision,
                                                           std::span<const uint8_t> data) {
    // Below 5 counts as 5 and above 7 as 7. So revision 4 becomes 5, and command 20, since
    // revision 6, then fails.
    const int revision = std::clamp(universal_revision, 5, 7);
    const UniversalCommand* command = universal_command(number);
    // Commands the table lists without decoding, such as 7 or 33, fail here before the switch.
    if (!command || !command->decoded) return fail("the host does not decode command " + std::to_string(number));
    if (revision < command->since_revision)
        return fail("command " + std::to_string(number) + " is HART " + std::to_string(command->since_revision) +
                    " and later; the device is HART " + std::to_string(revision));
    std::vector<UniversalField> out;
    Reader r(data, out);
    switch (number) {
        case 0:
        case 11:
            TRY(identity_fields(data, out));
            break;
        case 1:
            TRY(r.real_with_unit("pv", 1, 0));
            break;
        case 2:
            TRY(r.real("loop_current", 0, unit_code::milliamperes));
            TRY(r.real("percent_of_range", 4, unit_code::percent));
            break;
        case 3: {
            // Loop current and the primary variable at least; fewer variables make a shorter reply.
            TRY(r.real("loop_current", 0, unit_code::milliamperes));
            static constexpr const char* variables[] = {"pv", "sv", "tv", "qv"};
            TRY(r.real_with_unit(variables[0], 5, 4));
            // pv is required, which needs 9 bytes. Each later variable is read only when the reply
            // reaches the end of its float: sv needs 14 bytes, tv 19 and qv 24.
            for (size_t i = 1; i < 4 && data.size() >= 9 + 5 * i; ++i)
                TRY(r.real_with_unit(variables[i], 5 + 5 * i, 4 + 5 * i));
            break;
        }
        case 6:
            TRY(r.number("polling_address", 0, 1));
            // From revision 6 the reply carries a loop current mode byte after the address.
            if (revision >= 6) TRY(r.number("loop_current_mode", 1, 1));
            break;
        // Each write command here is decoded with the same layout as its matching read.
        case 12:
        case 17:
            TRY(r.packed("message", 0, 24));
            break;
        case 13:
        case 18:
            TRY(r.packed("tag", 0, 6));
            TRY(r.packed("descriptor", 6, 12));
            TRY(r.date("date", 18));
            break;
        case 14:
            TRY(r.number("sensor_serial_number", 0, 3));
            // All three floats share the single unit byte at offset 3, which sits between the
            // 3-byte serial number and the first float.
            TRY(r.real_with_unit("upper_sensor_limit", 4, 3));
            TRY(r.real_with_unit("lower_sensor_limit", 8, 3));
            TRY(r.real_with_unit("minimum_span", 12, 3));
            break;
        case 15:
            TRY(r.number("alarm_selection", 0, 1, CodeTable::alarm_selection));
            TRY(r.number("transfer_function", 1, 1, CodeTable::transfer_function));
            // Both range values share the unit byte at offset 2, which sits between the transfer
            // function and the first float.
            TRY(r.real_with_unit("upper_range_value", 3, 2));
            TRY(r.real_with_unit("lower_range_value", 7, 2));
            TRY(r.real("damping", 11, unit_code::seconds));
            TRY(r.number("write_protect", 15, 1, CodeTable::write_protect));
            TRY(r.number("private_label_distributor", 16, 1));
            if (revision >= 6) TRY(r.number("analog_channel_flags", 17, 1));
            break;
        case 16:
        case 19:
            TRY(r.number("final_assembly_number", 0, 3));
            break;
        case 20:
            TRY(r.latin1("long_tag", 0, 32));
            break;
        case 48:
            // additional_status_fields never fails, so a 48 reply of any length decodes.
            additional_status_fields(r, data, revision);
            break;
        // Reached only if the table marks a command as decoded but no case here handles it.
        default:
            return fail("the host does not decode command " + std::to_string(number));
    }
    return out;
}

#undef TRY

// Returns a view of the static table, valid for the life of the program.
std::span<const std::string_view> universal_names() { return kNames; }

// Unlike decoding, the revision is not clamped here. An unknown or empty name gives an empty list.
// For example, "pv" at revision 5 gives {1, 3}, while "long_tag" at revision 5 gives nothing,
// because command 20 needs 6. stable_sort keeps table order for carriers with equal reply sizes.
std::vector<uint8_t> universal_carriers(std::string_view name, int universal_revision) {
    std::vector<const Carrier*> found;
    for (const Carrier& c : kCarriers)
        if (universal_revision >= c.since_revision && c.carries(name)) found.push_back(&c);
    std::stable_sort(found.begin(), found.end(),
                     [](const Carrier* a, const Carrier* b) { return a->reply_bytes < b->reply_bytes; });
    std::vector<uint8_t> out;
    for (const Carrier* c : found) out.push_back(c->command);
    return out;
}

Result<std::vector<uint8_t>> encode_message(std::string_view message) {
    // Packs the message into 24 bytes, and any error comes back prefixed with "message: ".
    auto bytes = encode_packed_ascii(message, 24);
    if (!bytes) return fail("message: " + bytes.error());
    return bytes;
}

// Joins tag (6 packed bytes), descriptor (12 packed bytes) and date in the order the command 13
// decoder reads them. The first failing part's error is returned.
Result<std::vector<uint8_t>> encode_tag_descriptor_date(std::string_view tag, std::string_view descriptor,
                                                        const Date& date) {
    auto out = encode_packed_ascii(tag, 6);
    if (!out) return fail("tag: " + out.error());
    auto descriptor_bytes = encode_packed_ascii(descriptor, 12);
    if (!descriptor_bytes) return fail("descriptor: " + descriptor_bytes.error());
    auto date_bytes = encode_date(date);
    if (!date_bytes) return date_bytes.take_error();
    out->insert(out->end(), descriptor_bytes->begin(), descriptor_bytes->end());
    out->insert(out->end(), date_bytes->begin(), date_bytes->end());
    return out;
}

Result<std::vector<uint8_t>> encode_final_assembly_number(uint32_t number) {
    std::vector<uint8_t> out;
    // Three bytes hold at most 0xFFFFFF, so 16777216 and above fail.
    if (number > 0xFFFFFF)
        return fail("final assembly number " + std::to_string(number) + " is above 16777215 (3 bytes)");
    (void)append_unsigned(out, number, 3);
    return out;
}

Result<std::vector<uint8_t>> encode_polling_address(uint32_t address, int universal_revision,
                                                    bool loop_current_enabled) {
    // Devices at revision 6 and above accept addresses 0–63, and older ones 0–15. Only revision 6
    // and above get the second byte, 1 or 0, matching the case 6 decoder. Here revision 4 is
    // limited to 15, though the error message names it HART 5.
    const uint32_t highest = universal_revision >= 6 ? 63 : 15;
    if (address > highest)
        return fail("polling address " + std::to_string(address) + " is above " + std::to_string(highest) + " (HART " +
                    std::to_string(std::clamp(universal_revision, 5, 7)) + ")");
    std::vector<uint8_t> out{static_cast<uint8_t>(address)};
    if (universal_revision >= 6) out.push_back(loop_current_enabled ? 1 : 0);
    return out;
}

// Writes uppercase pairs separated by single spaces, so {0x0A, 0x1B} gives "0A 1B". An empty span
// gives an empty string.
std::string hex_text(std::span<const uint8_t> bytes) {
    std::string out;
    for (uint8_t b : bytes) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%02X", unsigned(b));
        out += (out.empty() ? "" : " ") + std::string(hex);
    }
    return out;
}

// Spaces are skipped only between bytes. A space between the two digits of a byte fails, as does
// any non-hex character. "0A 1B" and "0a1b" both give {0x0A, 0x1B}, "0 A" fails, and empty text
// gives no bytes.
Result<std::vector<uint8_t>> parse_hex(std::string_view text) {
    std::vector<uint8_t> out;
    int high = -1;
    for (char c : text) {
        if (c == ' ' && high < 0) continue;
        int v = -1;
        if (c >= '0' && c <= '9') v = c - '0';
        if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
        if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
        if (v < 0) return fail("\"" + std::string(text) + "\" is not hex bytes (as 0A1B or \"0A 1B\")");
        if (high < 0) {
            high = v;
        } else {
            out.push_back(static_cast<uint8_t>(high << 4 | v));
            high = -1;
        }
    }
    if (high >= 0) return fail("\"" + std::string(text) + "\" has an odd number of hex digits");
    return out;
}

}  // namespace qvr::hart
