// What the module says about a value before ddhost writes it to the device: handling, validity, type, range
// and enumeration, computed for the device's values now.
#pragma once

#include <qvr/ptr.h>
#include <qvr/refhost/model.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ddhost {

struct WriteCheck {
    std::string refusal;  // why the module refuses the value; empty when it takes it
    qvr::Variant value;   // the value as the variable holds it (a float for FLOAT, upper case for packed ASCII)
};

WriteCheck check_write(qvr::refhost::HostModel& model, std::u16string_view variable, const VARIANT& value,
                       const std::string& lang);

// Why the number is outside every range the type gives, in `lang`: said of the variable ("is outside its range 0
// to 99") or, `alone`, of an entry ("outside its range 0 to 99"); empty when it is inside one (or there is none).
std::string outside_ranges(double value, const qvr::refhost::HostVarType& type, const std::string& lang,
                           bool alone = false);

// The variable that locks the device: the one whose change makes the device give write_protect anew (the
// module's refresh relations say which); none when the module has no such relation.
std::optional<std::u16string> lock_variable(qvr::refhost::HostModel& model);
// The first value of the lock (lock_variable) that makes `variable` writable, found by trying the lock's one
// range; nullopt when none does or the range is not one bounded run of values. The model's values are put back.
std::optional<qvr::Variant> opening_lock_value(qvr::refhost::HostModel& model, std::u16string_view variable,
                                               std::u16string_view lock);

// The items the module's refresh relations tie to a changed variable: what the device may hold anew once it
// changes (the variable itself among them where a relation says so).
std::vector<std::u16string> refreshed_by(qvr::refhost::HostModel& model, std::u16string_view changed);

// The settings `held` names that the device gives anew when `changed` changes, other than `changed` itself and
// the values whose unit it is (those keep their numbers and are renamed). A value saved before such a change
// was read under what `changed` was: it is compared and written only after `changed` is.
std::vector<std::u16string> follows_from(qvr::refhost::HostModel& model, std::u16string_view changed,
                                         const std::function<bool(std::u16string_view)>& held);

}  // namespace ddhost
