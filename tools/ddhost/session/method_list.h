// Which methods a technician runs and which are valid now: one answer for list, run, tree and the page.
#pragma once

#include <qvr/refhost/model.h>

#include <string>
#include <string_view>
#include <vector>

namespace ddhost {

// The methods the module runs itself: the pre- and post-edit actions its variables name, and the abort methods
// its methods add as their run starts. Run on their own they send what belongs to that edit or abort, so they are
// not offered to a technician. Finding the abort methods runs every method dry in `scratch`, which it changes:
// a model of its own.
std::vector<std::u16string> methods_run_by_module(qvr::refhost::HostModel& model, qvr::refhost::HostModel& scratch);

// The methods a technician runs on their own, in registration order: every method but those above.
std::vector<std::u16string> methods_to_run(qvr::refhost::HostModel& model,
                                           const std::vector<std::u16string>& run_by_module);

struct MethodValidity {
    bool valid = true;
    // When not valid: what the module's condition looks at, in words ("Simulation mode = Off"); empty when it
    // looks at nothing the host could name.
    std::string condition;
};

// Whether the method is valid now, as the module computes it with the values the model holds; one that fails to
// compute counts as valid, as the page and the tree have always taken it.
bool method_valid(qvr::refhost::HostModel& model, std::u16string_view method);

// The same, and when it is not, the condition in words: what a refusal to run it says.
MethodValidity method_validity(qvr::refhost::HostModel& model, std::u16string_view method, const std::string& lang);

}  // namespace ddhost
