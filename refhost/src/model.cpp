// The host model: component model, item registry, kernel, compute-once bookkeeping, calls into the module.
#include "call.h"

#include <qvr/refhost/model.h>

#include <algorithm>
#include <functional>
#include <map>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace qvr::refhost {

using namespace detail;

namespace {
using Key = std::pair<int32_t, std::u16string>;
using KeyView = std::pair<int32_t, std::u16string_view>;

// Items are looked up by (kind, name) on every value read and written, and while the module computes: the
// tables hash a name as it is given, without building a string for each lookup.
struct KeyHash {
    using is_transparent = void;
    // Mixes the kind into the name's hash, so one name registered under two kinds hashes apart;
    // the name is hashed straight from the view without copying it.
    size_t operator()(const KeyView& k) const {
        return std::hash<std::u16string_view>{}(k.second) ^ (static_cast<size_t>(k.first) * 0x9E3779B97F4A7C15u);
    }
    // Forwards to the view overload, so a stored key and a looked-up view of the same (kind, name)
    // always hash alike, which the transparent find depends on.
    size_t operator()(const Key& k) const { return (*this)(KeyView{k.first, k.second}); }
};
// Compares any mix of owned keys and views by turning both into views; with is_transparent on both
// functors, find can take a KeyView directly.
struct KeyEqual {
    using is_transparent = void;
    static KeyView view(const Key& k) { return {k.first, k.second}; }
    static KeyView view(const KeyView& k) { return k; }
    template <class A, class B>
    bool operator()(const A& a, const B& b) const {
        return view(a) == view(b);
    }
};
template <class Value>
using KeyMap = std::unordered_map<Key, Value, KeyHash, KeyEqual>;
using KeySet = std::unordered_set<Key, KeyHash, KeyEqual>;

// Name and kind of a reference the module passed (ours or not). The name is viewed in our own reference, or
// held in `held` for another's.
HRESULT read_ref(IHostItemRef* ref, KeyView* key, std::u16string* held) {
    // A null reference fails with E_POINTER before anything is read.
    if (!ref) return E_POINTER;
    // Our own reference is read directly, with no call through the interface: a missing kind reads
    // as 0 and a missing name as an empty view.
    if (auto c = concrete<HostItemRef>(ref)) {
        // The reference is the module's: it outlives the call that passed it.
        *key = {c->kind.value_or(0), c->name ? std::u16string_view(*c->name) : std::u16string_view()};
        return S_OK;
    }
    // A foreign reference is asked for its name, then its kind, and the first failure is returned.
    // On success key views held, so the caller's held must outlive every use of key.
    Bstr name;
    int32_t kind = 0;
    if (HRESULT hr = ref->get_Name(name.put()); FAILED(hr)) return hr;
    if (HRESULT hr = ref->get_Kind(&kind); FAILED(hr)) return hr;
    *held = std::u16string(name.view());
    *key = {kind, *held};
    return S_OK;
}

// One module operation on an item as a host calls it: the name and the object go in by reference, the object
// reference the module may have replaced is released afterwards. `op` gets the two in-out arguments.
template <class I, class Op>
HRESULT call_named(HostModel& model, std::u16string_view name, I* object, Op op) {
    // The BSTR copy of the name goes to the module by address as an in-out argument; bname keeps
    // the copy it made.
    Bstr bname(name);
    BSTR raw_name = bname.get();
    // The module gets a reference of its own to the object: it may release in_out and store
    // another, and the extra AddRef keeps the caller's object alive either way.
    I* in_out = object;
    in_out->AddRef();
    HRESULT hr;
    // The failure count taken before the call lets settle tell whether a host call failed during
    // this module call.
    const int failures = model.failed_host_calls();
    {
        ModuleCall call(model);
        hr = op(&raw_name, &in_out);
    }
    // Whatever in_out holds after the call, the original or a replacement, is adopted and so
    // released here, balancing the AddRef above or the module's own.
    ComPtr<I>::adopt(in_out);
    // A module success becomes the last host failure when a host call failed during it; a module
    // failure is returned as it is.
    return model.settle(hr, failures);
}
}  // namespace

