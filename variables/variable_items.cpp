// The variables of variables.def in registration order, with their attribute and validity procedures.
#include "shell/items.h"
#include "variables/entries.h"

namespace qvr::module {

namespace {

using namespace var;

// The validity procedure that a list line names: none, or the rule that the variable's steps open with.
template <const Steps&>
constexpr Proc<IHostVariable> always_valid = nullptr;
template <const Steps& S>
constexpr Proc<IHostVariable> validity_rule = validity<S>;

}  // namespace

std::span<const VariableItem> variable_items() {
    static constexpr VariableItem items[] = {
#define QVR_VARIABLE(tag, rule) {QVR_ITEM_NAME(tag), attributes<entry::tag>, rule<entry::tag>},
#define QVR_RESERVED_VARIABLE(tag, name, rule) {QVR_RESERVED_NAME(name), attributes<entry::tag>, rule<entry::tag>},
#include "variables/variables.def"
    };
    return items;
}

}  // namespace qvr::module
