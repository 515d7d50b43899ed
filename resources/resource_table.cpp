// The resources this module file carries: its two icons, the maker's string and the version block.
// Hosts read them through the exported table without running any of the module's code.
#include "resources/icon_art.h"
#include "shell/module_ids.h"

#include <qvr/objects.h>

#include <iterator>

namespace qvr::module {
namespace {

constexpr auto kMakerIcon = art::maker_monogram();
constexpr auto kDeviceIcon = art::device_tank();

constexpr QvrIconImage kManufacturerImage{kMakerIcon.width, kMakerIcon.height, 24, kMakerIcon.pixels.data()};
constexpr QvrIconImage kDeviceImage{kDeviceIcon.width, kDeviceIcon.height, 24, kDeviceIcon.pixels.data()};

constexpr char16_t kMakerString[] = u"KORVENDALMATIC";

constexpr QvrVersionString kVersionStrings[] = {
    {u"CompanyName", kManufacturerName},
    {u"ProductName", kDeviceName},
    {u"FileVersion", u"1.04.0188"},
    {u"ProductVersion", u"1.4.188.39"},
    {u"InternalName", u"QVR7E_2C_0305"},
    {u"OriginalFilename", kModuleFileName},
    // Present with an empty value: marks the module as one that registers itself.
    {u"OLESelfRegister", u""},
};

constexpr QvrVersionInfo kVersion{
    {1, 4, 188, 39}, {1, 4, 0, 188}, u"0409", u"04B0", kVersionStrings, std::size(kVersionStrings),
};

constexpr QvrResource kResources[] = {
    {QVR_RT_ICON, kManufacturerIconId, &kManufacturerImage},
    {QVR_RT_ICON, kDeviceIconId, &kDeviceImage},
    {QVR_RT_STRING, kMakerStringId, kMakerString},
    {QVR_RT_VERSION, kVersionResourceId, &kVersion},
};

}  // namespace
}  // namespace qvr::module

extern "C" {
__attribute__((visibility("default"))) extern const struct QvrResourceTable QvrResourceTable;
const struct QvrResourceTable QvrResourceTable {
    QVR_RESOURCE_MAGIC, std::size(qvr::module::kResources), qvr::module::kResources,
};
}