// ---- registry ----

class HostItemRegistry final : public qvr::Object<HostItemRegistry, IHostItemRegistry> {
public:
    // Every added entry in order of addition, duplicates included; get_Count and get_ItemAt see
    // all of them.
    std::vector<ComPtr<HostItemEntry>> entries;
    KeyMap<size_t> first;  // (kind, name) -> position of the first entry so registered

    // Only our own entry objects are accepted: require_object turns anything else into its error
    // before anything is stored.
    HRESULT Add(IHostItemEntry* entry) override {
        QVR_HOST_CALL("IHostItemRegistry", "Add", entry);
        ComPtr<HostItemEntry> e;
        if (HRESULT hr = require_object(entry, &e); FAILED(hr)) return hr;
        const HostItem& item = e->item();
        // try_emplace leaves an existing key alone, so when a (kind, name) is added twice, lookups
        // keep finding the first entry while the second still counts in entries.
        first.try_emplace(Key{item.bound_kind(), item.bound_name()}, entries.size());
        entries.push_back(std::move(e));
        return S_OK;
    }
    HRESULT get_Item(IHostItemRef* ref, IHostItemEntry** out) override {
        QVR_HOST_CALL("IHostItemRegistry", "Item", ref);
        if (!out) return E_POINTER;
        *out = nullptr;
        HostWork host;
        KeyView key;
        std::u16string held;
        // held keeps a foreign reference's name alive while key views it for the find.
        if (HRESULT hr = read_ref(ref, &key, &held); FAILED(hr)) return hr;
        auto it = first.find(key);
        // An unknown item is not an error: the call succeeds with a null entry.
        if (it == first.end()) return S_OK;
        return out_object(entries[it->second], out);
    }
    HRESULT get_Count(int32_t* count) override {
        QVR_HOST_CALL("IHostItemRegistry", "Count");
        return out_count(entries, count);
    }
    HRESULT get_ItemAt(int32_t position, IHostItemEntry** out) override {
        QVR_HOST_CALL("IHostItemRegistry", "ItemAt", position);
        return out_at(entries, position, out);
    }

    // Host-side lookup by kind and name; null when nothing is registered under that pair.
    ComPtr<HostItemEntry> find(int32_t kind, std::u16string_view name) const {
        auto it = first.find(KeyView{kind, name});
        return it == first.end() ? nullptr : entries[it->second];
    }
};

// ---- component model ----

class HostComponentModel final : public qvr::Object<HostComponentModel, IHostComponentModel> {
public:
    // Back pointer set by HostModel and cleared in its destructor; calls that need it answer
    // E_UNEXPECTED once it is null.
    HostModel* model = nullptr;
    ComPtr<HostItemRegistry> registry;
    ComPtr<HostMessageList> messages;

    HRESULT get_Registry(IHostItemRegistry** out) override {
        QVR_HOST_CALL("IHostComponentModel", "Registry");
        return out_object(registry, out);
    }
    // entry arrives as a pointer to a pointer; a null one passes a null entry on to the hook, and
    // a model with no hook answers E_NOTIMPL.
    HRESULT get_MethodContext(IHostItemEntry** entry, BSTR name, IHostMethodContext** out) override {
        QVR_HOST_CALL("IHostComponentModel", "MethodContext", entry, name);
        if (!out) return E_POINTER;
        *out = nullptr;
        if (!model) return E_UNEXPECTED;
        HostWork host;
        const MethodContextHook& hook = model->method_context_hook();
        if (!hook) return E_NOTIMPL;
        return hook(*model, entry ? *entry : nullptr, name, out);
    }
    HRESULT get_Messages(IHostMessageList** out) override {
        QVR_HOST_CALL("IHostComponentModel", "Messages");
        return out_object(messages, out);
    }
};

