/*
 * Runs host methods against a HostModel while standing in for the host's builtin functions, and
 * records the builtin calls as JSON. The session owns one shared State and installs a hook on the
 * model; when the model needs a method context, the hook creates a Builtins object bound to that
 * State and to the method's name. Each builtin first passes its arguments to on_call, then counts
 * the call, acts on the model, the Device or the MethodUser, and appends a transcript entry, or an
 * error object when it fails. ScriptedUser answers selections and edits from fixed lists, and
 * json() renders the transcript with the device's received commands.
 */
#include <qvr/impl.h>
#include <qvr/refhost/device.h>
#include <qvr/refhost/dump.h>
#include <qvr/refhost/method_context.h>
#include <qvr/refhost/model.h>
#include <qvr/refhost/module_file.h>

#include "../call.h"
#include "shown_values.h"

#include <algorithm>
#include <map>

namespace qvr::refhost {

MethodUser::~MethodUser() = default;

// Replaces each "%{N}" marker, where N is one to four decimal digits, with values[N]. A marker
// whose index is past the end of values is dropped, and a "%{" not followed by such digits and "}"
// is copied as it stands. Example: "Set %{0} to %{12}" with values {"A"} gives "Set A to ".
std::u16string fill_prompt(std::u16string_view text, const std::vector<std::u16string>& values) {
    std::u16string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'%' && i + 1 < text.size() && text[i + 1] == u'{') {
            const size_t close = text.find(u'}', i + 2);
            // close > i + 2 rejects an empty "%{}", and the distance test allows at most four
            // characters between the braces, which keeps n at 9999 or below.
            if (close != std::u16string_view::npos && close > i + 2 && close - i - 2 <= 4) {
                size_t n = 0;
                bool digits = true;
                for (size_t k = i + 2; k < close; ++k) {
                    if (text[k] < u'0' || text[k] > u'9')
                        digits = false;
                    else
                        n = n * 10 + static_cast<size_t>(text[k] - u'0');
                }
                if (digits) {
                    if (n < values.size()) out += values[n];
                    // Jumping to the closing brace lets the loop's increment resume just after the
                    // marker.
                    i = close;
                    continue;
                }
            }
        }
        out += text[i];
    }
    return out;
}

ScriptedUser::ScriptedUser(std::vector<int32_t> selections, std::vector<int32_t> edit_results)
    : selections_(std::move(selections)), edit_results_(std::move(edit_results)) {}

// Counts options as one more than the most ";" seen in any stretch between "|" characters.
// Example: "|de|a;b|en|x;y;z" has stretches with one and two separators, so it gives 3; a text
// with no ";" gives 1.
size_t option_count(std::u16string_view options) {
    // Language markers ("|049", "|de|") hold no ";": the longest list between two "|" is one language's.
    size_t most = 0, here = 0;
    for (char16_t c : options) {
        if (c == u'|')
            here = 0;
        else if (c == u';')
            most = std::max(most, ++here);
    }
    return most + 1;
}

// Hands out the scripted selections in order. When the list runs out or a choice falls outside 0
// to option_count - 1, gave_up_ is set and -1 is returned; the set flag makes later calls return
// -1 as well, and refused_ explains an out-of-range choice.
int32_t ScriptedUser::select(const std::string&, const ShownPrompt& prompt, std::u16string_view options) {
    if (gave_up_ || next_selection_ >= selections_.size()) {
        gave_up_ = true;
        return -1;
    }
    const int32_t choice = selections_[next_selection_++];
    const size_t count = option_count(options);
    if (choice < 0 || static_cast<size_t>(choice) >= count) {
        gave_up_ = true;
        // Only the prompt text before the first "|" goes into the message; with no "|", find gives
        // npos and substr keeps the whole text.
        const std::u16string_view shown = std::u16string_view(prompt.text).substr(0, prompt.text.find(u'|'));
        refused_ = "selection " + std::to_string(choice) + " is not an option of \"" + to_utf8(shown) + "\" (0 to " +
                   std::to_string(count - 1) + ")";
        return -1;
    }
    return choice;
}

