// Fixed identities of the module's two classes and its type library; hosts activate the classes by these.
#pragma once

#include <qvr/com.h>

namespace qvr::module {

constexpr CLSID CLSID_KernelInformation{0x7E2C0305, 0x0001, 0x4C11, {0xA5, 0x3B, 0x51, 0x76, 0x7E, 0x2C, 0x03, 0x05}};
constexpr CLSID CLSID_DDDataModel{0x7E2C0305, 0x0002, 0x4C11, {0xA5, 0x3B, 0x51, 0x76, 0x7E, 0x2C, 0x03, 0x05}};
constexpr GUID LIBID_Module{0x7E2C0305, 0x0003, 0x4C11, {0xA5, 0x3B, 0x51, 0x76, 0x7E, 0x2C, 0x03, 0x05}};

constexpr const char* kProgIdKernelInformation = "QVR7E_2C_0305.KernelInformation";
constexpr const char* kProgIdDDDataModel = "QVR7E_2C_0305.DDDataModel";
constexpr const char* kTypeLibName = "QVR7E_2C_0305";
constexpr uint16_t kTypeLibMajor = 1;
constexpr uint16_t kTypeLibMinor = 0;

// Names the module answers with and its version block carries.
constexpr const char16_t* kManufacturerName = u"Korvendalmatic";
constexpr const char16_t* kDeviceName = u"Nivoraptel S / QK 5x / V1.x";
// The module file's own name on this platform (a shared object, where the original setting had a
// dynamic-link library); like the original it does not follow a renamed file.
constexpr const char16_t* kModuleFileName = u"QVR7E_2C_0305.so";

// Resource ids carried in the module file.
constexpr int32_t kManufacturerIconId = 100;
constexpr int32_t kDeviceIconId = 101;
constexpr int32_t kMakerStringId = 1000;
constexpr int32_t kVersionResourceId = 1;

}  // namespace qvr::module
