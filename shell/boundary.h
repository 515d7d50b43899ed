// The interface boundary: a failing host call (HostError) becomes the operation's HRESULT.
#pragma once

#include "shell/host_access.h"

#include <new>

namespace qvr::module {

// Only the host's error and exhausted memory are turned into results; anything else is a defect and propagates.
template <class F>
HRESULT at_boundary(F&& body) {
    try {
        body();
        return S_OK;
    } catch (const HostError& e) {
        return e.hr;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

}  // namespace qvr::module