// Returns the next scripted edit result without touching the value. When the list is exhausted, or
// select or edit has given up, it gives up and returns 1, so a 0 can come only from the script.
int32_t ScriptedUser::edit(const std::string&, const ShownPrompt&, std::u16string_view, std::u16string_view, Variant&) {
    if (gave_up_ || next_edit_ >= edit_results_.size()) {
        gave_up_ = true;
        return 1;
    }
    return edit_results_[next_edit_++];
}

// ---- the session's shared state ---------------------------------------------------------------

struct MethodSession::State {
    // Each session starts with one empty HostRefList, which AddAbortMethod fills and AbortMethods
    // hands out.
    State(HostModel& m, Device& d, MethodUser& u, MethodLimits l)
        : model(m), device(d), user(u), limits(l), abort_methods(ComPtr<HostRefList>::adopt(HostRefList::create())) {}

    HostModel& model;
    Device& device;
    MethodUser& user;
    MethodLimits limits;
    // One entry per recorded builtin call, in call order, with args and result already rendered as
    // JSON text.
    std::vector<BuiltinCall> transcript;
    // The key list of each SetLocals call, in call order.
    std::vector<std::vector<std::string>> locals;
    // Stays true until some SetLocals sees an item that is not by reference or cannot be fetched;
    // nothing here sets it back.
    bool locals_by_reference = true;
    // Incremented by each builtin that passes its trace and pointer checks, and compared with
    // limits.max_builtins.
    int64_t calls = 0;
    // The part of calls made through count_checked, compared with the optional limits.abort_after.
    int64_t checked_calls = 0;
    // Once read_aborted sets it, it stays set, so the first abort cause found is the one kept.
    bool aborted = false;
    AbortCause abort_cause = AbortCause::none;
    ComPtr<HostRefList> abort_methods;
    // Built lazily by describe and variables and left unset until first needed.
    std::optional<std::map<int32_t, std::u16string>> commands_by_number;
    std::optional<std::vector<std::u16string>> variables_by_id;

    void record(const std::string& method, const char* builtin, std::string args, std::string result) {
        transcript.push_back({method, builtin, std::move(args), std::move(result)});
    }

    // Called by the Aborted builtin. It checks, in this order, the abort_after count of checked
    // calls, the overall builtin limit and a user request, and the first that holds becomes
    // abort_cause. Example: with abort_after 3 and three checked calls made, the cause is
    // abort_after even if the builtin limit is also reached.
    bool read_aborted() {
        if (aborted) return true;
        if (limits.abort_after && checked_calls >= *limits.abort_after)
            abort_cause = AbortCause::abort_after;
        else if (calls >= limits.max_builtins)
            abort_cause = AbortCause::builtin_limit;
        else if (user.abort_requested())
            abort_cause = AbortCause::user;
        aborted = abort_cause != AbortCause::none;
        return aborted;
    }

    // The command description of that number, computed now on a fresh object, so that the elements
    // chosen by index variables follow the current values. E_INVALIDARG when no command has the number.
    HRESULT describe(int32_t number, ComPtr<HostCommand>* out) {
        // The number-to-name map is built on first use by computing each registered command fresh.
        // If a computation fails, its error is returned and the map stays unset, so the next call
        // tries again.
        if (!commands_by_number) {
            std::map<int32_t, std::u16string> found;
            for (const auto& c : model.registered<HostCommand>()) {
                const std::u16string name = c->bound_name();
                auto d = model.compute_command(name, HostModel::Target::fresh);
                if (!d) return model.last_error();
                // Commands without a number are skipped; when two share a number, the one met
                // first in registration order keeps it.
                if (d->number && !found.count(*d->number)) found[*d->number] = name;
            }
            commands_by_number = std::move(found);
        }
        auto it = commands_by_number->find(number);
        if (it == commands_by_number->end()) return E_INVALIDARG;
        *out = model.compute_command(it->second, HostModel::Target::fresh);
        return *out ? S_OK : model.last_error();
    }

    // Caches the registered variable names in registration order on first use. A variable's id is
    // its position plus one, so the first is id 1; variables registered after the first call are
    // not in the cache.
    const std::vector<std::u16string>& variables() {
        if (!variables_by_id) {
            variables_by_id.emplace();
            for (const auto& v : model.registered<HostVariable>()) variables_by_id->push_back(v->bound_name());
        }
        return *variables_by_id;
    }

