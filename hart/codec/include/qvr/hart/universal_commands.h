// The universal commands every HART device answers, decoded and encoded by the host itself by the device's
// universal revision (5, 6 or 7), so that a device no description covers can still be read and named; and the
// universal and common-practice command numbers a host knows, with whether each one changes the device.
#pragma once

#include <qvr/hart/data_types.h>
#include <qvr/hart/result.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace qvr::hart {

// The universal table a code belongs to; a host shows it by that table's texts.
enum class CodeTable : uint8_t { none, units, transfer_function, alarm_selection, write_protect };

// Unit codes of the universal unit table that replies imply without carrying them.
namespace unit_code {
constexpr uint8_t milliamperes = 39;
constexpr uint8_t seconds = 51;
constexpr uint8_t percent = 57;
constexpr uint8_t not_used = 250;
}  // namespace unit_code

// One item of a universal reply under the name the universal view gives it ("pv", "loop_current", "tag").
struct UniversalField {
    using Value = std::variant<uint32_t, float, std::string, Date, std::vector<uint8_t>>;
    std::string name;
    Value value;
    CodeTable table = CodeTable::none;  // an integer that is a code of this table
    std::optional<uint8_t> unit;        // a float's unit code (carried by the reply or implied by the command)
};

// What the host knows of a command number.
struct UniversalCommand {
    uint8_t number = 0;
    const char* name = "";
    bool changes_device = false;  // a write or an action; only reads are false
    uint8_t since_revision = 5;   // the first universal revision that has it
    bool decoded = false;         // decode_universal_reply reads its reply
};

// The universal and common-practice commands the host knows (0-127); nullptr for any other number. A command
// the host does not know is taken to change the device.
const UniversalCommand* universal_command(int number);

// Command `number`'s reply data (after the two status bytes) as a device of `universal_revision` lays it out,
// its fields in reply order; revisions before 5 are read as 5, after 7 as 7. A longer reply keeps the known
// fields. Errors: a reply shorter than its layout, a command the host does not decode, a HART 6 command asked
// of a HART 5 device.
Result<std::vector<UniversalField>> decode_universal_reply(int number, int universal_revision,
                                                           std::span<const uint8_t> data);

// The names the universal view reads, in the order a person meets them.
std::span<const std::string_view> universal_names();
// The read commands whose replies carry the name at the revision, the fewest-bytes reply first; empty for a
// name the revision lacks (long_tag before HART 6) or does not know.
std::vector<uint8_t> universal_carriers(std::string_view name, int universal_revision);

// Requests of the universal writes, by the rules every writer keeps: packed-ASCII characters and lengths
// (tag 8, descriptor 16, message 32), a day of the calendar, 24 bits for the final assembly number, polling
// addresses 0-15 for HART 5 and 0-63 from HART 6 on (with the loop current mode byte).
Result<std::vector<uint8_t>> encode_message(std::string_view message);  // command 17
Result<std::vector<uint8_t>> encode_tag_descriptor_date(std::string_view tag, std::string_view descriptor,
                                                        const Date& date);   // command 18
Result<std::vector<uint8_t>> encode_final_assembly_number(uint32_t number);  // command 19
Result<std::vector<uint8_t>> encode_polling_address(uint32_t address, int universal_revision,
                                                    bool loop_current_enabled);  // command 6

// Bytes as "0A 1B 2C"; "" for none.
std::string hex_text(std::span<const uint8_t> bytes);
// "0A1B2C", "0a 1b 2c" or "" back to bytes; anything else is an error.
Result<std::vector<uint8_t>> parse_hex(std::string_view text);

}  // namespace qvr::hart
