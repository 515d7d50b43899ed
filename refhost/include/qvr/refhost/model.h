// One host model: the component model the module registers into, the kernel that resolves items while
// the module computes, the command and relation lists, the current values, call tracing and fault
// injection. Every call into the module goes through this class, which marks it as a module call.
//
// Kernel rules: Variable, Array and Collection answer the registered object (QVR_E_NOT_REGISTERED when
// there is none), computing it first if it was not computed yet in this model; Method answers the object
// as it is. ArrayElement and CollectionMember compute a registered array or collection first as well (an
// element's collection reached through an entry has not passed the kernel), then answer the registry entry
// of the item that the first element with an equal index (VariantEquals) or the member with exactly that
// name refers to, or null with S_OK. Object creation through the class factories counts as a module call
// too (traced as IClassFactory.CreateInstance("HostVariable")), so that it can be made to fail.
#pragma once

#include <qvr/refhost/objects.h>
#include <qvr/refhost/trace.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qvr::refhost {

// The item asked for is not registered in this model.
constexpr HRESULT QVR_E_NOT_REGISTERED = static_cast<HRESULT>(0x80041001u);

class HostComponentModel;
class HostKernel;
class HostItemRegistry;

// Builds the builtins object of a method run (IHostComponentModel.MethodContext).
using MethodContextHook =
    std::function<HRESULT(HostModel&, IHostItemEntry* entry, BSTR name, IHostMethodContext** out)>;

class QVR_HOST_API HostModel {
public:
    explicit HostModel(ComPtr<IDDDataModel> module);
    ~HostModel();
    HostModel(const HostModel&) = delete;
    HostModel& operator=(const HostModel&) = delete;

    IDDDataModel* module() const { return module_.get(); }
    IHostComponentModel* component_model() const;
    IHostKernel* kernel() const;
    HostRefList& command_list() const { return *commands_; }
    HostRefList& relation_list() const { return *relations_; }
    HostMessageList& message_list() const { return *messages_; }

    // ---- registration ----
    // Runs the eight Init operations in slot order (InitVariables, InitCommands, InitCollections, InitMenus,
    // InitEditDisplays, InitMethods, InitRelations, InitArrays); stops at the first failure and returns it.
    HRESULT init();

    // Registry entries in registration order (as the module added them).
    std::vector<ComPtr<HostItemEntry>> entries() const;
    // The registered objects of one class, in registration order.
    template <class C>
    std::vector<ComPtr<C>> registered() const {
        std::vector<ComPtr<C>> out;
        for (const auto& e : entries())
            if (C* c = e->as<C>()) out.push_back(ComPtr<C>(c));
        return out;
    }
    // The first registered entry with this name and kind, or null.
    ComPtr<HostItemEntry> find_entry(std::u16string_view name, int32_t kind) const;
    template <class C>
    ComPtr<C> find(std::u16string_view name) const {
        auto e = find_entry(name, C::kind);
        return e ? ComPtr<C>(e->template as<C>()) : nullptr;
    }
    // The registered item, computed first if the kernel has not done so yet; null when it is not registered
    // or its computation failed.
    template <class C>
    ComPtr<C> computed(std::u16string_view name) {
        if (FAILED(ensure_computed(C::kind, name))) return nullptr;
        return find<C>(name);
    }

    // ---- current values ----
    // Sets or reads the current value of a registered variable; QVR_E_NOT_REGISTERED if there is none.
    HRESULT set_value(std::u16string_view variable, const VARIANT& value);
    Variant value(std::u16string_view variable) const;  // empty when unregistered or never set

    // ---- computation ----
    // Each calls the module's operation now, on the registered object of that name (Target::registered;
    // null and QVR_E_NOT_REGISTERED when there is none) or on a new unregistered object (Target::fresh),
    // marks a registered item as computed, and returns the object the operation handed back (null on a
    // failure). last_error() holds the operation's HRESULT; on a failure what was written stays written
    // on the object.
    enum class Target { registered, fresh };
    ComPtr<HostVariable> compute_variable(std::u16string_view name, Target target = Target::registered);
    ComPtr<HostVariable> compute_var_type(std::u16string_view name, Target target = Target::registered);
    ComPtr<HostCommand> compute_command(std::u16string_view name, Target target = Target::registered);
    ComPtr<HostMenu> compute_menu(std::u16string_view name, Target target = Target::registered);
    ComPtr<HostMethod> compute_method(std::u16string_view name, Target target = Target::registered);
    ComPtr<HostArray> compute_array(std::u16string_view name, Target target = Target::registered);
    ComPtr<HostCollection> compute_collection(std::u16string_view name, Target target = Target::registered);
    ComPtr<HostUnitRelation> compute_unit_relation(std::u16string_view name, Target target = Target::registered);
    ComPtr<HostRefreshRelation> compute_refresh_relation(std::u16string_view name, Target target = Target::registered);
    // The validity operations; nullopt on a failure (see last_error()).
    std::optional<bool> compute_var_validity(std::u16string_view name, Target target = Target::registered);
    std::optional<bool> compute_method_validity(std::u16string_view name, Target target = Target::registered);
    // The attribute computation of any registered item by kind code (the kinds above).
    HRESULT recompute(int32_t kind, std::u16string_view name);
    // Computes a registered item only if it was not computed yet in this model (the kernel's rule).
    HRESULT ensure_computed(int32_t kind, std::u16string_view name);
    bool is_computed(int32_t kind, std::u16string_view name) const;
    // Forgets which items were computed, so that the kernel computes each again on its next request.
    void forget_computed();

