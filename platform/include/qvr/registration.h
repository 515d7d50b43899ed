// A module's self-registration seen without the registry file: how a host learns the classes a module file
// registers before (or without) registering it.
#pragma once

#include <qvr/com.h>

namespace qvr {

// Runs a self-registration (a module's DllRegisterServer) against an empty registry in memory, for the calling
// thread only: the registry file is neither read nor written. Passes each class it registered to `found` (its
// texts valid during the call) and answers what the registration answered; E_POINTER for a null function.
QVR_COM_API HRESULT RegistryCollect(HRESULT (*registration)(),
                                    void (*found)(const ClassRegistration& reg, void* context), void* context);

}  // namespace qvr
