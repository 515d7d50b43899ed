// The dump: every registered item computed once, keys only for what the module wrote, failures listed.
#include "fake_module.h"
#include "support/test_paths.h"

#include <qvr/refhost/dump.h>
#include <qvr/refhost/module_file.h>

#include <gtest/gtest.h>

namespace refhost_test {
namespace {

// Fills variable v. It first asks the kernel for variable z, so z gets computed on demand while v
// is still being computed; the test's last check counts that as z's only run. If the lookup fails,
// its HRESULT becomes v's own failure and nothing else is set.
HRESULT fill_v(IHostKernel* kernel, IHostComponentModel*, IUnknown* obj) {
    auto var = as<IHostVariable>(obj);
    ComPtr<IHostVariable> z;
    if (HRESULT hr = kernel->Variable(make_ref(u"z", HOST_KIND_VARIABLE).get(), z.put()); FAILED(hr)) return hr;
    var->put_Label(Bstr(u"V").get());
    ComPtr<IHostClassSet> classes;
    var->get_Classes(classes.put());
    // Flag 0 is cleared and flag 12 set, so the expected "classes" list holds 12 alone.
    classes->put_Flag(0, VARIANT_FALSE);
    classes->put_Flag(12, VARIANT_TRUE);
    // Read is put false and then true: the dump keeps the last value put, so it shows write false
    // and read true.
    var->put_Handling(HOST_HANDLING_WRITE, VARIANT_FALSE);
    var->put_Handling(HOST_HANDLING_READ, VARIANT_FALSE);
    var->put_Handling(HOST_HANDLING_READ, VARIANT_TRUE);
    auto actions = make<IHostRefList>();
    // Method m appears in the dump's pre_edit_actions as name "m" with kind 4.
    actions->Add(make_ref(u"m", HOST_KIND_METHOD).get());
    var->PreEditActions(actions.get(), 1, 0);
    ComPtr<IHostVarType> type;
    var->get_Type(type.put());
    // The enumerated type code is what the dump prints as "code": 4.
    type->put_TypeCode(HOST_TYPE_ENUMERATED);
    type->put_Size(1);
    auto one = make<IHostEnumValue>();
    one->put_Value(1);
    one->put_Description(Bstr(u"one").get());
    // An empty help text is still written out, as "help": "", rather than left out.
    one->put_Help(Bstr(u"").get());
    return type->AddEnumValue(1, one.get());
}

// Command c gets number 1 and a single transaction 0. Its request is a constant 7, which the dump
// prints with kind 0. Its reply is a reference item, printed with kind 1.
HRESULT fill_c(IHostKernel*, IHostComponentModel*, IUnknown* obj) {
    auto cmd = as<IHostCommand>(obj);
    cmd->put_Number(1);
    auto request = make<IHostDataItemList>();
    auto constant = make<IHostDataItem>();
    constant->put_Kind(HOST_ITEM_CONSTANT);
    constant->put_Constant(7);
    request->Add(constant.get(), 0, 0);
    auto reply = make<IHostDataItemList>();
    auto item = make<IHostDataItem>();
    item->put_Kind(HOST_ITEM_REFERENCE);
    // A null reference is printed as "ref": null rather than dropped.
    item->putref_Ref(nullptr);
    item->put_Mask(15);
    item->put_InfoQualifier(VARIANT_FALSE);
    reply->Add(item.get(), 0, 0);
    auto t = make<IHostTransaction>();
    t->put_Number(0);
    t->putref_Request(request.get());
    t->putref_Reply(reply.get());
    ComPtr<IHostTransactionList> transactions;
    cmd->get_Transactions(transactions.put());
    return transactions->Add(t.get());
}

// Menu mn gets one item pointing at variable v. The message added here goes to the model's own
// message list, which becomes the dump's top-level "messages" and not part of the menu.
HRESULT fill_mn(IHostKernel*, IHostComponentModel* model, IUnknown* obj) {
    auto items = make<IHostMenuItemList>();
    auto item = make<IHostMenuItem>();
    item->putref_Ref(make_ref(u"v", HOST_KIND_VARIABLE).get());
    item->put_Qualifier(HOST_QUAL_DISPLAY_VALUE, VARIANT_TRUE);
    // Only qualifiers put true are listed, so the item shows just DISPLAY_VALUE.
    item->put_Qualifier(HOST_QUAL_READ_ONLY, VARIANT_FALSE);
    items->Add(item.get(), 0, 0);
    ComPtr<IHostMessageList> messages;
    model->get_Messages(messages.put());
    // The literal holds one backslash, which the JSON escapes to two, as the expected "x\\y"
    // shows.
    messages->Add(Bstr(u"x\\y").get());
    return as<IHostMenu>(obj)->putref_Items(items.get());
}

// A null unit variable and an empty item list come out as "unit_variable": null and "items": [].
HRESULT fill_u(IHostKernel*, IHostComponentModel*, IUnknown* obj) {
    auto rel = as<IHostUnitRelation>(obj);
    rel->putref_UnitVariable(nullptr);
    return rel->putref_Items(make<IHostRefItemList>().get());
}

TEST(Dump, PrintsWhatWasWrittenOnceAndListsFailures) {
    FakeHost host;
    auto& f = *host.module;
    // No methods, arrays, collections or refresh relations are registered, so those kinds appear
    // in the dump as empty lists.
    f.items = {{HOST_KIND_VARIABLE, u"v"}, {HOST_KIND_VARIABLE, u"w"}, {HOST_KIND_VARIABLE, u"z"},
               {HOST_KIND_COMMAND, u"c"},  {HOST_KIND_MENU, u"mn"},    {HOST_KIND_UNIT_RELATION, u"u"}};
    f.procs[{HOST_KIND_VARIABLE, u"v"}] = fill_v;
    // The procedure for w writes its label and then fails. The dump still shows the label "W", and
    // it lists w under "errors" with the failing operation ComputeVarAttrs.
    f.procs[{HOST_KIND_VARIABLE, u"w"}] = [](IHostKernel*, IHostComponentModel*, IUnknown* obj) {
        as<IHostVariable>(obj)->put_Label(Bstr(u"W").get());
        return E_FAIL;
    };
    f.procs[{HOST_KIND_COMMAND, u"c"}] = fill_c;
    f.procs[{HOST_KIND_MENU, u"mn"}] = fill_mn;
    f.procs[{HOST_KIND_UNIT_RELATION, u"u"}] = fill_u;
    host.start();

    const std::string expected = R"({
  "variables": [
    {
      "name": "v",
      "label": "V",
      "classes": [
        12
      ],
      "handling": {
        "write": false,
        "read": true
      },
      "pre_edit_actions": [
        {
          "name": "m",
          "kind": 4
        }
      ],
      "type": {
        "code": 4,
        "size": 1,
        "enum_values": [
          {
            "value": 1,
            "description": "one",
            "help": ""
          }
        ]
      }
    },
    {
      "name": "w",
      "label": "W"
    },
    {
      "name": "z"
    }
  ],
  "commands": [
    {
      "name": "c",
      "number": 1,
      "transactions": [
        {
          "number": 0,
          "request": [
            {
              "kind": 0,
              "constant": 7
            }
          ],
          "reply": [
            {
              "kind": 1,
              "ref": null,
              "mask": 15,
              "info": false
            }
          ]
        }
      ]
    }
  ],
  "menus": [
    {
      "name": "mn",
      "items": [
        {
          "ref": {
            "name": "v",
            "kind": 0
          },
          "qualifiers": [
            "DISPLAY_VALUE"
          ]
        }
      ]
    }
  ],
  "methods": [],
  "arrays": [],
  "collections": [],
  "unit_relations": [
    {
      "name": "u",
      "unit_variable": null,
      "items": []
    }
  ],
  "refresh_relations": [],
  "messages": [
    "x\\y"
  ],
  "errors": [
    {
      "name": "w",
      "kind": "variable",
      "operation": "ComputeVarAttrs",
      "error": "E_FAIL"
    }
  ]
}
)";
    // Variable z has no procedure, so its computation succeeds with nothing set and the dump shows
    // only its name.
    EXPECT_EQ(dump_json(*host.model), expected);
    // z was computed on demand while v was, and not again by the dump.
    for (const char16_t* name : {u"v", u"w", u"z"}) EXPECT_EQ(host.runs(HOST_KIND_VARIABLE, name), 1);
}

