// Creation of the module's two classes, for the class factory.
#pragma once

#include <qvr/com.h>
#include <qvr/ptr.h>

namespace qvr::module {

// A new object answering riid in *ppv, or a failure with *ppv null.
template <class T>
HRESULT create_object(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    auto object = qvr::ComPtr<T>::adopt(T::create());
    if (!object) return E_OUTOFMEMORY;
    return object->QueryInterface(riid, ppv);
}

HRESULT create_kernel_information(REFIID riid, void** ppv);
HRESULT create_data_model(REFIID riid, void** ppv);

}  // namespace qvr::module
