// What a person entering a value needs to see: the variable's unit and what it allows.
#pragma once

#include <qvr/refhost/model.h>

#include <string>
#include <string_view>

namespace ddhost {

// The unit of a variable in one language: from the unit relation that lists it (the unit variable's text), else
// its constant unit; empty when it has none.
std::string unit_of(qvr::refhost::HostModel& model, std::u16string_view variable, const std::string& lang);

// What the type allows, as one line: "one of: 0 OFF, 1 ON", "from 0 to 100", "up to 8 characters"; empty when the
// type states nothing.
std::string allowed_values(const qvr::refhost::HostVarType* type, const std::string& lang);

}  // namespace ddhost
