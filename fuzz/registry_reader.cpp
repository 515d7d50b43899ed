// libFuzzer target: the component registry file's reader. Any text is either a registry document or refused
// with one line saying where and why; a document read writes back to text that reads as the same document.
#include "platform/src/registry_file.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <tuple>

namespace {

using namespace qvr::detail;

[[noreturn]] void finding(const std::string& what) {
    std::fprintf(stderr, "registry reader: %s\n", what.c_str());
    std::abort();
}

bool same(const RegistryDoc& a, const RegistryDoc& b) {
    const auto class_fields = [](const ClassRecord& c) {
        return std::tie(c.progid, c.clsid, c.module, c.threading_model, c.typelib);
    };
    const auto lib_fields = [](const TypeLibRecord& l) {
        return std::tie(l.libid, l.name, l.major, l.minor, l.module);
    };
    if (a.classes.size() != b.classes.size() || a.typelibs.size() != b.typelibs.size()) return false;
    for (size_t i = 0; i < a.classes.size(); ++i)
        if (class_fields(a.classes[i]) != class_fields(b.classes[i])) return false;
    for (size_t i = 0; i < a.typelibs.size(); ++i)
        if (lib_fields(a.typelibs[i]) != lib_fields(b.typelibs[i])) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    RegistryDoc doc;
    std::string cause;
    if (!registry_from_text(text, &doc, &cause)) {
        if (cause.empty() || cause.find_first_of("\r\n") != std::string::npos) finding("cause not one line: " + cause);
        // A text that is no JSON names a byte inside it (or its end) and a cause.
        constexpr std::string_view kNotJson = "not JSON at byte ";
        if (cause.starts_with(kNotJson) &&
            (std::strtoul(cause.c_str() + kNotJson.size(), nullptr, 10) > size || cause.ends_with(": ")))
            finding("JSON error outside the text of " + std::to_string(size) + " bytes or without a cause: " + cause);
        if (!doc.classes.empty() || !doc.typelibs.empty()) finding("a refused text left records behind");
        return 0;
    }
    const std::string written = registry_to_text(doc);
    RegistryDoc again;
    if (!registry_from_text(written, &again, &cause)) finding("its own text is refused: " + cause + "\n" + written);
    if (!same(doc, again)) finding("the text written reads as another document:\n" + written);
    return 0;
}
