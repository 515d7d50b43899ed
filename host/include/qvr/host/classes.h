// Class ids of the host library's creatable classes, and which class a new object of an interface comes from.
#pragma once

#include <qvr/host/module.h>

// Builds a class id from one number n: n is added to the first field and is also the last byte,
// while the other fields are the same for every class, so n=4 gives first field 0x7E2C2004 and
// last byte 0x04. An n above 255 does not fit that byte and fails to compile. Where the interface
// of the same name is shown, n equals the number in its QVR_HOST_IID, e.g. 40 for IHostCommand;
// the differing fixed fields keep class ids and interface ids apart.
#define QVR_HOST_CLSID(n)                                                                   \
    CLSID {                                                                                 \
        0x7E2C2000 + (n), 0x0305, 0x4B29, { 0x91, 0x6E, 0x51, 0x76, 0x00, 0x00, 0x00, (n) } \
    }

// The numbers leave gaps, so a new class takes an n not used in this list; two classes with the
// same n would get the same id.
constexpr CLSID CLSID_HostItemRef = QVR_HOST_CLSID(1);
constexpr CLSID CLSID_HostRefList = QVR_HOST_CLSID(4);
constexpr CLSID CLSID_HostVariable = QVR_HOST_CLSID(20);
constexpr CLSID CLSID_HostVarType = QVR_HOST_CLSID(21);
constexpr CLSID CLSID_HostEnumValue = QVR_HOST_CLSID(23);
constexpr CLSID CLSID_HostBitEnumValue = QVR_HOST_CLSID(24);
constexpr CLSID CLSID_HostStatusClassSet = QVR_HOST_CLSID(25);
constexpr CLSID CLSID_HostOutputClassSet = QVR_HOST_CLSID(26);
constexpr CLSID CLSID_HostOutputClass = QVR_HOST_CLSID(27);
constexpr CLSID CLSID_HostIndexValueList = QVR_HOST_CLSID(28);
constexpr CLSID CLSID_HostCommand = QVR_HOST_CLSID(40);
constexpr CLSID CLSID_HostTransaction = QVR_HOST_CLSID(42);
constexpr CLSID CLSID_HostDataItemList = QVR_HOST_CLSID(43);
constexpr CLSID CLSID_HostDataItem = QVR_HOST_CLSID(44);
constexpr CLSID CLSID_HostResponseCodeList = QVR_HOST_CLSID(45);
constexpr CLSID CLSID_HostResponseCode = QVR_HOST_CLSID(46);
constexpr CLSID CLSID_HostMenu = QVR_HOST_CLSID(60);
constexpr CLSID CLSID_HostMenuItemList = QVR_HOST_CLSID(61);
constexpr CLSID CLSID_HostMenuItem = QVR_HOST_CLSID(62);
constexpr CLSID CLSID_HostArray = QVR_HOST_CLSID(63);
constexpr CLSID CLSID_HostArrayElementList = QVR_HOST_CLSID(64);
constexpr CLSID CLSID_HostArrayElement = QVR_HOST_CLSID(65);
constexpr CLSID CLSID_HostCollection = QVR_HOST_CLSID(66);
constexpr CLSID CLSID_HostMemberList = QVR_HOST_CLSID(67);
constexpr CLSID CLSID_HostMember = QVR_HOST_CLSID(68);
constexpr CLSID CLSID_HostUnitRelation = QVR_HOST_CLSID(69);
constexpr CLSID CLSID_HostRefreshRelation = QVR_HOST_CLSID(70);
constexpr CLSID CLSID_HostRefItemList = QVR_HOST_CLSID(71);
constexpr CLSID CLSID_HostMethod = QVR_HOST_CLSID(80);
constexpr CLSID CLSID_HostCommStatus = QVR_HOST_CLSID(82);

namespace qvr::host {

// The creatable class that a new object of interface I is made from.
template <class I>
struct creatable;
// Each use defines the specialisation for one interface, holding a reference to its class id
// constant; the primary template has no definition, so creatable<I>::clsid for an interface not
// listed here, such as IHostTransactionList, fails to compile.
#define QVR_CREATABLE(I, C)                      \
    template <>                                  \
    struct creatable<I> {                        \
        static constexpr const CLSID& clsid = C; \
    }
QVR_CREATABLE(IHostItemRef, CLSID_HostItemRef);
QVR_CREATABLE(IHostRefList, CLSID_HostRefList);
QVR_CREATABLE(IHostVariable, CLSID_HostVariable);
QVR_CREATABLE(IHostVarType, CLSID_HostVarType);
QVR_CREATABLE(IHostEnumValue, CLSID_HostEnumValue);
QVR_CREATABLE(IHostBitEnumValue, CLSID_HostBitEnumValue);
QVR_CREATABLE(IHostStatusClassSet, CLSID_HostStatusClassSet);
QVR_CREATABLE(IHostOutputClassSet, CLSID_HostOutputClassSet);
QVR_CREATABLE(IHostOutputClass, CLSID_HostOutputClass);
QVR_CREATABLE(IHostIndexValueList, CLSID_HostIndexValueList);
QVR_CREATABLE(IHostCommand, CLSID_HostCommand);
QVR_CREATABLE(IHostTransaction, CLSID_HostTransaction);
QVR_CREATABLE(IHostDataItemList, CLSID_HostDataItemList);
QVR_CREATABLE(IHostDataItem, CLSID_HostDataItem);
QVR_CREATABLE(IHostResponseCodeList, CLSID_HostResponseCodeList);
QVR_CREATABLE(IHostResponseCode, CLSID_HostResponseCode);
QVR_CREATABLE(IHostMenu, CLSID_HostMenu);
QVR_CREATABLE(IHostMenuItemList, CLSID_HostMenuItemList);
QVR_CREATABLE(IHostMenuItem, CLSID_HostMenuItem);
QVR_CREATABLE(IHostArray, CLSID_HostArray);
QVR_CREATABLE(IHostArrayElementList, CLSID_HostArrayElementList);
QVR_CREATABLE(IHostArrayElement, CLSID_HostArrayElement);
QVR_CREATABLE(IHostCollection, CLSID_HostCollection);
QVR_CREATABLE(IHostMemberList, CLSID_HostMemberList);
QVR_CREATABLE(IHostMember, CLSID_HostMember);
QVR_CREATABLE(IHostUnitRelation, CLSID_HostUnitRelation);
QVR_CREATABLE(IHostRefreshRelation, CLSID_HostRefreshRelation);
QVR_CREATABLE(IHostRefItemList, CLSID_HostRefItemList);
QVR_CREATABLE(IHostMethod, CLSID_HostMethod);
QVR_CREATABLE(IHostCommStatus, CLSID_HostCommStatus);
// IQvrCollection is the one interface mapped to an id that QVR_HOST_CLSID does not make.
QVR_CREATABLE(IQvrCollection, CLSID_QvrCollection);
#undef QVR_CREATABLE

}  // namespace qvr::host
