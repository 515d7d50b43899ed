/*
 * Builds the single view of one module variable that both `read --json` and the page's menus show.
 * item_view takes the variable as the session's model has computed it, fills its texts through
 * ValueTexts, works out read/write access and the first reason it cannot be written, and attaches
 * an editor from editor_of only when there is no such reason. item_json turns the view into the
 * one JSON form, with editor_json for the editor and text_or_null mapping empty texts to null.
 */
#include "session/item_view.h"

#include "format/tool_texts.h"
#include "format/tree_format.h"
#include "format/value_texts.h"
#include "format/value_types.h"

#include <algorithm>
#include <cmath>

namespace ddhost {

using namespace qvr::refhost;
using qvr::ComPtr;

namespace {

// Returns nullopt for a variable without a type descriptor or with a type code not listed below,
// so such a variable gets no editor even when writable.
std::optional<ItemEditor> editor_of(const HostVariable& var, const ValueTexts& texts) {
    const HostVarType* type = var.type_descriptor();
    if (!type) return std::nullopt;
    ItemEditor out;
    switch (type->code.value_or(-1)) {
        case HOST_TYPE_ENUMERATED:
            out.kind = ItemEditor::Kind::enumeration;
            // Only entries with a value and a description become options; the option's number
            // falls back to the entry key when the value has none.
            for (const auto& e : type->enum_values)
                if (e.value && e.value->description)
                    out.options.emplace_back(e.value->value.value_or(e.key), texts.pick(e.value->description));
            return out;
        case HOST_TYPE_PACKED_ASCII:
            out.kind = ItemEditor::Kind::text;
            // The length comes from text_length; 0 when the type gives none.
            out.length = text_length(*type).value_or(0);
            return out;
        case HOST_TYPE_DATE:
            out.kind = ItemEditor::Kind::date;
            return out;
        case HOST_TYPE_FLOAT:
        case HOST_TYPE_UNSIGNED:
        case HOST_TYPE_INDEX: {
            // Kind stays number (the default): FLOAT allows fractions, UNSIGNED and INDEX take
            // integers only.
            out.integer = type->code != HOST_TYPE_FLOAT;
            out.decimal_comma = decimal_comma(texts.lang());
            // The lowest and highest bound of the type's ranges; the transaction's check decides within them.
            double min = INFINITY, max = -INFINITY;
            // Takes the union's outer bounds: ranges [0,10] and [20,30] give min 0 and max 30.
            // With no ranges the values stay at ±INFINITY, isfinite rejects them, and min and max
            // remain unset.
            for (const ValueRange& r : type_ranges(*type)) min = std::min(min, r.min), max = std::max(max, r.max);
            if (std::isfinite(min)) out.min = min;
            if (std::isfinite(max)) out.max = max;
            return out;
        }
        default:
            return std::nullopt;
    }
}

// The words of an enumeration or bit value, or of a diagnostic code: what `read` puts in brackets.
std::string words_of(const HostVariable& var, const ValueTexts& texts) {
    const HostVarType* type = var.type_descriptor();
    std::string text;
    // When the type is neither kind of enumeration, or its text comes out empty, the diagnostic
    // words are used instead.
    if (type && type->code == HOST_TYPE_ENUMERATED) text = texts.enum_text(*type, *var.value).value_or("");
    if (type && type->code == HOST_TYPE_BIT_ENUMERATED) text = texts.set_bits_text(*type, *var.value);
    return text.empty() ? texts.diagnostic_words(var) : text;
}

nlohmann::ordered_json text_or_null(const std::string& text) {
    return text.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(text);
}

nlohmann::ordered_json editor_json(const ItemEditor& e) {
    nlohmann::ordered_json out;
    switch (e.kind) {
        case ItemEditor::Kind::enumeration:
            out["kind"] = "enum";
            out["options"] = nlohmann::ordered_json::array();
            for (const auto& [value, text] : e.options) out["options"].push_back({{"value", value}, {"text", text}});
            break;
        case ItemEditor::Kind::text:
            // Packed ASCII always gets this fixed character set and pattern; only the length
            // varies.
            out = {{"kind", "text"}, {"length", e.length}, {"charset", "packed-ascii"}, {"pattern", "[ -_]*"}};
            break;
        case ItemEditor::Kind::date:
            out = {{"kind", "date"}, {"min", "1900-01-01"}, {"max", "2155-12-31"}};
            break;
        case ItemEditor::Kind::number:
            out = {{"kind", "number"}, {"integer", e.integer}, {"decimal_comma", e.decimal_comma}};
            // The bounds go through value_json as doubles, so they share the JSON number form of
            // item values.
            if (e.min) out["min"] = value_json(*qvr::Variant::r8(*e.min));
            if (e.max) out["max"] = value_json(*qvr::Variant::r8(*e.max));
            break;
    }
    return out;
}

}  // namespace

ItemView item_view(DeviceSession& session, std::u16string_view name, ValueTexts& texts, bool read_only_item) {
    HostModel& model = session.model();
    ItemView out;
    out.name = qvr::to_utf8(name);
    // A null result means the model does not compute this name; the view then carries only the
    // name and `missing`.
    ComPtr<HostVariable> var = model.computed<HostVariable>(name);
    if (!var) {
        out.missing = true;
        return out;
    }
    const std::string& lang = texts.lang();
    out.label = texts.label(name, *var);
    out.value = value_json(*var->value);
    out.empty = var->value->vt == VT_EMPTY;
    out.unit = texts.unit_text(name, *var);
    out.text = words_of(*var, texts);
    out.display = texts.value_text(*var);
    out.plain = texts.plain_text(*var);
    out.exact = texts.exact_text(*var);
    // No validity answer counts as valid.
    out.valid = model.compute_var_validity(name).value_or(true);
    out.help = texts.pick(var->help);
    if (const HostVarType* type = var->type_descriptor(); type && type->code == HOST_TYPE_BIT_ENUMERATED)
        out.bits = texts.set_bits(*type, *var->value);

    // An explicit read or write handling wins; when it is absent, the default is allowed only if
    // the variable has no written handling at all.
    out.access.read = var->handling[HOST_HANDLING_READ].value_or(!var->handling_written());
    out.access.write = var->handling[HOST_HANDLING_WRITE].value_or(!var->handling_written());
    // Why it cannot be written, the first reason that holds. A saved configuration takes the settings it holds.
    const OfflineDevice* file = session.offline();
    // The first reason that holds wins: handling, then menu read-only, then no command that writes
    // it, then an offline file lacking the setting.
    if (!out.access.write)
        out.access.why = tool_text(Tx::read_only_handling, lang);
    else if (read_only_item)
        out.access.why = tool_text(Tx::read_only_in_menu, lang);
    else if (!session.engine().write_carrier(name).has_value())
        out.access.why = tool_text(Tx::no_carrier, lang);
    else if (file && !file->holds_setting(name))
        out.access.why = tool_text(Tx::not_in_file, lang, {file->path()});
    // An editor is attached only when no reason was found.
    if (out.access.why.empty()) out.editor = editor_of(*var, texts);
    return out;
}

nlohmann::ordered_json item_json(const ItemView& item) {
    // A missing item carries only kind, name and missing.
    nlohmann::ordered_json out = {{"kind", "variable"}, {"name", item.name}};
    if (item.missing) {
        out["missing"] = true;
        return out;
    }
    out["label"] = item.label;
    out["value"] = item.value;
    out["unit"] = text_or_null(item.unit);
    out["text"] = text_or_null(item.text);
    out["display"] = item.display;
    out["plain"] = item.plain;
    out["exact"] = text_or_null(item.exact);
    out["valid"] = item.valid;
    // The page's older spelling of access, kept beside it.
    out["read_only"] = !item.access.why.empty();
    out["write_only"] = item.access.write && !item.access.read;
    out["access"] = {{"read", item.access.read}, {"write", item.access.write}, {"why", text_or_null(item.access.why)}};
    out["help"] = text_or_null(item.help);
    // edit is null when the item cannot be written or its type has no editor.
    out["edit"] = item.editor ? editor_json(*item.editor) : nlohmann::ordered_json(nullptr);
    out["bits"] = item.bits;
    return out;
}

}  // namespace ddhost
