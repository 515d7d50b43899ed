#include <qvr/hart/master.h>

namespace qvr::hart {

Result<CommandReply> check_reply(std::span<const uint8_t>, const Address&, uint8_t) {
    return fail("check_reply: not implemented yet");
}

Result<CommandReply> Master::send(const Address&, uint8_t, std::span<const uint8_t>) {
    return fail("Master::send: not implemented yet");
}

}  // namespace qvr::hart
