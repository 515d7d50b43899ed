// The model as JSON: compute every registered item once, then print what the module wrote.
#include "json_tree.h"

#include <qvr/refhost/dump.h>
#include <qvr/refhost/module_file.h>

namespace qvr::refhost {

using detail::Json;

namespace {

// Converts the model's UTF-16 text to the UTF-8 string that the JSON tree stores. Every text field
// in the dump goes through here.
Json text(std::u16string_view s) { return to_utf8(s); }

// Maps the VARIANT kinds the dump can show to JSON scalars. Empty and null become JSON null,
// integers and booleans keep their kind, and a BSTR becomes text. Any other vt, such as a date or
// an array, prints the marker string "<unprintable>" instead of failing the dump.
Json variant_json(const VARIANT& v) {
    switch (v.vt) {
        case VT_EMPTY:
        case VT_NULL:
            return Json();
        case VT_I2:
            return v.iVal;
        case VT_I4:
            return v.lVal;
        case VT_UI1:
            return v.bVal;
        // A float prints as the double it widens to, unlike in trace lines.
        case VT_R4:
            return static_cast<double>(v.fltVal);
        case VT_R8:
            return v.dblVal;
        case VT_BOOL:
            // The value is compared against VARIANT_FALSE, so any nonzero VARIANT_BOOL prints
            // true, not only VARIANT_TRUE.
            return v.boolVal != VARIANT_FALSE;
        case VT_BSTR:
            return text(view_of(v.bstrVal));
        default:
            return "<unprintable>";
    }
}

// A null pointer prints null. Otherwise the object holds only the fields the module set, so a
// reference with neither name nor kind prints as {}.
Json ref_json(const ComPtr<HostItemRef>& ref) {
    if (!ref) return Json();
    Json j = Json::object();
    if (ref->name) j["name"] = text(*ref->name);
    if (ref->kind) j["kind"] = *ref->kind;
    return j;
}

Json ref_list_json(const std::vector<ComPtr<HostItemRef>>& refs) {
    Json j = Json::array();
    for (const auto& r : refs) j.push_back(ref_json(r));
    return j;
}

// Lists the indexes whose flag is set to true, in ascending order. An unset slot and an explicit
// false are both left out, so flags {unset, true, false, true} give [1, 3]. The index is cast to
// long long so that it prints as a signed JSON integer.
template <size_t N>
Json true_members(const std::array<std::optional<bool>, N>& flags) {
    Json j = Json::array();
    for (size_t i = 0; i < N; ++i)
        if (flags[i].value_or(false)) j.push_back(static_cast<long long>(i));
    return j;
}

// The sparse-map form of the same listing. Keys come out in ascending order because std::map is
// ordered, and keys mapped to false are dropped.
Json true_members(const std::map<int32_t, bool>& flags) {
    Json j = Json::array();
    for (const auto& [index, on] : flags)
        if (on) j.push_back(index);
    return j;
}

// Each set_ helper writes its key only when the optional holds a value. An absent field is
// therefore omitted from the dump rather than printed as null.
void set_text(Json& j, const char* key, const std::optional<std::u16string>& value) {
    if (value) j[key] = text(*value);
}

// Takes any optional-like value, so one helper serves every integer width the model uses.
void set_number(Json& j, const char* key, const auto& value) {
    if (value) j[key] = *value;
}

void set_bool(Json& j, const char* key, const std::optional<bool>& value) {
    if (value) j[key] = *value;
}

void set_ref(Json& j, const char* key, const std::optional<ComPtr<HostItemRef>>& ref) {
    if (ref) j[key] = ref_json(*ref);
}

// The description and help texts that values, elements and members carry.
void set_description(Json& j, const auto& object) {
    set_text(j, "description", object.description);
    set_text(j, "help", object.help);
}

// A written list object: null when set to nothing, else one value per item.
template <class L, class F>
void set_items(Json& j, const char* key, const std::optional<ComPtr<L>>& list, F item_json) {
    // An optional that was never written leaves the key out entirely. Together with the null case
    // below, a list has three distinct outputs: missing, null, or an array.
    if (!list) return;
    if (!*list) {
        j[key] = nullptr;
        return;
    }
    Json items = Json::array();
    // item_json is called once per item, in list order, so the array order matches the module's
    // list.
    for (const auto& item : (*list)->items) items.push_back(item_json(item));
    j[key] = std::move(items);
}

// ---- variables ----

Json bit_json(const HostVarType::BitEntry& entry) {
    // Prints one bit-enumeration entry. The entry's value object is dereferenced directly, so
    // every entry in bit_values must carry one.
    const HostBitEnumValue& bit = *entry.value;
    Json j = Json::object();
    set_number(j, "value", bit.value);
    set_description(j, bit);
    set_ref(j, "action", bit.action);
    // Like status_classes below, classes has three outcomes: omitted when unwritten, null when
    // written as nothing, else the indexes of its true flags.
    if (bit.classes) j["classes"] = *bit.classes ? true_members((*bit.classes)->flags) : Json();
    if (bit.status_classes) {
        const ComPtr<HostStatusClassSet>& status = *bit.status_classes;
        j["status_classes"] = status ? true_members(status->flags) : Json();
        if (status) {
            // Each output class always prints exactly two booleans, for flag indexes 0 and 1. An
            // index missing from the map prints false, and map entries at any other index do not
            // appear.
            set_items(j, "output_classes", status->output_classes, [](const ComPtr<HostOutputClass>& oc) {
                Json o = Json::object();
                set_number(o, "output", oc->output);
                Json flags = Json::array();
                for (int32_t f = 0; f < 2; ++f) {
                    auto it = oc->flags.find(f);
                    flags.push_back(it != oc->flags.end() && it->second);
                }
                o["flags"] = std::move(flags);
                return o;
            });
        }
    }
    return j;
}

Json type_json(const HostVarType& t) {
    Json j = Json::object();
    set_number(j, "code", t.code);
    set_number(j, "size", t.size);
    // The scaling factor goes through variant_json, so a non-numeric variant prints as text or as
    // the unprintable marker.
    if (t.scaling_factor) j["scaling_factor"] = variant_json(**t.scaling_factor);
    set_text(j, "display_format", t.display_format);
    set_text(j, "edit_format", t.edit_format);
    set_number(j, "numeric_option", t.numeric_option);
    // Only the limits stored under index 0 are printed, as "min" and "max". Limits under any other
    // index stay out of the dump.
    if (auto it = t.min_values.find(0); it != t.min_values.end()) j["min"] = variant_json(*it->second);
    if (auto it = t.max_values.find(0); it != t.max_values.end()) j["max"] = variant_json(*it->second);
    set_number(j, "largest_enum_value", t.largest_enum_value);
    set_number(j, "largest_bit_value", t.largest_bit_value);
    // The enumeration and bit lists print only when non-empty, so an empty list omits the key. An
    // entry whose own value is unset prints only its description and help.
    if (!t.enum_values.empty()) {
        Json list = Json::array();
        for (const auto& e : t.enum_values) {
            Json v = Json::object();
            set_number(v, "value", e.value->value);
            set_description(v, *e.value);
            list.push_back(std::move(v));
        }
        j["enum_values"] = std::move(list);
    }
    if (!t.bit_values.empty()) {
        Json list = Json::array();
        for (const auto& b : t.bit_values) list.push_back(bit_json(b));
        j["bit_values"] = std::move(list);
    }
    if (t.indexed_array) {
        const ComPtr<HostArray>& a = *t.indexed_array;
        // Prints the bound name of the referenced array rather than its contents. A reference
        // written as nothing prints null.
        j["indexed_array"] = a ? text(a->bound_name()) : Json();
    }
    // Follows the same three-state rule as set_items, but each element is a VARIANT pointer
    // printed through variant_json.
    if (t.index_values) {
        const ComPtr<HostIndexValueList>& list = *t.index_values;
        if (!list) {
            j["index_values"] = nullptr;
        } else {
            Json values = Json::array();
            for (const auto& v : list->values) values.push_back(variant_json(*v));
            j["index_values"] = std::move(values);
        }
    }
    return j;
}

Json actions_json(const HostVariable::ActionList& actions) {
    // An action list without a list object prints null. Otherwise each reference prints as
    // ref_json prints it.
    return actions.list ? ref_list_json(actions.list->items) : Json();
}

Json variable_json(const HostVariable& v) {
    Json j = Json::object();
    j["name"] = text(v.bound_name());
    set_text(j, "label", v.label);
    set_text(j, "help", v.help);
    // The class set is dereferenced directly, so every variable must have one. It is printed only
    // once the module has written it.
    if (v.classes->written()) j["classes"] = true_members(v.classes->flags);
    if (v.handling_written()) {
        Json h = Json::object();
        // Once handling was written, both keys always appear, and an unset flag prints as false.
        h["write"] = v.handling[HOST_HANDLING_WRITE].value_or(false);
        h["read"] = v.handling[HOST_HANDLING_READ].value_or(false);
        j["handling"] = std::move(h);
    }
    set_bool(j, "validity", v.validity);
    set_text(j, "constant_unit", v.constant_unit);
    if (v.pre_edit_actions) j["pre_edit_actions"] = actions_json(*v.pre_edit_actions);
    if (v.post_edit_actions) j["post_edit_actions"] = actions_json(*v.post_edit_actions);
    // The type has three outcomes. A type written as nothing prints null, a written type object
    // prints in full, and an unwritten type object or no type at all omits the key.
    if (v.type && !*v.type)
        j["type"] = nullptr;
    else if (v.type && (*v.type)->written())
        j["type"] = type_json(**v.type);
    return j;
}

// ---- commands ----

Json data_item_json(const ComPtr<HostDataItem>& item) {
    // Every field is optional, so a data item the module never filled in prints as {}.
    Json j = Json::object();
    set_number(j, "kind", item->kind);
    set_number(j, "constant", item->constant);
    set_ref(j, "ref", item->ref);
    set_number(j, "mask", item->mask);
    set_bool(j, "info", item->info_qualifier);
    set_bool(j, "index", item->index_qualifier);
    return j;
}

Json command_json(const HostCommand& c) {
    Json j = Json::object();
    j["name"] = text(c.bound_name());
    set_number(j, "number", c.number);
    set_number(j, "operation", c.operation);
    // Transactions without items omit the key. Within a transaction, the request and the reply are
    // each missing, null, or an array, following set_items.
    if (!c.transactions->items.empty()) {
        Json list = Json::array();
        for (const auto& t : c.transactions->items) {
            Json tj = Json::object();
            set_number(tj, "number", t->number);
            set_items(tj, "request", t->request, data_item_json);
            set_items(tj, "reply", t->reply, data_item_json);
            list.push_back(std::move(tj));
        }
        j["transactions"] = std::move(list);
    }
    // Each response code prints its value, type and texts, and any of these may be absent.
    set_items(j, "response_codes", c.response_codes, [](const ComPtr<HostResponseCode>& rc) {
        Json r = Json::object();
        set_number(r, "value", rc->value);
        set_number(r, "type", rc->type);
        set_description(r, *rc);
        return r;
    });
    return j;
}

// ---- presentation ----

Json menu_json(const HostMenu& m) {
    Json j = Json::object();
    j["name"] = text(m.bound_name());
    set_text(j, "label", m.label);
    set_items(j, "items", m.items, [](const ComPtr<HostMenuItem>& item) {
        // Qualifier index 0 prints as DISPLAY_VALUE and index 1 as READ_ONLY, by direct lookup in
        // this two-entry table. A map holding only false entries prints an empty array, while an
        // empty map omits the key.
        static constexpr const char* names[] = {"DISPLAY_VALUE", "READ_ONLY"};
        Json i = Json::object();
        set_ref(i, "ref", item->ref);
        if (!item->qualifiers.empty()) {
            Json q = Json::array();
            for (const auto& [index, on] : item->qualifiers)
                if (on) q.push_back(names[index]);
            i["qualifiers"] = std::move(q);
        }
        return i;
    });
    return j;
}

Json method_json(const HostMethod& m) {
    Json j = Json::object();
    j["name"] = text(m.bound_name());
    set_text(j, "label", m.label);
    set_text(j, "help", m.help);
    // The same written-only class rule as for variables.
    if (m.classes->written()) j["classes"] = true_members(m.classes->flags);
    set_bool(j, "validity", m.validity);
    return j;
}

Json array_json(const HostArray& a) {
    Json j = Json::object();
    j["name"] = text(a.bound_name());
    set_items(j, "elements", a.elements, [](const ComPtr<HostArrayElement>& e) {
        Json ej = Json::object();
        set_number(ej, "index", e->index);
        set_ref(ej, "ref", e->ref);
        set_description(ej, *e);
        return ej;
    });
    return j;
}

Json collection_json(const HostCollection& c) {
    Json j = Json::object();
    j["name"] = text(c.bound_name());
    set_text(j, "label", c.label);
    set_items(j, "members", c.members, [](const ComPtr<HostMember>& m) {
        Json mj = Json::object();
        set_text(mj, "name", m->name);
        set_ref(mj, "ref", m->ref);
        set_description(mj, *m);
        return mj;
    });
    return j;
}

Json unit_relation_json(const HostUnitRelation& r) {
    Json j = Json::object();
    j["name"] = text(r.bound_name());
    set_ref(j, "unit_variable", r.unit_variable);
    // The relation lists hold references, so ref_json serves directly as the item printer.
    set_items(j, "items", r.items, ref_json);
    return j;
}

Json refresh_relation_json(const HostRefreshRelation& r) {
    Json j = Json::object();
    j["name"] = text(r.bound_name());
    set_items(j, "refreshed_items", r.refreshed_items, ref_json);
    set_items(j, "watched_items", r.watched_items, ref_json);
    return j;
}

// ---- module block ----

std::u16string read_text(HRESULT (IKernelInformation::*get)(BSTR*), IKernelInformation* info) {
    Bstr s;
    if (FAILED((info->*get)(s.put()))) return u"";
    return std::u16string(s.view());
}

Json module_json(const DumpSource& source) {
    IKernelInformation* info = source.info;
    Json j = Json::object();
    j["manufacturer_name"] = text(read_text(&IKernelInformation::get_ManufacturerName, info));
    j["device_name"] = text(read_text(&IKernelInformation::get_DeviceName, info));
    j["device_description"] = text(read_text(&IKernelInformation::get_DeviceDescription, info));
    j["external_help_file"] = text(read_text(&IKernelInformation::get_ExternalHelpFile, info));
    j["server_name"] = text(read_text(&IKernelInformation::get_ServerName, info));
    j["server_path"] = text(read_text(&IKernelInformation::get_ServerPath, info));
    j["local_version"] = text(read_text(&IKernelInformation::get_GetLocalVersion, info));
    Json menus = Json::object();
    // Ids 0 through 13 are always all present, keyed by their decimal text. A failed read resets s
    // to an empty Bstr, so that entry prints "".
    for (int32_t id = 0; id <= 13; ++id) {
        Bstr s;
        if (FAILED(info->get_StdMenuEntry(id, s.put()))) s = Bstr();
        menus[std::to_string(id)] = text(s.view());
    }
    j["std_menu_entries"] = std::move(menus);
    // The version block appears only when the source supplies version info.
    if (const QvrVersionInfo* v = source.version) {
        Json version = Json::object();
        version["file_version"] = version_text(v->file_version);
        version["product_version"] = version_text(v->product_version);
        Json strings = Json::object();
        // The loop ends at string_count or at once when the array pointer is null. A null key or
        // value prints as empty text. Assigning to a key that is already present replaces its
        // value, so with duplicate keys the later string wins.
        for (uint32_t i = 0; i < v->string_count && v->strings; ++i) {
            const QvrVersionString& s = v->strings[i];
            strings[to_utf8(s.key ? s.key : u"")] = text(std::u16string_view(s.value ? s.value : u""));
        }
        version["strings"] = std::move(strings);
        j["version"] = std::move(version);
    }
    return j;
}

// The kinds the dump computes: the name its errors show and the operation that computes one.
struct ComputedKind {
    int32_t kind;
    const char* name;
    const char* operation;
};
// computed_kind scans this table linearly by kind. An item whose kind is not listed is skipped by
// dump_json: it is neither computed nor reported.
constexpr ComputedKind computed_kinds[] = {
    {HOST_KIND_VARIABLE, "variable", "ComputeVarAttrs"},
    {HOST_KIND_COMMAND, "command", "ComputeCmdAttrs"},
    {HOST_KIND_MENU, "menu", "ComputeMenuAttrs"},
    {HOST_KIND_METHOD, "method", "ComputeMethodAttrs"},
    {HOST_KIND_REFRESH_RELATION, "refresh relation", "ComputeRefreshSpecifier"},
    {HOST_KIND_UNIT_RELATION, "unit relation", "ComputeUnitSpecifier"},
    {HOST_KIND_ARRAY, "array", "ComputeArrayAttrs"},
    {HOST_KIND_COLLECTION, "collection", "ComputeCollectionAttrs"},
};

const ComputedKind* computed_kind(int32_t kind) {
    for (const ComputedKind& k : computed_kinds)
        if (k.kind == kind) return &k;
    return nullptr;
}

// The operation is passed separately from kind.operation because validity failures are reported
// under their own operation names while keeping the item's kind name.
Json error_json(const std::u16string& name, const ComputedKind& kind, const char* operation, HRESULT hr) {
    Json e = Json::object();
    e["name"] = text(name);
    e["kind"] = kind.name;
    e["operation"] = operation;
    e["error"] = hresult_text(hr);
    return e;
}

}  // namespace

// Works in two passes. The first computes every entry whose kind is in the table and collects each
// failure. The second prints the registered items of each kind, so the printers see computed
// attributes. When failures is given, each failure is also appended as a line such as:
// ComputeVarAttrs of variable "x": followed by the HRESULT text.
std::string dump_json(HostModel& model, const DumpSource& source, std::vector<std::string>* failures) {
    Json errors = Json::array();
    auto failed = [&](const std::u16string& name, const ComputedKind& kind, const char* operation, HRESULT hr) {
        errors.push_back(error_json(name, kind, operation, hr));
        if (failures)
            failures->push_back(std::string(operation) + " of " + kind.name + " " + json_quote(name) + ": " +
                                hresult_text(hr));
    };
    for (const auto& entry : model.entries()) {
        const HostItem& item = entry->item();
        const ComputedKind* kind = computed_kind(item.item_kind);
        if (!kind) continue;
        const std::u16string name = item.bound_name();
        // A failed attribute computation does not stop the loop. The validity computation below is
        // still attempted for the same item.
        if (HRESULT hr = model.ensure_computed(kind->kind, name); FAILED(hr)) failed(name, *kind, kind->operation, hr);
        // Only variables and methods get a validity computation. These calls return bool, so the
        // reported HRESULT is read from model.last_error() straight after the failed call.
        if (kind->kind == HOST_KIND_VARIABLE && !model.compute_var_validity(name))
            failed(name, *kind, "ComputeVarValidity", model.last_error());
        if (kind->kind == HOST_KIND_METHOD && !model.compute_method_validity(name))
            failed(name, *kind, "ComputeMethodValidity", model.last_error());
    }

    Json root = Json::object();
    // module_json calls through source.info, so the module block is built only when that pointer
    // is non-null.
    if (source.info) root["module"] = module_json(source);
    // Each list entry is a pointer-like item that is dereferenced before printing. Because the
    // tree keeps insertion order, the root keys always come out in this code's order: module, the
    // eight kind lists, messages, then errors.
    auto list = [&](const char* key, auto items, auto to_json) {
        Json a = Json::array();
        for (const auto& item : items) a.push_back(to_json(*item));
        root[key] = std::move(a);
    };
    list("variables", model.registered<HostVariable>(), variable_json);
    list("commands", model.registered<HostCommand>(), command_json);
    list("menus", model.registered<HostMenu>(), menu_json);
    list("methods", model.registered<HostMethod>(), method_json);
    list("arrays", model.registered<HostArray>(), array_json);
    list("collections", model.registered<HostCollection>(), collection_json);
    list("unit_relations", model.registered<HostUnitRelation>(), unit_relation_json);
    list("refresh_relations", model.registered<HostRefreshRelation>(), refresh_relation_json);
    Json messages = Json::array();
    for (const auto& m : model.messages()) messages.push_back(text(m));
    root["messages"] = std::move(messages);
    // The errors key appears only when something failed, so a run without failures has no errors
    // key at all.
    if (!errors.empty()) root["errors"] = std::move(errors);

    std::string out;
    // The tree is printed with detail::print rather than Json::dump, so floats and strings get the
    // fixed text that print documents. The trailing newline ends the output.
    detail::print(out, root);
    out += '\n';
    return out;
}

}  // namespace qvr::refhost
