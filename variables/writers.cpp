/*
 * Turns a constant list of steps into host calls on one variable. write_attributes builds a Writer
 * and runs the list, and std::visit sends each step to the write overload for its kind. The Writer
 * fetches the class set and type descriptor only when a step needs them, then keeps them for the
 * rest of the run, branches included. When and Select test their condition or read their variable
 * as the step is reached, then recurse with the same Writer. Every host result goes through check.
 */
#include "variables/writers.h"

#include "shell/references.h"
#include "shell/resets.h"

namespace qvr::module::var {
namespace {

constexpr int16_t kIndexSize = 1;
constexpr int16_t kDateSize = 3;

// COM's true is VARIANT_TRUE, all bits set, not 1.
VARIANT_BOOL flag(bool b) { return b ? VARIANT_TRUE : VARIANT_FALSE; }

// One run of an attribute procedure: the object, and the class set and type descriptor once they are in hand.
class Writer {
public:
    // The context is held by reference and the variable is borrowed; write_attributes builds and
    // runs a Writer within one expression, so both outlive it.
    Writer(const Ctx& ctx, IHostVariable* var) : ctx_(ctx), var_(var) {}

    // An empty Steps, such as a branch left at its default, has size zero and writes nothing.
    void run(Steps steps) {
        for (std::size_t i = 0; i < steps.size; ++i)
            std::visit([this](const auto& op) { write(op); }, steps.data[i].op);
    }

private:
    // Fetched from the variable on first use only; every later step of this run gets the same
    // descriptor.
    IHostVarType* type() {
        if (!type_) check(var_->get_Type(type_.put()));
        return use(type_);
    }

    void write(const Label& s) { check(var_->put_Label(text(s.text).get())); }
    void write(const Help& s) { check(var_->put_Help(text(s.text).get())); }
    void write(const ConstantUnit& s) { check(var_->put_ConstantUnit(text(s.text).get())); }

    // The set is fetched once per run. A step made by classes() clears it before setting members;
    // one made by class_members() only adds, so classes(a) followed by a branch with
    // class_members(b) leaves both a and b set.
    void write(const Classes& s) {
        if (!classes_) check(var_->get_Classes(classes_.put()));
        IHostClassSet* set = use(classes_);
        if (s.reset) class_reset(set);
        for (uint8_t i = 0; i < s.count; ++i) check(set->put_Flag(s.members[i], VARIANT_TRUE));
    }

    // Both flags are cleared on every Handling step, so the last one wins. The write condition is
    // tested now: read_and_write_while(c) with c false sets READ only.
    void write(const Handling& s) {
        handling_reset(var_);
        const bool write = s.write && (!s.write_while || s.write_while(ctx_));
        if (s.read) check(var_->put_Handling(HOST_HANDLING_READ, VARIANT_TRUE));
        if (write) check(var_->put_Handling(HOST_HANDLING_WRITE, VARIANT_TRUE));
    }

    // When the rule holds, the variable is set valid twice; when it fails, it ends invalid.
    void write(const Validity& s) {
        check(var_->put_Validity(VARIANT_TRUE));
        check(var_->put_Validity(flag(s.valid_while(ctx_))));
    }

    // A DisplayFormat or EditFormat step must come after the float or unsigned type step, or these
    // %G defaults overwrite it.
    void arithmetic_defaults() {
        IHostVarType* t = type();
        check(t->put_ScalingFactor(*Variant::i2(1)));
        check(t->put_DisplayFormat(text(u"%G").get()));
        check(t->put_EditFormat(text(u"%G").get()));
        check(t->put_NumericOption(0));
    }

