#include "shell/references.h"

#include <string>

namespace qvr::module {

void report(const Ctx& ctx, const char16_t* location, const char16_t* what) {
    const Bstr message(std::u16string(location) + u": " + what);
    ComPtr<IHostMessageList> messages;
    check(ctx.model->get_Messages(messages.put()));
    check(use(messages)->Add(message.get()));
}

bool is_variable_kind(int32_t kind) { return kind == HOST_KIND_VARIABLE; }

ComPtr<IHostArray> array_of(const Ctx& ctx, const char16_t* array) {
    auto ref = make_ref(array, HOST_KIND_ARRAY);
    ComPtr<IHostArray> registered;
    check(ctx.kernel->Array(ref.get(), registered.put()));
    ComPtr<IHostItemEntry> entry;
    check(use(registered)->get_Entry(entry.put()));
    ComPtr<IHostArray> as_array;
    check(use(entry)->get_AsArray(as_array.put()));
    return as_array;
}

namespace {

ComPtr<IHostItemEntry> element_at(const Ctx& ctx, const ComPtr<IHostArray>& array, const Variant& index) {
    ComPtr<IHostItemEntry> element;
    check(ctx.kernel->ArrayElement(use(array), *index, element.put()));
    return element;
}

ComPtr<IHostItemRef> ref_of(const ComPtr<IHostItemEntry>& entry) {
    ComPtr<IHostItemRef> ref;
    check(use(entry)->get_Ref(ref.put()));
    return ref;
}

// The element's reference, or a report and null when the array has no such element.
ComPtr<IHostItemRef> element_ref(const Ctx& ctx, const ComPtr<IHostArray>& array, const Variant& index,
                                 const char16_t* location) {
    auto element = element_at(ctx, array, index);
    if (!element) {
        report(ctx, location, kEvaluatesToNothing);
        return nullptr;
    }
    return ref_of(element);
}

}  // namespace

ComPtr<IHostItemRef> pv_member(const Ctx& ctx, const char16_t* member, const char16_t* location,
                               bool (*kind_ok)(int32_t), const char16_t* kind_message) {
    auto array = array_of(ctx, u"dynamic_variables");
    auto element = element_at(ctx, array, Variant::i4(1));
    ComPtr<IHostItemEntry> found;
    if (!element) {
        report(ctx, location, kEvaluatesToNothing);
    } else {
        ComPtr<IHostCollection> collection;
        check(element->get_AsCollection(collection.put()));
        check(ctx.kernel->CollectionMember(use(collection), text(member).get(), found.put()));
    }
    if (!found) {
        report(ctx, location, kEvaluatesToNothing);
        return nullptr;
    }
    auto ref = ref_of(found);
    int32_t kind = 0;
    check(use(ref)->get_Kind(&kind));
    if (!kind_ok(kind)) {
        report(ctx, location, kind_message);
        return nullptr;
    }
    return ref;
}

ComPtr<IHostItemRef> indexed_element(const Ctx& ctx, const char16_t* array, const char16_t* index_variable,
                                     const char16_t* location) {
    // The array resolves before the index variable is read.
    auto resolved = array_of(ctx, array);
    return element_ref(ctx, resolved, value_of(ctx, index_variable), location);
}

ComPtr<IHostItemRef> fixed_element(const Ctx& ctx, const char16_t* array, int32_t index, const char16_t* location) {
    return element_ref(ctx, array_of(ctx, array), Variant::i4(index), location);
}

}  // namespace qvr::module
