// Which request frames a device on the loop answers, and the address its reply goes back to: command 0 by short
// frame at its polling address, every other command to its long address, and the broadcast address for the
// commands that find a device by its tag.
#pragma once

#include <qvr/hart/address.h>
#include <qvr/hart/frame.h>

#include <initializer_list>

namespace qvr::hart::detail {

inline bool broadcast_to_all(const Frame& request) {
    return request.address.is_long() && request.address.same_device(Address::broadcast());
}

inline bool addressed_to(const Frame& request, int polling_address, const Address& own,
                         std::initializer_list<uint8_t> by_tag) {
    if (request.type != FrameType::stx) return false;
    const Address& to = request.address;
    if (!to.is_long()) return request.command == 0 && to.low_bits() == polling_address;
    if (to.same_device(own)) return true;
    if (!broadcast_to_all(request)) return false;
    for (uint8_t command : by_tag)
        if (request.command == command) return true;
    return false;
}

// A long-frame reply names the device itself (the master's bit echoed); a short or broadcast one echoes the request's.
inline Address reply_address(const Frame& request, const Address& own) {
    const Address& to = request.address;
    return to.is_long() && !broadcast_to_all(request) ? own.with_primary_master(to.primary_master()) : to;
}

}  // namespace qvr::hart::detail