// ---- kernel ----

class HostKernel final : public qvr::Object<HostKernel, IHostKernel> {
public:
    HostModel* model = nullptr;

    // Variables, arrays and collections are computed on their first lookup; methods are handed out
    // without computing (the false passed below).
    HRESULT Variable(IHostItemRef* ref, IHostVariable** out) override {
        note("Variable", ref);
        QVR_HOST_CALL("IHostKernel", "Variable", ref);
        return resolve<HostVariable>(ref, out, true);
    }
    HRESULT Array(IHostItemRef* ref, IHostArray** out) override {
        note("Array", ref);
        QVR_HOST_CALL("IHostKernel", "Array", ref);
        return resolve<HostArray>(ref, out, true);
    }
    HRESULT Collection(IHostItemRef* ref, IHostCollection** out) override {
        note("Collection", ref);
        QVR_HOST_CALL("IHostKernel", "Collection", ref);
        return resolve<HostCollection>(ref, out, true);
    }
    HRESULT Method(IHostItemRef* ref, IHostMethod** out) override {
        note("Method", ref);
        QVR_HOST_CALL("IHostKernel", "Method", ref);
        return resolve<HostMethod>(ref, out, false);
    }

    // The array is computed first when it is the registered one, so its elements are current; then
    // the first element whose index equals the given index as a 32-bit integer variant is
    // returned. No elements or no match succeeds with a null entry.
    HRESULT ArrayElement(IHostArray* array, VARIANT index, IHostItemEntry** out) override {
        QVR_HOST_CALL("IHostKernel", "ArrayElement", array, index);
        if (!out) return E_POINTER;
        *out = nullptr;
        if (!array) return E_POINTER;
        if (!model) return E_UNEXPECTED;
        HostWork host;
        ComPtr<HostArray> a = concrete<HostArray>(array);
        if (!a) return E_INVALIDARG;
        if (HRESULT hr = compute_if_registered(*a); FAILED(hr)) return hr;
        if (!a->elements || !*a->elements) return S_OK;
        for (const auto& element : (*a->elements)->items) {
            // Elements without an index never match.
            if (!element->index || !VariantEquals(*Variant::i4(*element->index), index)) continue;
            return entry_of(element->ref, out);
        }
        return S_OK;
    }

    HRESULT CollectionMember(IHostCollection* collection, BSTR member, IHostItemEntry** out) override {
        QVR_HOST_CALL("IHostKernel", "CollectionMember", collection, member);
        if (!out) return E_POINTER;
        *out = nullptr;
        if (!collection) return E_POINTER;
        if (!model) return E_UNEXPECTED;
        HostWork host;
        ComPtr<HostCollection> c = concrete<HostCollection>(collection);
        if (!c) return E_INVALIDARG;
        if (HRESULT hr = compute_if_registered(*c); FAILED(hr)) return hr;
        if (!c->members || !*c->members) return S_OK;
        // Member names compare as exact text; the first member with that name wins, and unnamed
        // members never match.
        const std::u16string wanted = text_of(member);
        for (const auto& m : (*c->members)->items)
            if (m->name && *m->name == wanted) return entry_of(m->ref, out);
        return S_OK;
    }

private:
    // A lookup through one of the module's own references, noted as its trace line would show it.
    void note(const char* call, IHostItemRef* ref) {
        // Lookups are noted only while recording, and only for the module's own references that
        // carry a name.
        if (!model || !model->recording()) return;
        if (const auto c = concrete<HostItemRef>(ref); c && c->name)
            model->note_lookup(call, c->kind.value_or(0), *c->name);
    }