// The texts the dump contract fixes where a general-purpose printer writes otherwise: numbers in their
// shortest round-trip form, DEL escaped, empty lists and objects on one line.
TEST(Dump, NumbersAndStringsKeepTheirText) {
    FakeHost host;
    auto& f = *host.module;
    f.items = {{HOST_KIND_VARIABLE, u"v"}, {HOST_KIND_COLLECTION, u"k"}};
    f.procs[{HOST_KIND_VARIABLE, u"v"}] = [](IHostKernel*, IHostComponentModel*, IUnknown* obj) {
        auto var = as<IHostVariable>(obj);
        var->put_Label(Bstr(u"a\u007fb\u00e9\n").get());
        ComPtr<IHostVarType> type;
        var->get_Type(type.put());
        VARIANT factor{};
        // A float 1.0 scaling factor is printed as plain 1.
        factor.vt = VT_R4;
        factor.fltVal = 1.0f;
        type->put_ScalingFactor(factor);
        VARIANT bound{};
        bound.vt = VT_R8;
        // The bound 100000 must print as 1e+05 and 0.0001 as 1e-04, with no trailing zeros.
        bound.dblVal = 100000.0;
        type->put_MinValue(0, bound);
        bound.dblVal = 0.0001;
        return type->put_MaxValue(0, bound);
    };
    f.procs[{HOST_KIND_COLLECTION, u"k"}] = [](IHostKernel*, IHostComponentModel*, IUnknown* obj) {
        // A collection with an empty member list must show "members": [] on one line.
        return as<IHostCollection>(obj)->putref_Members(make<IHostMemberList>().get());
    };
    host.start();
    const std::string text = dump_json(*host.model);
    for (const char* expected : {"\"label\": \"a\\u007fb\xC3\xA9\\n\"", "\"scaling_factor\": 1,", "\"min\": 1e+05,",
                                 "\"max\": 1e-04\n", "\"members\": []", "\"methods\": [],"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << " missing in\n" << text;
}

// Loads the module file found at QVR_MODULE_PATH and passes its kernel information and version to
// dump_json, beside a model with no items.
TEST(Dump, ModuleBlockComesFromTheModuleFile) {
    std::string error;
    auto file = ModuleFile::load(QVR_MODULE_PATH, &error);
    ASSERT_TRUE(file) << error;
    ComPtr<IKernelInformation> info;
    ASSERT_EQ(file->create_kernel_information(&info), S_OK);
    ASSERT_NE(file->version(), nullptr);

    FakeHost host;
    host.start();
    const std::string text = dump_json(*host.model, {info.get(), file->version()});
    // Keys in the agreed order, the standard menu table complete from "0" to "13".
    const char* keys[] = {"\"manufacturer_name\": \"Korvendalmatic\"",
                          "\"device_name\"",
                          "\"device_description\"",
                          "\"external_help_file\": \"\"",
                          "\"server_name\"",
                          "\"server_path\"",
                          "\"local_version\": \" 1.4.188.39\"",
                          "\"std_menu_entries\"",
                          "\"0\": \"\"",
                          "\"3\": \"root_menu\"",
                          "\"13\": \"\"",
                          "\"version\"",
                          "\"file_version\": \"1.4.188.39\"",
                          "\"product_version\": \"1.4.0.188\"",
                          "\"strings\"",
                          "\"CompanyName\": \"Korvendalmatic\"",
                          "\"variables\": []"};
    // Each search starts where the previous key was found, so a key found only before its
    // predecessor fails the test as out of order.
    size_t at = 0;
    for (const char* key : keys) {
        const size_t found = text.find(key, at);
        ASSERT_NE(found, std::string::npos) << key << " missing or out of order in\n" << text;
        at = found;
    }
    // When no computation failed, the "errors" key is left out entirely rather than written as an
    // empty list.
    EXPECT_EQ(text.find("\"errors\""), std::string::npos);
}

}  // namespace
}  // namespace refhost_test
