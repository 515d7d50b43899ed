// ddhost trace KIND NAME: every call the module makes on host objects while it computes one item.
#include "fault.h"
#include "loaded_model.h"

#include <cstdio>

namespace ddhost {

namespace {
// The command-line words trace accepts for each item kind.
struct KindName {
    const char* word;
    int32_t kind;
};
constexpr KindName kKinds[] = {
    {"variable", HOST_KIND_VARIABLE},          {"command", HOST_KIND_COMMAND},
    {"menu", HOST_KIND_MENU},                  {"method", HOST_KIND_METHOD},
    {"array", HOST_KIND_ARRAY},                {"collection", HOST_KIND_COLLECTION},
    {"unit", HOST_KIND_UNIT_RELATION},         {"refresh", HOST_KIND_REFRESH_RELATION},
};
}  // namespace

int cmd_trace(const Options& opt) {
    if (opt.positional.size() != 2) throw UsageError{"trace wants KIND NAME"};
    const std::string& word = opt.positional[0];
    const std::string& name = opt.positional[1];
    int32_t kind = -1;
    // There is no break, but the words are distinct, so at most one entry matches.
    for (const KindName& k : kKinds)
        if (word == k.word) kind = k.kind;
    if (kind < 0)
        throw UsageError{"unknown kind \"" + word +
                         "\": give variable, command, menu, method, array, collection, unit or refresh"};

    const std::optional<Fault> fault = fault_option(opt);
    LoadedModule module = load_module(opt);
    std::vector<std::string> lines;
    std::string outcome;
    HRESULT hr = S_OK;
    {
        auto model = build_model(module, opt);
        const std::u16string item = qvr::from_utf8(name);
        // An item that is not registered under this kind is a usage error before tracing starts,
        // so no trace is printed for it.
        if (!model->find_entry(item, kind)) throw UsageError{"unknown " + word + " \"" + name + "\""};
        // Tracing covers the recompute and the validity checks below, and nothing else.
        model->enable_trace(true);
        arm(*model, fault);
        hr = model->recompute(kind, item);
        // For a variable or method, a successful compute that then proves invalid takes the
        // model's last error as its result.
        if (SUCCEEDED(hr) && kind == HOST_KIND_VARIABLE && !model->compute_var_validity(item))
            hr = model->last_error();
        if (SUCCEEDED(hr) && kind == HOST_KIND_METHOD && !model->compute_method_validity(item))
            hr = model->last_error();
        model->enable_trace(false);
        lines = model->trace_lines();
        outcome = fault_outcome(*model, fault);
    }
    for (const std::string& line : lines) std::printf("%s\n", line.c_str());
    std::fflush(stdout);
    // The stderr line appears on failure, or whenever a fault was armed, even if computing
    // succeeded; only a failed HRESULT gives exit 1.
    if (FAILED(hr) || fault)
        std::fprintf(stderr, "ddhost: computing %s \"%s\" %s %s%s\n", word.c_str(), name.c_str(),
                     FAILED(hr) ? "failed:" : "returned", qvr::refhost::hresult_text(hr).c_str(), outcome.c_str());
    return FAILED(hr) ? 1 : 0;
}

}  // namespace ddhost
