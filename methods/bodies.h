// The bodies of the methods of methods.def; each runs inside the frame of method_run.h.
#pragma once

#include "shell/items.h"

namespace qvr::module::methods {

// Each method's body, as the method table and the abort processing call it.
#define QVR_METHOD(tag) void tag(const Ctx& ctx, BSTR name, IHostItemEntry** entry, bool in_abort);
#include "methods/methods.def"

}  // namespace qvr::module::methods
