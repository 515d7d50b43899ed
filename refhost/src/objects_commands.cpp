// Commands, transactions, data items and response codes.
#include "call.h"

namespace qvr::refhost {

using namespace detail;

HRESULT HostDataItem::put_Kind(int32_t k) {
    QVR_HOST_CALL("IHostDataItem", "Kind", k);
    kind = k;
    return S_OK;
}

HRESULT HostDataItem::put_Constant(int16_t c) {
    QVR_HOST_CALL("IHostDataItem", "Constant", c);
    constant = c;
    return S_OK;
}

// The reference is stored in ref by take_object. The caller receives take_object's HRESULT, so if
// the reference is rejected the caller sees that failure instead of S_OK.
HRESULT HostDataItem::putref_Ref(IHostItemRef* r) {
    QVR_HOST_CALL("IHostDataItem", "Ref", r);
    return take_object(r, &ref);
}

HRESULT HostDataItem::put_Mask(int32_t m) {
    QVR_HOST_CALL("IHostDataItem", "Mask", m);
    mask = m;
    return S_OK;
}

HRESULT HostDataItem::put_IndexQualifier(VARIANT_BOOL flag) {
    QVR_HOST_CALL("IHostDataItem", "IndexQualifier", Bool{flag});
    index_qualifier = is_true(flag);
    return S_OK;
}

HRESULT HostDataItem::put_InfoQualifier(VARIANT_BOOL flag) {
    QVR_HOST_CALL("IHostDataItem", "InfoQualifier", Bool{flag});
    info_qualifier = is_true(flag);
    return S_OK;
}

// Only item and position reach insert_at and decide where the item goes. reserved is passed to
// QVR_HOST_CALL and nowhere else.
HRESULT HostDataItemList::Add(IHostDataItem* item, int32_t position, int32_t reserved) {
    QVR_HOST_CALL("IHostDataItemList", "Add", item, position, reserved);
    return insert_at(items, item, position);
}

// The count is read from the items container through out_count, not kept in a separate field. It
// therefore reflects every Add that succeeded.
HRESULT HostDataItemList::get_Count(int32_t* count) {
    QVR_HOST_CALL("IHostDataItemList", "Count");
    return out_count(items, count);
}

// The transaction number is stored exactly as given, with no range or uniqueness check against
// other transactions.
HRESULT HostTransaction::put_Number(int32_t n) {
    QVR_HOST_CALL("IHostTransaction", "Number", n);
    number = n;
    return S_OK;
}

// Request and Reply are stored separately, and setting one leaves the other alone. Each getter
// returns the object that take_object last stored in its own field.
HRESULT HostTransaction::putref_Request(IHostDataItemList* list) {
    QVR_HOST_CALL("IHostTransaction", "Request", list);
    return take_object(list, &request);
}

HRESULT HostTransaction::get_Request(IHostDataItemList** list) {
    QVR_HOST_CALL("IHostTransaction", "Request");
    return out_object(request, list);
}

HRESULT HostTransaction::putref_Reply(IHostDataItemList* list) {
    QVR_HOST_CALL("IHostTransaction", "Reply", list);
    return take_object(list, &reply);
}

HRESULT HostTransaction::get_Reply(IHostDataItemList** list) {
    QVR_HOST_CALL("IHostTransaction", "Reply");
    return out_object(reply, list);
}

// Transactions are appended in call order through append. The data item list is different: its Add
// places each item at a caller-given position.
HRESULT HostTransactionList::Add(IHostTransaction* transaction) {
    QVR_HOST_CALL("IHostTransactionList", "Add", transaction);
    return append(items, transaction);
}

HRESULT HostTransactionList::get_Count(int32_t* count) {
    QVR_HOST_CALL("IHostTransactionList", "Count");
    return out_count(items, count);
}

// The value and type of a response code are stored independently; neither setter checks the other
// or reads the description and help texts.
HRESULT HostResponseCode::put_Value(int32_t v) {
    QVR_HOST_CALL("IHostResponseCode", "Value", v);
    value = v;
    return S_OK;
}

HRESULT HostResponseCode::put_Type(int32_t t) {
    QVR_HOST_CALL("IHostResponseCode", "Type", t);
    type = t;
    return S_OK;
}

HRESULT HostResponseCode::put_Description(BSTR text) {
    QVR_HOST_CALL("IHostResponseCode", "Description", text);
    description = text_of(text);
    return S_OK;
}

HRESULT HostResponseCode::put_Help(BSTR text) {
    QVR_HOST_CALL("IHostResponseCode", "Help", text);
    help = text_of(text);
    return S_OK;
}

HRESULT HostResponseCodeList::Add(IHostResponseCode* code) {
    QVR_HOST_CALL("IHostResponseCodeList", "Add", code);
    return append(items, code);
}

HRESULT HostResponseCodeList::get_Count(int32_t* count) {
    QVR_HOST_CALL("IHostResponseCodeList", "Count");
    return out_count(items, count);
}

// Menus and arrays call the one-argument bind. This Register calls the three-argument bind
// instead, which records a and b in register_args only after the reference is accepted.
HRESULT HostCommand::Register(IHostItemRef* r, int32_t a, int32_t b) {
    QVR_HOST_CALL("IHostCommand", "Register", r, a, b);
    return bind(r, a, b);
}

// give_entry receives this command itself, so the entry it hands out describes this command's own
// binding.
HRESULT HostCommand::get_Entry(IHostItemEntry** out) {
    QVR_HOST_CALL("IHostCommand", "Entry");
    return give_entry(*this, out);
}

HRESULT HostCommand::put_Number(int32_t n) {
    QVR_HOST_CALL("IHostCommand", "Number", n);
    number = n;
    return S_OK;
}

// Returns, through out_value, the number that put_Number last stored.
HRESULT HostCommand::get_Number(int32_t* n) {
    QVR_HOST_CALL("IHostCommand", "Number");
    return out_value(number, n);
}

HRESULT HostCommand::put_Operation(int32_t op) {
    QVR_HOST_CALL("IHostCommand", "Operation", op);
    operation = op;
    return S_OK;
}

// The caller receives whatever object the transactions field holds, handed out through out_object.
HRESULT HostCommand::get_Transactions(IHostTransactionList** out) {
    QVR_HOST_CALL("IHostCommand", "Transactions");
    return out_object(transactions, out);
}

// The response code list is stored by take_object, and its result is returned, so a list that is
// not accepted makes the call fail.
HRESULT HostCommand::putref_ResponseCodes(IHostResponseCodeList* codes) {
    QVR_HOST_CALL("IHostCommand", "ResponseCodes", codes);
    return take_object(codes, &response_codes);
}

HRESULT HostCommand::get_ResponseCodes(IHostResponseCodeList** codes) {
    QVR_HOST_CALL("IHostCommand", "ResponseCodes");
    return out_object(response_codes, codes);
}

}  // namespace qvr::refhost
