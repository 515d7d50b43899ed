// Host contract: the two interfaces a device-description module answers.
#pragma once

#include <qvr/host/commands.h>
#include <qvr/host/methods.h>
#include <qvr/host/presentation.h>
#include <qvr/host/variables.h>

// Device and module identification; operations in slot order after the seven standard slots.
struct IKernelInformation : IDispatch {
    QVR_HOST_IID(100);
    // Pictures come back as IQvrPicture objects and texts as BSTRs; each getter fills one out
    // parameter.
    virtual HRESULT get_ManufacturerIcon(IQvrPicture** picture) = 0;
    virtual HRESULT get_ManufacturerName(BSTR* name) = 0;
    virtual HRESULT get_DeviceIcon(IQvrPicture** picture) = 0;
    virtual HRESULT get_DeviceName(BSTR* name) = 0;
    virtual HRESULT get_DeviceDescription(BSTR* description) = 0;
    virtual HRESULT get_ExternalHelpFile(BSTR* file) = 0;
    // Standard menus are asked for by menu id, extended ones by index; GetExtMenuDescription takes
    // the same index and fills three texts at once.
    virtual HRESULT get_StdMenuEntry(int32_t menu_id, BSTR* menu) = 0;
    virtual HRESULT get_ExtMenuEntry(int32_t index, BSTR* menu) = 0;
    virtual HRESULT GetExtMenuDescription(int32_t index, BSTR* application_id, BSTR* name, BSTR* description) = 0;
    virtual HRESULT get_ServerPath(BSTR* path) = 0;
    virtual HRESULT get_ServerName(BSTR* name) = 0;
    virtual HRESULT get_GetLocalVersion(BSTR* version) = 0;

protected:
    ~IKernelInformation() = default;
};

// The data model; operations in slot order after the seven standard slots. Name is read only; Obj is
// passed by reference and receives the object the item's procedure returns.
struct IDDDataModel : IDispatch {
    // Declaration order is the slot order the host calls by, so inserting, removing or reordering
    // a member moves every later slot and breaks the binary contract.
    QVR_HOST_IID(101);
    virtual HRESULT GetCompilerAttrs(IQvrCollection** attrs) = 0;
    // Every Init call gets the same three arguments: the component model and the host's command
    // and relation lists, both IHostRefList objects with an Add member.
    virtual HRESULT InitVariables(IHostComponentModel* model, IHostRefList* commands, IHostRefList* relations) = 0;
    virtual HRESULT InitCommands(IHostComponentModel* model, IHostRefList* commands, IHostRefList* relations) = 0;
    virtual HRESULT InitCollections(IHostComponentModel* model, IHostRefList* commands, IHostRefList* relations) = 0;
    virtual HRESULT InitMenus(IHostComponentModel* model, IHostRefList* commands, IHostRefList* relations) = 0;
    virtual HRESULT InitEditDisplays(IHostComponentModel* model, IHostRefList* commands, IHostRefList* relations) = 0;
    virtual HRESULT InitMethods(IHostComponentModel* model, IHostRefList* commands, IHostRefList* relations) = 0;
    virtual HRESULT InitRelations(IHostComponentModel* model, IHostRefList* commands, IHostRefList* relations) = 0;
    virtual HRESULT InitArrays(IHostComponentModel* model, IHostRefList* commands, IHostRefList* relations) = 0;
    // Every Compute call takes the kernel for resolving references, the model, the item's name and
    // its object; result is the out parameter for the object computed for that item.
    virtual HRESULT ComputeArrayAttrs(IHostKernel* kernel, IHostComponentModel* model, BSTR* name, IHostArray** obj,
                                      IHostArray** result) = 0;
    virtual HRESULT ComputeCmdAttrs(IHostKernel* kernel, IHostComponentModel* model, BSTR* name, IHostCommand** obj,
                                    IHostCommand** result) = 0;
    virtual HRESULT ComputeCollectionAttrs(IHostKernel* kernel, IHostComponentModel* model, BSTR* name,
                                           IHostCollection** obj, IHostCollection** result) = 0;
    virtual HRESULT ComputeEditDisplayAttrs(IHostKernel* kernel, IHostComponentModel* model, BSTR* name,
                                            IHostEditDisplay** obj, IHostEditDisplay** result) = 0;
    virtual HRESULT ComputeMenuAttrs(IHostKernel* kernel, IHostComponentModel* model, BSTR* name, IHostMenu** obj,
                                     IHostMenu** result) = 0;
    virtual HRESULT ComputeMethodAttrs(IHostKernel* kernel, IHostComponentModel* model, BSTR* name, IHostMethod** obj,
                                       IHostMethod** result) = 0;
    virtual HRESULT ComputeRefreshSpecifier(IHostKernel* kernel, IHostComponentModel* model, BSTR* name,
                                            IHostRefreshRelation** obj, IHostRefreshRelation** result) = 0;
    virtual HRESULT ComputeUnitSpecifier(IHostKernel* kernel, IHostComponentModel* model, BSTR* name,
                                         IHostUnitRelation** obj, IHostUnitRelation** result) = 0;
    virtual HRESULT ComputeVarAttrs(IHostKernel* kernel, IHostComponentModel* model, BSTR* name, IHostVariable** obj,
                                    IHostVariable** result) = 0;
    virtual HRESULT ComputeWriteAsOneSpecifier(IHostKernel* kernel, IHostComponentModel* model, BSTR* name,
                                               IHostWriteAsOneRelation** obj, IHostWriteAsOneRelation** result) = 0;
    // Takes the method's registry entry, the same kind of argument
    // IHostComponentModel::get_MethodContext takes by reference to hand out the builtins object of
    // the run.
    virtual HRESULT ExecuteMethodBody(IHostKernel* kernel, IHostComponentModel* model, BSTR* name, IHostItemEntry** obj,
                                      VARIANT_BOOL* in_abort) = 0;
    // The validity calls answer through a VARIANT_BOOL instead of an object.
    virtual HRESULT ComputeMethodValidity(IHostKernel* kernel, IHostComponentModel* model, BSTR* name,
                                          IHostMethod** obj, VARIANT_BOOL* valid) = 0;
    // Same signature as ComputeVarAttrs: both take and return an IHostVariable.
    virtual HRESULT ComputeVarType(IHostKernel* kernel, IHostComponentModel* model, BSTR* name, IHostVariable** obj,
                                   IHostVariable** result) = 0;
    virtual HRESULT ComputeVarValidity(IHostKernel* kernel, IHostComponentModel* model, BSTR* name, IHostVariable** obj,
                                       VARIANT_BOOL* valid) = 0;

protected:
    // Protected like every interface destructor here, so a pointer to the module's object cannot
    // delete it directly.
    ~IDDDataModel() = default;
};

// Entry points every module exports (C linkage).
extern "C" {
using DllCanUnloadNowFn = HRESULT (*)();
using DllGetClassObjectFn = HRESULT (*)(REFCLSID clsid, REFIID riid, void** ppv);
using DllRegisterServerFn = HRESULT (*)();
using DllUnregisterServerFn = HRESULT (*)();
}
