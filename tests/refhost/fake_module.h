// A data model written in the test, so that each test controls exactly which host calls are made.
#pragma once

#include <qvr/host/classes.h>
#include <qvr/impl.h>
#include <qvr/ptr.h>
#include <qvr/refhost/model.h>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace refhost_test {

using qvr::Bstr;
using qvr::ComPtr;
using qvr::Variant;
using namespace qvr::refhost;

// Gives an empty name when either the pointer or the BSTR is null. The length comes from
// SysStringLen, so the text is not cut at an embedded null.
inline std::u16string name_of(BSTR* name) { return name && *name ? std::u16string(*name, SysStringLen(*name)) : u""; }

template <class I>
ComPtr<I> make() {
    ComPtr<I> p;
    // The HRESULT is dropped: a failed creation shows only as an empty pointer, which init checks
    // before use.
    CoCreateInstance(qvr::host::creatable<I>::clsid, nullptr, qvr::uuidof<I>(), p.put_void());
    return p;
}

inline ComPtr<IHostItemRef> make_ref(std::u16string_view name, int32_t kind) {
    auto r = make<IHostItemRef>();
    // Set runs only when creation succeeded; otherwise the empty pointer is returned as it is.
    if (r) r->Set(Bstr(name).get(), kind);
    return r;
}

// Registers the items it is given, one kind per Init operation, with the pattern every module uses; each
// Compute operation runs the procedure the test set for (kind, name) and counts the run.
class FakeModule final : public qvr::Object<FakeModule, IDDDataModel> {
public:
    using Proc = std::function<HRESULT(IHostKernel*, IHostComponentModel*, IUnknown* obj)>;
    struct Item {
        int32_t kind;
        std::u16string name;
    };
    // Each Init operation registers the items of its kind in the order they appear here.
    std::vector<Item> items;
    // An item with no procedure still computes successfully, with nothing set on its object.
    std::map<std::pair<int32_t, std::u16string>, Proc> procs;
    // Every Compute call adds one to the count for its (kind, name), failed calls included.
    std::map<std::pair<int32_t, std::u16string>, int> runs;

    HRESULT GetCompilerAttrs(IQvrCollection**) override { return E_NOTIMPL; }
    HRESULT InitVariables(IHostComponentModel* m, IHostRefList* c, IHostRefList* r) override {
        return init<IHostVariable>(HOST_KIND_VARIABLE, m, c, r);
    }
    HRESULT InitCommands(IHostComponentModel* m, IHostRefList* c, IHostRefList* r) override {
        return init<IHostCommand>(HOST_KIND_COMMAND, m, c, r);
    }
    HRESULT InitCollections(IHostComponentModel* m, IHostRefList* c, IHostRefList* r) override {
        return init<IHostCollection>(HOST_KIND_COLLECTION, m, c, r);
    }
    HRESULT InitMenus(IHostComponentModel* m, IHostRefList* c, IHostRefList* r) override {
        return init<IHostMenu>(HOST_KIND_MENU, m, c, r);
    }
    // No edit displays are ever registered.
    HRESULT InitEditDisplays(IHostComponentModel*, IHostRefList*, IHostRefList*) override { return S_OK; }
    HRESULT InitMethods(IHostComponentModel* m, IHostRefList* c, IHostRefList* r) override {
        return init<IHostMethod>(HOST_KIND_METHOD, m, c, r);
    }
    // Unit relations are registered first. If that fails, the refresh relations are never
    // registered.
    HRESULT InitRelations(IHostComponentModel* m, IHostRefList* c, IHostRefList* r) override {
        if (HRESULT hr = init<IHostUnitRelation>(HOST_KIND_UNIT_RELATION, m, c, r); FAILED(hr)) return hr;
        return init<IHostRefreshRelation>(HOST_KIND_REFRESH_RELATION, m, c, r);
    }
    HRESULT InitArrays(IHostComponentModel* m, IHostRefList* c, IHostRefList* r) override {
        return init<IHostArray>(HOST_KIND_ARRAY, m, c, r);
    }