    template <class C, class I>
    HRESULT resolve(IHostItemRef* ref, I** out, bool compute) {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (!model) return E_UNEXPECTED;
        HostWork host;
        KeyView key;
        std::u16string held;
        if (HRESULT hr = read_ref(ref, &key, &held); FAILED(hr)) return hr;
        ComPtr<HostItemEntry> entry = model->find_entry(key.second, key.first);
        C* object = entry ? entry->template as<C>() : nullptr;
        if (!object) return QVR_E_NOT_REGISTERED;
        if (compute && !model->is_computed(C::kind, key.second)) {
            // A copy: the module may change its reference while the item computes.
            const std::u16string name(key.second);
            if (HRESULT hr = model->recompute(C::kind, name); FAILED(hr)) return hr;
        }
        *out = object;
        object->AddRef();
        return S_OK;
    }

    // Items reached through an entry rather than through the kernel still get their attributes.
    template <class C>
    HRESULT compute_if_registered(C& object) {
        const std::u16string name = object.bound_name();
        ComPtr<HostItemEntry> entry = model->find_entry(name, C::kind);
        if (!entry || entry->template as<C>() != &object) return S_OK;
        return model->ensure_computed(C::kind, name);
    }

    // A missing reference succeeds with a null entry; otherwise the reference's kind (0 when
    // unset) and name (empty when unset) are looked up in the registry.
    HRESULT entry_of(const std::optional<ComPtr<HostItemRef>>& ref, IHostItemEntry** out) {
        if (!ref || !*ref) return S_OK;
        const HostItemRef& r = **ref;
        ComPtr<HostItemEntry> entry =
            model->find_entry(r.name ? std::u16string_view(*r.name) : std::u16string_view(), r.kind.value_or(0));
        return out_object(entry, out);
    }
};

// ---- model ----

struct HostModel::State {
    ComPtr<HostComponentModel> component_model;
    ComPtr<HostKernel> kernel;
    ComPtr<HostItemRegistry> registry;
    // (kind, name) of items whose computation was started on the registered object; emptied by
    // forget_computed.
    KeySet computed;
    // Trace numbering; the objects are held so that an address cannot come back as another object.
    std::map<std::pair<std::string, IUnknown*>, int> numbers;
    // The highest number handed out so far for each interface name.
    std::map<std::string, int> last_number;
    std::vector<ComPtr<IUnknown>> numbered;
    // Lookups noted while recording: the kernel call, the reference's kind and name.
    struct Lookup {
        const char* call;
        int32_t kind;
        std::u16string name;
    };
    bool recording = false;
    std::vector<Lookup> lookups;
};

// Every list and helper object is made here, before init; the registry and message list are shared
// with the component model, which is how the module reaches them.
HostModel::HostModel(ComPtr<IDDDataModel> module)
    : module_(std::move(module)),
      commands_(ComPtr<HostRefList>::adopt(HostRefList::create())),
      relations_(ComPtr<HostRefList>::adopt(HostRefList::create())),
      messages_(ComPtr<HostMessageList>::adopt(HostMessageList::create())),
      state_(std::make_unique<State>()) {
    state_->registry = ComPtr<HostItemRegistry>::adopt(HostItemRegistry::create());
    state_->component_model = ComPtr<HostComponentModel>::adopt(HostComponentModel::create());
    // The component model and kernel call back into this model through raw pointers, which the
    // destructor clears.
    state_->component_model->model = this;
    state_->component_model->registry = state_->registry;
    state_->component_model->messages = messages_;
    state_->kernel = ComPtr<HostKernel>::adopt(HostKernel::create());
    state_->kernel->model = this;
}

HostModel::~HostModel() {
    // The module keeps no references, but a stray one must not reach a dead model.
    state_->component_model->model = nullptr;
    // From here on both answer E_UNEXPECTED to any call that needs the model.
    state_->kernel->model = nullptr;
}

IHostComponentModel* HostModel::component_model() const { return state_->component_model.get(); }
IHostKernel* HostModel::kernel() const { return state_->kernel.get(); }