    void write(const FloatType&) {
        // Every computation starts from a descriptor of its own, so no format or range of an earlier one survives.
        type_ = create<IHostVarType>();
        check(var_->putref_Type(type_.get()));
        check(type_->put_TypeCode(HOST_TYPE_FLOAT));
        arithmetic_defaults();
    }
    // Unlike FloatType, this and the later type steps write into the descriptor the variable
    // already has.
    void write(const UnsignedType& s) {
        check(type()->put_TypeCode(HOST_TYPE_UNSIGNED));
        check(type()->put_Size(s.size));
        arithmetic_defaults();
    }
    void write(const EnumType& s) {
        check(type()->put_TypeCode(HOST_TYPE_ENUMERATED));
        check(type()->put_Size(s.size));
        check(type()->put_LargestEnumValue(s.largest));
    }
    void write(const BitEnumType& s) {
        check(type()->put_TypeCode(HOST_TYPE_BIT_ENUMERATED));
        check(type()->put_Size(s.size));
        check(type()->put_LargestBitValue(s.largest));
    }
    void write(const PackedAsciiType& s) {
        check(type()->put_TypeCode(HOST_TYPE_PACKED_ASCII));
        check(type()->put_Size(s.characters));
    }
    void write(const DateType&) {
        check(type()->put_TypeCode(HOST_TYPE_DATE));
        check(type()->put_Size(kDateSize));
    }

    // The value list is attached empty and filled afterwards through the kept pointer. Indexes are
    // read back from the array as the type now holds it, with element positions counted from 1 to
    // count inclusive. An array with no elements leaves the list empty. Each index is added as a
    // 16-bit integer.
    void write(const IndexType& s) {
        IHostVarType* t = type();
        check(t->put_TypeCode(HOST_TYPE_INDEX));
        check(t->put_Size(kIndexSize));
        check(t->putref_IndexedArray(array_of(ctx_, s.array).get()));
        auto values = create<IHostIndexValueList>();
        check(t->putref_IndexValues(values.get()));
        // The valid indexes are those of the array as the type now holds it, in its order.
        ComPtr<IHostArray> indexed;
        check(t->get_IndexedArray(indexed.put()));
        ComPtr<IHostArrayElementList> elements;
        check(use(indexed)->get_Elements(elements.put()));
        int32_t count = 0;
        check(use(elements)->get_Count(&count));
        for (int32_t i = 1; i <= count; ++i) {
            ComPtr<IHostArrayElement> element;
            check(elements->get_Item(i, element.put()));
            int32_t index = 0;
            check(use(element)->get_Index(&index));
            check(values->Add(*Variant::i2(static_cast<int16_t>(index))));
        }
    }

    void write(const DisplayFormat& s) { check(type()->put_DisplayFormat(text(s.format).get())); }
    void write(const EditFormat& s) { check(type()->put_EditFormat(text(s.format).get())); }

    // Called only for bounds whose kind is not none. Integral bounds go as 16-bit integers,
    // fractional ones as doubles.
    static Variant bound(const Bound& b) {
        return b.kind == Bound::Kind::integral ? Variant::i2(b.integral) : Variant::r8(b.fractional);
    }
    // A bound of kind none leaves that side unwritten, so maximum(hi) sets only the maximum.
    void write(const Range& s) {
        if (s.min.kind != Bound::Kind::none) check(type()->put_MinValue(0, *bound(s.min)));
        if (s.max.kind != Bound::Kind::none) check(type()->put_MaxValue(0, *bound(s.max)));
    }

    // A new value object; `describe` runs between its value and its description, where a copied description's own
    // host calls belong.
    template <class I, class Describe>
    ComPtr<I> new_value(int32_t value, Describe describe, const char16_t* help) {
        auto v = create<I>();
        check(v->put_Value(value));
        check(v->put_Description(describe().get()));
        // new_bit passes null, so every bit value gets an empty help text.
        check(v->put_Help(text(help ? help : u"").get()));
        return v;
    }
    template <class Describe>
    void add_value(int32_t value, Describe describe, const char16_t* help) {
        auto v = new_value<IHostEnumValue>(value, describe, help);
        check(type()->AddEnumValue(value, v.get()));
    }
    // A bit without action or classes, still to be added.
    template <class Describe>
    ComPtr<IHostBitEnumValue> new_bit(int32_t bit, Describe describe) {
        auto v = new_value<IHostBitEnumValue>(bit, describe, nullptr);
        check(v->putref_Action(nullptr));
        check(v->putref_Classes(nullptr));
        return v;
    }

