// Host and device models over the built module, and the values as the engine keeps them.
#pragma once

#include <qvr/hart/command_engine.h>
#include <qvr/hart/data_types.h>
#include <qvr/refhost/device.h>
#include <qvr/refhost/model.h>

#include <gtest/gtest.h>

#include "support/module_test.h"

#include <cmath>
#include <memory>
#include <string>

namespace hartdev {

using qvr::ComPtr;
using qvr::Variant;
using qvrtest::utf8;

// A registered model of the module; seeded with the simulated device's values when asked.
inline std::unique_ptr<qvr::refhost::HostModel> make_model(qvr::refhost::ModuleFile& file, bool seeded) {
    ComPtr<IDDDataModel> module;
    EXPECT_EQ(file.create_data_model(&module), S_OK);
    auto model = std::make_unique<qvr::refhost::HostModel>(module);
    EXPECT_EQ(model->init(), S_OK);
    if (seeded) qvr::refhost::SimulatedDevice().load_into(*model);
    return model;
}

// "VT:value" with floats as the single-precision value the wire carries.
inline std::string wire_text(const VARIANT& v) {
    switch (v.vt) {
        case VT_EMPTY:
            return "empty";
        case VT_I4:
            return "i:" + std::to_string(v.lVal);
        case VT_R8:
            return "f:" + std::to_string(static_cast<float>(v.dblVal));
        case VT_BSTR:
            return "s:" + utf8(qvr::view_of(v.bstrVal));
        default:
            return "vt" + std::to_string(v.vt);
    }
}

inline std::string hex(std::span<const uint8_t> bytes) {
    std::string out;
    char b[4];
    for (uint8_t x : bytes) {
        std::snprintf(b, sizeof b, "%s%02X", out.empty() ? "" : " ", x);
        out += b;
    }
    return out;
}

}  // namespace hartdev