    std::u16string variable_of_id(int32_t id) {
        const auto& names = variables();
        // Ids of 0, below 0 or past the list give an empty name, which shown turns into an empty
        // value.
        return id >= 1 && static_cast<size_t>(id) <= names.size() ? names[static_cast<size_t>(id) - 1] : u"";
    }
};

namespace {

std::string json_int(long long v) { return std::to_string(v); }
std::string json_bool(bool b) { return b ? "true" : "false"; }

// Joins argument texts that are already JSON into a JSON array; a size above 1 means something
// already follows the opening bracket.
std::string join_args(std::initializer_list<std::string> args) {
    std::string out = "[";
    for (const auto& a : args) {
        if (out.size() > 1) out += ", ";
        out += a;
    }
    return out + "]";
}

using detail::text_of;

// Trace arguments take strings as const OLECHAR*, not as the interface-pointer overload.
const OLECHAR* str(BSTR s) { return s; }

// ids: the int16 0 (or any plain number: no values) or an array of int32 ids, possibly by reference.
struct Ids {
    bool is_list = false;
    long long number = 0;
    std::vector<int32_t> list;
};

// Reads int32 arrays, plain or by reference, and int16 or int32 numbers. Any other array type
// still marks the result as a list, but an empty one; a null pointer or any other type gives the
// number 0. Elements that SafeArrayGetElement fails on are skipped.
Ids read_ids(const VARIANT* ids) {
    Ids out;
    if (!ids) return out;
    SAFEARRAY* sa = nullptr;
    if (ids->vt == (VT_ARRAY | VT_I4 | VT_BYREF) && ids->pparray)
        sa = *ids->pparray;
    else if (ids->vt == (VT_ARRAY | VT_I4))
        sa = ids->parray;
    else if (ids->vt == VT_I2)
        out.number = ids->iVal;
    else if (ids->vt == VT_I4)
        out.number = ids->lVal;
    if (ids->vt & VT_ARRAY) {
        out.is_list = true;
        // hi starts below lo so that an array whose bounds cannot be read yields no elements.
        int32_t lo = 0, hi = -1;
        if (sa && SUCCEEDED(SafeArrayGetLBound(sa, 1, &lo)) && SUCCEEDED(SafeArrayGetUBound(sa, 1, &hi))) {
            for (int32_t i = lo; i <= hi; ++i) {
                int32_t id = 0;
                if (SUCCEEDED(SafeArrayGetElement(sa, &i, &id))) out.list.push_back(id);
            }
        }
    }
    return out;
}

// A number renders as a JSON integer and a list as a JSON array, matching the form in which the
// ids argument arrived.
std::string ids_json(const Ids& ids) {
    if (!ids.is_list) return json_int(ids.number);
    std::string out = "[";
    for (size_t i = 0; i < ids.list.size(); ++i) out += (i ? ", " : "") + json_int(ids.list[i]);
    return out + "]";
}

std::string names_json(const std::vector<std::string>& names) {
    std::string out = "[";
    for (size_t i = 0; i < names.size(); ++i) out += (i ? ", " : "") + json_quote(std::string_view(names[i]));
    return out + "]";
}

// ---- the builtins object ----------------------------------------------------------------------

class Builtins final : public qvr::Object<Builtins, IHostMethodContext, IHostMethodContext2> {
public:
    // One Builtins object serves one method context; all share the session State through s_, and
    // method_ names the method in each transcript entry. Each builtin records an on_call result
    // other than S_OK as a failure and returns it; a null out-pointer then returns E_POINTER
    // without a transcript entry or a count.
    Builtins(std::shared_ptr<MethodSession::State> state, std::string method)
        : s_(std::move(state)), method_(std::move(method)) {}

    HRESULT get_Aborted(VARIANT_BOOL* aborted) override {
        if (HRESULT hr = on_call("IHostMethodContext", "Aborted"); hr != S_OK) return failed("Aborted", "[]", hr);
        if (!aborted) return E_POINTER;
        HostWork work;
        ++s_->calls;
        // This is the only place that calls read_aborted, so the call limits and the user's
        // request take effect through this builtin.
        const bool a = s_->read_aborted();
        *aborted = a ? VARIANT_TRUE : VARIANT_FALSE;
        s_->record(method_, "Aborted", "[]", json_bool(a));
        return S_OK;
    }

