// Nothing a host does makes an exception leave the module: a host object that throws out of its operation
// ends the module's operation with E_OUTOFMEMORY for exhausted memory and E_UNEXPECTED for anything else.
#include <qvr/impl.h>
#include <qvr/refhost/model.h>
#include <qvr/refhost/module_file.h>

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>

#include "support/test_paths.h"

namespace {

using qvr::ComPtr;

// A component model whose every operation throws what it is told to.
class ThrowingModel final : public qvr::Object<ThrowingModel, IHostComponentModel> {
public:
    explicit ThrowingModel(std::function<void()> raise) : raise_(std::move(raise)) {}
    HRESULT get_Registry(IHostItemRegistry**) override { return fail(); }
    HRESULT get_MethodContext(IHostItemEntry**, BSTR, IHostMethodContext**) override { return fail(); }
    HRESULT get_Messages(IHostMessageList**) override { return fail(); }

private:
    HRESULT fail() {
        raise_();
        return E_FAIL;
    }
    std::function<void()> raise_;
};

TEST(Boundary, AnExceptionFromTheHostBecomesAnHresult) {
    std::string error;
    auto file = qvr::refhost::ModuleFile::load(QVR_MODULE_PATH, &error);
    ASSERT_TRUE(file) << error;
    ComPtr<IDDDataModel> module;
    ASSERT_EQ(file->create_data_model(&module), S_OK);
    qvr::refhost::HostModel host(module);
    ASSERT_EQ(host.init(), S_OK);
    auto entry = host.find_entry(u"press_meth", HOST_KIND_METHOD);
    ASSERT_TRUE(entry);

    struct Case {
        const char* what;
        std::function<void()> raise;
        HRESULT expected;
    };
    const Case cases[] = {
        {"bad_alloc", [] { throw std::bad_alloc(); }, E_OUTOFMEMORY},
        {"runtime_error", [] { throw std::runtime_error("host broke"); }, E_UNEXPECTED},
        {"int", [] { throw 7; }, E_UNEXPECTED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto model = ComPtr<ThrowingModel>::adopt(ThrowingModel::create(c.raise));
        // Registration reaches the registry after creating each item's objects.
        EXPECT_EQ(module->InitVariables(model.get(), nullptr, nullptr), c.expected);
        // A method body asks for its builtins object first.
        qvr::Bstr name(u"press_meth");
        BSTR slot = name.get();
        IHostItemEntry* obj = entry.get();
        VARIANT_BOOL in_abort = VARIANT_FALSE;
        EXPECT_EQ(module->ExecuteMethodBody(host.kernel(), model.get(), &slot, &obj, &in_abort), c.expected);
    }
}

}  // namespace
