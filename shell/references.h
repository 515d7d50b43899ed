// Resolution of the reference expressions that command data items and menu items carry, and the
// evaluation messages that a failed resolution leaves in the host's message list.
#pragma once

#include "shell/host_access.h"
#include "shell/location.h"

namespace qvr::module {

// The two endings of an evaluation message that commands use; menus add their own kind message.
inline constexpr const char16_t* kEvaluatesToNothing = u"reference evaluates to Nothing";
inline constexpr const char16_t* kMustBeVariable = u"reference must evaluate to variable";

// Appends "<location>: <what>" to IHostComponentModel.Messages at once; location_text spells the location.
void report(const Ctx& ctx, const Location& location, const char16_t* what);

// Accepts item kind 0 only: the check of data items.
bool is_variable_kind(int32_t kind);

// The array registered under `array` (kind 8), as IHostKernel.ArrayElement takes it:
// IHostKernel.Array, IHostArray.Entry, IHostItemEntry.AsArray.
ComPtr<IHostArray> array_of(const Ctx& ctx, const char16_t* array);

// The collection registered under `collection` (kind 9), as IHostKernel.CollectionMember takes it:
// IHostKernel.Collection, IHostCollection.Entry, IHostItemEntry.AsCollection.
ComPtr<IHostCollection> collection_of(const Ctx& ctx, const char16_t* collection);

// The reference of the collection's member `member`, without a kind check; the member must exist.
ComPtr<IHostItemRef> member_ref(const Ctx& ctx, const ComPtr<IHostCollection>& collection, const char16_t* member);

// `dynamic_variables[1].MEMBER`: element 1 of dynamic_variables, its collection member `member`, and that
// member's reference if kind_ok accepts its kind. A missing element reports kEvaluatesToNothing twice
// (once for the element, once for the member it cannot have), a missing member once, a refused kind
// reports kind_message; each failure gives null.
ComPtr<IHostItemRef> pv_member(const Ctx& ctx, const char16_t* member, const Location& location,
                               bool (*kind_ok)(int32_t), const char16_t* kind_message);

// `array[index_variable]`: the element that the index variable's current value selects (the variable is
// read once per call), its reference without a kind check; a missing element reports kEvaluatesToNothing
// once and gives null.
ComPtr<IHostItemRef> indexed_element(const Ctx& ctx, const char16_t* array, const char16_t* index_variable,
                                     const Location& location);

// `array[index]` for a fixed index: the element's reference; a missing element reports kEvaluatesToNothing
// once and gives null.
ComPtr<IHostItemRef> fixed_element(const Ctx& ctx, const char16_t* array, int32_t index, const Location& location);

}  // namespace qvr::module
