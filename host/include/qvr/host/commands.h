// Host contract: a command, its transaction, data items and response codes.
#pragma once

#include <qvr/host/model.h>

// Declared first because the interfaces below name each other, e.g. IHostCommand returns an
// IHostTransactionList before that list is defined.
struct IHostTransactionList;
struct IHostTransaction;
struct IHostDataItemList;
struct IHostDataItem;
struct IHostResponseCodeList;
struct IHostResponseCode;

// Operations of IHostCommand.Operation.
enum HostCommandOperation : int32_t { HOST_OP_READ = 0, HOST_OP_WRITE = 1, HOST_OP_COMMAND = 2 };
// Kinds of IHostDataItem.Kind.
enum HostDataItemKind : int32_t { HOST_ITEM_CONSTANT = 0, HOST_ITEM_REFERENCE = 1 };

struct IHostCommand : IDispatch {
    QVR_HOST_IID(40);
    virtual HRESULT Register(IHostItemRef* ref, int32_t a, int32_t b) = 0;
    virtual HRESULT get_Entry(IHostItemEntry** entry) = 0;
    virtual HRESULT put_Number(int32_t number) = 0;
    virtual HRESULT get_Number(int32_t* number) = 0;
    // Takes one of the HostCommandOperation values.
    virtual HRESULT put_Operation(int32_t operation) = 0;
    // The list the command holds; the module appends to it and never replaces it.
    virtual HRESULT get_Transactions(IHostTransactionList** transactions) = 0;
    // putref sets the command's response-code list to the given object, unlike the transaction
    // list, which is only appended to.
    virtual HRESULT putref_ResponseCodes(IHostResponseCodeList* codes) = 0;
    virtual HRESULT get_ResponseCodes(IHostResponseCodeList** codes) = 0;

protected:
    // Protected and non-virtual: an interface pointer cannot be deleted directly, so objects end
    // through the IDispatch reference count.
    ~IHostCommand() = default;
};

// Add and Count only: entries cannot be read back through this interface.
struct IHostTransactionList : IDispatch {
    QVR_HOST_IID(41);
    virtual HRESULT Add(IHostTransaction* transaction) = 0;
    virtual HRESULT get_Count(int32_t* count) = 0;

protected:
    ~IHostTransactionList() = default;
};

struct IHostTransaction : IDispatch {
    QVR_HOST_IID(42);
    virtual HRESULT put_Number(int32_t number) = 0;
    // Request and Reply are separate data-item lists, each set with putref and read with get.
    virtual HRESULT putref_Request(IHostDataItemList* items) = 0;
    virtual HRESULT get_Request(IHostDataItemList** items) = 0;
    virtual HRESULT putref_Reply(IHostDataItemList* items) = 0;
    virtual HRESULT get_Reply(IHostDataItemList** items) = 0;

protected:
    ~IHostTransaction() = default;
};

struct IHostDataItemList : IDispatch {
    QVR_HOST_IID(43);
    // position 1 inserts before the current first item; 0 appends. The third argument is always 0.
    virtual HRESULT Add(IHostDataItem* item, int32_t position, int32_t reserved) = 0;
    virtual HRESULT get_Count(int32_t* count) = 0;

protected:
    ~IHostDataItemList() = default;
};

struct IHostDataItem : IDispatch {
    QVR_HOST_IID(44);
    // Takes one of the HostDataItemKind values.
    virtual HRESULT put_Kind(int32_t kind) = 0;
    // A constant item carries a 16-bit value.
    virtual HRESULT put_Constant(int16_t constant) = 0;
    virtual HRESULT putref_Ref(IHostItemRef* ref) = 0;  // null: no reference
    virtual HRESULT put_Mask(int32_t mask) = 0;
    virtual HRESULT put_IndexQualifier(VARIANT_BOOL flag) = 0;
    virtual HRESULT put_InfoQualifier(VARIANT_BOOL flag) = 0;

protected:
    ~IHostDataItem() = default;
};

struct IHostResponseCodeList : IDispatch {
    QVR_HOST_IID(45);
    // Response codes are appended one at a time; each carries a value, a type and two texts.
    virtual HRESULT Add(IHostResponseCode* code) = 0;
    virtual HRESULT get_Count(int32_t* count) = 0;

protected:
    ~IHostResponseCodeList() = default;
};

struct IHostResponseCode : IDispatch {
    QVR_HOST_IID(46);
    virtual HRESULT put_Value(int32_t value) = 0;
    virtual HRESULT put_Type(int32_t type) = 0;
    virtual HRESULT put_Description(BSTR text) = 0;
    virtual HRESULT put_Help(BSTR text) = 0;

protected:
    ~IHostResponseCode() = default;
};
