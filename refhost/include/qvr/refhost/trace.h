// Call recording and fault injection for host operations that a module calls.
//
// Every host operation begins with `if (HRESULT hr = on_call("IFace", "Op", args...); hr != S_OK) return hr;`.
// Outside a module call (the host's own work: dumping, tools, kernel internals) this costs one check.
// While a module operation runs, the call is counted; the call at the injected position fails with the
// injected HRESULT and does nothing; while tracing is on, it is recorded as one line
// `Interface.Operation(arg, ...)`.
#pragma once

#include <qvr/host/module.h>
#include <qvr/objects.h>
#include <qvr/refhost/export.h>

#include <cstdint>
#include <string>
#include <tuple>

namespace qvr::refhost {

class HostModel;

// A 16-bit host boolean argument (the type alone cannot tell it from a 16-bit integer); prints true/false.
struct Bool {
    VARIANT_BOOL value;
};

// The interface name used in trace lines for objects passed as I*.
template <class I>
constexpr const char* interface_name() = delete;
#define QVR_REFHOST_IFACE_NAME(I)               \
    template <>                                 \
    constexpr const char* interface_name<I>() { \
        return #I;                              \
    }
QVR_REFHOST_IFACE_NAME(IUnknown)
QVR_REFHOST_IFACE_NAME(IDispatch)
QVR_REFHOST_IFACE_NAME(IQvrCollection)
QVR_REFHOST_IFACE_NAME(IHostItemRef)
QVR_REFHOST_IFACE_NAME(IHostItemEntry)
QVR_REFHOST_IFACE_NAME(IHostItemRegistry)
QVR_REFHOST_IFACE_NAME(IHostRefList)
QVR_REFHOST_IFACE_NAME(IHostMessageList)
QVR_REFHOST_IFACE_NAME(IHostComponentModel)
QVR_REFHOST_IFACE_NAME(IHostKernel)
QVR_REFHOST_IFACE_NAME(IHostVariable)
QVR_REFHOST_IFACE_NAME(IHostVarType)
QVR_REFHOST_IFACE_NAME(IHostClassSet)
QVR_REFHOST_IFACE_NAME(IHostEnumValue)
QVR_REFHOST_IFACE_NAME(IHostBitEnumValue)
QVR_REFHOST_IFACE_NAME(IHostStatusClassSet)
QVR_REFHOST_IFACE_NAME(IHostOutputClassSet)
QVR_REFHOST_IFACE_NAME(IHostOutputClass)
QVR_REFHOST_IFACE_NAME(IHostIndexValueList)
QVR_REFHOST_IFACE_NAME(IHostCommand)
QVR_REFHOST_IFACE_NAME(IHostTransactionList)
QVR_REFHOST_IFACE_NAME(IHostTransaction)
QVR_REFHOST_IFACE_NAME(IHostDataItemList)
QVR_REFHOST_IFACE_NAME(IHostDataItem)
QVR_REFHOST_IFACE_NAME(IHostResponseCodeList)
QVR_REFHOST_IFACE_NAME(IHostResponseCode)
QVR_REFHOST_IFACE_NAME(IHostMenu)
QVR_REFHOST_IFACE_NAME(IHostMenuItemList)
QVR_REFHOST_IFACE_NAME(IHostMenuItem)
QVR_REFHOST_IFACE_NAME(IHostArray)
QVR_REFHOST_IFACE_NAME(IHostArrayElementList)
QVR_REFHOST_IFACE_NAME(IHostArrayElement)
QVR_REFHOST_IFACE_NAME(IHostCollection)
QVR_REFHOST_IFACE_NAME(IHostMemberList)
QVR_REFHOST_IFACE_NAME(IHostMember)
QVR_REFHOST_IFACE_NAME(IHostUnitRelation)
QVR_REFHOST_IFACE_NAME(IHostRefreshRelation)
QVR_REFHOST_IFACE_NAME(IHostRefItemList)
QVR_REFHOST_IFACE_NAME(IHostEditDisplay)
QVR_REFHOST_IFACE_NAME(IHostWriteAsOneRelation)
QVR_REFHOST_IFACE_NAME(IHostMethod)
QVR_REFHOST_IFACE_NAME(IHostMethodClassSet)
QVR_REFHOST_IFACE_NAME(IHostCommStatus)
QVR_REFHOST_IFACE_NAME(IHostMethodContext)
QVR_REFHOST_IFACE_NAME(IHostMethodContext2)
#undef QVR_REFHOST_IFACE_NAME

// Builds the argument list of one trace line.
class QVR_HOST_API TraceArgs {
public:
    TraceArgs(HostModel& model, std::string& out) : model_(model), out_(out) {}

