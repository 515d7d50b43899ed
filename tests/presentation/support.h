// A registered host model over the built module, and readers for what presentation computations left behind.
#pragma once

#include <qvr/refhost/model.h>
#include <qvr/refhost/module_file.h>

#include <gtest/gtest.h>

#include "support/module_test.h"

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace prestest {

using qvr::ComPtr;
using qvr::Variant;
using namespace qvr::refhost;

using qvrtest::utf8;

// "name/kind" for a reference, "<nothing>" for one set to nothing, "<unset>" for one never written.
inline std::string ref_text(const std::optional<ComPtr<HostItemRef>>& ref) {
    if (!ref) return "<unset>";
    if (!*ref) return "<nothing>";
    return utf8((*ref)->name.value_or(u"?")) + "/" + std::to_string((*ref)->kind.value_or(-1));
}

// The "name/kind" texts of variable references.
inline std::vector<std::string> vars(std::initializer_list<const char*> names) {
    std::vector<std::string> out;
    for (const char* n : names) out.push_back(std::string(n) + "/0");
    return out;
}

inline std::vector<std::string> ref_texts(const std::optional<ComPtr<HostRefItemList>>& list) {
    std::vector<std::string> out;
    if (list && *list)
        for (const auto& r : (*list)->items) out.push_back(ref_text(r));
    return out;
}

inline ComPtr<HostItemRef> new_ref(std::u16string name, int32_t kind) {
    auto ref = ComPtr<HostItemRef>::adopt(HostItemRef::create());
    ref->name = std::move(name);
    ref->kind = kind;
    return ref;
}

// The operation names of trace lines ("IHostMenu.Label"), leaving out the lines that start with a prefix of
// `skip` (object creation and the references' own Set calls, where a test is about the other calls).
inline std::vector<std::string> operations(const std::vector<std::string>& lines,
                                           std::initializer_list<std::string_view> skip) {
    std::vector<std::string> out;
    for (const auto& line : lines) {
        if (std::any_of(skip.begin(), skip.end(), [&](std::string_view p) { return line.starts_with(p); })) continue;
        out.push_back(line.substr(0, line.find('(')));
    }
    return out;
}
constexpr std::string_view kCreate = "IClassFactory.CreateInstance";
constexpr std::string_view kRefSet = "IHostItemRef.Set";

class PresentationTest : public qvrtest::ModuleTest {
protected:
    // The registered array computed now, with one element taken out: the kernel then finds no such element.
    void drop_element(std::u16string_view array, int32_t index) {
        auto a = host->compute_array(array);
        ASSERT_TRUE(a && a->elements && *a->elements);
        auto& items = (*a->elements)->items;
        std::erase_if(items, [&](const auto& e) { return e->index == index; });
    }

    // The registered collection computed now; the member named `member` is handed to `change`.
    template <class F>
    void change_member(std::u16string_view collection, std::u16string_view member, F change) {
        auto c = host->compute_collection(collection);
        ASSERT_TRUE(c && c->members && *c->members);
        auto& items = (*c->members)->items;
        for (auto it = items.begin(); it != items.end(); ++it)
            if ((*it)->name == member) return change(items, it);
        FAIL() << "no member " << utf8(member);
    }
};

}  // namespace prestest