    void write(const EnumValues& s) {
        for (const EnumRow& r : s.rows)
            add_value(
                r.value, [&] { return text(r.description); }, r.help);
    }
    void write(const TableRows& s) { write(EnumValues{s.rows()}); }

    // The description that the host holds for `value` of the variable `source`, by way of its registry entry.
    Bstr source_description(const char16_t* source, int32_t value) {
        // Each call walks the whole chain afresh for every value: the source variable, its
        // registry entry, the entry's variable, its type, the enum value, then its description.
        ComPtr<IHostItemEntry> entry;
        check(use(variable_of(ctx_, source))->get_Entry(entry.put()));
        ComPtr<IHostVariable> entry_var;
        check(use(entry)->get_Variable(entry_var.put()));
        ComPtr<IHostVarType> source_type;
        check(use(entry_var)->get_Type(source_type.put()));
        ComPtr<IHostEnumValue> source_value;
        check(use(source_type)->get_EnumValue(value, source_value.put()));
        Bstr description;
        check(use(source_value)->get_Description(description.put()));
        return description;
    }
    void write(const CopiedEnumValues& s) {
        for (int32_t value : s.values)
            add_value(
                value, [&] { return source_description(s.source, value); }, nullptr);
    }

    // Each bit is built in full before it is added to the type. A new status-class set is attached
    // first, then a new output-class set inside it. The status members are then set in order, and
    // one output class is added per entry. For example, bit(4, d, 2) sets only status member 2.
    void write(const BitValues& s) {
        for (const BitValue& b : s.bits) {
            auto v = new_bit(b.bit, [&] { return text(b.description); });
            auto status = create<IHostStatusClassSet>();
            check(v->putref_StatusClasses(status.get()));
            auto outputs = create<IHostOutputClassSet>();
            check(status->putref_OutputClasses(outputs.get()));
            for (uint8_t i = 0; i < b.status_count; ++i) check(status->put_Flag(b.status[i], VARIANT_TRUE));
            for (const OutputClass& o : b.outputs) {
                auto out = create<IHostOutputClass>();
                check(out->put_Output(o.output));
                check(out->put_Flag(0, flag(o.flag0)));
                check(out->put_Flag(1, flag(o.flag1)));
                check(outputs->Add(out.get()));
            }
            check(type()->AddBitEnumValue(b.bit, v.get()));
        }
    }
    // Copied bits get a null status-class set rather than an empty one.
    void write(const CopiedBitValues& s) {
        for (int32_t b : s.bits) {
            auto v = new_bit(b, [&] { return source_description(s.source, b); });
            check(v->putref_StatusClasses(nullptr));
            check(type()->AddBitEnumValue(b, v.get()));
        }
    }

    void write(const EditActions& s) {
        auto list = create<IHostRefList>();
        check(list->Add(make_ref(s.method, HOST_KIND_METHOD).get()));
        if (s.pre)
            check(var_->PreEditActions(list.get(), 1, 0));
        else
            check(var_->PostEditActions(list.get(), 1, 0));
    }

    // A When without otherwise writes nothing when its condition fails.
    void write(const When& s) { run(s.condition(ctx_) ? s.then : s.otherwise); }

    // The variable is read once and compared as a 32-bit integer with each constant in order. The
    // first match runs and returns, so a later duplicate constant is never used.
    void write(const Select& s) {
        const Variant value = value_of(ctx_, s.variable);
        for (const Case& c : s.cases)
            if (VariantEquals(*value, *Variant::i4(c.constant))) return run(c.steps);
        run(s.otherwise);
    }

    const Ctx& ctx_;
    IHostVariable* var_;
    // These caches last for this run only; FloatType replaces type_, and later steps see the new
    // descriptor.
    ComPtr<IHostClassSet> classes_;
    ComPtr<IHostVarType> type_;
};

}  // namespace

// A new Writer is built on each call, so nothing cached survives from one call to the next.
void write_attributes(const Ctx& ctx, IHostVariable* var, Steps steps) { Writer(ctx, var).run(steps); }

}  // namespace qvr::module::var
