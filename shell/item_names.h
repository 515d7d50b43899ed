// The registered name of every item, generated from the lists, so that an item that refers to another names it
// through the compiler: name::level_damping, where a misspelt string literal was found by a test at best.
#pragma once

#include "shell/items.h"

namespace qvr::module::name {

#define QVR_VARIABLE(tag, validity) inline constexpr char16_t tag[] = QVR_ITEM_NAME(tag);
#define QVR_RESERVED_VARIABLE(tag, reserved, validity) inline constexpr char16_t tag[] = QVR_RESERVED_NAME(reserved);
#include "variables/variables.def"

#define QVR_COMMAND(number, tag) inline constexpr char16_t tag[] = QVR_ITEM_NAME(tag);
#include "commands/commands.def"

#define QVR_MENU(tag) inline constexpr char16_t tag[] = QVR_ITEM_NAME(tag);
#define QVR_RESERVED_MENU(tag, reserved) inline constexpr char16_t tag[] = QVR_RESERVED_NAME(reserved);
#include "presentation/menus.def"

#define QVR_METHOD(tag) inline constexpr char16_t tag[] = QVR_ITEM_NAME(tag);
#define QVR_RESERVED_METHOD(tag, reserved) inline constexpr char16_t tag[] = QVR_RESERVED_NAME(reserved);
#include "methods/methods.def"

#define QVR_ARRAY(tag) inline constexpr char16_t tag[] = QVR_ITEM_NAME(tag);
#include "presentation/arrays.def"

#define QVR_COLLECTION(tag) inline constexpr char16_t tag[] = QVR_ITEM_NAME(tag);
#include "presentation/collections.def"

#define QVR_UNIT_RELATION(tag) inline constexpr char16_t tag[] = QVR_ITEM_NAME(tag);
#include "presentation/unit_relations.def"

#define QVR_REFRESH_RELATION(tag) inline constexpr char16_t tag[] = QVR_ITEM_NAME(tag);
#include "presentation/refresh_relations.def"

}  // namespace qvr::module::name
