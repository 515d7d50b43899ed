// A registered host model over the built module, and readers for what a command computation left behind.
#pragma once

#include <qvr/refhost/layout.h>
#include <qvr/refhost/model.h>
#include <qvr/refhost/module_file.h>

#include <gtest/gtest.h>

#include "support/module_test.h"

#include <memory>
#include <string>
#include <vector>

namespace cmdtest {

using qvr::ComPtr;
using qvr::Variant;
using namespace qvr::refhost;

using qvrtest::utf8;

class CommandTest : public qvrtest::ModuleTest {
protected:
    // The command's procedure on its registered object; the computation must succeed.
    ComPtr<HostCommand> compute(std::u16string_view name) {
        auto command = host->compute_command(name);
        EXPECT_EQ(host->last_error(), S_OK) << utf8(name);
        EXPECT_TRUE(command) << utf8(name);
        return command;
    }
};

// The request or reply list of the command's last transaction (null when it was never set).
inline const HostDataItemList* items_of(const HostCommand& command, bool reply) {
    if (command.transactions->items.empty()) return nullptr;
    const auto& t = *command.transactions->items.back();
    const auto& list = reply ? t.reply : t.request;
    return list && *list ? list->get() : nullptr;
}

// The referenced name of each item in wire order: "254" for the constant, "<nothing>" for a reference set
// to nothing, "<unset>" for one never written.
inline std::vector<std::string> item_names(const HostDataItemList& list) {
    std::vector<std::string> names;
    for (const auto& item : list.items) {
        if (item->kind == HOST_ITEM_CONSTANT)
            names.push_back(std::to_string(item->constant.value_or(-1)));
        else if (!item->ref)
            names.push_back("<unset>");
        else if (!*item->ref)
            names.push_back("<nothing>");
        else
            names.push_back(utf8((*item->ref)->name.value_or(u"")));
    }
    return names;
}

}  // namespace cmdtest