    HRESULT get_AbortMethods(IHostRefList** methods) override {
        if (HRESULT hr = on_call("IHostMethodContext", "AbortMethods"); hr != S_OK)
            return failed("AbortMethods", "[]", hr);
        if (!methods) return E_POINTER;
        HostWork work;
        ++s_->calls;
        std::vector<std::string> names;
        // Unnamed entries show as empty strings. The caller receives the session's own list with
        // one added reference, so later AddAbortMethod calls show up in it.
        for (const auto& r : s_->abort_methods->items) names.push_back(to_utf8(r->name.value_or(u"")));
        *methods = s_->abort_methods.get();
        (*methods)->AddRef();
        s_->record(method_, "AbortMethods", "[]", names_json(names));
        return S_OK;
    }

    // The four handling builtins only count and record their arguments; they change no state here.
    HRESULT StatusHandlingA(uint8_t mask, int32_t action) override {
        return handling("StatusHandlingA", on_call("IHostMethodContext", "StatusHandlingA", mask, action),
                        join_args({json_int(mask), json_int(action)}));
    }
    HRESULT ResultHandlingA(int32_t action) override {
        return handling("ResultHandlingA", on_call("IHostMethodContext", "ResultHandlingA", action),
                        join_args({json_int(action)}));
    }
    HRESULT StatusHandlingB(uint8_t mask, int32_t action) override {
        return handling("StatusHandlingB", on_call("IHostMethodContext", "StatusHandlingB", mask, action),
                        join_args({json_int(mask), json_int(action)}));
    }
    HRESULT ResultHandlingB(int32_t action) override {
        return handling("ResultHandlingB", on_call("IHostMethodContext", "ResultHandlingB", action),
                        join_args({json_int(action)}));
    }

    HRESULT Acknowledge(BSTR prompt, VARIANT* ids, int32_t* result) override {
        const Ids list = read_ids(ids);
        const std::string args = join_args({json_quote(text_of(prompt)), ids_json(list)});
        if (HRESULT hr = on_call("IHostMethodContext", "Acknowledge", str(prompt), ids); hr != S_OK)
            return failed("Acknowledge", args, hr);
        if (!result) return E_POINTER;
        HostWork work;
        count_checked();
        ShownPrompt shown_prompt;
        // A prompt value that cannot be computed fails the call before the user sees it, though
        // the call has already been counted as checked.
        if (HRESULT hr = shown(prompt, list, &shown_prompt); FAILED(hr)) return failed("Acknowledge", args, hr);
        s_->user.acknowledge(method_, shown_prompt);
        *result = 0;
        s_->record(method_, "Acknowledge", args, json_int(0));
        return S_OK;
    }

    HRESULT AddAbortMethod(BSTR method, VARIANT_BOOL* result) override {
        const std::string args = join_args({json_quote(text_of(method))});
        if (HRESULT hr = on_call("IHostMethodContext", "AddAbortMethod", str(method)); hr != S_OK)
            return failed("AddAbortMethod", args, hr);
        if (!result) return E_POINTER;
        HostWork work;
        ++s_->calls;
        auto ref = ComPtr<HostItemRef>::adopt(HostItemRef::create());
        // ok is false when the reference cannot be created, cannot be set to the method name or
        // cannot be added; the builtin still returns S_OK.
        const bool ok =
            ref && SUCCEEDED(ref->Set(method, HOST_KIND_METHOD)) && SUCCEEDED(s_->abort_methods->Add(ref.get()));
        *result = ok ? VARIANT_TRUE : VARIANT_FALSE;
        s_->record(method_, "AddAbortMethod", args, json_bool(ok));
        return S_OK;
    }

