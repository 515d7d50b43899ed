// ddhost trace KIND NAME: every call the module makes on host objects while it computes one item.
#include "cli/fault.h"
#include "cli/names.h"
#include "model/loaded_model.h"

#include <cstdio>

namespace ddhost {

int cmd_trace(const Options& opt) {
    if (opt.positional.size() != 2) throw UsageError{"trace wants KIND NAME"};
    const std::string& word = opt.positional[0];
    const std::string& name = opt.positional[1];
    const int32_t kind = kind_of_word(word, opt.lang);

    const std::optional<Fault> fault = fault_option(opt);
    LoadedModule module = load_module(opt);
    std::vector<std::string> lines;
    std::string outcome;
    HRESULT hr = S_OK;
    {
        auto model = build_model(module, opt);
        const std::u16string item = item_by_word(*model, kind, name, opt.lang);
        // Tracing starts after the item is looked up, so the trace holds only the calls made while
        // it is computed and checked, not those of the lookup.
        model->enable_trace(true);
        arm(*model, fault);
        hr = model->recompute(kind, item);
        // A successful recompute still fails if the item's validity does not compute; hr then
        // takes the model's last error.
        if (SUCCEEDED(hr) && kind == HOST_KIND_VARIABLE && !model->compute_var_validity(item)) hr = model->last_error();
        if (SUCCEEDED(hr) && kind == HOST_KIND_METHOD && !model->compute_method_validity(item))
            hr = model->last_error();
        model->enable_trace(false);
        lines = model->trace_lines();
        outcome = fault_outcome(*model, fault);
    }
    for (const std::string& line : lines) std::printf("%s\n", line.c_str());
    std::fflush(stdout);
    // With a fault armed, the result is reported even on success, as "returned", with the fault's
    // outcome after it.
    if (FAILED(hr) || fault)
        std::fprintf(stderr, "ddhost: computing %s \"%s\" %s %s%s\n", word.c_str(), name.c_str(),
                     FAILED(hr) ? "failed:" : "returned", qvr::refhost::hresult_text(hr).c_str(), outcome.c_str());
    // The exit status follows hr alone: an armed fault whose computation succeeded still exits 0.
    return FAILED(hr) ? 1 : 0;
}

}  // namespace ddhost
