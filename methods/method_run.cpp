/*
 * Wraps the host's method builtins for one run of a method body: the constructor fetches the
 * method context, its two builtins interfaces, a status array and, when the locals ask for it, the
 * varid array. Each helper makes one builtins call, and sends and dialogs follow it with
 * abort_check. Before every dialog rc, varid and status are handed to the host by reference, so
 * values the host writes land in rc_, varid_ and status_. An abort runs the abort methods, each as
 * a run of its own with in_abort set, then ends the run by throwing RunEnded.
 */
#include "methods/method_run.h"

namespace qvr::module::methods {

MethodRun::MethodRun(const Ctx& ctx, BSTR name, IHostItemEntry** obj, bool in_abort, Locals locals)
    : ctx_(ctx), obj_(obj), in_abort_(in_abort), locals_(locals) {
    // The status array is created with size 3; response_code later reads its element 0.
    status_.p = create<IHostCommStatus>().detach();
    check(status_.p->put_Size(3));
    // The host may answer each builtins interface with an object of its own: ask for both.
    ComPtr<IHostMethodContext> context;
    check(ctx_.model->get_MethodContext(obj_, name, context.put()));
    check(use(context)->QueryInterface(uuidof<IHostMethodContext>(), builtins_.put_void()));
    use(builtins_);
    check(context->QueryInterface(uuidof<IHostMethodContext2>(), builtins2_.put_void()));
    if (locals_.varid_count > 0) {
        // The varid array holds varid_count 32-bit integers from index 0 and exists only when that
        // count is above 0; var_id writes into it, so a slot must stay below the count, e.g. 0 or
        // 1 for a count of 2.
        varid_.p = SafeArrayCreateVector(VT_I4, 0, static_cast<uint32_t>(locals_.varid_count));
        if (!varid_.p) throw HostError{E_OUTOFMEMORY};
    }
}

void MethodRun::handling_prologue() {
    // The prologue sets result handling A and both status handlings, but not result handling B.
    result_handling_a();
    status_handling_a();
    status_handling_b();
}

void MethodRun::result_handling_a() { check(builtins_->ResultHandlingA(0)); }
void MethodRun::result_handling_b() { check(builtins_->ResultHandlingB(0)); }
void MethodRun::status_handling_a() { check(builtins_->StatusHandlingA(255, 0)); }
void MethodRun::status_handling_b() { check(builtins_->StatusHandlingB(255, 0)); }

void MethodRun::add_abort_method(const char16_t* method) {
    VARIANT_BOOL unused = VARIANT_FALSE;
    check(builtins_->AddAbortMethod(text(method).get(), &unused));
}

void MethodRun::assign_integer(const char16_t* variable, int16_t value) {
    VARIANT_BOOL unused = VARIANT_FALSE;
    check(builtins_->AssignInteger(text(variable).get(), value, &unused));
}

void MethodRun::assign_variable(const char16_t* destination, const char16_t* source) {
    VARIANT_BOOL unused = VARIANT_FALSE;
    check(builtins_->AssignVariable(text(destination).get(), text(source).get(), &unused));
}

int16_t MethodRun::integer_value(const char16_t* variable) {
    int16_t value = 0;
    check(builtins_->IntegerValue(text(variable).get(), &value));
    return value;
}

void MethodRun::save_values() {
    int32_t unused = 0;
    check(builtins_->SaveValues(&unused));
}

void MethodRun::send(int16_t command) {
    int32_t unused = 0;
    // The status array goes by address so the host can fill or replace it; the abort check follows
    // every send.
    check(builtins_->Send(command, &status_.p, &unused));
    abort_check();
}

void MethodRun::var_id(const char16_t* variable, int32_t slot) {
    int16_t id = 0;
    check(builtins_->VarId(text(variable).get(), &id));
    abort_check();
    const int32_t element = id;
    check(SafeArrayPutElement(varid_.p, &slot, &element));
}

int32_t MethodRun::select_from_list(const char16_t* prompt, const char16_t* options) {
    hand_over_locals();
    Variant no_ids = ids(false);
    int32_t result = 0;
    check(builtins_->SelectFromList(text(prompt).get(), no_ids.get(), text(options).get(), &result));
    abort_check();
    return result;
}

int32_t MethodRun::edit_device_value(const char16_t* prompt, const char16_t* variable) {
    hand_over_locals();
    Variant no_ids = ids(false);
    int32_t result = 0;
    check(builtins_->EditDeviceValue(text(prompt).get(), no_ids.get(), text(variable).get(), &result));
    abort_check();
    return result;
}

void MethodRun::acknowledge(const char16_t* prompt) {
    hand_over_locals();
    Variant no_ids = ids(false);
    int32_t unused = 0;
    check(builtins_->Acknowledge(text(prompt).get(), no_ids.get(), &unused));
    abort_check();
}

void MethodRun::delay_for(int32_t duration, const char16_t* prompt, bool with_varid) {
    hand_over_locals();
    // With with_varid the host gets the varid array by reference, so the ids stored by var_id go
    // along with the prompt; the other dialogs pass a 16-bit 0 instead.
    Variant shown = ids(with_varid);
    check(builtins_->DelayFor(duration, text(prompt).get(), shown.get()));
    abort_check();
}

uint8_t MethodRun::response_code() {
    uint8_t code = 0;
    // Without a status array there is no response code to read, and the call fails with
    // QVR_E_OBJECT_NOT_SET.
    if (!status_.p) throw HostError{QVR_E_OBJECT_NOT_SET};
    check(status_.p->get_Item(0, &code));
    return code;
}

void MethodRun::evaluate_status(int16_t command) {
    // A response code of 0 shows nothing; any other code is passed with the command to
    // DisplayResponseStatus.
    if (response_code() == 0) return;
    const uint8_t code = response_code();
    check(builtins_->DisplayResponseStatus(command, code));
    abort_check();
}

// Not aborted: returns. Aborted outside abort processing: runs abort_processing, which always
// throws RunEnded. Aborted during abort processing: throws RunEnded only inside an endless loop,
// otherwise the abort method carries on.
void MethodRun::abort_check() {
    VARIANT_BOOL aborted = VARIANT_FALSE;
    check(builtins_->get_Aborted(&aborted));
    if (!aborted) return;
    if (!in_abort_) abort_processing();
    if (endless_) throw RunEnded{};
}

ComPtr<IHostRefList> MethodRun::abort_methods(int32_t* count) {
    ComPtr<IHostRefList> methods;
    check(builtins_->get_AbortMethods(methods.put()));
    *count = 0;
    check(use(methods)->get_Count(count));
    return methods;
}

// Runs each abort method from position 1 to the count, first requiring that its registry entry
// yields a method object, then running its body by name against the same object.
void MethodRun::abort_processing() {
    {
        int32_t count = 0;
        const ComPtr<IHostRefList> methods = abort_methods(&count);
        for (int32_t i = 1; i <= count; ++i) {
            ComPtr<IHostItemRef> ref;
            check(methods->get_Item(i, ref.put()));
            ComPtr<IHostItemRegistry> registry;
            check(ctx_.model->get_Registry(registry.put()));
            ComPtr<IHostItemEntry> entry;
            check(use(registry)->get_Item(use(ref), entry.put()));
            ComPtr<IHostMethod> method_object;  // unused, but a success without it is a broken host
            check(use(entry)->get_Method(method_object.put()));
            use(method_object);
            Bstr method;
            check(ref->get_Name(method.put()));
            // in_abort is true here, so an abort seen inside that body does not start abort
            // processing again.
            run_method_body(ctx_, method.get(), obj_, true);
        }
    }
    // The list is read again: the abort methods that just ran may have changed it.
    int32_t count = 0;
    // Second pass: each reference on the re-read list is resolved through the kernel, and the run
    // then ends without returning to its step.
    const ComPtr<IHostRefList> methods = abort_methods(&count);
    for (int32_t i = 1; i <= count; ++i) {
        ComPtr<IHostItemRef> ref;
        check(methods->get_Item(i, ref.put()));
        ComPtr<IHostMethod> method_object;
        check(ctx_.kernel->Method(use(ref), method_object.put()));
        use(method_object);
    }
    throw RunEnded{};
}

void MethodRun::hand_over_locals() {
    // A new collection is built on every call; rc goes in as a VT_I4 reference to rc_, so a value
    // the host stores under rc lands in rc_ directly.
    auto locals = create<IQvrCollection>();
    if (locals_.rc) {
        Variant item;
        item.get()->vt = VT_I4 | VT_BYREF;
        item.get()->plVal = &rc_;
        check(locals->Add(item.get(), Variant::str(u"rc").get()));
    }
    // varid goes in only when the locals declare ids, so a run whose count is 0 never hands over a
    // null array.
    if (locals_.varid_count > 0) check(locals->Add(ids(true).get(), Variant::str(u"varid").get()));
    {
        // The status array is an interface with IDispatch as its only base: its pointer is an IDispatch pointer.
        Variant item;
        item.get()->vt = VT_DISPATCH | VT_BYREF;
        item.get()->ppdispVal = reinterpret_cast<IDispatch**>(&status_.p);
        check(locals->Add(item.get(), Variant::str(u"status").get()));
    }
    IQvrCollection* handed = locals.get();
    check(builtins_->SetLocals(&handed));
}

Variant MethodRun::ids(bool with_varid) {
    // Without ids a 16-bit 0 Variant is returned; with ids the Variant points at varid_.p, so the
    // host sees the array as it is at that moment.
    if (!with_varid) return Variant::i2(0);
    Variant v;
    v.get()->vt = VT_ARRAY | VT_I4 | VT_BYREF;
    v.get()->pparray = &varid_.p;
    return v;
}

}  // namespace qvr::module::methods