// Runs the module's eight init operations in the order of ops, each with the component model and
// the command and relation lists; the first failure, including a host call that failed during an
// operation, stops the rest and stays in last_error_.
HRESULT HostModel::init() {
    using Init = HRESULT (IDDDataModel::*)(IHostComponentModel*, IHostRefList*, IHostRefList*);
    static constexpr Init ops[] = {
        &IDDDataModel::InitVariables, &IDDDataModel::InitCommands,     &IDDDataModel::InitCollections,
        &IDDDataModel::InitMenus,     &IDDDataModel::InitEditDisplays, &IDDDataModel::InitMethods,
        &IDDDataModel::InitRelations, &IDDDataModel::InitArrays,
    };
    // With no module nothing runs; E_POINTER is also kept as the last error.
    if (!module_) return last_error_ = E_POINTER;
    for (Init op : ops) {
        HRESULT hr;
        // Counted per operation, so a host failure during an earlier, settled operation does not
        // fail a later one.
        const int failures = failed_host_calls_;
        {
            ModuleCall call(*this);
            hr = (module_.get()->*op)(component_model(), commands_.get(), relations_.get());
        }
        last_error_ = hr = settle(hr, failures);
        if (FAILED(hr)) return hr;
    }
    return S_OK;
}

// A copy of the registry's list: the caller holds references of its own and keeps them across
// later adds.
std::vector<ComPtr<HostItemEntry>> HostModel::entries() const { return state_->registry->entries; }

ComPtr<HostItemEntry> HostModel::find_entry(std::u16string_view name, int32_t kind) const {
    return state_->registry->find(kind, name);
}

// An unregistered variable fails with QVR_E_NOT_REGISTERED and nothing is stored; otherwise the
// variable gets the copy keep_copy hands over.
HRESULT HostModel::set_value(std::u16string_view variable, const VARIANT& value) {
    ComPtr<HostVariable> v = find<HostVariable>(variable);
    if (!v) return QVR_E_NOT_REGISTERED;
    return keep_copy(value, [&](Variant copy) { v->value = std::move(copy); });
}

// An unregistered variable reads as an empty Variant, the same as a registered one holding
// nothing.
Variant HostModel::value(std::u16string_view variable) const {
    ComPtr<HostVariable> v = find<HostVariable>(variable);
    return v ? v->value : Variant();
}

// The owned string is built only when the pair is new.
void HostModel::mark_computed(int32_t kind, std::u16string_view name) {
    if (!is_computed(kind, name)) state_->computed.emplace(kind, std::u16string(name));
}

bool HostModel::is_computed(int32_t kind, std::u16string_view name) const {
    return state_->computed.find(KeyView{kind, name}) != state_->computed.end();
}

void HostModel::forget_computed() { state_->computed.clear(); }

// Registered: the object already in the registry, so the computation updates it in place.
// Otherwise a fresh object, so the module fills a throwaway and the registered one stays as it
// was. A null result sets last_error_ to not registered or out of memory.
template <class C>
ComPtr<C> HostModel::target_object(std::u16string_view name, Target target) {
    ComPtr<C> object = target == Target::registered ? find<C>(name) : ComPtr<C>::adopt(C::create());
    if (!object) last_error_ = target == Target::registered ? QVR_E_NOT_REGISTERED : E_OUTOFMEMORY;
    return object;
}

