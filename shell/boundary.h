// The interface boundary: a failing host call (HostError) becomes the operation's HRESULT, and nothing else
// leaves the module either.
#pragma once

#include "shell/host_access.h"

#include <new>
#include <type_traits>

namespace qvr::module {

// Runs an operation's body, which returns its HRESULT or nothing (S_OK). A host error comes back unchanged,
// exhausted memory as E_OUTOFMEMORY, and any other exception, which only a defect can raise, as E_UNEXPECTED:
// a host cannot catch what crosses the binary boundary.
template <class F>
HRESULT at_boundary(F&& body) noexcept {
    try {
        if constexpr (std::is_same_v<std::invoke_result_t<F>, HRESULT>) {
            return body();
        } else {
            body();
            return S_OK;
        }
    } catch (const HostError& e) {
        return e.hr;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_UNEXPECTED;
    }
}

}  // namespace qvr::module
