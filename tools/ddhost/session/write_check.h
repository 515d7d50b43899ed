// What the module says about a value before ddhost writes it to the device: handling, validity, type, range
// and enumeration, computed for the device's values now.
#pragma once

#include <qvr/ptr.h>
#include <qvr/refhost/model.h>

#include <string>
#include <string_view>

namespace ddhost {

struct WriteCheck {
    std::string refusal;  // why the module refuses the value; empty when it takes it
    qvr::Variant value;   // the value as the variable holds it (a float for FLOAT, upper case for packed ASCII)
};

WriteCheck check_write(qvr::refhost::HostModel& model, std::u16string_view variable, const VARIANT& value,
                       const std::string& lang);

}  // namespace ddhost