// The module gets our object in-out and hands its computed item back through a separate out
// argument; that item is returned as C, and null comes back when the call failed, with last_error_
// holding the reason.
template <class C, class I>
ComPtr<C> HostModel::run_compute(std::u16string_view name, Target target,
                                 HRESULT (IDDDataModel::*op)(IHostKernel*, IHostComponentModel*, BSTR*, I**, I**)) {
    HostWork host;  // a compute asked for by the host, even when a builtin asks for it during a method run
    ComPtr<C> object = target_object<C>(name, target);
    if (!object) return nullptr;
    // Marked before the call: an item whose computation asks for itself is not computed again.
    if (target == Target::registered) mark_computed(C::kind, name);
    // A computation that fails stays marked, so ensure_computed does not try it again until
    // forget_computed.
    ComPtr<I> result;
    last_error_ = call_named(*this, name, static_cast<I*>(object.get()), [&](BSTR* n, I** o) {
        return (module_.get()->*op)(kernel(), component_model(), n, o, result.put());
    });
    if (FAILED(last_error_)) return nullptr;
    return concrete<C>(result.get());
}

// Like run_compute, but the module answers a flag and nothing is marked computed; nullopt when the
// object cannot be had or the call fails, otherwise any nonzero VARIANT_BOOL counts as valid.
template <class C, class I>
std::optional<bool> HostModel::run_validity(std::u16string_view name, Target target,
                                            HRESULT (IDDDataModel::*op)(IHostKernel*, IHostComponentModel*, BSTR*, I**,
                                                                        VARIANT_BOOL*)) {
    HostWork host;
    ComPtr<C> object = target_object<C>(name, target);
    if (!object) return std::nullopt;
    VARIANT_BOOL valid = VARIANT_FALSE;
    last_error_ = call_named(*this, name, static_cast<I*>(object.get()), [&](BSTR* n, I** o) {
        return (module_.get()->*op)(kernel(), component_model(), n, o, &valid);
    });
    if (FAILED(last_error_)) return std::nullopt;
    return valid != VARIANT_FALSE;
}

ComPtr<HostVariable> HostModel::compute_variable(std::u16string_view name, Target target) {
    return run_compute<HostVariable>(name, target, &IDDDataModel::ComputeVarAttrs);
}
ComPtr<HostVariable> HostModel::compute_var_type(std::u16string_view name, Target target) {
    return run_compute<HostVariable>(name, target, &IDDDataModel::ComputeVarType);
}
ComPtr<HostCommand> HostModel::compute_command(std::u16string_view name, Target target) {
    return run_compute<HostCommand>(name, target, &IDDDataModel::ComputeCmdAttrs);
}
ComPtr<HostMenu> HostModel::compute_menu(std::u16string_view name, Target target) {
    return run_compute<HostMenu>(name, target, &IDDDataModel::ComputeMenuAttrs);
}
ComPtr<HostMethod> HostModel::compute_method(std::u16string_view name, Target target) {
    return run_compute<HostMethod>(name, target, &IDDDataModel::ComputeMethodAttrs);
}
ComPtr<HostArray> HostModel::compute_array(std::u16string_view name, Target target) {
    return run_compute<HostArray>(name, target, &IDDDataModel::ComputeArrayAttrs);
}
ComPtr<HostCollection> HostModel::compute_collection(std::u16string_view name, Target target) {
    return run_compute<HostCollection>(name, target, &IDDDataModel::ComputeCollectionAttrs);
}
ComPtr<HostUnitRelation> HostModel::compute_unit_relation(std::u16string_view name, Target target) {
    return run_compute<HostUnitRelation>(name, target, &IDDDataModel::ComputeUnitSpecifier);
}
ComPtr<HostRefreshRelation> HostModel::compute_refresh_relation(std::u16string_view name, Target target) {
    return run_compute<HostRefreshRelation>(name, target, &IDDDataModel::ComputeRefreshSpecifier);
}
std::optional<bool> HostModel::compute_var_validity(std::u16string_view name, Target target) {
    return run_validity<HostVariable>(name, target, &IDDDataModel::ComputeVarValidity);
}
std::optional<bool> HostModel::compute_method_validity(std::u16string_view name, Target target) {
    return run_validity<HostMethod>(name, target, &IDDDataModel::ComputeMethodValidity);
}

