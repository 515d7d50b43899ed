/*
 * Builds item references and reads variables through the kernel: value_of asks variable_of for the
 * variable's kernel object, which looks it up with a new reference from make_ref, and every
 * failing host call throws HostError.
 */
#include "shell/host_access.h"

namespace qvr::module {

ComPtr<IHostItemRef> make_ref(const char16_t* name, int32_t kind) {
    auto ref = create<IHostItemRef>();
    check(ref->Set(text(name).get(), kind));
    return ref;
}

ComPtr<IHostVariable> variable_of(const Ctx& ctx, const char16_t* variable) {
    ComPtr<IHostVariable> var;
    check(ctx.kernel->Variable(make_ref(variable, HOST_KIND_VARIABLE).get(), var.put()));
    return var;
}

Variant value_of(const Ctx& ctx, const char16_t* variable) {
    Variant value;
    check(use(variable_of(ctx, variable))->get_Value(value.put()));
    return value;
}

bool value_equals(const Ctx& ctx, const char16_t* variable, int32_t constant) {
    return VariantEquals(*value_of(ctx, variable), *Variant::i4(constant));
}

}  // namespace qvr::module
