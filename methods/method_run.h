// The frame every method body runs in: the builtins object, the status array, the declared locals, the abort
// check after each builtin that can block, and the abort processing that ends an aborted run.
#pragma once

#include "shell/items.h"
#include "shell/item_names.h"

namespace qvr::module::methods {

// The locals a method declares besides the status array, which every method has.
struct Locals {
    bool rc;
    int32_t varid_count;  // 0: no "varid" list
};
constexpr Locals status_only{.rc = false, .varid_count = 0};
constexpr Locals rc_and_status{.rc = true, .varid_count = 0};

// The parameter exchange of the live displays and value entries: the index goes into this variable,
// then the parameter is read or written.
using name::variable_array_index;

class MethodRun {
public:
    MethodRun(const Ctx& ctx, BSTR name, IHostItemEntry** obj, bool in_abort, Locals locals);
    MethodRun(const MethodRun&) = delete;
    MethodRun& operator=(const MethodRun&) = delete;

    // ResultHandlingA(0); StatusHandlingA(255, 0); StatusHandlingB(255, 0): the prologue of most bodies.
    void handling_prologue();
    void result_handling_a();
    void result_handling_b();
    void status_handling_a();
    void status_handling_b();

    void add_abort_method(const char16_t* method);
    void assign_integer(const char16_t* variable, int16_t value);
    void assign_variable(const char16_t* destination, const char16_t* source);
    int16_t integer_value(const char16_t* variable);
    void save_values();

    // Each of these is followed by the abort check.
    void send(int16_t command);
    // VarId of the variable, stored as element `slot` of the "varid" list after the check.
    void var_id(const char16_t* variable, int32_t slot);
    // These hand the locals over first; ids are the int16 0 unless `with_varid`.
    int32_t select_from_list(const char16_t* prompt, const char16_t* options);
    int32_t edit_device_value(const char16_t* prompt, const char16_t* variable);
    void acknowledge(const char16_t* prompt);
    void delay_for(int32_t duration, const char16_t* prompt, bool with_varid);

    // Status byte 0 of the last command sent.
    uint8_t response_code();
    // When byte 0 is not 0: read it again, DisplayResponseStatus(command, byte 0), abort check.
    void evaluate_status(int16_t command);

    // "rc" takes a selection result.
    void set_rc(int32_t rc) { rc_ = rc; }
    int32_t rc() const { return rc_; }

    // From here on the body repeats without an exit of its own: a run started as an abort method
    // ends when Aborted reads true instead of spinning for ever.
    void enter_endless_loop() { endless_ = true; }

private:
    void abort_check();
    ComPtr<IHostRefList> abort_methods(int32_t* count);
    [[noreturn]] void abort_processing();
    void hand_over_locals();
    Variant ids(bool with_varid);

    Ctx ctx_;
    IHostItemEntry** obj_;
    bool in_abort_;
    bool endless_ = false;
    Locals locals_;
    ComPtr<IHostMethodContext> builtins_;
    ComPtr<IHostMethodContext2> builtins2_;
    // Live locals the host may reach by reference through SetLocals; their addresses must stay put,
    // so they are plain pointers owned by the run.
    struct OwnedVarid {
        SAFEARRAY* p = nullptr;
        ~OwnedVarid() {
            if (p) SafeArrayDestroy(p);
        }
    };
    struct OwnedStatus {
        IHostCommStatus* p = nullptr;
        ~OwnedStatus() {
            if (p) p->Release();
        }
    };
    int32_t rc_ = 0;
    OwnedVarid varid_;
    OwnedStatus status_;
};

// Thrown by the abort check to end the run once abort processing is done; never leaves the body.
struct RunEnded {};

// Runs a body: the steps get a fresh run and return normally, or an abort ends them early.
template <Locals L, void (*Steps)(MethodRun&)>
void body(const Ctx& ctx, BSTR name, IHostItemEntry** obj, bool in_abort) {
    MethodRun run(ctx, name, obj, in_abort, L);
    try {
        Steps(run);
    } catch (const RunEnded&) {}
}

}  // namespace qvr::module::methods
