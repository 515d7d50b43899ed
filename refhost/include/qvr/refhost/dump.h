// The model as one JSON object (the dump contract of ddhost).
#pragma once

#include <qvr/refhost/model.h>

#include <string>
#include <vector>

namespace qvr::refhost {

struct DumpSource {
    IKernelInformation* info = nullptr;       // the "module" block; left out when null
    const QvrVersionInfo* version = nullptr;  // its "version" block; left out when null
};

// Computes every registered item that is not computed yet on its own object (variables then also get
// ComputeVarValidity, methods ComputeMethodValidity) and prints the model: every list in registration
// order, a key only when the module wrote that attribute, a reference as {"name", "kind"} or null.
// A failing computation does not stop the dump: what was written is printed and the failure is listed
// under a top-level "errors" key (left out when there is none), and into `failures` when given as
// 'ComputeVarAttrs of variable "tag": E_FAIL'. Pretty-printed, 2-space indent, UTF-8.
QVR_HOST_API std::string dump_json(HostModel& model, const DumpSource& source = {},
                                   std::vector<std::string>* failures = nullptr);

// JSON text helpers shared by the tools.
QVR_HOST_API std::string json_quote(std::u16string_view text);
QVR_HOST_API std::string json_quote(std::string_view utf8);

}  // namespace qvr::refhost