    // DelayFor has no result; the duration is passed to MethodUser::delay as given, and nothing in
    // this method waits.
    HRESULT DelayFor(int32_t duration, BSTR prompt, VARIANT* ids) override {
        const Ids list = read_ids(ids);
        const std::string args = join_args({json_int(duration), json_quote(text_of(prompt)), ids_json(list)});
        if (HRESULT hr = on_call("IHostMethodContext", "DelayFor", duration, str(prompt), ids); hr != S_OK)
            return failed("DelayFor", args, hr);
        HostWork work;
        count_checked();
        ShownPrompt shown_prompt;
        if (HRESULT hr = shown(prompt, list, &shown_prompt); FAILED(hr)) return failed("DelayFor", args, hr);
        s_->user.delay(method_, shown_prompt, duration);
        s_->record(method_, "DelayFor", args, "null");
        return S_OK;
    }

    HRESULT DisplayResponseStatus(int16_t command, int16_t code) override {
        const std::string args = join_args({json_int(command), json_int(code)});
        if (HRESULT hr = on_call("IHostMethodContext", "DisplayResponseStatus", command, code); hr != S_OK)
            return failed("DisplayResponseStatus", args, hr);
        HostWork work;
        count_checked();
        ComPtr<HostCommand> c;
        // An unknown command number fails with E_INVALIDARG from describe. A response code not
        // listed for the command, or listed without a description, gives the user an empty text.
        if (HRESULT hr = s_->describe(command, &c); FAILED(hr)) return failed("DisplayResponseStatus", args, hr);
        const HostResponseCode* rc = listed_response_code(*c, code);
        const std::u16string text = rc ? rc->description.value_or(u"") : std::u16string();
        s_->user.response_status(method_, command, code, text);
        s_->record(method_, "DisplayResponseStatus", args, "null");
        return S_OK;
    }

    HRESULT EditDeviceValue(BSTR prompt, VARIANT* ids, BSTR variable, int32_t* result) override {
        const Ids list = read_ids(ids);
        const std::string args =
            join_args({json_quote(text_of(prompt)), ids_json(list), json_quote(text_of(variable))});
        if (HRESULT hr = on_call("IHostMethodContext", "EditDeviceValue", str(prompt), ids, str(variable)); hr != S_OK)
            return failed("EditDeviceValue", args, hr);
        if (!result) return E_POINTER;
        HostWork work;
        count_checked();
        const std::u16string name = text_of(variable);
        ShownPrompt shown_prompt;
        if (HRESULT hr = shown(prompt, list, &shown_prompt); FAILED(hr)) return failed("EditDeviceValue", args, hr);
        // The label comes from the variable's computation; a registered variable that cannot be computed
        // cannot be edited, whatever code its computation failed with.
        if (s_->model.find_entry(name, HOST_KIND_VARIABLE))
            if (HRESULT hr = s_->model.ensure_computed(HOST_KIND_VARIABLE, name); FAILED(hr))
                return failed("EditDeviceValue", args, hr);
        // The user edits a copy; only a result of 0 writes it back, and the outcome of set_value
        // is not checked.
        Variant value = s_->model.value(name);
        std::u16string label;
        // The label stays empty when the name is not a registered variable or the variable has no
        // label.
        if (auto v = s_->model.find<HostVariable>(name); v && v->label) label = *v->label;
        const int32_t r = s_->user.edit(method_, shown_prompt, name, label, value);
        if (r == 0) s_->model.set_value(name, *value);
        *result = r;
        s_->record(method_, "EditDeviceValue", args, json_int(r));
        return S_OK;
    }

    HRESULT AssignInteger(BSTR variable, int16_t value, VARIANT_BOOL* result) override {
        const std::string args = join_args({json_quote(text_of(variable)), json_int(value)});
        if (HRESULT hr = on_call("IHostMethodContext", "AssignInteger", str(variable), value); hr != S_OK)
            return failed("AssignInteger", args, hr);
        if (!result) return E_POINTER;
        HostWork work;
        ++s_->calls;
        // The int16 is stored widened to an int32 variant; ok reports only whether set_value
        // succeeded.
        const bool ok = SUCCEEDED(s_->model.set_value(text_of(variable), *Variant::i4(value)));
        *result = ok ? VARIANT_TRUE : VARIANT_FALSE;
        s_->record(method_, "AssignInteger", args, json_bool(ok));
        return S_OK;
    }

