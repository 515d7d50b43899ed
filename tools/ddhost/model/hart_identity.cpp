/*
 * Builds the HART identity texts for a module and for a device. `hart_identity` reads three fixed
 * variables through a freshly registered model and renders each one's enumeration or range as a
 * row. `identity_words` and `mismatch_words` word a device's identity, or why the module does not
 * describe it. They use tool texts in a translated language and otherwise fall back to the
 * library's English text.
 */
#include "model/hart_identity.h"

#include "format/text_lang.h"
#include "format/tool_texts.h"
#include "format/tree_format.h"

#include <qvr/refhost/dump.h>

#include <cstdio>

namespace ddhost {

namespace {

using namespace qvr::refhost;

// Prints the value in decimal and in hex, e.g. 17 gives "17 (0x11)". A negative value is cast to
// unsigned, so -1 shows all sixteen hex digits, which still fits the 48-byte buffer.
std::string number(int64_t n) {
    char text[48];
    std::snprintf(text, sizeof text, "%lld (0x%02llX)", static_cast<long long>(n), static_cast<unsigned long long>(n));
    return text;
}

// An enumeration's values with their texts; else the one value a range allows; else the range.
std::string stated_values(const HostVarType& type) {
    std::string out;
    for (const auto& e : type.enum_values) {
        // An entry's own stated value wins over its map key.
        const int32_t value = e.value && e.value->value ? *e.value->value : e.key;
        const std::string text =
            e.value && e.value->description ? qvr::to_utf8(pick_language(*e.value->description, "en")) : std::string();
        // Entries are joined with ", ", and an entry without a description shows only its number.
        out += (out.empty() ? "" : ", ") + number(value) + (text.empty() ? "" : " " + text);
    }
    // A lone entry is shown bare; two or more read "one of 1 (0x01) A, 2 (0x02) B".
    if (!type.enum_values.empty()) return type.enum_values.size() == 1 ? out : "one of " + out;
    // Only the bounds stored under key 0 are consulted, and both must be present.
    const auto lo = type.min_values.find(0), hi = type.max_values.find(0);
    if (lo == type.min_values.end() || hi == type.max_values.end()) return "not stated by the module";
    const auto min = integer_of(*lo->second), max = integer_of(*hi->second);
    if (!min || !max) return "not stated by the module";
    // Equal bounds mean the range allows one value, e.g. min 5 and max 5 give "5" rather than "5
    // to 5".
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
    // A separate model is registered here, so the caller's model is not touched.
    HostModel model(module.data_model);
    // When registration fails, one row reports it in place of the three identity rows.
    if (HRESULT hr = model.init(); FAILED(hr)) {
        out.emplace_back("HART identity", "<registration failed: " + hresult_text(hr) + ">");
        return out;
    }
    for (const Row& r : rows) {
        std::string text;
        // The existence check comes before any computation, so a variable the module lacks is told
        // apart from one whose type fails to compute.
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

std::string identity_words(HostModel& model, const qvr::hart::DeviceIdentity& device, std::string_view lang) {
    // An untranslated language gets the library's own English wording unchanged.
    if (!translated(lang)) return qvr::hart::identity_text(model, device);
    const auto names = qvr::hart::identity_names(model, device);
    // An empty name stays empty, so no bare " ()" is appended.
    const auto named = [](const std::string& name) { return name.empty() ? name : " (" + name + ")"; };
    return tool_text(Tx::identity_words, lang,
                     {std::to_string(device.manufacturer_id), named(names.manufacturer), device.device_type_text(),
                      named(names.device_type)});
}

std::string mismatch_words(qvr::hart::CommandEngine& engine, const qvr::hart::DeviceIdentity& device,
                           std::string_view lang) {
    if (!translated(lang)) return qvr::hart::description_mismatch(engine, device);
    using Kind = qvr::hart::Mismatch::Kind;
    // The device revisions the module describes: none, one, or "FIRST to LAST".
    const auto revisions = [&](const std::optional<std::pair<int64_t, int64_t>>& range) {
        if (!range) return tool_text(Tx::range_none, lang);
        if (range->first == range->second) return std::to_string(range->first);
        return tool_text(Tx::range_to, lang, {std::to_string(range->first), std::to_string(range->second)});
    };
    std::string out;
    for (const qvr::hart::Mismatch& m : qvr::hart::description_mismatches(engine, device)) {
        // Mismatches are joined with ", ", and the result is empty when there are none.
        if (!out.empty()) out += ", ";
        switch (m.kind) {
            case Kind::make: {
                const std::string own = identity_words(engine.model(), device, lang);
                // The device's own identity is always named; the module's stated identity is added
                // only when it states one.
                out += m.stated
                           ? tool_text(Tx::mismatch_make, lang, {own, identity_words(engine.model(), *m.stated, lang)})
                           : tool_text(Tx::mismatch_no_make, lang, {own});
                break;
            }
            case Kind::universal_revision:
                out += tool_text(
                    Tx::mismatch_universal, lang,
                    {std::to_string(device.universal_revision),
                     m.stated_revision ? std::to_string(*m.stated_revision) : tool_text(Tx::none_known, lang)});
                break;
            case Kind::device_revision:
                out += tool_text(Tx::mismatch_device, lang,
                                 {std::to_string(device.device_revision), revisions(m.stated_range)});
                break;
        }
    }
    return out;
}

}  // namespace ddhost