    void arg(int64_t v);  // every integer width an operation takes
    void arg(Bool v);
    void arg(const OLECHAR* s);  // a BSTR, JSON-quoted; null prints as ""
    void arg(OLECHAR* s) { arg(static_cast<const OLECHAR*>(s)); }
    void arg(const char* utf8);  // a host-side name, JSON-quoted
    void arg(const VARIANT& v);  // readable: `I2 5`, `R8 0.01`, `BSTR "x"`, `empty`
    void arg(const VARIANT* v) { v ? arg(*v) : raw("null"); }
    void arg(VARIANT* v) { arg(static_cast<const VARIANT*>(v)); }
    void arg(const BSTR* s) { s ? arg(static_cast<const OLECHAR*>(*s)) : raw("null"); }
    void arg(BSTR* s) { arg(static_cast<const BSTR*>(s)); }
    void arg(VARIANT_BOOL* b) { b ? arg(Bool{*b}) : raw("null"); }
    template <class I>
    void arg(I* object) {
        object_arg(interface_name<I>(), object);
    }
    template <class I>
    void arg(I** object) {
        object ? arg(*object) : raw("null");
    }

    // `<Interface#n>`: n numbers the objects of one interface name in order of first appearance;
    // a null object prints as `nothing`.
    void object_arg(const char* iface, IUnknown* object);
    void raw(const char* text);

private:
    void sep();
    HostModel& model_;
    std::string& out_;
    bool first_ = true;
};

// The model whose module operation is running on this thread, or null while the host works on its own.
QVR_HOST_API HostModel* module_caller();

namespace detail {
QVR_HOST_API HRESULT on_module_call(HostModel& model, const char* iface, const char* op,
                                    void (*format)(TraceArgs&, const void*), const void* args);
}

template <class... A>
HRESULT on_call(const char* iface, const char* op, const A&... args) {
    HostModel* model = module_caller();
    if (!model) return S_OK;
    auto format = [](TraceArgs& t, const void* ctx) {
        [[maybe_unused]] const auto* pack = static_cast<const std::tuple<const A*...>*>(ctx);
        std::apply([&](const A*... a) { (t.arg(*a), ...); }, *pack);
    };
    std::tuple<const A*...> pack{&args...};
    return detail::on_module_call(*model, iface, op, format, &pack);
}

// Marks host-side work done while a module operation runs (the kernel resolving an item, a builtin doing
// its job): calls made inside are the host's own and are neither counted nor traced. Calls into the module
// made through HostModel open their own module scope again.
class QVR_HOST_API HostWork {
public:
    HostWork();
    ~HostWork();
    HostWork(const HostWork&) = delete;
    HostWork& operator=(const HostWork&) = delete;

private:
    HostModel* saved_;
};

// Marks a call into the module made by the host for the given model: calls the module makes on host
// objects meanwhile are counted and traced for that model. HostModel uses it around every module call.
class QVR_HOST_API ModuleCall {
public:
    explicit ModuleCall(HostModel& model);
    ~ModuleCall();
    ModuleCall(const ModuleCall&) = delete;
    ModuleCall& operator=(const ModuleCall&) = delete;

private:
    HostModel* saved_;
};

}  // namespace qvr::refhost
