// ddhost help VARIABLE: a variable's label and the help text the module gives it, in the chosen language.
#include "cli/names.h"
#include "ddhost.h"
#include "format/entry_hint.h"
#include "format/tool_texts.h"
#include "format/value_texts.h"
#include "model/loaded_model.h"

#include <cstdio>

namespace ddhost {

using namespace qvr::refhost;

int cmd_help_item(const Options& opt, const std::string& word) {
    LoadedModule module = load_module(opt);
    auto model = build_model(module, opt);
    std::u16string name;
    try {
        name = item_by_word(*model, HOST_KIND_VARIABLE, word, opt.lang);
    } catch (const UsageError& e) {
        // A label several variables carry is refused as item_by_word words it; an unknown word may be either.
        if (e.message.rfind(tool_text(Tx::unknown_variable, opt.lang, {word}), 0) != 0) throw;
        throw UsageError{unknown_name(Tx::unknown_subcommand_or_variable, word,
                                      registered_names(*model, HOST_KIND_VARIABLE), opt.lang,
                                      registered_labels(*model, HOST_KIND_VARIABLE)) +
                         tool_text(Tx::help_lists_both, opt.lang, {"ddhost --help", "ddhost list variable"})};
    }
    auto var = model->computed<HostVariable>(name);
    if (!var) throw OperationError{"help: the module cannot compute " + qvr::to_utf8(name)};
    ValueTexts texts(*model, opt.lang);
    std::string out = qvr::to_utf8(name) + " (" + texts.label(name, *var) + ")\n";
    const std::string help = texts.pick(var->help);
    out += "  " + (help.empty() ? tool_text(Tx::no_help_text, opt.lang) : help) + "\n";
    // What the type says, with or without a help text: the values it takes, in its unit, or that it is read only.
    const std::string unit = unit_of(*model, name, opt.lang);
    if (const std::string allowed = allowed_values(var->type_descriptor(), opt.lang); !allowed.empty())
        out += "  " + tool_text(Tx::allowed, opt.lang, {allowed + (unit.empty() ? "" : " " + unit)}) + "\n";
    if (var->handling_written() && !var->handling[HOST_HANDLING_WRITE].value_or(false))
        out += "  (" + tool_text(Tx::ro, opt.lang) + ")\n";
    std::fputs(out.c_str(), stdout);
    return 0;
}

}  // namespace ddhost
