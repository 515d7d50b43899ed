// DDDataModel: registration of every item with the host and the per-kind Compute operations, each of which
// finds the item by name and runs its procedure on the host object given.
//
// Pointer rules at this boundary: a null Name, Obj or result pointer is E_POINTER before anything happens.
// A null *Obj, Kernel or ComponentModel is E_POINTER, without any call, only where something would use it:
// for a name that has an item, and for the validity read that the validity operations always make.
// Every operation runs whole inside at_boundary, so that no exception leaves it.
#include "shell/boundary.h"
#include "shell/classes.h"
#include "shell/item_lookup.h"
#include "shell/module_lifetime.h"

#include <qvr/host/module.h>
#include <qvr/impl.h>

namespace qvr::module {
namespace {

// One item: object and reference of its own, reference into the host's list before the bind, then its
// registry entry. Commands and relations bind with two more integers, both 0.
template <class Obj, class Item>
void register_items(IHostComponentModel* model, std::span<const Item> items, int32_t kind, IHostRefList* list) {
    for (const Item& item : items) {
        ComPtr<Obj> object = create<Obj>();
        ComPtr<IHostItemRef> ref = make_ref(item.name, kind);
        if (list) check(list->Add(ref.get()));
        if constexpr (requires(Obj * o) { o->Register(nullptr, 0, 0); })
            check(use(object)->Register(ref.get(), 0, 0));
        else
            check(use(object)->Register(ref.get()));
        ComPtr<IHostItemEntry> entry;
        check(object->get_Entry(entry.put()));
        ComPtr<IHostItemRegistry> registry;
        check(model->get_Registry(registry.put()));
        check(use(registry)->Add(use(entry)));
    }
}

template <class Obj, class Item>
HRESULT init(IHostComponentModel* model, std::span<const Item> items, int32_t kind, IHostRefList* list = nullptr) {
    if (!model) return E_POINTER;
    return at_boundary([&] { register_items<Obj>(model, items, kind, list); });
}

// The object the host passed in comes back as the result, with a reference of the caller's own.
template <class Obj>
HRESULT hand_back(Obj** obj, Obj** result) {
    if (*obj) (*obj)->AddRef();
    *result = *obj;
    return S_OK;
}

// The attribute operations: the item's procedure fills *obj, which then comes back as the result.
template <class Obj, class Item>
HRESULT compute(const Item* (*find)(BSTR), Proc<Obj> Item::*procedure, IHostKernel* kernel, IHostComponentModel* model,
                BSTR* name, Obj** obj, Obj** result) {
    if (!name || !obj || !result) return E_POINTER;
    *result = nullptr;
    return at_boundary([&] {
        if (const Item* item = find(*name)) {
            if (!*obj || !kernel || !model) return E_POINTER;
            if (Proc<Obj> run = item->*procedure) run(Ctx{kernel, model}, *obj);
        }
        return hand_back(obj, result);
    });
}

// The validity operations: the item's validity procedure, then the validity that *obj holds.
template <class Obj, class Item>
HRESULT compute_validity(const Item* (*find)(BSTR), Proc<Obj> Item::*procedure, IHostKernel* kernel,
                         IHostComponentModel* model, BSTR* name, Obj** obj, VARIANT_BOOL* valid) {
    if (!name || !obj || !valid) return E_POINTER;
    *valid = VARIANT_FALSE;
    if (!*obj) return E_POINTER;
    return at_boundary([&] {
        const Item* item = find(*name);
        if (item && (!kernel || !model)) return E_POINTER;
        if (item && item->*procedure) (item->*procedure)(Ctx{kernel, model}, *obj);
        check((*obj)->get_Validity(valid));
        return S_OK;
    });
}

// Edit displays and write-as-one relations: there are none, so the object comes back as it came.
template <class Obj>
HRESULT untouched(BSTR* name, Obj** obj, Obj** result) {
    if (!name || !obj || !result) return E_POINTER;
    return hand_back(obj, result);
}

class DDDataModel : public qvr::Object<DDDataModel, IDDDataModel> {
public:
    HRESULT GetCompilerAttrs(IQvrCollection** attrs) override {
        if (!attrs) return E_POINTER;
        *attrs = nullptr;
        return at_boundary([&] { *attrs = module::create<IQvrCollection>().detach(); });
    }

    HRESULT InitVariables(IHostComponentModel* model, IHostRefList*, IHostRefList*) override {
        return init<IHostVariable>(model, variable_items(), HOST_KIND_VARIABLE);
    }
    HRESULT InitCommands(IHostComponentModel* model, IHostRefList* commands, IHostRefList*) override {
        if (!commands) return E_POINTER;
        return init<IHostCommand>(model, command_items(), HOST_KIND_COMMAND, commands);
    }
    HRESULT InitCollections(IHostComponentModel* model, IHostRefList*, IHostRefList*) override {
        return init<IHostCollection>(model, collection_items(), HOST_KIND_COLLECTION);
    }
    HRESULT InitMenus(IHostComponentModel* model, IHostRefList*, IHostRefList*) override {
        return init<IHostMenu>(model, menu_items(), HOST_KIND_MENU);
    }
    HRESULT InitEditDisplays(IHostComponentModel*, IHostRefList*, IHostRefList*) override { return S_OK; }
    HRESULT InitMethods(IHostComponentModel* model, IHostRefList*, IHostRefList*) override {
        return init<IHostMethod>(model, method_items(), HOST_KIND_METHOD);
    }
    // Unit relations before refresh relations, both into the host's relation list.
    HRESULT InitRelations(IHostComponentModel* model, IHostRefList*, IHostRefList* relations) override {
        if (!relations) return E_POINTER;
        if (HRESULT hr = init<IHostUnitRelation>(model, unit_relation_items(), HOST_KIND_UNIT_RELATION, relations);
            FAILED(hr))
            return hr;
        return init<IHostRefreshRelation>(model, refresh_relation_items(), HOST_KIND_REFRESH_RELATION, relations);
    }
    HRESULT InitArrays(IHostComponentModel* model, IHostRefList*, IHostRefList*) override {
        return init<IHostArray>(model, array_items(), HOST_KIND_ARRAY);
    }

