/*
 * Turns a CommandSpec into host objects. fill_command sets the number and operation, builds one
 * transaction with request and reply item lists, appends it to the command's transaction list, and
 * attaches a new response-code list filled from the catalogue. Each DataItem becomes either a
 * constant item or a reference item, and the reference is resolved by source kind. Because the
 * host list inserts at position 1, items are added last first so that each list ends up in wire
 * order.
 */
#include "commands/command_model.h"
#include "shell/item_names.h"

#include "shell/references.h"

namespace qvr::module {

namespace {

// Every reply of the device begins with these two.
constexpr DataItem kReplyHead[] = {var(name::response_code), var(name::device_status)};

// Only non-constant items reach here. Variable falls to the default case and becomes a plain named
// variable reference.
ComPtr<IHostItemRef> reference_of(const Ctx& ctx, const DataItem& d) {
    switch (d.source) {
        case DataItem::Source::PvMember:
            return pv_member(ctx, d.name, d.location, is_variable_kind, kMustBeVariable);
        case DataItem::Source::Indexed:
            return indexed_element(ctx, d.name, d.index_variable, d.location);
        default:
            return make_ref(d.name, HOST_KIND_VARIABLE);
    }
}

// The mask and the info and index qualifiers apply to reference items only; a constant item
// carries just its value.
void add_item(const Ctx& ctx, IHostDataItemList* list, const DataItem& d) {
    auto item = create<IHostDataItem>();
    if (d.source == DataItem::Source::Constant) {
        check(item->put_Kind(HOST_ITEM_CONSTANT));
        check(item->put_Constant(d.constant));
    } else {
        check(item->put_Kind(HOST_ITEM_REFERENCE));
        auto ref = reference_of(ctx, d);
        check(item->putref_Ref(ref.get()));
        check(item->put_Mask(d.mask));
        if (d.info) check(item->put_InfoQualifier(VARIANT_TRUE));
        if (d.index) check(item->put_IndexQualifier(VARIANT_TRUE));
    }
    // Position 1 puts the item in front of those already added, so the list is built last item first.
    check(list->Add(item.get(), 1, 0));
}

void add_items_back_to_front(const Ctx& ctx, IHostDataItemList* list, std::span<const DataItem> items) {
    for (auto it = items.rbegin(); it != items.rend(); ++it) add_item(ctx, list, *it);
}

}  // namespace

void fill_command(const Ctx& ctx, IHostCommand* command, int32_t number, const CommandSpec& entry) {
    check(command->put_Number(number));
    check(command->put_Operation(entry.operation));

    auto transaction = create<IHostTransaction>();
    check(transaction->put_Number(entry.transaction));
    auto request = create<IHostDataItemList>();
    check(transaction->putref_Request(request.get()));
    add_items_back_to_front(ctx, request.get(), entry.request);
    auto reply = create<IHostDataItemList>();
    check(transaction->putref_Reply(reply.get()));
    // The spec's reply goes in before the head. For reply {A, B}, the list grows to [A, B], then
    // [device_status, A, B], then [response_code, device_status, A, B].
    add_items_back_to_front(ctx, reply.get(), entry.reply);
    add_items_back_to_front(ctx, reply.get(), kReplyHead);

    ComPtr<IHostTransactionList> transactions;
    check(command->get_Transactions(transactions.put()));
    check(use(transactions)->Add(transaction.get()));

    auto codes = create<IHostResponseCodeList>();
    check(command->putref_ResponseCodes(codes.get()));
    for (Rc id : entry.codes) {
        const ResponseCodeEntry& known = catalogue(id);
        auto code = create<IHostResponseCode>();
        check(code->put_Value(known.value));
        check(code->put_Type(known.type));
        check(code->put_Description(text(known.description).get()));
        check(code->put_Help(text(u"").get()));
        check(codes->Add(code.get()));
    }
}

}  // namespace qvr::module