    HRESULT ComputeArrayAttrs(IHostKernel* k, IHostComponentModel* m, BSTR* n, IHostArray** o,
                              IHostArray** r) override {
        return compute(HOST_KIND_ARRAY, k, m, n, o, r);
    }
    HRESULT ComputeCmdAttrs(IHostKernel* k, IHostComponentModel* m, BSTR* n, IHostCommand** o,
                            IHostCommand** r) override {
        return compute(HOST_KIND_COMMAND, k, m, n, o, r);
    }
    HRESULT ComputeCollectionAttrs(IHostKernel* k, IHostComponentModel* m, BSTR* n, IHostCollection** o,
                                   IHostCollection** r) override {
        return compute(HOST_KIND_COLLECTION, k, m, n, o, r);
    }
    // Edit display attributes are not implemented here.
    HRESULT ComputeEditDisplayAttrs(IHostKernel*, IHostComponentModel*, BSTR*, IHostEditDisplay**,
                                    IHostEditDisplay**) override {
        return E_NOTIMPL;
    }
    HRESULT ComputeMenuAttrs(IHostKernel* k, IHostComponentModel* m, BSTR* n, IHostMenu** o, IHostMenu** r) override {
        return compute(HOST_KIND_MENU, k, m, n, o, r);
    }
    HRESULT ComputeMethodAttrs(IHostKernel* k, IHostComponentModel* m, BSTR* n, IHostMethod** o,
                               IHostMethod** r) override {
        return compute(HOST_KIND_METHOD, k, m, n, o, r);
    }
    HRESULT ComputeRefreshSpecifier(IHostKernel* k, IHostComponentModel* m, BSTR* n, IHostRefreshRelation** o,
                                    IHostRefreshRelation** r) override {
        return compute(HOST_KIND_REFRESH_RELATION, k, m, n, o, r);
    }
    HRESULT ComputeUnitSpecifier(IHostKernel* k, IHostComponentModel* m, BSTR* n, IHostUnitRelation** o,
                                 IHostUnitRelation** r) override {
        return compute(HOST_KIND_UNIT_RELATION, k, m, n, o, r);
    }
    HRESULT ComputeVarAttrs(IHostKernel* k, IHostComponentModel* m, BSTR* n, IHostVariable** o,
                            IHostVariable** r) override {
        return compute(HOST_KIND_VARIABLE, k, m, n, o, r);
    }
    // Write-as-one relations are not implemented here.
    HRESULT ComputeWriteAsOneSpecifier(IHostKernel*, IHostComponentModel*, BSTR*, IHostWriteAsOneRelation**,
                                       IHostWriteAsOneRelation**) override {
        return E_NOTIMPL;
    }
    // Method bodies are not run by this fake.
    HRESULT ExecuteMethodBody(IHostKernel*, IHostComponentModel*, BSTR*, IHostItemEntry**, VARIANT_BOOL*) override {
        return E_NOTIMPL;
    }
    // Every method is reported as valid.
    HRESULT ComputeMethodValidity(IHostKernel*, IHostComponentModel*, BSTR*, IHostMethod**,
                                  VARIANT_BOOL* valid) override {
        *valid = VARIANT_TRUE;
        return S_OK;
    }
    // This uses the same (kind, name) key as ComputeVarAttrs. It runs the same procedure and adds
    // to the same count, so a host calling both for one variable would see two runs.
    HRESULT ComputeVarType(IHostKernel* k, IHostComponentModel* m, BSTR* n, IHostVariable** o,
                           IHostVariable** r) override {
        return compute(HOST_KIND_VARIABLE, k, m, n, o, r);
    }
    // Every variable is reported as valid.
    HRESULT ComputeVarValidity(IHostKernel*, IHostComponentModel*, BSTR*, IHostVariable**,
                               VARIANT_BOOL* valid) override {
        *valid = VARIANT_TRUE;
        return S_OK;
    }

private:
    // For each item of the given kind, it creates the object and its reference, registers the
    // object, and adds the object's entry to the model's registry. The first failure stops the
    // loop and leaves the items registered before it in place.
    template <class I>
    HRESULT init(int32_t kind, IHostComponentModel* model, IHostRefList* commands, IHostRefList* relations) {
        ComPtr<IHostItemRegistry> registry;
        if (HRESULT hr = model->get_Registry(registry.put()); FAILED(hr)) return hr;
        for (const Item& item : items) {
            if (item.kind != kind) continue;
            ComPtr<I> object = make<I>();
            ComPtr<IHostItemRef> ref = make_ref(item.name, kind);
            if (!object || !ref) return E_FAIL;
            HRESULT hr;
            // The requires-expression picks, at compile time, the three-argument Register wherever
            // the interface has one. Those kinds first add their reference to the commands list
            // when they are commands, and to the relations list otherwise.
            if constexpr (requires(I * i) { i->Register(nullptr, 0, 0); }) {
                hr = (kind == HOST_KIND_COMMAND ? commands : relations)->Add(ref.get());
                if (SUCCEEDED(hr)) hr = object->Register(ref.get(), 0, 0);
            } else {
                hr = object->Register(ref.get());
            }
            if (FAILED(hr)) return hr;
            ComPtr<IHostItemEntry> entry;
            if (HRESULT e = object->get_Entry(entry.put()); FAILED(e)) return e;
            if (HRESULT a = registry->Add(entry.get()); FAILED(a)) return a;
        }
        return S_OK;
    }

    // Looks up the procedure by the kind and the name the host passed in. On success it hands back
    // the very object it was given, with one more reference. On failure it leaves result
    // untouched.
    template <class I>
    HRESULT compute(int32_t kind, IHostKernel* kernel, IHostComponentModel* model, BSTR* name, I** obj, I** result) {
        const auto key = std::make_pair(kind, name_of(name));
        // The count goes up before the procedure runs, so a failing procedure such as w's still
        // counts once.
        ++runs[key];
        HRESULT hr = S_OK;
        if (auto it = procs.find(key); it != procs.end()) hr = it->second(kernel, model, *obj);
        if (FAILED(hr)) return hr;
        *result = *obj;
        (*result)->AddRef();
        return S_OK;
    }
};

// A model over a new fake module with the given items, registered.
struct FakeHost {
    // The model is created only in start, so a test can fill items and procs on this module first.
    ComPtr<FakeModule> module = ComPtr<FakeModule>::adopt(FakeModule::create());
    std::unique_ptr<HostModel> model;

    void start() {
        model = std::make_unique<HostModel>(ComPtr<IDDDataModel>(module.get()));
        // A failed ASSERT here returns only from start. The calling test goes on unless it checks
        // for fatal failures.
        ASSERT_EQ(model->init(), S_OK);
    }
    // A (kind, name) that was never computed gives zero.
    int runs(int32_t kind, std::u16string_view name) const {
        auto it = module->runs.find({kind, std::u16string(name)});
        return it == module->runs.end() ? 0 : it->second;
    }
};

template <class I>
I* as(IUnknown* obj) {
    // No QueryInterface is made and the reference count is left as it is, so the returned pointer
    // is borrowed from obj.
    return static_cast<I*>(obj);  // the fake passes Obj exactly as the operation typed it
}

}  // namespace refhost_test
