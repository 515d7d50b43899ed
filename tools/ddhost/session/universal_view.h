// The universal view of a device: what every HART device answers, read through the universal commands by the
// device's own universal revision and decoded by the host (qvr/hart/universal_commands.h), never by the
// module. The module lends only the texts of its universal tables (units_code, transfer_function_code,
// alarm_selection_code, write_protect_code), the same texts its own view shows. A device no installed module
// describes gets this view; ours gets it with --universal.
#pragma once

#include "format/value_texts.h"
#include "session/device_session.h"
#include "session/item_view.h"

#include <qvr/hart/frame.h>
#include <qvr/hart/universal_commands.h>

#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace ddhost {

// What the universal view writes and the command that carries each, in the order the commands go: the polling
// address last, as the device answers at its new address from then on.
struct UniversalWritable {
    std::string_view name;
    uint8_t command;
    bool text;  // a text, else a whole number
};
// The entry of a name the universal view writes; null for any other.
const UniversalWritable* universal_writable(std::string_view name);

class UniversalView {
public:
    // `session` is on a wire (session.wire()).
    UniversalView(DeviceSession& session, std::string lang);

    const qvr::hart::DeviceIdentity& identity() const;
    int revision() const { return identity().universal_revision; }
    const std::string& lang() const { return lang_; }

    // Whether a reply with this response code carries its data: success, or a warning.
    static bool usable_reply(int response_code) {
        return response_code == qvr::hart::response_code::success || response_code == qvr::hart::response_code::warning;
    }
    // One command's answer: its response code, device status and, for a reply the host can use, its fields.
    struct Answer {
        int response_code = 0;
        int device_status = 0;
        std::vector<qvr::hart::UniversalField> fields;
        bool usable() const { return usable_reply(response_code); }
    };
    // Sends one command (busy and delayed replies asked again) and decodes its reply when it is usable.
    // OperationError when no valid reply came, or a usable reply is shorter than its layout.
    Answer ask(uint8_t command, std::span<const uint8_t> data = {});

    // The values of the names, each read command sent once and as few as carry them all, and the device status
    // of the last reply. UsageError for a name the view does not know; OperationError for a name the device's
    // revision lacks, or a command the device answers with an error (its code in words).
    struct Reading {
        std::map<std::string, qvr::hart::UniversalField> values;
        int device_status = 0;
    };
    Reading read(const std::vector<std::string>& names, const std::string& command);
    // The universal identity reads (12, 13, 16 and from HART 6 on 20), their fields in that order. Another kind
    // of device need not have them all: a command it refuses is left out.
    std::vector<qvr::hart::UniversalField> identity_fields();

    // Texts of a field, in the chosen language: the value ("12.5", "NIVO-01", "01/02/2024", "00 1A"), the unit
    // by the module's unit table, and for a code its text from the module's table.
    std::string value_text(const qvr::hart::UniversalField& field) const;
    std::string unit_text(const qvr::hart::UniversalField& field) const;
    std::string code_text(const qvr::hart::UniversalField& field) const;
    // The value typed: numbers, texts, dates as "DD/MM/YYYY", bytes as a hex text; NaN as null.
    static nlohmann::ordered_json value_json(const qvr::hart::UniversalField& field);
    // "value unit (text)" as a line shows it.
    std::string shown_text(const qvr::hart::UniversalField& field) const;
    // The field as every face carries an item (item_view.h): the module view's object with what this view knows;
    // no field (a name the reply lacked) gives the item with no value.
    ItemView item(const std::string& name, const qvr::hart::UniversalField* field) const;
    // The host's label of a name ("PV", "Loop current") in `lang`; a name the host has no words for is spelt out.
    static std::string label(std::string_view name, std::string_view lang);

    // The response code in words: the command's universal meaning (the host's words), in `lang`.
    static std::string response_text(int response_code, std::string_view lang);
    // The set bits of the device status byte in the host's words and `lang`, most significant first.
    static std::vector<std::string> status_words(int device_status, std::string_view lang);
    // "Universal view (HART 7)" in the view's language.
    std::string title() const;

private:
    std::optional<std::string> table_text(std::u16string_view table, uint32_t code) const;

    DeviceSession& session_;
    std::string lang_;
    ValueTexts texts_;
};

}  // namespace ddhost
