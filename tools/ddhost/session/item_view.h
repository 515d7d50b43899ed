// One item as every face shows it: the session's view of a variable of the module, made once and serialized
// once (item_json). `read --json` and the page's menus carry the same object for the same item.
#pragma once

#include "session/device_session.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

namespace ddhost {

class ValueTexts;

// How a value is edited: an enumeration list, a number with the module's range, a text with the packed-ASCII
// length and character set, or a date; all from the rules the write transaction's check applies.
struct ItemEditor {
    enum class Kind { enumeration, text, date, number } kind = Kind::number;
    std::vector<std::pair<long long, std::string>> options;  // an enumeration's values and texts
    size_t length = 0;                                       // a text's characters at most
    bool integer = false, decimal_comma = false;             // a number's kind, and how the language writes it
    std::optional<double> min, max;                          // a number's lowest and highest bound
};

struct ItemAccess {
    bool read = true, write = true;
    std::string why;  // why it cannot be written now, as it reads after the item's name; empty when it can
};

struct ItemView {
    std::string name, label;
    bool missing = false;          // the module does not compute it: nothing else is known
    nlohmann::ordered_json value;  // typed and exact, as the device holds it (null for none, or not a number)
    bool empty = false;            // no value held at all
    std::string unit;
    std::string text;     // the enumeration's, the set bits' or a diagnostic code's words; empty for none
    std::string display;  // the value as the display shows it (display format, enumeration text)
    std::string plain;    // the number or text alone, through the display format
    std::string exact;    // the held number where the display rounds it; empty where it shows it whole
    bool valid = true;
    ItemAccess access;
    std::optional<ItemEditor> editor;  // while it can be written
    std::string help;
    std::vector<std::string> bits;  // the set bits' texts of a bit-enumerated value
};

// The variable as the session's model holds it now. `read_only_item`: a menu shows it read-only.
ItemView item_view(DeviceSession& session, std::u16string_view name, ValueTexts& texts, bool read_only_item = false);

// The one JSON form of an item: {"kind": "variable", "name", "label", "value", "unit", "text", "display", "plain",
// "exact", "valid", "read_only", "write_only", "access": {"read", "write", "why"}, "help", "edit", "bits"}.
nlohmann::ordered_json item_json(const ItemView& item);

}  // namespace ddhost