// Dispatches on kind to the matching computation and drops the computed object: only last_error_,
// which every path sets, is returned. An unknown kind gives E_INVALIDARG; type and validity
// computations are never reached from here.
HRESULT HostModel::recompute(int32_t kind, std::u16string_view name) {
    switch (kind) {
        case HOST_KIND_VARIABLE:
            compute_variable(name);
            break;
        case HOST_KIND_COMMAND:
            compute_command(name);
            break;
        case HOST_KIND_MENU:
            compute_menu(name);
            break;
        case HOST_KIND_METHOD:
            compute_method(name);
            break;
        case HOST_KIND_ARRAY:
            compute_array(name);
            break;
        case HOST_KIND_COLLECTION:
            compute_collection(name);
            break;
        case HOST_KIND_UNIT_RELATION:
            compute_unit_relation(name);
            break;
        case HOST_KIND_REFRESH_RELATION:
            compute_refresh_relation(name);
            break;
        default:
            last_error_ = E_INVALIDARG;
            break;
    }
    return last_error_;
}

// An item already marked, even one whose computation failed, returns S_OK without calling the
// module.
HRESULT HostModel::ensure_computed(int32_t kind, std::u16string_view name) {
    if (is_computed(kind, name)) return S_OK;
    return recompute(kind, name);
}

// Runs a registered method's body with its entry passed in-out; in_abort goes in as VARIANT_TRUE
// or VARIANT_FALSE, and whatever the module writes back to the flag is not read. The settled
// result is kept in last_error_.
HRESULT HostModel::execute_method(std::u16string_view name, bool in_abort) {
    HostWork host;
    ComPtr<HostItemEntry> entry = find_entry(name, HOST_KIND_METHOD);
    if (!entry) return last_error_ = QVR_E_NOT_REGISTERED;
    VARIANT_BOOL abort_flag = in_abort ? VARIANT_TRUE : VARIANT_FALSE;
    IHostItemEntry* object = entry.get();
    return last_error_ = call_named(*this, name, object, [&](BSTR* n, IHostItemEntry** o) {
               return module_->ExecuteMethodBody(kernel(), component_model(), n, o, &abort_flag);
           });
}

// ---- tracing and fault injection ----

void HostModel::enable_trace(bool on) { tracing_ = on; }

// Clearing the trace also restarts object numbering at 1 for each interface and releases the
// objects held for numbering.
void HostModel::clear_trace() {
    trace_.clear();
    state_->numbers.clear();
    state_->last_number.clear();
    state_->numbered.clear();
}

// Each IHostItemRef.Set line remembers its name, and a later IHostKernel.<call>( line counts the
// name last set. Example: the line IHostItemRef.Set("level", 1) and then IHostKernel.Variable(...)
// yield "level" for kind 1 or for no kind. Each name comes out once, in first-seen order.
std::vector<std::u16string> HostModel::traced_lookups(std::string_view call, std::optional<int32_t> kind) const {
    static constexpr std::string_view set = "IHostItemRef.Set(\"";
    const std::string lookup = "IHostKernel." + std::string(call) + "(";
    const std::string kind_end = kind ? std::to_string(*kind) + ")" : std::string();
    std::vector<std::u16string> out;
    std::string_view last_set;
    for (const std::string& line : trace_) {
        if (line.starts_with(set)) {
            // The name is JSON-quoted; item names need no escapes, so it stands as written up to the kind.
            const size_t end = line.rfind("\", ");
            // A Set line with an empty name, no kind part or another kind clears last_set, so the
            // lookups after it are not counted.
            const bool named = end != std::string::npos && end > set.size() &&
                               (!kind || std::string_view(line).substr(end + 3) == kind_end);
            // last_set views a line of trace_, which the loop never changes.
            last_set = named ? std::string_view(line).substr(set.size(), end - set.size()) : std::string_view();
        } else if (!last_set.empty() && line.starts_with(lookup)) {
            std::u16string name = from_utf8(last_set);
            if (std::find(out.begin(), out.end(), name) == out.end()) out.push_back(std::move(name));
        }
    }
    return out;
}

