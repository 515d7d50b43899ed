#include "model/hart_identity.h"

#include "format/text_lang.h"
#include "format/tree_format.h"

#include <qvr/refhost/dump.h>

#include <cstdio>

namespace ddhost {

namespace {

using namespace qvr::refhost;

std::string number(int64_t n) {
    char text[48];
    std::snprintf(text, sizeof text, "%lld (0x%02llX)", static_cast<long long>(n), static_cast<unsigned long long>(n));
    return text;
}

// An enumeration's values with their texts; else the one value a range allows; else the range.
std::string stated_values(const HostVarType& type) {
    std::string out;
    for (const auto& e : type.enum_values) {
        const int32_t value = e.value && e.value->value ? *e.value->value : e.key;
        const std::string text =
            e.value && e.value->description ? qvr::to_utf8(pick_language(*e.value->description, "en")) : std::string();
        out += (out.empty() ? "" : ", ") + number(value) + (text.empty() ? "" : " " + text);
    }
    if (!type.enum_values.empty()) return type.enum_values.size() == 1 ? out : "one of " + out;
    const auto lo = type.min_values.find(0), hi = type.max_values.find(0);
    if (lo == type.min_values.end() || hi == type.max_values.end()) return "not stated by the module";
    const auto min = integer_of(*lo->second), max = integer_of(*hi->second);
    if (!min || !max) return "not stated by the module";
    if (*min == *max) return std::to_string(*min);
    return std::to_string(*min) + " to " + std::to_string(*max);
}

}  // namespace

std::vector<std::pair<std::string, std::string>> hart_identity(const LoadedModule& module) {
    struct Row {
        const char* what;
        const char16_t* variable;
    };
    constexpr Row rows[] = {
        {"manufacturer id", u"manufacturer_id"},
        {"device type", u"device_type"},
        {"device revision", u"transmitter_revision"},
    };
    std::vector<std::pair<std::string, std::string>> out;
    HostModel model(module.data_model);
    if (HRESULT hr = model.init(); FAILED(hr)) {
        out.emplace_back("HART identity", "<registration failed: " + hresult_text(hr) + ">");
        return out;
    }
    for (const Row& r : rows) {
        std::string text;
        if (!model.find<HostVariable>(r.variable)) {
            text = "not described (no variable " + qvr::to_utf8(r.variable) + ")";
        } else if (const auto typed = model.compute_var_type(r.variable); !typed || !typed->type_descriptor()) {
            text = "<error " + hresult_text(model.last_error()) + ">";
        } else {
            text = stated_values(*typed->type_descriptor());
        }
        out.emplace_back(r.what, text);
    }
    return out;
}

}  // namespace ddhost
