// Host contract: a variable, its type, classes, enumeration and bit-enumeration values.
#pragma once

#include <qvr/host/model.h>

// IHostArrayElementList is declared here as well as in the presentation header, so this header can
// be used without that one.
struct IHostVarType;
struct IHostClassSet;
struct IHostEnumValue;
struct IHostBitEnumValue;
struct IHostStatusClassSet;
struct IHostOutputClassSet;
struct IHostOutputClass;
struct IHostIndexValueList;
struct IHostArrayElementList;

// Type codes of IHostVarType.TypeCode.
enum HostTypeCode : int32_t {
    // Only these codes are named here; the numbering has gaps, for example 1, 2, 7, 9 and 10 have
    // no name.
    HOST_TYPE_FLOAT = 0,
    HOST_TYPE_UNSIGNED = 3,
    HOST_TYPE_ENUMERATED = 4,
    HOST_TYPE_BIT_ENUMERATED = 5,
    HOST_TYPE_INDEX = 6,
    HOST_TYPE_PACKED_ASCII = 8,
    HOST_TYPE_DATE = 11,
};

// Handling flag indexes of IHostVariable.Handling.
enum HostHandlingFlag : int32_t { HOST_HANDLING_WRITE = 0, HOST_HANDLING_READ = 1 };

// A variable registers through an item reference; its class set comes from the host through
// get_Classes and is changed in place with put_Flag, whereas its type can be read or replaced
// whole with putref_Type.
struct IHostVariable : IDispatch {
    QVR_HOST_IID(20);
    virtual HRESULT Register(IHostItemRef* ref) = 0;
    virtual HRESULT get_Entry(IHostItemEntry** entry) = 0;
    virtual HRESULT put_Label(BSTR label) = 0;
    virtual HRESULT put_Help(BSTR help) = 0;
    virtual HRESULT get_Classes(IHostClassSet** classes) = 0;
    // flag_index is one of the HostHandlingFlag values, so write and read permission are two
    // independent flags.
    virtual HRESULT put_Handling(int32_t flag_index, VARIANT_BOOL flag) = 0;
    virtual HRESULT get_Handling(int32_t flag_index, VARIANT_BOOL* flag) = 0;
    virtual HRESULT get_Type(IHostVarType** type) = 0;
    virtual HRESULT putref_Type(IHostVarType* type) = 0;
    virtual HRESULT put_ConstantUnit(BSTR unit) = 0;
    // The two integers after the list are always 1 and 0 in this description.
    virtual HRESULT PostEditActions(IHostRefList* actions, int32_t a, int32_t b) = 0;
    // Takes the same arguments as PostEditActions: a reference list followed by two integers.
    virtual HRESULT PreEditActions(IHostRefList* actions, int32_t a, int32_t b) = 0;
    virtual HRESULT put_Validity(VARIANT_BOOL valid) = 0;
    virtual HRESULT get_Validity(VARIANT_BOOL* valid) = 0;
    // Current value, held by the host.
    virtual HRESULT get_Value(VARIANT* value) = 0;
    virtual HRESULT put_Value(VARIANT value) = 0;

protected:
    ~IHostVariable() = default;
};

struct IHostVarType : IDispatch {
    QVR_HOST_IID(21);
    // code is one of the HostTypeCode values.
    virtual HRESULT put_TypeCode(int32_t code) = 0;
    virtual HRESULT get_TypeCode(int32_t* code) = 0;
    virtual HRESULT put_Size(int16_t size) = 0;
    virtual HRESULT get_Size(int16_t* size) = 0;
    virtual HRESULT put_ScalingFactor(VARIANT factor) = 0;
    virtual HRESULT put_DisplayFormat(BSTR format) = 0;
    virtual HRESULT put_EditFormat(BSTR format) = 0;
    virtual HRESULT put_NumericOption(int16_t option) = 0;
    // Minimum and maximum are set by separate calls that each take the same range number; the
    // bound travels as a VARIANT rather than as a fixed integer type.
    virtual HRESULT put_MinValue(int32_t range, VARIANT bound) = 0;
    virtual HRESULT put_MaxValue(int32_t range, VARIANT bound) = 0;
    virtual HRESULT put_LargestEnumValue(int32_t value) = 0;
    virtual HRESULT put_LargestBitValue(int32_t value) = 0;
    // The enumeration value object that has this value (by value, not by position); fails when none.
    virtual HRESULT get_EnumValue(int32_t value, IHostEnumValue** enum_value) = 0;
    // Each enumeration value is added together with its value, which is the key get_EnumValue
    // later looks it up by.
    virtual HRESULT AddEnumValue(int32_t value, IHostEnumValue* enum_value) = 0;
    // Bit-enumeration values are keyed by a bit argument; there is no lookup method matching
    // get_EnumValue for them.
    virtual HRESULT AddBitEnumValue(int32_t bit, IHostBitEnumValue* bit_value) = 0;
    // A type links to an IHostArray and to an IHostIndexValueList; both links can be set and read
    // back.
    virtual HRESULT putref_IndexedArray(IHostArray* array) = 0;
    virtual HRESULT get_IndexedArray(IHostArray** array) = 0;
    virtual HRESULT putref_IndexValues(IHostIndexValueList* values) = 0;
    virtual HRESULT get_IndexValues(IHostIndexValueList** values) = 0;

protected:
    ~IHostVarType() = default;
};

