// The one smart pointer for reference-counted interfaces, and small RAII holders for strings and variants.
#pragma once

#include <qvr/com.h>

#include <string>
#include <string_view>
#include <utility>

namespace qvr {

// Holds at most one reference: copying adds one, moving transfers it, and destruction or reset
// gives it back.
template <class T>
class ComPtr {
public:
    ComPtr() = default;
    ComPtr(std::nullptr_t) {}
    // Takes a new reference.
    explicit ComPtr(T* p) : p_(p) {
        if (p_) p_->AddRef();
    }
    ComPtr(const ComPtr& o) : p_(o.p_) {
        if (p_) p_->AddRef();
    }
    ComPtr(ComPtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    ~ComPtr() { reset(); }
    ComPtr& operator=(const ComPtr& o) {
        // The temporary takes its reference before the old one is released, so self-assignment
        // keeps the object alive.
        ComPtr(o).swap(*this);
        return *this;
    }
    ComPtr& operator=(ComPtr&& o) noexcept {
        ComPtr(std::move(o)).swap(*this);
        return *this;
    }
    ComPtr& operator=(std::nullptr_t) {
        reset();
        return *this;
    }

    // Adopts a pointer that already carries a reference (the result of a Create or an out-parameter).
    static ComPtr adopt(T* p) {
        ComPtr r;
        r.p_ = p;
        return r;
    }

    T* get() const { return p_; }
    T* operator->() const { return p_; }
    T& operator*() const { return *p_; }
    explicit operator bool() const { return p_ != nullptr; }

    // For out-parameters: releases what is held and hands the slot over.
    T** put() {
        // Releasing first means reusing a ComPtr as an out-parameter does not leak the old object;
        // the callee writes a pointer that already carries its reference.
        reset();
        return &p_;
    }
    void** put_void() { return reinterpret_cast<void**>(put()); }

    // Gives the reference away (to an out-parameter).
    T* detach() { return std::exchange(p_, nullptr); }

    void reset() {
        // p_ is cleared before Release runs, so anything reached from Release sees this pointer as
        // empty.
        if (p_) std::exchange(p_, nullptr)->Release();
    }
    void swap(ComPtr& o) noexcept { std::swap(p_, o.p_); }

    template <class U>
    HRESULT as(ComPtr<U>* out) const {
        // An empty source answers E_POINTER and leaves out untouched; otherwise out is cleared by
        // put before QueryInterface fills it.
        if (!p_) return E_POINTER;
        return p_->QueryInterface(uuidof<U>(), out->put_void());
    }

    friend bool operator==(const ComPtr& a, const ComPtr& b) { return a.p_ == b.p_; }
    friend bool operator==(const ComPtr& a, std::nullptr_t) { return a.p_ == nullptr; }

private:
    T* p_ = nullptr;
};

// The characters of a BSTR, which may hold NULs; empty for a null BSTR.
inline std::u16string_view view_of(BSTR s) {
    // The length comes from SysStringLen rather than a NUL scan, so embedded NULs stay in the
    // view.
    return s ? std::u16string_view(s, SysStringLen(s)) : std::u16string_view();
}

// Owns one BSTR.
class Bstr {
public:
    Bstr() = default;
    explicit Bstr(const OLECHAR* s) : s_(SysAllocString(s)) {}
    explicit Bstr(std::u16string_view s) : s_(SysAllocStringLen(s.data(), static_cast<uint32_t>(s.size()))) {}
    // The copy is allocated with the same length, so embedded NULs survive; a null BSTR stays
    // null.
    Bstr(const Bstr& o) : s_(o.s_ ? SysAllocStringLen(o.s_, SysStringLen(o.s_)) : nullptr) {}
    Bstr(Bstr&& o) noexcept : s_(std::exchange(o.s_, nullptr)) {}
    // Taking the argument by value makes this copy-and-swap: the old string is freed when o goes
    // out of scope.
    Bstr& operator=(Bstr o) noexcept {
        std::swap(s_, o.s_);
        return *this;
    }
    ~Bstr() { SysFreeString(s_); }

    static Bstr adopt(BSTR s) {
        Bstr b;
        b.s_ = s;
        return b;
    }
    BSTR get() const { return s_; }
    BSTR* put() {
        SysFreeString(std::exchange(s_, nullptr));
        return &s_;
    }
    BSTR detach() { return std::exchange(s_, nullptr); }
    std::u16string_view view() const { return view_of(s_); }
    uint32_t size() const { return SysStringLen(s_); }

private:
    BSTR s_ = nullptr;
};

// Owns one VARIANT.
class Variant {
public:
    Variant() { VariantInit(&v_); }
    Variant(const Variant& o) {
        VariantInit(&v_);
        VariantCopy(&v_, &o.v_);
    }
    // The VARIANT bits move over and the source is reset to empty, so only one destructor clears
    // the contents.
    Variant(Variant&& o) noexcept : v_(o.v_) { VariantInit(&o.v_); }
    Variant& operator=(Variant o) noexcept {
        std::swap(v_, o.v_);
        return *this;
    }
    ~Variant() { VariantClear(&v_); }

    // Each factory sets the type tag and the matching union member directly; i2(5) gives vt VT_I2
    // with iVal 5.
    static Variant i2(int16_t x) {
        Variant r;
        r.v_.vt = VT_I2;
        r.v_.iVal = x;
        return r;
    }
    static Variant i4(int32_t x) {
        Variant r;
        r.v_.vt = VT_I4;
        r.v_.lVal = x;
        return r;
    }
    static Variant r8(double x) {
        Variant r;
        r.v_.vt = VT_R8;
        r.v_.dblVal = x;
        return r;
    }
    static Variant boolean(bool x) {
        Variant r;
        r.v_.vt = VT_BOOL;
        r.v_.boolVal = x ? VARIANT_TRUE : VARIANT_FALSE;
        return r;
    }
    static Variant str(std::u16string_view s) {
        Variant r;
        r.v_.vt = VT_BSTR;
        // The allocated BSTR belongs to the Variant and is freed by VariantClear in the
        // destructor.
        r.v_.bstrVal = SysAllocStringLen(s.data(), static_cast<uint32_t>(s.size()));
        return r;
    }

    VARIANT* get() { return &v_; }
    const VARIANT* get() const { return &v_; }
    VARIANT* put() {
        // Clearing first frees any string, array or interface held before, so a callee's write
        // does not leak it.
        VariantClear(&v_);
        return &v_;
    }
    const VARIANT& operator*() const { return v_; }
    const VARIANT* operator->() const { return &v_; }

private:
    VARIANT v_;
};

// Interface to UTF-8 and back, for tools and diagnostics.
QVR_COM_API std::string to_utf8(std::u16string_view s);
QVR_COM_API std::u16string from_utf8(std::string_view s);

}  // namespace qvr
