// Host contract: a method, its classes, and the builtins object of a running method.
#pragma once

#include <qvr/host/model.h>

struct IHostMethodClassSet;
struct IHostCommStatus;

struct IHostMethod : IDispatch {
    QVR_HOST_IID(80);
    virtual HRESULT Register(IHostItemRef* ref) = 0;
    virtual HRESULT get_Entry(IHostItemEntry** entry) = 0;
    virtual HRESULT put_Validity(VARIANT_BOOL valid) = 0;
    virtual HRESULT get_Validity(VARIANT_BOOL* valid) = 0;
    virtual HRESULT put_Label(BSTR label) = 0;
    virtual HRESULT put_Help(BSTR help) = 0;
    virtual HRESULT get_Classes(IHostMethodClassSet** classes) = 0;

protected:
    ~IHostMethod() = default;
};

// The 11 class members of a method.
struct IHostMethodClassSet : IDispatch {
    QVR_HOST_IID(81);
    virtual HRESULT put_Flag(int32_t member, VARIANT_BOOL flag) = 0;

protected:
    ~IHostMethodClassSet() = default;
};

// The status bytes of a sent command; byte 0 is the response code.
struct IHostCommStatus : IDispatch {
    QVR_HOST_IID(82);
    virtual HRESULT put_Size(int32_t size) = 0;
    virtual HRESULT get_Size(int32_t* size) = 0;
    virtual HRESULT get_Item(int32_t index, uint8_t* byte) = 0;
    virtual HRESULT put_Item(int32_t index, uint8_t byte) = 0;

protected:
    ~IHostCommStatus() = default;
};

// The builtins of a running method, in slot order. ids is a Variant holding the int16 0 (no values) or
// a by-reference safe array of int32 ids; prompts and options are multi-language texts, options
// separated by ";". Results the module does not use may be left as they are.
struct IHostMethodContext : IDispatch {
    QVR_HOST_IID(83);
    virtual HRESULT get_Aborted(VARIANT_BOOL* aborted) = 0;
    virtual HRESULT get_AbortMethods(IHostRefList** methods) = 0;
    virtual HRESULT StatusHandlingA(uint8_t mask, int32_t action) = 0;
    virtual HRESULT ResultHandlingA(int32_t action) = 0;
    virtual HRESULT StatusHandlingB(uint8_t mask, int32_t action) = 0;
    virtual HRESULT ResultHandlingB(int32_t action) = 0;
    virtual HRESULT Acknowledge(BSTR prompt, VARIANT* ids, int32_t* result) = 0;
    virtual HRESULT AddAbortMethod(BSTR method, VARIANT_BOOL* result) = 0;
    virtual HRESULT DelayFor(int32_t duration, BSTR prompt, VARIANT* ids) = 0;
    virtual HRESULT DisplayResponseStatus(int16_t command, int16_t code) = 0;
    virtual HRESULT EditDeviceValue(BSTR prompt, VARIANT* ids, BSTR variable, int32_t* result) = 0;
    virtual HRESULT AssignInteger(BSTR variable, int16_t value, VARIANT_BOOL* result) = 0;
    virtual HRESULT IntegerValue(BSTR variable, int16_t* value) = 0;
    virtual HRESULT SaveValues(int32_t* result) = 0;
    virtual HRESULT SelectFromList(BSTR prompt, VARIANT* ids, BSTR options, int32_t* result) = 0;
    virtual HRESULT Send(int16_t command, IHostCommStatus** status, int32_t* result) = 0;
    virtual HRESULT VarId(BSTR variable, int16_t* id) = 0;
    virtual HRESULT AssignVariable(BSTR destination, BSTR source, VARIANT_BOOL* result) = 0;
    // locals: a keyed collection mapping "rc", "varid", "status" to by-reference Variants of the live locals.
    virtual HRESULT SetLocals(IQvrCollection** locals) = 0;

protected:
    ~IHostMethodContext() = default;
};

// Second builtins interface of the same object; the module takes it and calls none of its members.
struct IHostMethodContext2 : IDispatch {
    QVR_HOST_IID(84);

protected:
    ~IHostMethodContext2() = default;
};
