/*
 * Compares two configurations setting by setting in the module's own words. Each side's values are
 * first set into the shared scratch model, and every setting is worded there; because B is worded
 * second, the model holds B's values afterwards. The comparison then walks A's settings in file
 * order, then B's leftovers, and sorts each into changed, only in A or only in B. The two
 * formatting functions read the same ChangeWords lists to produce either text lines or JSON.
 */
#include "archive/config_compare.h"

#include "format/tool_texts.h"
#include "format/value_texts.h"

#include <map>

namespace ddhost {

using namespace qvr::refhost;

namespace {

// Each setting of a side as the model words it with all of that side's values set.
std::map<std::string, ShownSetting> shown_side(HostModel& model, ValueTexts& texts, const Configuration& side) {
    // Every variable, setting or not, is set before any is worded, so a label or enumeration text
    // that depends on another variable sees the whole side; the result of each set is discarded.
    for (const ConfigEntry& e : side.variables) (void)model.set_value(qvr::from_utf8(e.name), *variant_of(e.value));
    std::map<std::string, ShownSetting> out;
    for (const ConfigEntry& e : side.variables) {
        // Only entries marked as settings are worded and returned; the other variables only feed
        // the model.
        if (!e.setting) continue;
        ShownSetting shown = shown_setting(model, texts, qvr::from_utf8(e.name));
        // A variable this module does not know (a file of another version): its value as stored.
        if (shown.text.empty() && !e.value.is_null()) {
            // A string keeps its text, and any other JSON value its serialized form; for example,
            // 4.5 becomes "4.5".
            shown.text = e.value.is_string() ? e.value.get<std::string>() : e.value.dump();
            shown.unit = e.unit.value_or("");
        }
        // A name repeated within one side keeps the wording of its last entry.
        out[e.name] = std::move(shown);
    }
    return out;
}

// Linear search for the first setting entry of that name, skipping non-settings of the same name;
// null means the side lacks it.
const ConfigEntry* setting_of(const Configuration& config, const std::string& name) {
    for (const ConfigEntry& e : config.variables)
        if (e.setting && e.name == name) return &e;
    return nullptr;
}

}  // namespace

ConfigComparison compare_configurations(HostModel& model, ValueTexts& texts, const Configuration& a,
                                        const Configuration& b) {
    const auto shown_a = shown_side(model, texts, a);
    const auto shown_b = shown_side(model, texts, b);
    ConfigComparison diff;
    // In the order of side A's file, then what B alone has in its order.
    for (const ConfigEntry& e : a.variables) {
        if (!e.setting) continue;
        // at() finds the name, because shown_side made an entry for every setting name of this
        // side.
        const ShownSetting& before = shown_a.at(e.name);
        const ConfigEntry* other = setting_of(b, e.name);
        if (!other) {
            diff.only_a.push_back({e.name, before.label, before, {}});
            continue;
        }
        const ShownSetting& after = shown_b.at(e.name);
        // A setting counts as changed when the stored value, the shown unit or the shown text
        // differs, so a different display wording for an equal value still appears.
        if (e.value != other->value || before.unit != after.unit || before.text != after.text)
            diff.changed.push_back({e.name, before.label, before, after});
    }
    // Each setting of B is looked up in A by name; names present in both were handled in the loop
    // above.
    for (const ConfigEntry& e : b.variables)
        if (e.setting && !setting_of(a, e.name)) {
            const ShownSetting& after = shown_b.at(e.name);
            diff.only_b.push_back({e.name, after.label, {}, after});
        }
    return diff;
}

std::vector<std::string> comparison_lines(const ConfigComparison& diff, const std::string& a_name,
                                          const std::string& b_name, const std::string& lang) {
    std::vector<std::string> out;
    // Changed settings come first, then those only in A and only in B, each naming its side by the
    // caller's label.
    for (const ChangeWords& c : diff.changed) out.push_back(change_line(c, lang));
    const auto one_side = [&](const ChangeWords& c, const ShownSetting& s, const std::string& side) {
        out.push_back(tool_text(Tx::change_only_in, lang, {side, c.label, value_words(s, lang), c.name}));
    };
    for (const ChangeWords& c : diff.only_a) one_side(c, c.before, a_name);
    for (const ChangeWords& c : diff.only_b) one_side(c, c.after, b_name);
    return out;
}

nlohmann::ordered_json comparison_json(const ConfigComparison& diff) {
    nlohmann::ordered_json out;
    out["changed"] = nlohmann::ordered_json::array();
    for (const ChangeWords& c : diff.changed) out["changed"].push_back(change_json(c));
    // `first` picks which half of a one-sided entry holds the value: `before` for only_a, `after`
    // for only_b.
    const auto one_side = [](const std::vector<ChangeWords>& list, bool first) {
        nlohmann::ordered_json all = nlohmann::ordered_json::array();
        for (const ChangeWords& c : list) {
            const ShownSetting& s = first ? c.before : c.after;
            all.push_back({{"name", c.name},
                           {"label", c.label},
                           {"value", s.text},
                           {"unit", s.unit.empty() ? nlohmann::json(nullptr) : nlohmann::json(s.unit)}});
        }
        return all;
    };
    out["only_a"] = one_side(diff.only_a, true);
    out["only_b"] = one_side(diff.only_b, false);
    return out;
}

}  // namespace ddhost
