// What a transmitter checks before it takes a written value: the module's handling (the lock), its range and
// its enumeration, computed on the device's own state; and which code the command's list has for a refusal.
#pragma once

#include <qvr/hart/command_engine.h>
#include <qvr/refhost/model.h>

#include <string_view>

namespace qvr::hart::detail {

class DeviceRules {
public:
    DeviceRules(refhost::HostModel& model, CommandEngine& engine, int32_t command)
        : model_(model), engine_(engine), command_(command) {}

    // `preferred` when the command's response-code list has it, else `fallback` when it has that, else
    // `preferred`.
    int listed_or(int preferred, int fallback);

    // 0 when the device takes the value; 16 (or 7) when the module's handling makes the variable read-only
    // now (a lock-guarded setting while the lock is closed); 3 / 4 above / below its range; 2 outside its
    // enumeration or bits; 2 (or 6) for a date that is not a day of the calendar.
    int check_write(std::u16string_view variable, const VARIANT& value);

private:
    bool listed(int code);

    refhost::HostModel& model_;
    CommandEngine& engine_;
    int32_t command_;
};

}  // namespace qvr::hart::detail
