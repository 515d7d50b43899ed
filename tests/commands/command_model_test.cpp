// What a command computation writes: header, response codes, the order of its host calls, reference
// expressions and their messages, and failures of host calls.
#include "support.h"

#include <utility>

namespace cmdtest {
namespace {

// An HRESULT the host double returns from a chosen call; the tests then expect exactly this value
// as the host's last error.
constexpr HRESULT kInjected = static_cast<HRESULT>(0x80047C01u);

// The expected header of one command after a single computation: its command number, its
// operation, the number of its only transaction, and its response codes as (value, type) pairs in
// list order.
struct Header {
    const char* command;
    int number;
    int operation;
    int transaction;
    std::vector<std::pair<int, int>> codes;  // (value, type) in order
};

// One row per command checked. For example, write_polling_address is number 6 with operation 1 and
// codes 0, 2, 5, 6, 7 and 16, the same six codes that the call-order test below expects.
const Header kHeaders[] = {
    {"read_unique_identifier", 0, 0, 0, {{0, 0}, {6, 6}, {16, 4}}},
    {"read_pv", 1, 0, 0, {{0, 0}, {6, 6}, {8, 2}, {16, 4}}},
    {"read_pv_current_and_percent_range", 2, 0, 0, {{0, 0}, {6, 6}, {8, 2}, {16, 4}}},
    {"read_dynamic_variables_and_pv_current", 3, 0, 0, {{0, 0}, {6, 6}, {8, 2}, {16, 4}}},
    {"write_polling_address", 6, 1, 0, {{0, 0}, {2, 3}, {5, 6}, {6, 6}, {7, 4}, {16, 4}}},
    {"read_unique_identifier_with_tag", 11, 2, 0, {{0, 0}, {5, 6}, {6, 6}, {16, 4}}},
    {"read_message", 12, 0, 0, {{0, 0}, {6, 6}, {16, 4}}},
    {"read_tag_descriptor_date", 13, 0, 0, {{0, 0}, {6, 6}, {16, 4}}},
    {"read_pv_sensor_info", 14, 0, 0, {{0, 0}, {6, 6}, {16, 4}}},
    {"read_pv_output_info", 15, 0, 0, {{0, 0}, {6, 6}, {16, 4}}},
    {"read_final_assembly_number", 16, 0, 0, {{0, 0}, {6, 6}, {16, 4}}},
    {"write_message", 17, 1, 0, {{0, 0}, {5, 6}, {6, 6}, {7, 4}, {16, 4}}},
    {"write_tag_descriptor_date", 18, 1, 0, {{0, 0}, {5, 6}, {6, 6}, {7, 4}, {16, 4}}},
    {"write_final_assembly_number", 19, 1, 0, {{0, 0}, {5, 6}, {6, 6}, {7, 4}, {16, 4}}},
    {"write_pv_damping_value", 34, 1, 0, {{0, 0}, {3, 3}, {4, 3}, {5, 6}, {6, 6}, {7, 4}, {8, 1}, {16, 4}}},
    {"reset_configuration_change_flag", 38, 2, 0, {{0, 0}, {6, 6}, {7, 4}, {16, 4}}},
    {"enter_exit_fixed_pv_current_mode", 40, 2, 0, {{0, 0}, {3, 3}, {4, 3}, {5, 6}, {6, 6}, {7, 4}, {11, 4}, {16, 4}}},
    {"perform_master_reset", 42, 2, 0, {{0, 0}, {6, 6}, {16, 4}}},
    {"write_pv_units", 44, 1, 0, {{0, 0}, {2, 3}, {5, 6}, {6, 6}, {7, 4}, {16, 4}}},
    {"read_additional_transmitter_status", 48, 0, 0, {{0, 0}, {6, 6}, {8, 2}, {16, 4}}},
    {"write_number_of_response_preambles", 59, 1, 0, {{0, 0}, {3, 3}, {4, 3}, {5, 6}, {6, 6}, {7, 4}, {16, 4}}},
    {"write_burst_command_number", 108, 1, 0, {{0, 0}, {2, 3}, {5, 6}, {6, 6}, {7, 4}, {16, 4}}},
    {"burst_mode_control", 109, 1, 0, {{0, 0}, {2, 3}, {5, 6}, {6, 6}, {7, 4}, {16, 4}}},
    {"read_display_format", 142, 0, 0, {{0, 0}, {2, 3}, {5, 6}}},
    {"read_unit_parameter", 144, 0, 1, {{0, 0}, {2, 3}, {5, 6}}},
    {"write_unit_parameter", 145, 1, 1, {{0, 0}, {2, 3}, {3, 3}, {4, 3}, {5, 6}, {7, 4}, {8, 2}, {9, 3}, {16, 4}}},
};

// One computation must leave exactly one transaction on each command. Every response code must
// carry an empty help text and a non-empty description.
TEST_F(CommandTest, NumberOperationTransactionAndResponseCodes) {
    for (const Header& h : kHeaders) {
        SCOPED_TRACE(h.command);
        auto command = compute(qvr::from_utf8(h.command));
        ASSERT_TRUE(command);
        EXPECT_EQ(command->number, h.number);
        EXPECT_EQ(command->operation, h.operation);
        ASSERT_EQ(command->transactions->items.size(), 1u);
        EXPECT_EQ(command->transactions->items[0]->number, h.transaction);
        ASSERT_TRUE(command->response_codes && *command->response_codes);
        std::vector<std::pair<int, int>> codes;
        for (const auto& code : (*command->response_codes)->items) {
            // A code with no value or type is recorded as -1, so it fails the comparison below
            // instead of stopping the loop.
            codes.emplace_back(code->value.value_or(-1), code->type.value_or(-1));
            EXPECT_EQ(code->help, u"") << "code " << code->value.value_or(-1);
            ASSERT_TRUE(code->description) << "code " << code->value.value_or(-1);
            EXPECT_FALSE(code->description->empty());
        }
        EXPECT_EQ(codes, h.codes);
    }
}

// Value 8 has four catalogue entries; each command names its own.
TEST_F(CommandTest, ValueEightCarriesTheCommandsOwnText) {
    // Each pair holds a command and the exact description its code 8 must carry.
    const std::pair<const char16_t*, const char16_t*> cases[] = {
        {u"read_pv", u"Update fail|fr|La mise à jour a échoué|de|Fehlerbehebung|kt|altupude-toni siltupaisimasita"},
        {u"read_additional_transmitter_status",
         u"Update In progress|fr|Mise à jour en cours|de|Aktualis.in Arbeit|kt|altupude-to ziltukoutyuudesu"},
        {u"write_pv_damping_value",
         u"Set to nearest possible value|fr|Prend la plus proche val possible|de|Auf nächstmögl.Wert gesetzt"
         u"|kt|tikai ataini seltutosimasu"},
        {u"write_unit_parameter", u"Set to nearest possible value"},
    };
    for (const auto& [name, text] : cases) {
        auto command = compute(name);
        ASSERT_TRUE(command);
        std::vector<std::u16string> eights;
        for (const auto& code : (*command->response_codes)->items)
            if (code->value == 8) eights.push_back(code->description.value_or(u""));
        // Comparing with a one-element vector fails both when code 8 is absent and when it appears
        // twice.
        EXPECT_EQ(eights, std::vector<std::u16string>{text}) << utf8(name);
    }
}

// The transaction list is the command's own and grows; the response codes are replaced.
TEST_F(CommandTest, SecondComputationAppendsATransactionAndReplacesResponseCodes) {
    // The first computation leaves one transaction and a response code list; its address is kept
    // so the second list can be told apart from it.
    auto command = compute(u"read_unique_identifier");
    ASSERT_TRUE(command);
    const HostResponseCodeList* first_codes = command->response_codes->get();
    // The recomputation runs on the same command object, so the host double can compare its lists
    // before and after.
    ASSERT_EQ(host->recompute(HOST_KIND_COMMAND, u"read_unique_identifier"), S_OK);
    ASSERT_EQ(command->transactions->items.size(), 2u);
    EXPECT_NE(command->transactions->items[0], command->transactions->items[1]);
    // A different list address shows that the codes were replaced, not appended to:
    // read_unique_identifier still has its three codes 0, 6 and 16.
    EXPECT_NE(command->response_codes->get(), first_codes);
    EXPECT_EQ((*command->response_codes)->items.size(), 3u);
    // Both transactions carry a full reply, so the second computation builds its own reply list
    // instead of sharing the first one.
    for (const auto& t : command->transactions->items) EXPECT_EQ((*t->reply)->items.size(), 13u);
}

// The calls of a command without expressions, in the order the host must see them: lists set before they
// are filled, each item built last wire item first and put in front, the transaction appended, then the
// response codes on a fresh list.
TEST_F(CommandTest, CallOrderOfAPlainCommand) {
    // Tracing starts before the computation, so every host call the command makes is recorded in
    // order.
    host->enable_trace(true);
    ASSERT_TRUE(compute(u"write_polling_address"));
    // Builds the trace line of a factory call for the given class name.
    const auto create = [](const char* cls) { return std::string("IClassFactory.CreateInstance(\"") + cls + "\")"; };
    // The header writes, then the transaction with its number, then the request list, which is
    // attached to the transaction before any item goes into it.
    std::vector<std::string> expected = {
        "IHostCommand.Number(6)",     "IHostCommand.Operation(1)", create("HostTransaction"),
        "IHostTransaction.Number(0)", create("HostDataItemList"),  "IHostTransaction.Request(<IHostDataItemList#1>)",
    };
    int items = 0;
    // The seven calls of one plain data item. The running count n names the n-th created item and
    // reference, and the reference is set to the variable with kind 0.
    const auto item = [&](const char* variable) {
        const std::string n = std::to_string(++items);
        expected.insert(expected.end(), {create("HostDataItem"), "IHostDataItem.Kind(1)", create("HostItemRef"),
                                         std::string("IHostItemRef.Set(\"") + variable + "\", 0)",
                                         "IHostDataItem.Ref(<IHostItemRef#" + n + ">)", "IHostDataItem.Mask(0)",
                                         "IHostDataItemList.Add(<IHostDataItem#" + n + ">, 1, 0)"});
    };
    // The request has a single item. The reply list, #2, is attached before its items are built.
    item("polling_address");
    expected.insert(expected.end(), {create("HostDataItemList"), "IHostTransaction.Reply(<IHostDataItemList#2>)"});
    // The reply items are built from the last wire item back: polling_address, then device_status,
    // then response_code.
    item("polling_address");
    item("device_status");
    item("response_code");
    expected.insert(expected.end(),
                    {"IHostCommand.Transactions()", "IHostTransactionList.Add(<IHostTransaction#1>)",
                     create("HostResponseCodeList"), "IHostCommand.ResponseCodes(<IHostResponseCodeList#1>)"});
    int codes = 0;
    // Each code makes six calls; the values follow the kHeaders row of command 6.
    for (const char* value : {"0", "2", "5", "6", "7", "16"}) {
        const std::string n = std::to_string(++codes);
        expected.insert(expected.end(),
                        {create("HostResponseCode"), std::string("IHostResponseCode.Value(") + value + ")",
                         "IHostResponseCode.Type", "IHostResponseCode.Description", "IHostResponseCode.Help(\"\")",
                         "IHostResponseCodeList.Add(<IHostResponseCode#" + n + ">)"});
    }
    std::vector<std::string> lines = host->trace_lines();
    // Types and texts of the codes are checked elsewhere; here only the order of the writes.
    for (auto& line : lines) {
        // Strips the arguments of the Type and Description writes, so the comparison checks only
        // where these writes come.
        if (line.starts_with("IHostResponseCode.Type(") || line.starts_with("IHostResponseCode.Description("))
            line = line.substr(0, line.find('('));
    }
    EXPECT_EQ(lines, expected);

    // The wire order comes out right although the reply was built back to front.
    auto command = host->find<HostCommand>(u"write_polling_address");
    // Each item is put in front as it is built. Building polling_address, device_status,
    // response_code therefore leaves response_code, device_status, polling_address in wire order.
    EXPECT_EQ(item_names(*items_of(*command, true)),
              (std::vector<std::string>{"response_code", "device_status", "polling_address"}));
}

// Qualifiers come after the mask, INFO before INDEX, and only True is written.
TEST_F(CommandTest, QualifiersFollowTheMask) {
    set(u"variable_array_index", 1);
    // The index is set before tracing starts, so the set call itself stays out of the trace.
    host->enable_trace(true);
    ASSERT_TRUE(compute(u"write_unit_parameter"));
    // Keeps only the Mask writes and the qualifier writes, the calls whose order this test checks.
    std::vector<std::string> item_ops;
    for (const auto& line : host->trace_lines())
        if (line.starts_with("IHostDataItem.Mask") || line.find("Qualifier") != std::string::npos)
            item_ops.push_back(line);
    // Request built last item first: value (no qualifier), unit (INFO), index (INFO, INDEX); then the reply.
    const std::vector<std::string> expected = {
        "IHostDataItem.Mask(0)",
        "IHostDataItem.Mask(0)",
        "IHostDataItem.InfoQualifier(true)",
        "IHostDataItem.Mask(0)",
        "IHostDataItem.InfoQualifier(true)",
        "IHostDataItem.IndexQualifier(true)",
        "IHostDataItem.Mask(0)",
        "IHostDataItem.Mask(0)",
        "IHostDataItem.Mask(0)",
        "IHostDataItem.Mask(0)",
        "IHostDataItem.Mask(0)",
    };
    // There are 11 lines: three request items give six lines, and the five reply items give one
    // Mask each. No qualifier is ever written as false.
    EXPECT_EQ(item_ops, expected);
}

// Each indexed item reads the index variable afresh: four reads and four lookups for command 145.
TEST_F(CommandTest, IndexVariableIsReadOncePerIndexedItem) {
    set(u"variable_array_index", 1);
    host->enable_trace(true);
    ASSERT_TRUE(compute(u"write_unit_parameter"));
    // Each counter adds the bool from starts_with, so every matching line counts once.
    int variable_reads = 0, value_reads = 0, lookups = 0;
    for (const auto& line : host->trace_lines()) {
        variable_reads += line.starts_with("IHostKernel.Variable(");
        value_reads += line.starts_with("IHostVariable.Value(");
        lookups += line.starts_with("IHostKernel.ArrayElement(");
    }
    // Each indexed item resolves its array, reads the index variable through Variable and Value,
    // and then looks up the element once; all three counts match the number of indexed items.
    EXPECT_EQ(variable_reads, 4);
    EXPECT_EQ(value_reads, 4);
    EXPECT_EQ(lookups, 4);
}

// An index the arrays lack: one message per indexed item, in build order, and empty references.
TEST_F(CommandTest, MissingIndexedElementsAreReportedAndLeftEmpty) {
    set(u"variable_array_index", 10);
    // Index 10 is outside both arrays, so both indexed reply items fail to resolve.
    auto command = compute(u"read_unit_parameter");
    ASSERT_TRUE(command);
    // Build order runs from the last item back, so the expression at 2829 is reported before the
    // one at 2828.
    EXPECT_EQ(messages(), (std::vector<std::string>{
                              R"(7e\\2c\\0305\\Nivorap:2829, 28: reference evaluates to Nothing)",
                              R"(7e\\2c\\0305\\Nivorap:2828, 29: reference evaluates to Nothing)",
                          }));
    // A failed item still keeps its place in the reply and shows as "<nothing>".
    EXPECT_EQ(
        item_names(*items_of(*command, true)),
        (std::vector<std::string>{"response_code", "device_status", "variable_array_index", "<nothing>", "<nothing>"}));
}

TEST_F(CommandTest, DisplayFormatFollowsTheFormatIndex) {
    set(u"format_table_index", 0);
    // Index 0 selects an existing element, so the last reply item resolves to the variable format
    // and no message is left.
    auto command = compute(u"read_display_format");
    ASSERT_TRUE(command);
    EXPECT_EQ(item_names(*items_of(*command, true)).back(), "format");
    EXPECT_TRUE(host->messages().empty());

    set(u"format_table_index", 1);
    // The same command object is computed again, now with index 1, which its array lacks; the
    // location reads "2801, 22" with the column padded to three characters.
    ASSERT_EQ(host->recompute(HOST_KIND_COMMAND, u"read_display_format"), S_OK);
    EXPECT_EQ(messages(),
              std::vector<std::string>{R"(7e\\2c\\0305\\Nivorap:2801, 22: reference evaluates to Nothing)"});
    EXPECT_EQ(item_names(*items_of(*command, true)).back(), "<nothing>");
}

// The primary-variable member expressions of every command, in build order (last wire item first).
const std::pair<const char*, std::vector<const char*>> kPvLocations[] = {
    {"read_pv", {R"(00\\02\\0501\\UNIV5: 668,132)", R"(00\\02\\0501\\UNIV5: 668, 94)"}},
    {"read_pv_current_and_percent_range", {R"(00\\02\\0501\\UNIV5: 694,131)", R"(00\\02\\0501\\UNIV5: 694, 94)"}},
    {"read_dynamic_variables_and_pv_current",
     {R"(7e\\2c\\0305\\Nivorap: 200, 39)", R"(7e\\2c\\0305\\Nivorap: 199, 39)", R"(7e\\2c\\0305\\Nivorap: 198, 39)"}},
    {"read_pv_sensor_info",
     {R"(00\\02\\0501\\UNIV5: 930, 64)", R"(00\\02\\0501\\UNIV5: 929,107)", R"(00\\02\\0501\\UNIV5: 929, 64)",
      R"(00\\02\\0501\\UNIV5: 928,109)", R"(00\\02\\0501\\UNIV5: 928, 64)"}},
    {"read_pv_output_info",
     {R"(00\\02\\0501\\UNIV5: 999, 64)", R"(00\\02\\0501\\UNIV5: 998,142)", R"(00\\02\\0501\\UNIV5: 998,100)",
      R"(00\\02\\0501\\UNIV5: 998, 64)", R"(00\\02\\0501\\UNIV5: 997, 99)", R"(00\\02\\0501\\UNIV5: 997, 64)"}},
    // The request is built before the reply.
    {"write_pv_damping_value", {R"(00\\03\\0701\\COMMON7: 130, 48)", R"(00\\03\\0701\\COMMON7: 135, 78)"}},
    {"enter_exit_fixed_pv_current_mode", {R"(00\\03\\0701\\COMMON7: 331, 48)", R"(00\\03\\0701\\COMMON7: 335, 78)"}},
    {"write_pv_units", {R"(00\\03\\0701\\COMMON7: 440, 48)", R"(00\\03\\0701\\COMMON7: 445, 78)"}},
};

// The host's dynamic_variables, computed once by the kernel, then stripped of its element 1.
void remove_primary_variable(HostModel& host) {
    // The kernel computes the array once; after element 1 is erased, exactly one element must
    // remain.
    auto array = host.compute_array(u"dynamic_variables");
    ASSERT_TRUE(array && array->elements && *array->elements);
    auto& items = (*array->elements)->items;
    std::erase_if(items, [](const auto& e) { return e->index == 1; });
    ASSERT_EQ(items.size(), 1u);
}

// Without element 1 each expression reports twice: for the element, then for the member it cannot have.
TEST_F(CommandTest, MissingPrimaryVariableReportsEachExpressionTwice) {
    // Element 1 is removed once, before the loop, so every command below meets the same stripped
    // array.
    remove_primary_variable(*host);
    for (const auto& [name, locations] : kPvLocations) {
        SCOPED_TRACE(name);
        // Messages are cleared for each command, so every expected list holds only that command's
        // reports.
        host->message_list().texts.clear();
        auto command = compute(qvr::from_utf8(name));
        ASSERT_TRUE(command);
        std::vector<std::string> expected;
        // Each expression gives two identical messages in a row: first for the element, then for
        // the member.
        for (const char* location : locations) {
            expected.push_back(std::string(location) + ": reference evaluates to Nothing");
            expected.push_back(std::string(location) + ": reference evaluates to Nothing");
        }
        EXPECT_EQ(messages(), expected);
        // A failed resolution still writes a Ref to its item, so no item reads "<unset>".
        for (bool reply : {false, true})
            for (const auto& n : item_names(*items_of(*command, reply)))
                EXPECT_NE(n, "<unset>") << "every reference item gets its Ref written";
    }
    // Both primary-variable items of read_pv come out empty, while response_code and device_status
    // still resolve.
    auto read_pv = host->find<HostCommand>(u"read_pv");
    EXPECT_EQ(item_names(*items_of(*read_pv, true)),
              (std::vector<std::string>{"response_code", "device_status", "<nothing>", "<nothing>"}));
}

// A member that names something other than a variable is refused with its own message.
TEST_F(CommandTest, MemberThatIsNoVariableIsRefused) {
    // The DIGITAL_UNITS member of this collection is pointed at a menu, so its reference now has
    // HOST_KIND_MENU.
    auto collection = host->compute_collection(u"var_collection_level_1");
    ASSERT_TRUE(collection && collection->members && *collection->members);
    bool changed = false;
    for (auto& member : (*collection->members)->items) {
        if (member->name != u"DIGITAL_UNITS") continue;
        auto ref = ComPtr<HostItemRef>::adopt(HostItemRef::create());
        ref->name = u"root_menu";
        ref->kind = HOST_KIND_MENU;
        member->ref = ref;
        changed = true;
    }
    ASSERT_TRUE(changed);
    auto command = compute(u"read_pv");
    ASSERT_TRUE(command);
    // Only the expression at 668, 94 is refused, and it gives one message: the kind check reports
    // once, unlike a missing element.
    EXPECT_EQ(messages(),
              std::vector<std::string>{R"(00\\02\\0501\\UNIV5: 668, 94: reference must evaluate to variable)"});
    // The refused member is the third wire item, built last; the other expression still resolves
    // to measured_parameter.
    EXPECT_EQ(item_names(*items_of(*command, true)),
              (std::vector<std::string>{"response_code", "device_status", "<nothing>", "measured_parameter"}));
}

// A failing host call ends the computation right there and its error reaches the host, at every position.
TEST_F(CommandTest, FailingHostCallEndsTheComputation) {
    // Runs over a command without indexed items and one with them, so both reference paths meet
    // failures.
    for (const char* name : {"read_pv", "write_unit_parameter"}) {
        const std::u16string command = qvr::from_utf8(name);
        // The first computation has the kernel compute the arrays and variables it needs; count without them.
        ASSERT_TRUE(host->compute_command(command, HostModel::Target::fresh));
        host->reset_calls();
        ASSERT_TRUE(host->compute_command(command, HostModel::Target::fresh));
        const int calls = host->calls_counted();
        ASSERT_GT(calls, 0);
        // Each run fails a different call, from the first to the last. The count then proves that
        // nothing was called after the failure, and the result proves that no command came back.
        for (int n = 1; n <= calls; ++n) {
            host->reset_calls();
            host->fail_call(n, kInjected);
            auto result = host->compute_command(command, HostModel::Target::fresh);
            EXPECT_EQ(host->last_error(), kInjected) << name << " call " << n;
            EXPECT_FALSE(result) << name << " call " << n;
            EXPECT_EQ(host->calls_counted(), n) << name << ": no call after the failing one " << n;
        }
        host->reset_calls();
    }
}

}  // namespace
}  // namespace cmdtest
