// libFuzzer target: ddhost's --set value reader. Text it refuses is a UsageError; any other exception, a crash,
// or a value of a kind it does not hand out (an infinite or NaN number among them) is a finding.
#include "ddhost.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    qvr::Variant value;
    try {
        value = ddhost::parse_set_value(text);
    } catch (const ddhost::UsageError&) {
        return 0;
    }
    const VARIANT& v = *value;
    const bool handed_out = v.vt == VT_EMPTY || v.vt == VT_I4 || (v.vt == VT_BSTR && v.bstrVal) ||
                            (v.vt == VT_R8 && std::isfinite(v.dblVal));
    if (!handed_out) {
        std::fprintf(stderr, "parse_set_value gave a value of kind %d%s\n", v.vt,
                     v.vt == VT_R8 ? " that is not a finite number" : "");
        std::abort();
    }
    return 0;
}