    HRESULT IntegerValue(BSTR variable, int16_t* value) override {
        const std::string args = join_args({json_quote(text_of(variable))});
        if (HRESULT hr = on_call("IHostMethodContext", "IntegerValue", str(variable)); hr != S_OK)
            return failed("IntegerValue", args, hr);
        if (!value) return E_POINTER;
        HostWork work;
        // integer_of truncates toward zero and clamps to the int16 range, and a value that is not
        // a number reads as 0.
        ++s_->calls;
        *value = integer_of(*s_->model.value(text_of(variable)));
        s_->record(method_, "IntegerValue", args, json_int(*value));
        return S_OK;
    }

    // Nothing is saved here: the call is counted and recorded, and the result is always 0.
    HRESULT SaveValues(int32_t* result) override {
        if (HRESULT hr = on_call("IHostMethodContext", "SaveValues"); hr != S_OK) return failed("SaveValues", "[]", hr);
        if (!result) return E_POINTER;
        HostWork work;
        ++s_->calls;
        *result = 0;
        s_->record(method_, "SaveValues", "[]", json_int(0));
        return S_OK;
    }

    HRESULT SelectFromList(BSTR prompt, VARIANT* ids, BSTR options, int32_t* result) override {
        const Ids list = read_ids(ids);
        const std::string args = join_args({json_quote(text_of(prompt)), ids_json(list), json_quote(text_of(options))});
        if (HRESULT hr = on_call("IHostMethodContext", "SelectFromList", str(prompt), ids, str(options)); hr != S_OK)
            return failed("SelectFromList", args, hr);
        if (!result) return E_POINTER;
        HostWork work;
        count_checked();
        ShownPrompt shown_prompt;
        if (HRESULT hr = shown(prompt, list, &shown_prompt); FAILED(hr)) return failed("SelectFromList", args, hr);
        *result = s_->user.select(method_, shown_prompt, text_of(options));
        // With ScriptedUser, -1 here means the script ran out or named an option that does not
        // exist.
        s_->record(method_, "SelectFromList", args, json_int(*result));
        return S_OK;
    }

    HRESULT Send(int16_t command, IHostCommStatus** status, int32_t* result) override {
        const std::string args = join_args({json_int(command), "\"status\""});
        if (HRESULT hr = on_call("IHostMethodContext", "Send", command, status); hr != S_OK)
            return failed("Send", args, hr);
        // status must point at an existing status object, which receives the response code in item
        // 0 and the device status in item 1, each cut to a byte.
        if (!status || !*status || !result) return E_POINTER;
        HostWork work;
        count_checked();
        ComPtr<HostCommand> description;
        if (HRESULT hr = s_->describe(command, &description); FAILED(hr)) return failed("Send", args, hr);
        // A command with no transactions cannot be sent; otherwise the last transaction is the one
        // whose request is examined.
        if (description->transactions->items.empty()) return failed("Send", args, E_UNEXPECTED);
        const HostTransaction& transaction = *description->transactions->items.back();

        // index is set only when the request has an index-qualified item referring to
        // variable_array_index; it is that variable's current value narrowed by integer_of, and it
        // is what device.receive logs.
        std::optional<int32_t> index;
        if (transaction.request && *transaction.request)
            for (const auto& item : (*transaction.request)->items)
                if (item->index_qualifier.value_or(false) && item->ref && *item->ref && (*item->ref)->name &&
                    *(*item->ref)->name == u"variable_array_index")
                    index = integer_of(*s_->model.value(u"variable_array_index"));

        DeviceReply reply;
        // A failed send is recorded and returned before the status items or the device log are
        // touched.
        if (HRESULT hr = s_->device.send(s_->model, *description, &reply); FAILED(hr)) return failed("Send", args, hr);
        (*status)->put_Item(0, static_cast<uint8_t>(reply.response_code));
        (*status)->put_Item(1, static_cast<uint8_t>(reply.device_status));
        // Logged before the transcript entry and before the user hears of the send; json() lists
        // these entries under "device".
        s_->device.receive(command, index, reply.response_code);
        *result = 0;
        s_->record(method_, "Send", args, json_int(0));
        s_->user.sent(method_, command, index, reply.response_code);
        return S_OK;
    }