// The 13 class members of a variable (or the class set of a bit).
struct IHostClassSet : IDispatch {
    QVR_HOST_IID(22);
    // member picks one of the class members; each flag is set or read on its own.
    virtual HRESULT put_Flag(int32_t member, VARIANT_BOOL flag) = 0;
    virtual HRESULT get_Flag(int32_t member, VARIANT_BOOL* flag) = 0;

protected:
    ~IHostClassSet() = default;
};

struct IHostEnumValue : IDispatch {
    QVR_HOST_IID(23);
    virtual HRESULT put_Value(int32_t value) = 0;
    virtual HRESULT get_Value(int32_t* value) = 0;
    virtual HRESULT put_Description(BSTR text) = 0;
    virtual HRESULT get_Description(BSTR* text) = 0;
    virtual HRESULT put_Help(BSTR text) = 0;
    virtual HRESULT get_Help(BSTR* text) = 0;

protected:
    ~IHostEnumValue() = default;
};

// A bit value nests three levels deep: its status class set holds an output class set, and that
// set collects output classes added one at a time.
struct IHostBitEnumValue : IDispatch {
    QVR_HOST_IID(24);
    virtual HRESULT put_Value(int32_t bit) = 0;
    virtual HRESULT put_Description(BSTR text) = 0;
    virtual HRESULT put_Help(BSTR text) = 0;
    virtual HRESULT putref_Action(IHostItemRef* method) = 0;     // null: no action
    virtual HRESULT putref_Classes(IHostClassSet* classes) = 0;  // null: no class set
    // Unlike Action and Classes, the status class set can also be read back.
    virtual HRESULT putref_StatusClasses(IHostStatusClassSet* status_classes) = 0;
    virtual HRESULT get_StatusClasses(IHostStatusClassSet** status_classes) = 0;

protected:
    ~IHostBitEnumValue() = default;
};

struct IHostStatusClassSet : IDispatch {
    QVR_HOST_IID(25);
    virtual HRESULT put_Flag(int32_t member, VARIANT_BOOL flag) = 0;
    virtual HRESULT putref_OutputClasses(IHostOutputClassSet* output_classes) = 0;
    virtual HRESULT get_OutputClasses(IHostOutputClassSet** output_classes) = 0;

protected:
    ~IHostStatusClassSet() = default;
};

struct IHostOutputClassSet : IDispatch {
    QVR_HOST_IID(26);
    virtual HRESULT Add(IHostOutputClass* output_class) = 0;

protected:
    ~IHostOutputClassSet() = default;
};

struct IHostOutputClass : IDispatch {
    QVR_HOST_IID(27);
    // Each output class pairs an output number with flags addressed by index.
    virtual HRESULT put_Output(int32_t output) = 0;
    virtual HRESULT put_Flag(int32_t index, VARIANT_BOOL flag) = 0;

protected:
    ~IHostOutputClass() = default;
};

struct IHostIndexValueList : IDispatch {
    QVR_HOST_IID(28);
    virtual HRESULT Add(VARIANT index) = 0;  // a 16-bit integer Variant
    virtual HRESULT get_Count(int32_t* count) = 0;

protected:
    ~IHostIndexValueList() = default;
};
