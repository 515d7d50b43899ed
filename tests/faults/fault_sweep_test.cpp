// Every registered item, every operation that applies to it and every method body, with the host failing
// at each of its calls in turn: failing with E_FAIL, the operation returns E_FAIL; a method body failed with
// QVR_E_NOT_REGISTERED (the kernel's "no such item") fails as well; answering S_FALSE and
// doing nothing (success without the object a getter or a creation should hand out), the operation fails
// wherever an object was due. Nothing crashes; the sanitizer pass finds what leaks.
//
// The full sweep runs each operation twice per call position: about a minute of processor time in the
// default build, over twenty minutes under the sanitizers. It runs when QVR_FAULT_SWEEP=full (scripts/test sets it for
// the default pass); otherwise every operation is swept at its first and last call positions and at a
// stride between, which takes seconds and is what the sanitizer pass runs.
#include "support/module_test.h"

#include <qvr/refhost/device.h>
#include <qvr/refhost/method_context.h>
#include <qvr/refhost/trace.h>

#include <cstdlib>
#include <set>

namespace {

using qvr::refhost::HostModel;
using Target = HostModel::Target;

enum class Op { registration, attrs, validity, body };

struct Operation {
    std::u16string name;
    int32_t kind;
    Op op;
};

std::string describe(const Operation& o) {
    static const char* const ops[] = {"registration", "attrs", "validity", "body"};
    return qvrtest::utf8(o.name) + " (kind " + std::to_string(o.kind) + ", " + ops[static_cast<int>(o.op)] + ")";
}

// Calls that hand out an object, as trace lines begin: a getter traces "()", its property write the value
// written. ArrayElement and CollectionMember are absent: null with success is their answer "no such element
// or member", which the module reports as a message.
const std::vector<std::string>& handing_out() {
    static const std::vector<std::string> calls = {
        "IClassFactory.CreateInstance(",
        "IHostComponentModel.Registry()",
        "IHostComponentModel.MethodContext(",
        "IHostKernel.Variable(",
        "IHostKernel.Array(",
        "IHostKernel.Collection(",
        "IHostKernel.Method(",
        "IHostItemEntry.Variable()",
        "IHostItemEntry.AsArray()",
        "IHostItemEntry.AsCollection()",
        "IHostItemEntry.Ref()",
        "IHostItemEntry.Method()",
        "IHostItemRegistry.Item(",
        "IHostRefList.Item(",
        "IHostVariable.Entry()",
        "IHostVariable.Classes()",
        "IHostVariable.Type()",
        "IHostVarType.EnumValue(",
        "IHostVarType.IndexedArray()",
        "IHostArray.Elements()",
        "IHostArrayElementList.Item(",
        "IHostCommand.Entry()",
        "IHostCommand.Transactions()",
        "IHostMenu.Entry()",
        "IHostMethod.Entry()",
        "IHostMethod.Classes()",
        "IHostMethodContext.AbortMethods()",
        "IHostArray.Entry()",
        "IHostCollection.Entry()",
        "IHostUnitRelation.Items()",
        "IHostUnitRelation.Entry()",
        "IHostRefreshRelation.Entry()",
    };
    return calls;
}

bool hands_out_object(const std::string& line) {
    for (const auto& call : handing_out())
        if (line.starts_with(call)) return true;
    return false;
}

// One host model over the module, registered (except for a registration run), with a method session ready
// for bodies; every run starts from this state.
class HostRun {
public:
    HostRun(const qvr::ComPtr<IDDDataModel>& module, const Operation& o) : model_(module) {
        if (o.op != Op::registration) {
            EXPECT_EQ(model_.init(), S_OK);
        }
        device_.load_into(model_);
        qvr::refhost::MethodLimits limits;
        limits.abort_after = 4;  // bodies reach their abort processing and stay short
        limits.max_builtins = 200;
        session_ = std::make_unique<qvr::refhost::MethodSession>(model_, device_, user_, limits);
        model_.reset_calls();
    }

    HostModel& model() { return model_; }

