/*
 * Resolves the reference expressions of command data items against the host kernel. A named array
 * or collection is looked up through a reference of its kind, its registry entry is fetched and
 * viewed again as that kind, and only that view is handed to IHostKernel.ArrayElement or
 * CollectionMember. Every host call goes through check. A lookup that finds nothing is not a
 * failed call: it appends one evaluation message to the model's message list and yields null. The
 * only state involved is the Ctx each caller passes in.
 */
#include "shell/references.h"

#include <string>

namespace qvr::module {

// The message list is fetched on every report, so messages appear in the order the reports are
// made; loc(2801, 22) with kEvaluatesToNothing reads "7e\\2c\\0305\\Nivorap:2801, 22: reference
// evaluates to Nothing".
void report(const Ctx& ctx, const Location& location, const char16_t* what) {
    const Bstr message(location_text(location) + u": " + what);
    ComPtr<IHostMessageList> messages;
    check(ctx.model->get_Messages(messages.put()));
    check(use(messages)->Add(message.get()));
}

// Passed to pv_member as kind_ok by the data-item checks; every other kind, a menu for one, gets
// kMustBeVariable.
bool is_variable_kind(int32_t kind) { return kind == HOST_KIND_VARIABLE; }

namespace {

// A registered array or collection as the kernel's element and member lookups take it: the kernel's lookup
// by reference, the registered object's entry, and that entry seen as the kind.
template <class I>
ComPtr<I> registered_as(const Ctx& ctx, const char16_t* name, int32_t kind,
                        HRESULT (IHostKernel::*lookup)(IHostItemRef*, I**), HRESULT (IHostItemEntry::*as)(I**)) {
    // The kernel's lookup takes a reference, so the name is first wrapped with the kind the caller
    // passes: HOST_KIND_ARRAY or HOST_KIND_COLLECTION.
    auto ref = make_ref(name, kind);
    ComPtr<I> registered;
    check((ctx.kernel->*lookup)(ref.get(), registered.put()));
    ComPtr<IHostItemEntry> entry;
    check(use(registered)->get_Entry(entry.put()));
    ComPtr<I> seen;
    check((use(entry)->*as)(seen.put()));
    return seen;
}

ComPtr<IHostItemEntry> member_at(const Ctx& ctx, const ComPtr<IHostCollection>& collection, const char16_t* member) {
    ComPtr<IHostItemEntry> found;
    // The member name is turned into a host string on each call; the kernel reports a missing
    // member as a null entry.
    check(ctx.kernel->CollectionMember(use(collection), text(member).get(), found.put()));
    return found;
}

ComPtr<IHostItemEntry> element_at(const Ctx& ctx, const ComPtr<IHostArray>& array, const Variant& index) {
    ComPtr<IHostItemEntry> element;
    check(ctx.kernel->ArrayElement(use(array), *index, element.put()));
    return element;
}

// Every registry entry has its reference: one missing is an unset object, not a reference to nothing.
ComPtr<IHostItemRef> ref_of(const ComPtr<IHostItemEntry>& entry) {
    ComPtr<IHostItemRef> ref;
    check(use(entry)->get_Ref(ref.put()));
    use(ref);
    return ref;
}

// The element's reference, or a report and null when the array has no such element.
ComPtr<IHostItemRef> element_ref(const Ctx& ctx, const ComPtr<IHostArray>& array, const Variant& index,
                                 const Location& location) {
    auto element = element_at(ctx, array, index);
    // A null entry here means the array has no element at this index; the caller gets null instead
    // of a reference.
    if (!element) {
        report(ctx, location, kEvaluatesToNothing);
        return nullptr;
    }
    return ref_of(element);
}

}  // namespace

ComPtr<IHostArray> array_of(const Ctx& ctx, const char16_t* array) {
    return registered_as(ctx, array, HOST_KIND_ARRAY, &IHostKernel::Array, &IHostItemEntry::get_AsArray);
}

ComPtr<IHostCollection> collection_of(const Ctx& ctx, const char16_t* collection) {
    return registered_as(ctx, collection, HOST_KIND_COLLECTION, &IHostKernel::Collection,
                         &IHostItemEntry::get_AsCollection);
}

ComPtr<IHostItemRef> member_ref(const Ctx& ctx, const ComPtr<IHostCollection>& collection, const char16_t* member) {
    return ref_of(member_at(ctx, collection, member));
}

ComPtr<IHostItemRef> pv_member(const Ctx& ctx, const char16_t* member, const Location& location,
                               bool (*kind_ok)(int32_t), const char16_t* kind_message) {
    // Element 1 is fixed: every primary-variable expression goes through dynamic_variables[1].
    auto array = array_of(ctx, u"dynamic_variables");
    auto element = element_at(ctx, array, Variant::i4(1));
    ComPtr<IHostItemEntry> found;
    // When element 1 is missing, found stays null, so the check below reports a second time: two
    // messages per expression.
    if (!element) {
        report(ctx, location, kEvaluatesToNothing);
    } else {
        ComPtr<IHostCollection> collection;
        check(element->get_AsCollection(collection.put()));
        found = member_at(ctx, collection, member);
    }
    if (!found) {
        report(ctx, location, kEvaluatesToNothing);
        return nullptr;
    }
    auto ref = ref_of(found);
    int32_t kind = 0;
    // The kind is read only after the member is known to exist, so a refused kind gives exactly
    // one message, kind_message.
    check(use(ref)->get_Kind(&kind));
    if (!kind_ok(kind)) {
        report(ctx, location, kind_message);
        return nullptr;
    }
    return ref;
}

ComPtr<IHostItemRef> indexed_element(const Ctx& ctx, const char16_t* array, const char16_t* index_variable,
                                     const Location& location) {
    // The array resolves before the index variable is read.
    auto resolved = array_of(ctx, array);
    // value_of reads the index variable on each call, so every indexed item of a command costs one
    // read of its own.
    return element_ref(ctx, resolved, value_of(ctx, index_variable), location);
}

ComPtr<IHostItemRef> fixed_element(const Ctx& ctx, const char16_t* array, int32_t index, const Location& location) {
    // The fixed index goes to the kernel as a 4-byte integer variant, like the index 1 in
    // pv_member.
    return element_ref(ctx, array_of(ctx, array), Variant::i4(index), location);
}

}  // namespace qvr::module
