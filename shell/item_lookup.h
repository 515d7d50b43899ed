// The item of a kind with a given name, through one index per kind built on first use.
#pragma once

#include "shell/items.h"
#include "shell/name_index.h"

namespace qvr::module {

template <class Item, std::span<const Item> (*Table)()>
const Item* find_item(BSTR name) {
    static const NameIndex<Item> index(Table());
    return index.find(name);
}

// How many items each kind has, counted from its list here: the lists stay out of shell/items.h, which every
// subsystem includes.
inline constexpr size_t kVariableCount = 0
#define QVR_VARIABLE(tag, validity) +1
#include "variables/variables.def"
    ;
inline constexpr size_t kCommandCount = 0
#define QVR_COMMAND(number, tag) +1
#include "commands/commands.def"
    ;
inline constexpr size_t kMenuCount = 0
#define QVR_MENU(tag) +1
#include "presentation/menus.def"
    ;
inline constexpr size_t kMethodCount = 0
#define QVR_METHOD(tag) +1
#include "methods/methods.def"
    ;
inline constexpr size_t kArrayCount = 0
#define QVR_ARRAY(tag) +1
#include "presentation/arrays.def"
    ;
inline constexpr size_t kCollectionCount = 0
#define QVR_COLLECTION(tag) +1
#include "presentation/collections.def"
    ;
inline constexpr size_t kUnitRelationCount = 0
#define QVR_UNIT_RELATION(tag) +1
#include "presentation/unit_relations.def"
    ;
inline constexpr size_t kRefreshRelationCount = 0
#define QVR_REFRESH_RELATION(tag) +1
#include "presentation/refresh_relations.def"
    ;

// Every kind fits its index, so that no lookup falls back to comparing names in order.
static_assert(kVariableCount <= NameIndex<VariableItem>::kCapacity);
static_assert(kCommandCount <= NameIndex<CommandItem>::kCapacity);
static_assert(kMenuCount <= NameIndex<MenuItem>::kCapacity);
static_assert(kMethodCount <= NameIndex<MethodItem>::kCapacity);
static_assert(kArrayCount <= NameIndex<ArrayItem>::kCapacity);
static_assert(kCollectionCount <= NameIndex<CollectionItem>::kCapacity);
static_assert(kUnitRelationCount <= NameIndex<UnitRelationItem>::kCapacity);
static_assert(kRefreshRelationCount <= NameIndex<RefreshRelationItem>::kCapacity);

inline const VariableItem* find_variable(BSTR name) { return find_item<VariableItem, variable_items>(name); }
inline const CommandItem* find_command(BSTR name) { return find_item<CommandItem, command_items>(name); }
inline const MenuItem* find_menu(BSTR name) { return find_item<MenuItem, menu_items>(name); }
inline const MethodItem* find_method(BSTR name) { return find_item<MethodItem, method_items>(name); }
inline const ArrayItem* find_array(BSTR name) { return find_item<ArrayItem, array_items>(name); }
inline const CollectionItem* find_collection(BSTR name) { return find_item<CollectionItem, collection_items>(name); }
inline const UnitRelationItem* find_unit_relation(BSTR name) {
    return find_item<UnitRelationItem, unit_relation_items>(name);
}
inline const RefreshRelationItem* find_refresh_relation(BSTR name) {
    return find_item<RefreshRelationItem, refresh_relation_items>(name);
}

}  // namespace qvr::module
