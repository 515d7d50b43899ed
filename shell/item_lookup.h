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