    HRESULT operator()(const Operation& o) {
        switch (o.op) {
            case Op::registration:
                return model_.init();
            case Op::body:
                return session_->run(o.name);
            case Op::validity:
                if (o.kind == HOST_KIND_VARIABLE)
                    model_.compute_var_validity(o.name, Target::fresh);
                else
                    model_.compute_method_validity(o.name, Target::fresh);
                return model_.last_error();
            case Op::attrs:
                break;
        }
        switch (o.kind) {
            case HOST_KIND_VARIABLE:
                model_.compute_variable(o.name, Target::fresh);
                break;
            case HOST_KIND_COMMAND:
                model_.compute_command(o.name, Target::fresh);
                break;
            case HOST_KIND_MENU:
                model_.compute_menu(o.name, Target::fresh);
                break;
            case HOST_KIND_METHOD:
                model_.compute_method(o.name, Target::fresh);
                break;
            case HOST_KIND_ARRAY:
                model_.compute_array(o.name, Target::fresh);
                break;
            case HOST_KIND_COLLECTION:
                model_.compute_collection(o.name, Target::fresh);
                break;
            case HOST_KIND_UNIT_RELATION:
                model_.compute_unit_relation(o.name, Target::fresh);
                break;
            case HOST_KIND_REFRESH_RELATION:
                model_.compute_refresh_relation(o.name, Target::fresh);
                break;
            default:
                ADD_FAILURE() << "no operation for " << describe(o);
                return E_UNEXPECTED;
        }
        return model_.last_error();
    }

private:
    HostModel model_;
    qvr::refhost::SimulatedDevice device_;
    qvr::refhost::ScriptedUser user_{{}, {}};
    std::unique_ptr<qvr::refhost::MethodSession> session_;
};

class FaultSweep : public qvrtest::ModuleTest {
protected:
    std::vector<Operation> operations() {
        std::vector<Operation> out{{u"", 0, Op::registration}};
        for (const auto& entry : host->entries()) {
            const std::u16string name = entry->item().bound_name();
            const int32_t kind = entry->item().item_kind;
            out.push_back({name, kind, Op::attrs});
            if (kind == HOST_KIND_VARIABLE || kind == HOST_KIND_METHOD) out.push_back({name, kind, Op::validity});
            if (kind == HOST_KIND_METHOD) out.push_back({name, kind, Op::body});
        }
        return out;
    }

    // The positions to fail at, out of `count` calls.
    static std::vector<int> positions(int count) {
        static const bool full = [] {
            const char* sweep = std::getenv("QVR_FAULT_SWEEP");
            return sweep && std::string_view(sweep) == "full";
        }();
        std::vector<int> out;
        const int stride = full ? 1 : std::max(1, count / 8);
        for (int n = 1; n <= count; n += stride) out.push_back(n);
        if (out.back() != count) out.push_back(count);
        return out;
    }

    // The host calls of a clean run, in order.
    std::vector<std::string> clean_calls(const Operation& o) {
        HostRun run(module, o);
        run.model().clear_trace();
        run.model().enable_trace(true);
        EXPECT_EQ(run(o), S_OK) << describe(o);
        EXPECT_EQ(static_cast<size_t>(run.model().calls_counted()), run.model().trace_lines().size());
        return run.model().trace_lines();
    }
};

TEST_F(FaultSweep, EveryOperationFailsAtEveryHostCall) {
    const std::vector<Operation> all = operations();
    ASSERT_FALSE(all.empty());
    size_t swept = 0;
    for (const Operation& o : all) {
        const std::vector<std::string> calls = clean_calls(o);
        if (calls.empty()) continue;  // an operation without host calls has nothing to fail
        for (int n : positions(static_cast<int>(calls.size()))) {
            const std::string& call = calls[static_cast<size_t>(n) - 1];
            {
                HostRun run(module, o);
                run.model().fail_call(n, E_FAIL);
                ASSERT_EQ(run(o), E_FAIL) << describe(o) << ", call " << n << ": " << call;
            }
            if (o.op == Op::body) {
                // "Not registered" from a call the host failed is a failure too, never "no such variable".
                HostRun run(module, o);
                run.model().fail_call(n, qvr::refhost::QVR_E_NOT_REGISTERED);
                ASSERT_TRUE(FAILED(run(o))) << describe(o) << ", QVR_E_NOT_REGISTERED at call " << n << ": " << call;
            }
            {
                HostRun run(module, o);
                run.model().fail_call(n, S_FALSE);
                const HRESULT hr = run(o);
                if (hands_out_object(call))
                    ASSERT_TRUE(FAILED(hr)) << describe(o) << ", S_FALSE at call " << n << ": " << call;
                else
                    ASSERT_TRUE(hr == S_OK || FAILED(hr)) << describe(o) << ", S_FALSE at call " << n << ": " << call;
            }
            ++swept;
        }
    }
    EXPECT_GE(swept, all.size());
}

// The list above names real calls: each is made by some clean run, so a renamed operation cannot slip out.
TEST_F(FaultSweep, EveryObjectHandingCallIsMade) {
    std::set<std::string> unseen(handing_out().begin(), handing_out().end());
    for (const Operation& o : operations())
        for (const auto& line : clean_calls(o))
            std::erase_if(unseen, [&](const std::string& call) { return line.starts_with(call); });
    EXPECT_TRUE(unseen.empty()) << *unseen.begin();
}

}  // namespace
