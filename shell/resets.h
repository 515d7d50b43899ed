// The resets that attribute procedures run right before they set the attribute concerned.
#pragma once

#include "shell/host_access.h"

namespace qvr::module {

// The members of a variable's class set and of a method's, numbered from 0.
inline constexpr int32_t kClassMembers = 13;
inline constexpr int32_t kMethodClassMembers = 11;

// WRITE (flag 0), then READ (flag 1), cleared.
inline void handling_reset(IHostVariable* variable) {
    check(variable->put_Handling(HOST_HANDLING_WRITE, VARIANT_FALSE));
    check(variable->put_Handling(HOST_HANDLING_READ, VARIANT_FALSE));
}

// Members 0 to 12 of a variable's class set cleared, in ascending order.
inline void class_reset(IHostClassSet* classes) {
    for (int32_t member = 0; member < kClassMembers; ++member) check(classes->put_Flag(member, VARIANT_FALSE));
}

// Members 0 to 10 of a method's class set cleared, in ascending order.
inline void method_class_reset(IHostMethodClassSet* classes) {
    for (int32_t member = 0; member < kMethodClassMembers; ++member) check(classes->put_Flag(member, VARIANT_FALSE));
}

}  // namespace qvr::module
