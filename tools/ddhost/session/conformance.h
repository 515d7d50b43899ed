// A device checked against its own description (ddhost conform): command 0 by its universal revision, every read
// command the module describes at every index value its request can carry, and, when asked, every write command
// sent with the values just read and read back. Each reply is judged by the module's command (response codes,
// layout, variable types); a device the module does not describe, or --universal, gets the universal commands
// only, judged by the host's own universal decoding and the module's universal tables.
#pragma once

#include "session/device_session.h"

#include <qvr/hart/device_identity.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace ddhost {

struct ConformCheck {
    enum class Outcome { passed, failed, skipped, locked };
    // What is checked: "reply", "response_code", "length", "value", "status_bits", "identity", "same_value",
    // "unit", "write", "read_back".
    std::string check;
    std::string item;  // the variable or field it is about; empty for the reply as a whole
    Outcome outcome = Outcome::passed;
    std::string expected, got;   // what the description allows and what came (got alone for a pass)
    std::string why;             // why it was skipped or locked
    std::vector<uint8_t> bytes;  // the reply's data field, response code and device status first
};

// One command at one index value, with its checks in the order they were made.
struct ConformCase {
    int command = 0;
    std::string name;
    std::optional<int32_t> index;
    std::string index_variable;
    std::vector<ConformCheck> checks;
    std::vector<uint8_t> reply;  // the read's reply, status bytes first, where one came
    bool failed() const;
};

struct ConformReport {
    qvr::hart::DeviceIdentity identity;
    std::string identity_text;  // the module's names for the make and type where it has them
    bool universal_only = false;
    std::string mismatch;  // why the module does not describe the device; empty when it does or --universal asked
    std::vector<ConformCase> cases;
    bool failed() const;
};

// The checks of a report by outcome.
struct ConformCounts {
    size_t checks = 0, passed = 0, failed = 0, skipped = 0, locked = 0;
};
ConformCounts count(const ConformReport& report);
// "N checks: N passed, N failed, N skipped, N locked" in `lang`.
std::string summary_text(const ConformCounts& n, const std::string& lang);
// Which view the device was checked by, and why, in `lang`.
std::string view_text(const ConformReport& report, bool universal_asked, const std::string& lang);
// The report as `conform --json` prints it and the page shows it; a run still going gives the cases so far.
nlohmann::ordered_json report_json(const ConformReport& report, bool universal_asked, const std::string& lang);

class Conformance {
public:
    // `session` is on a wire (made with --universal so that the in-process simulation is too). What the checks
    // say is in `lang`, the session's language when empty.
    Conformance(DeviceSession& session, bool universal_asked, bool writes, std::string lang = {});

    // The exchanges the run plans (read-backs counted), and how long they keep a line of `baud` bit/s.
    size_t planned() const { return planned_; }
    std::chrono::seconds line_time(unsigned baud);
    bool universal_only() const { return universal_only_; }

    // Runs every check; `before` is called before each command goes out with its number, index value and how
    // many exchanges went before.
    using Progress = std::function<void(int command, std::optional<int32_t> index, size_t done)>;
    ConformReport run(const Progress& before);
    // The same run a step at a time, for a caller that lets others use the session between steps: begin() gives
    // the report, step() adds one command's case (false once none is left), end() adds the checks across
    // commands. Each step uses the session throughout.
    ConformReport begin(const Progress& before);
    bool step(ConformReport& report);
    void end(ConformReport& report);

private:
    // One exchange the run plans: a read or write command at one index value, or one it never sends (and why).
    struct Step {
        enum class Kind { read, write, unsent } kind = Kind::read;
        qvr::hart::Carrier carrier;
        std::string why;
        size_t reply_bytes = 2;
        size_t request_bytes = 0;
        size_t exchanges = 1;  // a write's read-backs counted
    };
    // A value a reply carried, for the checks across commands.
    struct Seen {
        std::string name;
        std::string value;
        size_t case_index = 0;
        bool unit = false;  // a universal reply's unit of a value
    };
    struct Exchange {
        bool answered = false;
        std::vector<uint8_t> full;  // response code, device status, data
        std::string error;
    };

    Exchange ask(int command, std::span<const uint8_t> data);
    void plan_described();
    void plan_universal();
    void run_described(ConformReport& report, const Step& step);
    void run_write(ConformReport& report, const Step& step);
    void run_universal(ConformReport& report, const Step& step);
    bool judge_reply(ConformCase& c, const qvr::hart::Carrier& carrier, const std::vector<uint8_t>& full);
    void cross_check(ConformReport& report);

    DeviceSession& session_;
    qvr::hart::WireDevice& wire_;
    bool universal_only_ = false;
    bool writes_ = false;
    std::string lang_;
    std::vector<Step> steps_;
    size_t next_ = 0;  // the step to run next
    size_t planned_ = 0;
    size_t done_ = 0;
    Progress before_;
    std::vector<Seen> seen_;
    std::vector<uint8_t> identity_bytes_;  // command 0's data after the status bytes
    std::vector<uint8_t> tag_bytes_;       // command 13's first six data bytes: command 11's request
};

}  // namespace ddhost