// Turning recording on drops the earlier lookups; turning it off keeps them for recorded_lookups.
void HostModel::record_lookups(bool on) {
    if (on) state_->lookups.clear();
    state_->recording = on;
}

bool HostModel::recording() const { return state_->recording; }

void HostModel::note_lookup(const char* call, int32_t kind, std::u16string_view name) {
    state_->lookups.push_back({call, kind, std::u16string(name)});
}

// Names noted for the given kernel call, and kind when given, with empty names left out; each
// comes once, in first-seen order, and call is compared as text.
std::vector<std::u16string> HostModel::recorded_lookups(std::string_view call, std::optional<int32_t> kind) const {
    std::vector<std::u16string> out;
    for (const auto& l : state_->lookups)
        if (l.call == call && (!kind || l.kind == *kind) && !l.name.empty() &&
            std::find(out.begin(), out.end(), l.name) == out.end())
            out.push_back(l.name);
    return out;
}

// Picks the module call, counted from 1 since reset_calls, that on_module_call fails with hr; 0
// turns it off.
void HostModel::fail_call(int n, HRESULT hr) {
    fail_at_ = n;
    fail_hr_ = hr;
}

void HostModel::reset_calls() {
    calls_ = 0;
    fail_at_ = 0;
    fail_hr_ = S_OK;
    failed_call_.clear();
}

// Counts the call; the one whose count equals fail_at_ returns fail_hr_, and a failing fail_hr_ is
// also booked as a host failure so settle reports it even when the module returns success.
// Example: after reset_calls and fail_call(3, E_FAIL), the third call returns E_FAIL and the
// others S_OK.
HRESULT HostModel::on_module_call(const char* iface, const char* op, void (*format)(TraceArgs&, const void*),
                                  const void* args) {
    ++calls_;
    const bool failing = fail_at_ > 0 && calls_ == fail_at_;
    if (failing && FAILED(fail_hr_)) host_call_failed(fail_hr_);
    // The line is built only when it is traced or is the failing call, whose text stays in
    // failed_call_.
    if (tracing_ || failing) {
        std::string line = iface;
        line += '.';
        line += op;
        line += '(';
        {
            TraceArgs t(*this, line);
            format(t, args);
        }
        line += ')';
        if (failing) failed_call_ = line;
        if (tracing_) trace_.push_back(std::move(line));
    }
    return failing ? fail_hr_ : S_OK;
}

void HostModel::host_call_failed(HRESULT hr) {
    ++failed_host_calls_;
    last_host_failure_ = hr;
}

// Keeps the module's own result in module_result_, but when the module succeeded and a host call
// failed after failures_before was taken, the last host failure is returned: a module S_OK with a
// host call that failed with E_FAIL gives E_FAIL.
HRESULT HostModel::settle(HRESULT module_hr, int failures_before) {
    module_result_ = module_hr;
    if (SUCCEEDED(module_hr) && failed_host_calls_ > failures_before) return last_host_failure_;
    return module_hr;
}

// Numbers objects per interface name from 1 in first-seen order, keyed by the object's IUnknown
// identity so two interface pointers of one object share a number. An object that does not answer
// IUnknown is keyed by the given pointer. The first two distinct objects traced under one name get
// 1 and 2.
int HostModel::object_number(const char* iface, IUnknown* object) {
    ComPtr<IUnknown> identity;
    if (FAILED(object->QueryInterface(uuidof<IUnknown>(), identity.put_void())) || !identity)
        identity = ComPtr<IUnknown>(object);
    auto [it, inserted] = state_->numbers.try_emplace({iface, identity.get()}, 0);
    if (inserted) {
        it->second = ++state_->last_number[iface];
        state_->numbered.push_back(identity);
    }
    return it->second;
}

}  // namespace qvr::refhost
