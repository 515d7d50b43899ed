#include "shell/host_access.h"

namespace qvr::module {

ComPtr<IHostItemRef> make_ref(const char16_t* name, int32_t kind) {
    auto ref = create<IHostItemRef>();
    check(ref->Set(text(name).get(), kind));
    return ref;
}

Variant value_of(const Ctx& ctx, const char16_t* variable) {
    auto ref = make_ref(variable, HOST_KIND_VARIABLE);
    ComPtr<IHostVariable> var;
    check(ctx.kernel->Variable(ref.get(), var.put()));
    Variant value;
    check(use(var)->get_Value(value.put()));
    return value;
}

bool value_equals(const Ctx& ctx, const char16_t* variable, int32_t constant) {
    return VariantEquals(*value_of(ctx, variable), *Variant::i4(constant));
}

}  // namespace qvr::module
