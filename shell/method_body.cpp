// The method-body dispatch by name that the abort processing of running methods uses.
#include "shell/item_lookup.h"

namespace qvr::module {

void run_method_body(const Ctx& ctx, BSTR name, IHostItemEntry** obj, bool in_abort) {
    const MethodItem* method = find_method(name);
    if (method && method->body) method->body(ctx, name, obj, in_abort);
}

}  // namespace qvr::module