    // Runs ExecuteMethodBody for a registered method (its entry is Obj) and returns its HRESULT.
    HRESULT execute_method(std::u16string_view name, bool in_abort = false);

    HRESULT last_error() const { return last_error_; }

    // ---- method runs ----
    void set_method_context_hook(MethodContextHook hook) { method_context_hook_ = std::move(hook); }
    const MethodContextHook& method_context_hook() const { return method_context_hook_; }

    // ---- messages ----
    std::vector<std::u16string> messages() const { return messages_->texts; }

    // ---- tracing and fault injection ----
    // While enabled, every call the module makes on a host object is recorded as one line.
    void enable_trace(bool on);
    const std::vector<std::string>& trace_lines() const { return trace_; }
    // Clears the recorded lines and the object numbering.
    void clear_trace();
    // The items the recorded lines show the module looking up through the kernel call `IHostKernel.<call>`
    // ("Variable", "Array", ...), each once, in the order first looked up. A lookup names its item only through
    // the reference set just before it (IHostItemRef.Set); with `kind`, a reference set to another kind names
    // none. Lookups made while a looked-up item computes on demand are recorded, so they show too.
    std::vector<std::u16string> traced_lookups(std::string_view call, std::optional<int32_t> kind = {}) const;
    // While on, the items the module looks up through the kernel are noted as it looks them up, with no trace
    // line written: what traced_lookups finds in a trace, for a fraction of the cost. Turning it on forgets
    // the earlier notes; recording() says whether it is on.
    void record_lookups(bool on);
    bool recording() const;
    // The items noted while record_lookups was on, as traced_lookups gives them from a trace of the same calls.
    std::vector<std::u16string> recorded_lookups(std::string_view call, std::optional<int32_t> kind = {}) const;
    // The n-th call from the module (1-based, counted since the last reset_calls) returns hr without doing
    // anything; n = 0 injects nothing.
    void fail_call(int n, HRESULT hr);
    int calls_counted() const { return calls_; }
    // The call that the injected failure hit, as a trace line (recorded whether tracing is on or not); empty
    // while none did.
    const std::string& failed_call() const { return failed_call_; }
    // Restarts the call count and removes the injected failure and the record of the call it hit.
    void reset_calls();

    // A host call that answered the module a failure fails the operation it was made in (a compute, a
    // validity, a registration, a method body) with that failure, whatever the module returns: the module may
    // carry on past it, but what it built on the failed call is not to be trusted. Counted since construction.
    int failed_host_calls() const { return failed_host_calls_; }
    HRESULT last_host_failure() const { return last_host_failure_; }
    // Records a host call that answered a failure (injected ones are recorded by on_module_call).
    void host_call_failed(HRESULT hr);
    // What the module itself returned from the last operation, before a failed host call made it fail.
    HRESULT module_result() const { return module_result_; }
    // The operation's result: the module's, or the failure of a host call made since `failures_before`.
    HRESULT settle(HRESULT module_hr, int failures_before);

    // Used by on_call: counts, injects and records one call of the module.
    HRESULT on_module_call(const char* iface, const char* op, void (*format)(TraceArgs&, const void*),
                           const void* args);
    // Used by the kernel: notes the lookup `call` of the item of that kind and name while recording.
    void note_lookup(const char* call, int32_t kind, std::u16string_view name);
    // `<Interface#n>` numbering for trace lines.
    int object_number(const char* iface, IUnknown* object);

private:
    // The registered object of that name or a new one; null with last_error_ set when there is none.
    template <class C>
    ComPtr<C> target_object(std::u16string_view name, Target target);
    template <class C, class I>
    ComPtr<C> run_compute(std::u16string_view name, Target target,
                          HRESULT (IDDDataModel::*op)(IHostKernel*, IHostComponentModel*, BSTR*, I**, I**));
    template <class C, class I>
    std::optional<bool> run_validity(std::u16string_view name, Target target,
                                     HRESULT (IDDDataModel::*op)(IHostKernel*, IHostComponentModel*, BSTR*, I**,
                                                                 VARIANT_BOOL*));
    void mark_computed(int32_t kind, std::u16string_view name);

    struct State;
    ComPtr<IDDDataModel> module_;
    ComPtr<HostRefList> commands_;
    ComPtr<HostRefList> relations_;
    ComPtr<HostMessageList> messages_;
    std::unique_ptr<State> state_;
    MethodContextHook method_context_hook_;
    HRESULT last_error_ = S_OK;
    bool tracing_ = false;
    std::vector<std::string> trace_;
    int calls_ = 0;
    int fail_at_ = 0;
    HRESULT fail_hr_ = S_OK;
    std::string failed_call_;
    int failed_host_calls_ = 0;
    HRESULT last_host_failure_ = S_OK;
    HRESULT module_result_ = S_OK;
};

}  // namespace qvr::refhost