    HRESULT ComputeArrayAttrs(IHostKernel* kernel, IHostComponentModel* model, BSTR* name, IHostArray** obj,
                              IHostArray** result) override {
        return compute(find_array, &ArrayItem::attrs, kernel, model, name, obj, result);
    }
    HRESULT ComputeCmdAttrs(IHostKernel* kernel, IHostComponentModel* model, BSTR* name, IHostCommand** obj,
                            IHostCommand** result) override {
        return compute(find_command, &CommandItem::attrs, kernel, model, name, obj, result);
    }
    HRESULT ComputeCollectionAttrs(IHostKernel* kernel, IHostComponentModel* model, BSTR* name, IHostCollection** obj,
                                   IHostCollection** result) override {
        return compute(find_collection, &CollectionItem::attrs, kernel, model, name, obj, result);
    }
    HRESULT ComputeEditDisplayAttrs(IHostKernel*, IHostComponentModel*, BSTR* name, IHostEditDisplay** obj,
                                    IHostEditDisplay** result) override {
        return untouched(name, obj, result);
    }
    HRESULT ComputeMenuAttrs(IHostKernel* kernel, IHostComponentModel* model, BSTR* name, IHostMenu** obj,
                             IHostMenu** result) override {
        return compute(find_menu, &MenuItem::attrs, kernel, model, name, obj, result);
    }
    HRESULT ComputeMethodAttrs(IHostKernel* kernel, IHostComponentModel* model, BSTR* name, IHostMethod** obj,
                               IHostMethod** result) override {
        return compute(find_method, &MethodItem::attrs, kernel, model, name, obj, result);
    }
    HRESULT ComputeRefreshSpecifier(IHostKernel* kernel, IHostComponentModel* model, BSTR* name,
                                    IHostRefreshRelation** obj, IHostRefreshRelation** result) override {
        return compute(find_refresh_relation, &RefreshRelationItem::attrs, kernel, model, name, obj, result);
    }
    HRESULT ComputeUnitSpecifier(IHostKernel* kernel, IHostComponentModel* model, BSTR* name, IHostUnitRelation** obj,
                                 IHostUnitRelation** result) override {
        return compute(find_unit_relation, &UnitRelationItem::attrs, kernel, model, name, obj, result);
    }
    HRESULT ComputeVarAttrs(IHostKernel* kernel, IHostComponentModel* model, BSTR* name, IHostVariable** obj,
                            IHostVariable** result) override {
        return compute(find_variable, &VariableItem::attrs, kernel, model, name, obj, result);
    }
    HRESULT ComputeWriteAsOneSpecifier(IHostKernel*, IHostComponentModel*, BSTR* name, IHostWriteAsOneRelation** obj,
                                       IHostWriteAsOneRelation** result) override {
        return untouched(name, obj, result);
    }
    // InAbort is the caller's: read once here, never written.
    HRESULT ExecuteMethodBody(IHostKernel* kernel, IHostComponentModel* model, BSTR* name, IHostItemEntry** obj,
                              VARIANT_BOOL* in_abort) override {
        if (!name || !obj || !in_abort) return E_POINTER;
        const bool aborting = *in_abort != VARIANT_FALSE;
        return at_boundary([&] {
            const MethodItem* method = find_method(*name);
            if (!method) return S_OK;
            if (!*obj || !kernel || !model) return E_POINTER;
            if (method->body) method->body(Ctx{kernel, model}, *name, obj, aborting);
            return S_OK;
        });
    }
    HRESULT ComputeMethodValidity(IHostKernel* kernel, IHostComponentModel* model, BSTR* name, IHostMethod** obj,
                                  VARIANT_BOOL* valid) override {
        return compute_validity(find_method, &MethodItem::validity, kernel, model, name, obj, valid);
    }
    HRESULT ComputeVarType(IHostKernel* kernel, IHostComponentModel* model, BSTR* name, IHostVariable** obj,
                           IHostVariable** result) override {
        return ComputeVarAttrs(kernel, model, name, obj, result);
    }
    HRESULT ComputeVarValidity(IHostKernel* kernel, IHostComponentModel* model, BSTR* name, IHostVariable** obj,
                               VARIANT_BOOL* valid) override {
        return compute_validity(find_variable, &VariableItem::validity, kernel, model, name, obj, valid);
    }

private:
    LiveObject alive_;
};

}  // namespace

HRESULT create_data_model(REFIID riid, void** ppv) { return create_object<DDDataModel>(riid, ppv); }

}  // namespace qvr::module
