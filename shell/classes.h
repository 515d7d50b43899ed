// Creation of the module's objects: its two classes and their class factory.
#pragma once

#include <qvr/com.h>
#include <qvr/ptr.h>

#include <utility>

namespace qvr::module {

// A new object, built from args, answering riid in *ppv, or a failure with *ppv null.
template <class T, class... Args>
HRESULT create_object(REFIID riid, void** ppv, Args&&... args) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    auto object = qvr::ComPtr<T>::adopt(T::create(std::forward<Args>(args)...));
    if (!object) return E_OUTOFMEMORY;
    return object->QueryInterface(riid, ppv);
}

HRESULT create_kernel_information(REFIID riid, void** ppv);
HRESULT create_data_model(REFIID riid, void** ppv);

}  // namespace qvr::module
