// A registered host model over the built module, and readers for what a computation left on a variable.
#pragma once

#include <qvr/refhost/model.h>
#include <qvr/refhost/module_file.h>

#include <gtest/gtest.h>

#include "support/module_test.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vartest {

using qvr::ComPtr;
using qvr::Variant;
using namespace qvr::refhost;

struct Handling {
    std::optional<bool> write;
    std::optional<bool> read;
    bool operator==(const Handling&) const = default;
};

using qvrtest::utf8;

class VariableTest : public qvrtest::ModuleTest {
protected:
    // A new, unregistered variable object as the host makes it (holding an empty type descriptor).
    static ComPtr<HostVariable> new_variable() { return ComPtr<HostVariable>::adopt(HostVariable::create()); }

    using AttrOp = HRESULT (IDDDataModel::*)(IHostKernel*, IHostComponentModel*, BSTR*, IHostVariable**,
                                             IHostVariable**);

    // One attribute operation as the host calls it, on `var`; the operation's HRESULT.
    HRESULT run(std::u16string_view name, HostVariable* var, AttrOp op = &IDDDataModel::ComputeVarAttrs) {
        qvr::Bstr text(name);
        BSTR raw = text.get();
        IHostVariable* in_out = var;
        in_out->AddRef();
        ComPtr<IHostVariable> result;
        HRESULT hr;
        {
            ModuleCall call(*host);
            hr = (host->module()->*op)(host->kernel(), host->component_model(), &raw, &in_out, result.put());
        }
        ComPtr<IHostVariable>::adopt(in_out);
        if (SUCCEEDED(hr)) {
            EXPECT_EQ(result.get(), static_cast<IHostVariable*>(var)) << utf8(name);
        }
        return hr;
    }

    // ComputeVarValidity on `var`: the validity it returns, or the failure.
    HRESULT run_validity(std::u16string_view name, HostVariable* var, bool* valid) {
        qvr::Bstr text(name);
        BSTR raw = text.get();
        IHostVariable* in_out = var;
        in_out->AddRef();
        VARIANT_BOOL flag = VARIANT_FALSE;
        HRESULT hr;
        {
            ModuleCall call(*host);
            hr = host->module()->ComputeVarValidity(host->kernel(), host->component_model(), &raw, &in_out, &flag);
        }
        ComPtr<IHostVariable>::adopt(in_out);
        *valid = flag != VARIANT_FALSE;
        return hr;
    }

    // The attribute procedure on a new object, so that nothing of an earlier computation shows.
    ComPtr<HostVariable> compute(std::u16string_view name) {
        auto var = new_variable();
        EXPECT_EQ(run(name, var.get()), S_OK) << utf8(name);
        return var;
    }

    std::optional<bool> validity(std::u16string_view name) {
        auto var = new_variable();
        bool valid = false;
        if (HRESULT hr = run_validity(name, var.get(), &valid); hr != S_OK) {
            ADD_FAILURE() << utf8(name) << ": " << hresult_text(hr);
            return std::nullopt;
        }
        return valid;
    }
};

inline Handling handling(const HostVariable& var) { return {var.handling[0], var.handling[1]}; }

// The class members set true, ascending.
inline std::vector<int> classes(const HostVariable& var) {
    std::vector<int> members;
    for (int i = 0; i < 13; ++i)
        if (var.classes->flags[i].value_or(false)) members.push_back(i);
    return members;
}

// The variable's type descriptor, or null when it holds none.
inline const HostVarType* type(const HostVariable& var) { return var.type_descriptor(); }

inline std::vector<int32_t> enum_keys(const HostVariable& var) {
    std::vector<int32_t> keys;
    if (const HostVarType* t = type(var))
        for (const auto& e : t->enum_values) keys.push_back(e.key);
    return keys;
}

// The registry's names of all variables, in registration order.
inline std::vector<std::u16string> variable_names(const HostModel& host) {
    std::vector<std::u16string> names;
    for (const auto& v : host.registered<HostVariable>()) names.push_back(v->bound_name());
    return names;
}

}  // namespace vartest
