// The item tables: for every kind, the items in registration (and dispatch) order with their procedures.
// Each subsystem folder defines the tables of its kinds; the shell registers and dispatches from them.
// A null procedure does nothing: the object comes back as it was.
#pragma once

#include "shell/host_access.h"

#include <cstddef>
#include <span>

// The name an item registers under, made from the token of its list line so that the two cannot differ:
// the tag itself, or for the names the host reserves its "__QVR__" prefix before the rest.
#define QVR_ITEM_NAME(tag) u"" #tag
#define QVR_RESERVED_NAME(name) u"__QVR__" #name

namespace qvr::module {

template <class Obj>
using Proc = void (*)(const Ctx& ctx, Obj* obj);

// A method body: (Kernel, ComponentModel, Name, Obj = the method's registry entry, InAbort).
using BodyProc = void (*)(const Ctx& ctx, BSTR name, IHostItemEntry** entry, bool in_abort);

struct VariableItem {
    const char16_t* name;
    Proc<IHostVariable> attrs;
    Proc<IHostVariable> validity;
};
struct CommandItem {
    const char16_t* name;
    Proc<IHostCommand> attrs;
};
struct MenuItem {
    const char16_t* name;
    Proc<IHostMenu> attrs;
};
struct MethodItem {
    const char16_t* name;
    Proc<IHostMethod> attrs;
    Proc<IHostMethod> validity;
    BodyProc body;
};
struct ArrayItem {
    const char16_t* name;
    Proc<IHostArray> attrs;
};
struct CollectionItem {
    const char16_t* name;
    Proc<IHostCollection> attrs;
};
struct UnitRelationItem {
    const char16_t* name;
    Proc<IHostUnitRelation> attrs;
};
struct RefreshRelationItem {
    const char16_t* name;
    Proc<IHostRefreshRelation> attrs;
};

// Defined in variables/, commands/, presentation/ and methods/; each table holds its kind's count of items.
std::span<const VariableItem> variable_items();
std::span<const CommandItem> command_items();
std::span<const MenuItem> menu_items();
std::span<const MethodItem> method_items();
std::span<const ArrayItem> array_items();
std::span<const CollectionItem> collection_items();
std::span<const UnitRelationItem> unit_relation_items();
std::span<const RefreshRelationItem> refresh_relation_items();

// The method-body dispatch by name for abort processing: an unknown name does nothing.
void run_method_body(const Ctx& ctx, BSTR name, IHostItemEntry** obj, bool in_abort);

}  // namespace qvr::module
