// Class factories of the creatable host classes, registered with the platform when the library loads.
#include "call.h"

namespace qvr::refhost {

namespace {

// A factory lives for the whole process: the platform's class table holds it until exit.
template <class C>
class Factory final : public StaticClassFactory {
public:
    // Keeps only the pointer. Every caller in this file passes a string literal, which outlives
    // the factory.
    explicit Factory(const char* name) : name_(name) {}

    // Creation counts as a module call, so that a test can make any object creation fail.
    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
        QVR_HOST_CALL("IClassFactory", "CreateInstance", name_);
        return create_instance<C>(outer, riid, ppv);
    }

private:
    const char* name_;
};

template <class C, class I>
void add(const char* name) {
    // One static factory exists per <C, I> instantiation. Its address, handed to the class table,
    // therefore stays valid for the whole process. It is registered under the CLSID that
    // host::creatable gives for the interface.
    static Factory<C> factory(name);
    CoRegisterClassObject(host::creatable<I>::clsid, &factory);
}

}  // namespace

void register_host_classes() {
    // The lambda initializes a function-local static, so it runs exactly once, even when
    // register_host_classes is called repeatedly. The language makes that one-time initialization
    // thread-safe.
    static const bool done = [] {
        add<HostItemRef, IHostItemRef>("HostItemRef");
        add<HostRefList, IHostRefList>("HostRefList");
        add<HostVariable, IHostVariable>("HostVariable");
        add<HostVarType, IHostVarType>("HostVarType");
        add<HostEnumValue, IHostEnumValue>("HostEnumValue");
        add<HostBitEnumValue, IHostBitEnumValue>("HostBitEnumValue");
        add<HostStatusClassSet, IHostStatusClassSet>("HostStatusClassSet");
        add<HostOutputClassSet, IHostOutputClassSet>("HostOutputClassSet");
        add<HostOutputClass, IHostOutputClass>("HostOutputClass");
        add<HostIndexValueList, IHostIndexValueList>("HostIndexValueList");
        add<HostCommand, IHostCommand>("HostCommand");
        add<HostTransaction, IHostTransaction>("HostTransaction");
        add<HostDataItemList, IHostDataItemList>("HostDataItemList");
        add<HostDataItem, IHostDataItem>("HostDataItem");
        add<HostResponseCodeList, IHostResponseCodeList>("HostResponseCodeList");
        add<HostResponseCode, IHostResponseCode>("HostResponseCode");
        add<HostMenu, IHostMenu>("HostMenu");
        add<HostMenuItemList, IHostMenuItemList>("HostMenuItemList");
        add<HostMenuItem, IHostMenuItem>("HostMenuItem");
        add<HostArray, IHostArray>("HostArray");
        add<HostArrayElementList, IHostArrayElementList>("HostArrayElementList");
        add<HostArrayElement, IHostArrayElement>("HostArrayElement");
        add<HostCollection, IHostCollection>("HostCollection");
        add<HostMemberList, IHostMemberList>("HostMemberList");
        add<HostMember, IHostMember>("HostMember");
        add<HostUnitRelation, IHostUnitRelation>("HostUnitRelation");
        add<HostRefreshRelation, IHostRefreshRelation>("HostRefreshRelation");
        add<HostRefItemList, IHostRefItemList>("HostRefItemList");
        add<HostMethod, IHostMethod>("HostMethod");
        add<HostCommStatus, IHostCommStatus>("HostCommStatus");
        return true;
    }();
    (void)done;
}

namespace {
// Runs the registration during static initialization, so the classes are available as soon as the
// library loads. The once-only guard above makes any later explicit call do nothing.
const bool g_registered = (register_host_classes(), true);
}  // namespace

}  // namespace qvr::refhost