    HRESULT VarId(BSTR variable, int16_t* id) override {
        const std::string args = join_args({json_quote(text_of(variable))});
        if (HRESULT hr = on_call("IHostMethodContext", "VarId", str(variable)); hr != S_OK)
            return failed("VarId", args, hr);
        if (!id) return E_POINTER;
        HostWork work;
        count_checked();
        const auto& names = s_->variables();
        const std::u16string name = text_of(variable);
        int16_t found = 0;
        // Ids are one-based positions in the cached variable list, searched only within the first
        // 32767 names so that the id fits an int16; with duplicate names the first wins. Example:
        // the third registered variable gets id 3.
        for (size_t i = 0; i < names.size() && i < 32767; ++i)
            if (names[i] == name) {
                found = static_cast<int16_t>(i + 1);
                break;
            }
        // A name not in the list fails with E_INVALIDARG, which is recorded, and leaves *id
        // unchanged.
        if (found == 0) return failed("VarId", args, E_INVALIDARG);
        *id = found;
        s_->record(method_, "VarId", args, json_int(found));
        return S_OK;
    }

    HRESULT AssignVariable(BSTR destination, BSTR source, VARIANT_BOOL* result) override {
        const std::string args = join_args({json_quote(text_of(destination)), json_quote(text_of(source))});
        if (HRESULT hr = on_call("IHostMethodContext", "AssignVariable", str(destination), str(source)); hr != S_OK)
            return failed("AssignVariable", args, hr);
        if (!result) return E_POINTER;
        HostWork work;
        ++s_->calls;
        // The source's value is read and copied as it is; ok reports only whether set_value on the
        // destination succeeded.
        const bool ok = SUCCEEDED(s_->model.set_value(text_of(destination), *s_->model.value(text_of(source))));
        *result = ok ? VARIANT_TRUE : VARIANT_FALSE;
        s_->record(method_, "AssignVariable", args, json_bool(ok));
        return S_OK;
    }

    HRESULT SetLocals(IQvrCollection** locals) override {
        if (HRESULT hr = on_call("IHostMethodContext", "SetLocals", locals); hr != S_OK)
            return failed("SetLocals", "[]", hr);
        if (!locals || !*locals) return E_POINTER;
        HostWork work;
        ++s_->calls;
        std::vector<std::string> keys;
        int32_t count = 0;
        (*locals)->get_Count(&count);
        // Keys are read at positions 1 to Count; if get_Count fails, count stays 0 and no keys are
        // recorded.
        for (int32_t i = 1; i <= count; ++i) {
            Bstr key;
            (*locals)->get_Key(i, key.put());
            keys.push_back(to_utf8(key.view()));
            Variant item;
            // A single item that cannot be fetched or lacks VT_BYREF clears locals_by_reference
            // for the rest of the session.
            if (FAILED((*locals)->get_Item(Variant::i4(i).get(), item.put())) || !(item->vt & VT_BYREF))
                s_->locals_by_reference = false;
        }
        // The key array is wrapped in one more array so that args stay a list holding the
        // collection as its single argument.
        s_->record(method_, "SetLocals", "[" + names_json(keys) + "]", "null");
        s_->locals.push_back(std::move(keys));
        return S_OK;
    }

private:
    // Used by the builtins that prompt the user, reach the device or look up ids. It runs before
    // their work, so a call that then fails still counts toward abort_after.
    void count_checked() {
        ++s_->calls;
        ++s_->checked_calls;
    }

    // A trace result other than S_OK is recorded as a failure and the call is not counted.
    HRESULT handling(const char* builtin, HRESULT traced, std::string args) {
        if (traced != S_OK) return failed(builtin, std::move(args), traced);
        ++s_->calls;
        s_->record(method_, builtin, std::move(args), "null");
        return S_OK;
    }

    // Records the builtin with the result {"error": text of hr} and passes hr back unchanged, so
    // callers can return it directly.
    HRESULT failed(const char* builtin, std::string args, HRESULT hr) {
        s_->record(method_, builtin, std::move(args),
                   "{\"error\": " + json_quote(std::string_view(hresult_text(hr))) + "}");
        return hr;
    }

