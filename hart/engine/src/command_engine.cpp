#include <qvr/hart/command_engine.h>

#include <qvr/hart/item_codec.h>

#include <algorithm>

namespace qvr::hart {

using refhost::HostCommand;
using refhost::HostModel;
using refhost::HostVariable;
using refhost::LayoutEntry;

namespace {

// Bytes a laid-out data field takes: one past its last placed byte.
size_t field_size(const std::vector<LayoutEntry>& layout) {
    int end = 0;
    for (const auto& e : layout)
        if (e.last) end = std::max(end, *e.last + 1);
    return static_cast<size_t>(end);
}

bool placed(const LayoutEntry& e) { return e.first && e.last && (e.constant || e.name); }

// Warnings (types 1 and 2 in the module's lists) and success carry data; everything else is an error.
bool error_type(int32_t type) { return type != 0 && type != 1 && type != 2; }

std::string command_text(int32_t number) { return "command " + std::to_string(number); }

// Calls visit(name) for each item of the command's request or reply that refers to an item, in order: what
// its layout can name. Laying a command out computes the type of every variable it carries, which a search for
// one variable need not do for the commands without it.
template <class F>
void for_each_reference(const HostCommand* command, bool reply, F&& visit) {
    if (!command || !command->transactions || command->transactions->items.empty()) return;
    const auto& last = *command->transactions->items.back();
    const auto& list = reply ? last.reply : last.request;
    if (!list || !*list) return;
    for (const auto& item : (*list)->items)
        if (item->ref && *item->ref && (*item->ref)->name) visit(*(*item->ref)->name);
}

// Calls visit(name) for each INDEX-qualified item of the command's request that refers to an item, as its layout
// would mark them.
template <class F>
void for_each_index_item(const HostCommand* command, F&& visit) {
    if (!command || !command->transactions || command->transactions->items.empty()) return;
    const auto& list = command->transactions->items.back()->request;
    if (!list || !*list) return;
    for (const auto& item : (*list)->items)
        if (item->kind.value_or(HOST_ITEM_REFERENCE) != HOST_ITEM_CONSTANT && item->index_qualifier.value_or(false) &&
            item->ref && *item->ref && (*item->ref)->name)
            visit(*(*item->ref)->name);
}

bool refers_to(const HostCommand* command, bool reply, std::u16string_view variable) {
    bool found = false;
    for_each_reference(command, reply, [&](const std::u16string& name) { found = found || name == variable; });
    return found;
}

}  // namespace

bool ResponseMeaning::error() const {
    if (code & 0x80) return true;  // a communication error summary
    if (listed && type) return error_type(*type);
    return code != 0 && code != 8;
}

ComPtr<HostCommand> CommandEngine::probe(const std::u16string& name) {
    // A fresh object leaves the registered command as the host computed it, and what the module says while
    // the engine lays a command out is not the host's business.
    const size_t messages = model_.message_list().texts.size();
    auto command = model_.compute_command(name, HostModel::Target::fresh);
    model_.message_list().texts.resize(messages);
    return command;
}

CommandEngine::CommandEngine(HostModel& model) : model_(model) {
    for (const auto& command : model_.registered<HostCommand>()) {
        const std::u16string name = command->bound_name();
        if (name.empty()) continue;
        const auto computed = probe(name);
        if (!computed || !computed->number || commands_.count(*computed->number)) continue;
        Known k;
        k.name = name;
        k.computed = computed;
        k.operation = computed->operation.value_or(-1);
        // The INDEX items are found without laying the request out (which computes the type of every item):
        // a command is laid out when an operation first needs it.
        for_each_index_item(computed.get(), [&](const std::u16string& index) {
            k.index_variables.push_back(index);
            k.index_objects.push_back(model_.find<HostVariable>(index));
        });
        // The command is computed once here: its layouts for the current index values come from this
        // computation rather than another.
        layouts_.try_emplace(layout_key(*computed->number, k), Layouts{computed, std::nullopt, std::nullopt});
        commands_.emplace(*computed->number, std::move(k));
    }
}

CommandEngine::LayoutKey CommandEngine::layout_key(int32_t number, const Known& k) const {
    LayoutKey key{number, {}};
    for (const auto& index : k.index_objects)
        key.second.push_back(index ? detail::whole_number(*index->value) : std::nullopt);
    return key;
}

std::vector<int32_t> CommandEngine::numbers() const {
    std::vector<int32_t> out;
    for (const auto& [number, k] : commands_) out.push_back(number);
    return out;
}

std::optional<std::u16string> CommandEngine::name(int32_t number) const {
    const auto it = commands_.find(number);
    if (it == commands_.end()) return std::nullopt;
    return it->second.name;
}

std::optional<int32_t> CommandEngine::operation(int32_t number) const {
    const auto it = commands_.find(number);
    if (it == commands_.end()) return std::nullopt;
    return it->second.operation;
}

CommandEngine::Layouts* CommandEngine::cached(int32_t number) {
    const auto it = commands_.find(number);
    if (it == commands_.end()) return nullptr;
    const Known& k = it->second;
    // The layout of an indexed command follows its index values: they are part of the key.
    auto key = layout_key(number, k);
    auto found = layouts_.find(key);
    if (found == layouts_.end()) found = layouts_.emplace(std::move(key), Layouts{probe(k.name), {}, {}}).first;
    return &found->second;
}

const std::vector<LayoutEntry>& CommandEngine::cached_layout(int32_t number, bool reply) {
    static const std::vector<LayoutEntry> none;
    Layouts* found = cached(number);
    if (!found) return none;
    Layouts& l = *found;
    auto& wanted = reply ? l.reply : l.request;
    if (!wanted) wanted = l.command ? refhost::layout(model_, *l.command, reply) : std::vector<LayoutEntry>{};
    return *wanted;
}

std::vector<LayoutEntry> CommandEngine::request_layout(int32_t number) { return cached_layout(number, false); }
std::vector<LayoutEntry> CommandEngine::reply_layout(int32_t number) { return cached_layout(number, true); }

Result<std::vector<uint8_t>> CommandEngine::encode(int32_t number, const std::vector<LayoutEntry>& layout) {
    std::vector<uint8_t> data(field_size(layout), 0);
    for (const auto& e : layout) {
        if (!placed(e)) return fail(command_text(number) + ": " + detail::item_text(e) + " has no known place");
        const Variant value = e.constant ? Variant() : model_.value(*e.name);
        if (auto r = detail::put_item(e, *value, data); !r) return fail(command_text(number) + ": " + r.error());
    }
    return data;
}

Result<std::vector<uint8_t>> CommandEngine::request(int32_t number) {
    if (!commands_.count(number)) return fail(command_text(number) + " is not one of the module's commands");
    return encode(number, cached_layout(number, false));
}

Result<void> CommandEngine::store_reply(int32_t number, std::span<const uint8_t> data) {
    if (!commands_.count(number)) return fail(command_text(number) + " is not one of the module's commands");
    if (data.size() < 2)
        return fail(command_text(number) + ": reply of " + std::to_string(data.size()) +
                    " data bytes, fewer than the two status bytes");
    model_.set_value(u"response_code", *Variant::i4(data[0]));
    model_.set_value(u"device_status", *Variant::i4(data[1]));
    const auto meaning_now = meaning(number, data[0]);
    // Whatever data an error reply carries is no value of the device.
    if (meaning_now && meaning_now->error()) return {};

    const auto& layout = cached_layout(number, true);
    const size_t needed = field_size(layout);
    if (data.size() < needed)
        return fail(command_text(number) + ": reply of " + std::to_string(data.size()) +
                    " data bytes, its layout needs " + std::to_string(needed));
    // Decode everything first, so that a bad reply stores nothing beyond the status bytes.
    std::vector<std::pair<std::u16string, Variant>> values;
    for (const auto& e : layout) {
        if (!placed(e)) return fail(command_text(number) + ": " + detail::item_text(e) + " has no known place");
        if (e.constant) continue;
        auto v = detail::get_item(e, data);
        if (!v) return fail(command_text(number) + ": " + v.error());
        values.emplace_back(*e.name, std::move(*v));
    }
    // The items were read for the index that was asked; a reply for another index would be misread.
    for (const auto& index : commands_.at(number).index_variables)
        for (const auto& [name, value] : values)
            if (name == index && !VariantEquals(*value, *model_.value(index)))
                return fail(command_text(number) + ": reply for " + to_utf8(index) + " " +
                            std::to_string(detail::whole_number(*value).value_or(-1)) + ", asked " +
                            std::to_string(detail::whole_number(*model_.value(index)).value_or(-1)));
    for (const auto& [name, value] : values) model_.set_value(name, *value);
    return {};
}

std::optional<ResponseMeaning> CommandEngine::meaning(int32_t number, int32_t code) {
    const auto it = commands_.find(number);
    if (it == commands_.end()) return std::nullopt;
    ResponseMeaning m;
    m.code = code;
    const auto& command = it->second.computed;
    if (command && command->response_codes && *command->response_codes)
        for (const auto& rc : (*command->response_codes)->items)
            if (rc->value == code) {
                m.listed = true;
                m.type = rc->type;
                m.description = rc->description.value_or(u"");
                break;
            }
    return m;
}

DecodedRequest CommandEngine::decode_request(int32_t number, std::span<const uint8_t> data) {
    DecodedRequest out;
    const auto it = commands_.find(number);
    if (it == commands_.end()) {
        out.response_code = 64;  // not implemented
        return out;
    }
    // Index items choose what follows them: set each as it is read, then lay the command out again.
    for (const auto& e : cached_layout(number, false)) {
        if (!e.index || !placed(e)) continue;
        auto v = detail::get_item(e, data);
        if (!v) {
            out.response_code = 5;
            return out;
        }
        model_.set_value(*e.name, **v);
    }
    const auto& layout = cached_layout(number, false);
    // An index that selects nothing leaves items of either side without a reference.
    const auto& reply = cached_layout(number, true);
    const auto unplaced = [](const std::vector<LayoutEntry>& l) { return !std::all_of(l.begin(), l.end(), placed); };
    if (unplaced(layout) || unplaced(reply)) {
        out.response_code = it->second.index_variables.empty() ? 6 : 2;
        return out;
    }
    if (data.size() < field_size(layout)) {
        out.response_code = 5;
        return out;
    }
    for (const auto& e : layout) {
        if (e.constant) continue;
        auto v = detail::get_item(e, data);
        if (!v) {
            // In range by the size check: only a value the type cannot hold gets here.
            out.response_code = 2;
            return out;
        }
        out.items.push_back({*e.name, std::move(*v), e.info, e.index});
    }
    return out;
}

Result<std::vector<uint8_t>> CommandEngine::reply(int32_t number, uint8_t response_code, uint8_t device_status,
                                                  bool with_items) {
    if (!commands_.count(number)) return fail(command_text(number) + " is not one of the module's commands");
    model_.set_value(u"response_code", *Variant::i4(response_code));
    model_.set_value(u"device_status", *Variant::i4(device_status));
    if (!with_items) return std::vector<uint8_t>{response_code, device_status};
    auto data = encode(number, cached_layout(number, true));
    if (!data) return data;
    // The status bytes are the reply's first two whatever the layout names there.
    if (data->size() < 2) data->resize(2);
    (*data)[0] = response_code;
    (*data)[1] = device_status;
    return data;
}

// ---- which command carries a variable ----

std::vector<Variant> CommandEngine::index_values(const std::u16string& index_variable) {
    const auto variable = model_.computed<HostVariable>(index_variable);
    const refhost::HostVarType* type = variable ? variable->type_descriptor() : nullptr;
    if (!type || !type->index_values || !*type->index_values) return {};
    return (*type->index_values)->values;
}

template <class F>
void CommandEngine::for_each_layout(int32_t number, F&& visit) {
    const Known& k = commands_.at(number);
    if (k.index_variables.empty()) {
        visit(Carrier{number, std::nullopt, std::nullopt});
        return;
    }
    // One index variable is all the module's indexed commands have; each of its values is tried in turn.
    const std::u16string& index = k.index_variables.front();
    const Variant saved = model_.value(index);
    for (const Variant& v : index_values(index)) {
        const auto n = detail::whole_number(*v);
        if (!n) continue;
        model_.set_value(index, *v);
        visit(Carrier{number, static_cast<int32_t>(*n), index});
    }
    model_.set_value(index, *saved);
}

std::vector<Carrier> CommandEngine::read_carriers(std::u16string_view variable) {
    std::vector<std::pair<size_t, Carrier>> found;
    for (const auto& [number, k] : commands_) {
        if (k.operation != HOST_OP_READ) continue;
        for_each_layout(number, [&, number = number](const Carrier& c) {
            const Layouts* l = cached(number);
            if (!l || !refers_to(l->command.get(), true, variable)) return;
            const auto& layout = cached_layout(number, true);
            for (const auto& e : layout)
                if (e.name && *e.name == variable && placed(e)) {
                    found.emplace_back(field_size(layout), c);
                    break;
                }
        });
    }
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<Carrier> out;
    for (auto& [size, c] : found) out.push_back(std::move(c));
    return out;
}

std::vector<std::pair<Carrier, std::vector<LayoutEntry>>> CommandEngine::reply_layouts(int32_t number) {
    std::vector<std::pair<Carrier, std::vector<LayoutEntry>>> out;
    if (!commands_.count(number)) return out;
    for_each_layout(number, [&](const Carrier& c) { out.emplace_back(c, cached_layout(number, true)); });
    return out;
}

std::vector<std::pair<Carrier, std::vector<std::u16string>>> CommandEngine::reply_references(int32_t number) {
    std::vector<std::pair<Carrier, std::vector<std::u16string>>> out;
    if (!commands_.count(number)) return out;
    for_each_layout(number, [&](const Carrier& c) {
        std::vector<std::u16string> names;
        const Layouts* l = cached(number);
        for_each_reference(l ? l->command.get() : nullptr, true, [&](const std::u16string& name) {
            if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
        });
        out.emplace_back(c, std::move(names));
    });
    return out;
}

bool CommandEngine::indexed(int32_t number) const {
    const auto it = commands_.find(number);
    return it != commands_.end() && !it->second.index_variables.empty();
}

std::optional<std::vector<std::u16string>> CommandEngine::reply_references_at_any_index(int32_t number) {
    return references_at_any_index(number, true);
}

std::optional<std::vector<std::u16string>> CommandEngine::references_at_any_index(int32_t number, bool reply) {
    std::vector<std::u16string> out;
    const auto it = commands_.find(number);
    if (it == commands_.end()) return out;
    const auto add = [&](const std::u16string& name) {
        if (std::find(out.begin(), out.end(), name) == out.end()) out.push_back(name);
    };
    for_each_reference(it->second.computed.get(), reply, add);
    if (it->second.index_variables.empty()) return out;
    // An index value changes what an item refers to only through the array element it selects: any element of
    // the arrays the module looks up while computing the command can be one. The module names them only in its
    // calls on the host (the kernel's lookup of the array), which the model notes; a record someone else keeps
    // is left alone, and then nothing is known.
    if (model_.recording() || !model_.trace_lines().empty()) return std::nullopt;
    model_.record_lookups(true);
    probe(it->second.name);
    model_.record_lookups(false);
    const std::vector<std::u16string> arrays = model_.recorded_lookups("Array");
    const size_t messages = model_.message_list().texts.size();
    for (const auto& name : arrays) {
        const auto computed = model_.compute_array(name, HostModel::Target::fresh);
        if (!computed || !computed->elements || !*computed->elements) return std::nullopt;
        for (const auto& element : (*computed->elements)->items) {
            if (!element->ref || !*element->ref || !(*element->ref)->name) continue;
            // An element that is not a variable may lead further than this looks: nothing is known then.
            if ((*element->ref)->kind.value_or(HOST_KIND_VARIABLE) != HOST_KIND_VARIABLE) return std::nullopt;
            add(*(*element->ref)->name);
        }
    }
    model_.message_list().texts.resize(messages);
    return out;
}

std::vector<LayoutEntry> CommandEngine::reply_layout(const Carrier& carrier) {
    if (!carrier.index_variable || !carrier.index) return reply_layout(carrier.command);
    const Variant saved = model_.value(*carrier.index_variable);
    select(carrier);
    auto out = reply_layout(carrier.command);
    model_.set_value(*carrier.index_variable, *saved);
    return out;
}

std::map<std::u16string, Carrier, std::less<>> CommandEngine::written_by(int32_t number) {
    std::map<std::u16string, Carrier, std::less<>> out;
    for_each_layout(number, [&](const Carrier& c) {
        for (const auto& e : cached_layout(number, false))
            if (e.name && !e.info && !e.index && placed(e)) out.try_emplace(*e.name, c);
    });
    return out;
}

std::optional<Carrier> CommandEngine::write_carrier(std::u16string_view variable) {
    if (const auto known = write_carriers_.find(variable); known != write_carriers_.end()) return known->second;
    std::optional<Carrier> out;
    for (auto& [number, k] : commands_) {
        if (k.operation != HOST_OP_WRITE) continue;
        // A command is laid out only for a variable it may carry: an indexed one (computed anew for each index
        // value) when some index value can bring the variable into its request, a plain one when it names it.
        if (!k.index_variables.empty()) {
            if (!k.request_names) k.request_names.emplace(references_at_any_index(number, false));
            const auto& names = *k.request_names;
            if (names && std::find(names->begin(), names->end(), variable) == names->end()) continue;
        } else if (!refers_to(k.computed.get(), false, variable)) {
            continue;
        }
        // All it writes at once: the next variable it carries (an upload asks for each) is a lookup.
        if (!k.written) k.written.emplace(written_by(number));
        if (const auto found = k.written->find(variable); found != k.written->end()) {
            out = found->second;
            break;
        }
    }
    write_carriers_.emplace(std::u16string(variable), out);
    return out;
}

void CommandEngine::select(const Carrier& carrier) {
    if (carrier.index_variable && carrier.index)
        model_.set_value(*carrier.index_variable, *Variant::i4(*carrier.index));
}

}  // namespace qvr::hart
