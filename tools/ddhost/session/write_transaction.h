// One write transaction, the only way ddhost changes a device or a saved configuration (`write`, `download`,
// the page of `serve`, offline editing): every value checked first by the module's rules, sent in the order the
// module's units ask for, stopped at the first refusal, and read back with what the module's refresh relations
// tie to it.
//
// The rule: nothing is written but what was meant. Nothing is sent unless every value passes the module's
// checks (judged with the values before it in place, so that a value is checked in the unit, lock state and
// mode it is meant for); a device's refusal, a lost exchange, a read-back that fails or a value that reads back
// otherwise stops the transaction there, and nothing after it is sent.
#pragma once

#include "session/device_session.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ddhost {

class ValueTexts;

struct WriteRequest {
    std::u16string name;
    qvr::Variant given;  // as the user or the file gave it
};

struct WriteItem {
    enum class Outcome {
        not_sent,  // never left the host: a check failed, or the transaction stopped before it
        written,   // the device took it and reads it back as written (a saved configuration: saved)
        refused,   // by the module's check, by the device (its response code), or read back otherwise
        unknown,   // sent, but whether the device holds it is not known (no reply, or not read back)
    };
    std::u16string name;
    qvr::Variant given;
    qvr::Variant value;  // as the module's check gave it, what the command carried
    std::optional<qvr::hart::Carrier> carrier;
    Outcome outcome = Outcome::not_sent;
    // Why the module refuses the value, as it reads after the variable's name; empty when it takes it.
    std::string check;
    // What is said of the item after its name: "the module refuses it: ...", "the device refused command 18
    // (NAME): response code 16 (Access restricted)", "reads back 3, not 4", "sent, no reply (...)", "not sent".
    std::string why;
    std::optional<int> response_code;  // the answer to the command that carried it
    std::string response;              // that answer in words
    // The universal view's value as read back, in words: that view has no model to show it from.
    std::string shown;
};

// The outcome's word in JSON: "not_sent", "written", "refused", "unknown".
const char* outcome_word(WriteItem::Outcome outcome);

// A command the device answered, in the order sent.
struct WriteAnswer {
    qvr::hart::Carrier carrier;
    int response_code = 0;
    std::string response;  // in words
    bool refused = false;  // an error code: nothing it carried was taken
};

struct WriteResult {
    enum class Stop {
        none,         // every item written
        check,        // a value the module refuses (its item says why); nothing sent
        no_command,   // a value no write command carries; nothing sent
        unread,       // the read before the write has gaps: the checks cannot be trusted; nothing sent
        device,       // the device refused a command
        lost,         // an exchange got no valid reply
        read_back,    // the read back failed
        other_value,  // a value read back otherwise than written
        file,         // a saved configuration could not be written; nothing saved
        audit,        // the audit trail could not be written: nothing sent after that
    };
    std::vector<WriteItem> items;  // in the order they were (or would have been) sent
    // Read back with the items: what the module's refresh relations tie to a written item, not an item itself.
    std::vector<std::u16string> refreshed;
    std::vector<WriteAnswer> answers;
    Stop stop = Stop::none;
    std::string why;    // why it stopped, one line without the subcommand; empty when it did not
    std::string error;  // the link's or the file's own message, for a lost exchange or a file not written
    bool sent = false;  // whether anything went to the device (or the file) before it stopped
    bool complete() const { return stop == Stop::none; }
};

struct WriteOptions {
    // After each command: `items` reads back what it carried, the unit variables of those and what the refresh
    // relations tie to them; `everything` reads every value again (another host may have changed the rest),
    // falling back to `items` when the full read fails.
    enum class ReadBack { items, everything } read_back = ReadBack::items;
    // Told of each item once its outcome is final, in order: a transaction cut short has said what it did.
    std::function<void(const WriteItem&)> on_item;
    // Only the checks: each item's verdict and the stop they give, nothing sent or saved, nothing reported; what
    // a question before the write is asked after.
    bool check_only = false;
};

// Writes the values by the rule above. The model ends with what the device holds (or the file, saved). A device
// in the universal view (session.universal()) is written by the same steps through the universal commands: tag,
// descriptor, date (command 18, together), message (17), final_assembly_number (19) and polling_address (6,
// last), each read back and compared with what the reply echoed.
WriteResult write_transaction(DeviceSession& session, const std::vector<WriteRequest>& requests,
                              const std::string& lang, const WriteOptions& options = {});

// What the last full read could not give, in one phrase in `lang`: "command 13 (NAME) answered response code 32
// (busy) (and 2 more)"; empty for a complete read.
std::string unread_summary(DeviceSession& session, const std::string& lang);

// The item as the command line reports it: "written: NAME = VALUE" (the display beside it where it rounds:
// "(shown as 8 s)"), "refused: NAME: WHY", "unknown: NAME: WHY" or "not written: NAME: not sent".
std::string item_line(const WriteItem& item, qvr::refhost::HostModel& model, ValueTexts& texts);

}  // namespace ddhost
