// --fail-at N [--fail-with CODE]: the N-th host call that the module makes in the operation shown fails with
// CODE, so that a fault position can be reproduced from the command line.
#pragma once

#include "ddhost.h"

#include <qvr/refhost/model.h>

#include <optional>
#include <string>

namespace ddhost {

struct Fault {
    int at = 0;
    HRESULT code = E_FAIL;
};

// The fault asked for (--fail-at, --fail-with), if any.
std::optional<Fault> fault_option(const Options& opt);

// A --fail-with CODE: a name such as E_OUTOFMEMORY or S_FALSE, or hexadecimal (0x80004005). UsageError for
// anything else, and for S_OK, which injects nothing.
HRESULT fault_code(const std::string& code);

// Counts the module's host calls from here on, the chosen one failing.
void arm(qvr::refhost::HostModel& model, const std::optional<Fault>& fault);

// What became of the fault, for the line that reports the operation: "; host call 3 answered E_FAIL:
// IHostVariable.Label(...)", or that the operation made fewer calls. Empty without a fault.
std::string fault_outcome(const qvr::refhost::HostModel& model, const std::optional<Fault>& fault);

}  // namespace ddhost
