// The command engine: the one place that maps the module's commands onto HART data fields. Every byte of a
// request or reply comes from the command as the module computes it (transactions, data items, masks,
// indexes) laid out by qvr::refhost::layout, the code behind `ddhost layout`; nothing about a command is
// written here by hand.
//
// The engine works over a host model whose current values are the values: on the host side the model is
// what the host knows of the device (requests are built from it, replies are stored into it); on the device
// side (the simulated transmitter) the model is the device's own state.
//
// Values in the model: VT_I4 for integers, enumerations, bit enumerations and indexes (VT_R8 for an unsigned
// value above INT32_MAX), VT_R8 for floats, VT_BSTR for packed ASCII (upper case, trailing blanks dropped)
// and for dates ("DD/MM/YYYY").
#pragma once

#include <qvr/hart/result.h>
#include <qvr/ptr.h>
#include <qvr/refhost/layout.h>
#include <qvr/refhost/model.h>

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qvr::hart {

// What a response code means for one command, from the command's response-code list.
struct ResponseMeaning {
    int32_t code = 0;
    std::optional<int32_t> type;  // the list's type of the code (0 success, 1/2 warnings, 3/4/6 errors ...)
    std::u16string
        description;      // the module's text, all languages as it wrote them ("text|de|..."); empty when unlisted
    bool listed = false;  // false: the command's list does not name this code
    // An error code (a reply with only the two status bytes); warnings and success carry data.
    bool error() const;
};

// One data item a device decoded from a request.
struct DecodedItem {
    std::u16string name;  // the variable the item refers to
    Variant value;        // as the engine stores values (see above)
    bool info = false;    // INFO-qualified: sent for information, not written
    bool index = false;   // INDEX-qualified: chooses the items that follow
};

// A request as the device side decoded it. response_code is 0 when every item was read, 5 when the data
// field is shorter than the layout, 2 when an index value selects nothing in its array.
struct DecodedRequest {
    int response_code = 0;
    std::vector<DecodedItem> items;
};

// A command (and, for an indexed command, the index value it needs) that carries a variable.
struct Carrier {
    int32_t command = 0;
    std::optional<int32_t> index;                  // the value of the index variable to send, for indexed commands
    std::optional<std::u16string> index_variable;  // that variable's name (e.g. variable_array_index)
    friend bool operator==(const Carrier&, const Carrier&) = default;
};

class CommandEngine {
public:
    // Computes every registered command once to learn its number. The model must have run init(). The engine
    // computes commands on fresh objects: the registered ones and the model's messages stay as they were.
    explicit CommandEngine(refhost::HostModel& model);

    refhost::HostModel& model() const { return model_; }

    // The command numbers the module describes, ascending.
    std::vector<int32_t> numbers() const;
    // The module's name of a command number; absent for a number the module does not describe.
    std::optional<std::u16string> name(int32_t number) const;
    // The command's operation (HOST_OP_READ, HOST_OP_WRITE, HOST_OP_COMMAND); absent for an unknown number.
    std::optional<int32_t> operation(int32_t number) const;

    // The request or reply layout for the model's current values (indexed commands are computed again for
    // the current index values; results are cached per command and index values). Empty for an unknown
    // number. The reply layout counts the response code as byte 0.
    std::vector<refhost::LayoutEntry> request_layout(int32_t number);
    std::vector<refhost::LayoutEntry> reply_layout(int32_t number);

    // ---- host side ----
    // The request data field from the model's current values; an error for an unknown command, an item
    // whose place or type is unknown, or a value that does not fit its type.
    Result<std::vector<uint8_t>> request(int32_t number);
    // Stores a reply data field (response code, device status, then the reply items, masks and indexes
    // applied) into the model's values; response_code and device_status are stored first, and an error reply
    // stores just those, whatever data follows them. A reply shorter than its layout while the code is not an error, or an
    // unknown command, is an error and stores nothing but the two status bytes; so is a reply whose index
    // item differs from the index that was asked.
    Result<void> store_reply(int32_t number, std::span<const uint8_t> data);
    // The meaning of a response code of the command; absent for an unknown command.
    std::optional<ResponseMeaning> meaning(int32_t number, int32_t code);

    // ---- device side ----
    // Decodes a request data field. Index items are set in the model as they are read (the command is
    // computed again for them); every other item is only returned.
    DecodedRequest decode_request(int32_t number, std::span<const uint8_t> data);
    // The reply data field: the two status bytes, then (with_items) the reply items from the model's values.
    // The two status bytes are also stored as the model's response_code and device_status. An error when an
    // item cannot be encoded (unknown place or type, a value missing or too big).
    Result<std::vector<uint8_t>> reply(int32_t number, uint8_t response_code, uint8_t device_status, bool with_items);

    // ---- which command carries a variable ----
    // Read commands (operation READ) whose reply carries the variable, fewest reply bytes first; for an
    // indexed read command, the index value whose reply holds it (resolved through the index variable's
    // array). Empty when no read command carries it.
    std::vector<Carrier> read_carriers(std::u16string_view variable);
    // Every reply layout the command can have, with the carrier that selects it: one for a plain command, one
    // per index value for an indexed one (the model's index value is restored afterwards).
    std::vector<std::pair<Carrier, std::vector<refhost::LayoutEntry>>> reply_layouts(int32_t number);
    // What each reply layout of the command can name, found without laying it out (which computes the type of
    // every variable it carries): per carrier as reply_layouts gives them, the items its reply refers to.
    std::vector<std::pair<Carrier, std::vector<std::u16string>>> reply_references(int32_t number);
    // Whether the command has an index item (its layouts follow the index value).
    bool indexed(int32_t number) const;
    // Every item the command's reply can refer to at any index value, found without computing it per index
    // value: a superset of what reply_references gives for all its carriers together. Absent when that cannot be
    // told (the model is being traced, or an array holds other than variables).
    std::optional<std::vector<std::u16string>> reply_references_at_any_index(int32_t number);
    // The reply layout the carrier selects (the model's index value is restored afterwards).
    std::vector<refhost::LayoutEntry> reply_layout(const Carrier& carrier);
    // The write command (operation WRITE) whose request carries the variable as a written (non-INFO) item,
    // with its index value for an indexed command; absent when none does.
    std::optional<Carrier> write_carrier(std::u16string_view variable);

    // Sets the command's index variable (if it has one) to the carrier's index value in the model.
    void select(const Carrier& carrier);

private:
    struct Known {
        std::u16string name;
        int32_t operation = -1;
        // The INDEX items of its request: its layout follows their values.
        std::vector<std::u16string> index_variables;
        // The same, resolved once to the model's variables (null where one is not registered), whose values
        // are read on every layout lookup.
        std::vector<ComPtr<refhost::HostVariable>> index_objects;
        ComPtr<refhost::HostCommand> computed;  // its first computation, for its response codes
        // An indexed command's request items at any index value, once asked (inner absent: not known).
        std::optional<std::optional<std::vector<std::u16string>>> request_names;
        // A write command's written items at every index value, each with the first carrier that writes it:
        // found in one pass over its layouts when a variable first may be among them.
        std::optional<std::map<std::u16string, Carrier, std::less<>>> written;
    };
    // A command as computed for one set of index values, and its layouts as they are first asked for.
    struct Layouts {
        ComPtr<refhost::HostCommand> command;
        std::optional<std::vector<refhost::LayoutEntry>> request;
        std::optional<std::vector<refhost::LayoutEntry>> reply;
    };
    // The command number and the values of its index variables (absent: not a whole number).
    using LayoutKey = std::pair<int32_t, std::vector<std::optional<int64_t>>>;
    // The command computed on a fresh object for the model's current values.
    ComPtr<refhost::HostCommand> probe(const std::u16string& name);
    LayoutKey layout_key(int32_t number, const Known& k) const;
    // The command as computed for its current index values (null for an unknown number).
    Layouts* cached(int32_t number);
    const std::vector<refhost::LayoutEntry>& cached_layout(int32_t number, bool reply);
    Result<std::vector<uint8_t>> encode(int32_t number, const std::vector<refhost::LayoutEntry>& layout);
    std::vector<Variant> index_values(const std::u16string& index_variable);
    // What Known::written holds for the command.
    std::map<std::u16string, Carrier, std::less<>> written_by(int32_t number);
    // What reply_references_at_any_index finds, for the reply or the request.
    std::optional<std::vector<std::u16string>> references_at_any_index(int32_t number, bool reply);
    // Calls visit(carrier) once for a plain command, once per index value (set in the model meanwhile) for
    // an indexed one; the index value is restored afterwards.
    template <class F>
    void for_each_layout(int32_t number, F&& visit);

    refhost::HostModel& model_;
    std::map<int32_t, Known> commands_;
    std::map<LayoutKey, Layouts> layouts_;
    // write_carrier's answers: the write commands and their index values are the module's, fixed for a session.
    std::map<std::u16string, std::optional<Carrier>, std::less<>> write_carriers_;
};

}  // namespace qvr::hart