    // The prompt with the values of its ids; the first value that cannot be computed fails it.
    HRESULT shown(BSTR prompt, const Ids& ids, ShownPrompt* out) {
        *out = ShownPrompt{text_of(prompt), {}};
        // A plain-number ids argument has an empty list, so no values are added. Each id adds
        // exactly one value, empty for an unknown id, so values[N] stays the value of the Nth id.
        for (int32_t id : ids.list) {
            const std::u16string name = s_->variable_of_id(id);
            std::u16string value;
            if (!name.empty())
                if (HRESULT hr = shown_value(s_->model, name, &value); FAILED(hr)) return hr;
            out->values.push_back(std::move(value));
        }
        return S_OK;
    }

    // Shared with the session and with every other Builtins object, so the State lives as long as
    // any of them does.
    std::shared_ptr<MethodSession::State> s_;
    std::string method_;
};

}  // namespace

// ---- the session ------------------------------------------------------------------------------

MethodSession::MethodSession(HostModel& model, Device& device, MethodUser& user, MethodLimits limits)
    : state_(std::make_shared<State>(model, device, user, limits)) {
    // The hook holds only a weak reference, so it does not keep the State alive; once the State is
    // gone it returns E_UNEXPECTED.
    std::weak_ptr<State> weak = state_;
    model.set_method_context_hook([weak](HostModel&, IHostItemEntry*, BSTR name, IHostMethodContext** out) -> HRESULT {
        if (!out) return E_POINTER;
        *out = nullptr;
        auto state = weak.lock();
        if (!state) return E_UNEXPECTED;
        // Each context gets a new Builtins object carrying the name of the method it serves,
        // handed to the caller as the out reference.
        Builtins* b = Builtins::create(std::move(state), to_utf8(text_of(name)));
        if (!b) return E_OUTOFMEMORY;
        *out = b;
        return S_OK;
    });
}

// Clearing the hook stops the model from asking this session for further contexts.
MethodSession::~MethodSession() { state_->model.set_method_context_hook(nullptr); }

bool MethodSession::has_method(std::u16string_view method) const {
    return state_->model.find<HostMethod>(method) != nullptr;
}

// Builtins called while the method runs arrive through the hook installed by the constructor, so
// the transcript grows during this call; in_abort goes to the model unchanged.
HRESULT MethodSession::run(std::u16string_view method, bool in_abort) {
    return state_->model.execute_method(method, in_abort);
}

const std::vector<BuiltinCall>& MethodSession::transcript() const { return state_->transcript; }
const std::vector<std::vector<std::string>>& MethodSession::locals_handed_over() const { return state_->locals; }
bool MethodSession::locals_by_reference() const { return state_->locals_by_reference; }
AbortCause MethodSession::abort_cause() const { return state_->abort_cause; }

// Assembles the JSON by hand: method and builtin names are quoted here, while args and result are
// inserted as recorded, since they are already JSON.
std::string MethodSession::json() const {
    std::string out = "{\n  \"transcript\": [";
    bool first = true;
    for (const auto& c : state_->transcript) {
        out += first ? "\n" : ",\n";
        first = false;
        out += "    {\"method\": " + json_quote(std::string_view(c.method)) +
               ", \"builtin\": " + json_quote(std::string_view(c.builtin)) + ", \"args\": " + c.args +
               ", \"result\": " + c.result + "}";
    }
    // An empty transcript closes as "[]" on the same line; otherwise the closing bracket goes on
    // its own line.
    out += first ? "],\n  \"device\": [" : "\n  ],\n  \"device\": [";
    first = true;
    for (const auto& r : state_->device.received()) {
        out += first ? "\n" : ",\n";
        first = false;
        // Entries without an index render variable_array_index as null.
        out += "    {\"command\": " + json_int(r.command) + ", \"variable_array_index\": " +
               (r.variable_array_index ? json_int(*r.variable_array_index) : std::string("null")) +
               ", \"response_code\": " + json_int(r.response_code) + "}";
    }
    out += first ? "]\n}\n" : "\n  ]\n}\n";
    return out;
}

}  // namespace qvr::refhost
