// Creation of the module's two classes, for the class factory.
#pragma once

#include <qvr/com.h>

namespace qvr::module {

// A new object answering riid in *ppv, or a failure with *ppv null.
HRESULT create_kernel_information(REFIID riid, void** ppv);
HRESULT create_data_model(REFIID riid, void** ppv);

}  // namespace qvr::module
