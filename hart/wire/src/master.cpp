/*
 * Sends one command to a device and checks that the answer belongs to it. Master::send wraps the
 * address, command and data in an STX frame, hands it to its transport with its timeout, and
 * passes the raw reply to check_reply. check_reply accepts only a decodable ACK frame from the
 * same device for the same command. That frame must carry at least the two status bytes, which it
 * splits off from the rest of the data. Every failure names the command number.
 */
#include <qvr/hart/master.h>

#include <qvr/hart/hex.h>

namespace qvr::hart {

Result<CommandReply> check_reply(std::span<const uint8_t> reply_frame, const Address& address, uint8_t command) {
    auto frame = decode_frame(reply_frame);
    if (!frame) return fail("reply to command " + std::to_string(command) + ": " + frame.error());
    if (frame->type != FrameType::ack)
        return fail("reply to command " + std::to_string(command) + ": unexpected delimiter " +
                    hex_byte(delimiter(frame->type, frame->address.is_long())) + ", expected an ACK frame");
    // A well-formed reply from a different device is still rejected, so it is never taken for this
    // device's answer.
    if (!frame->address.same_device(address))
        return fail("reply to command " + std::to_string(command) + " from another address: " + frame->address.text() +
                    ", expected " + address.text());
    if (frame->command != command)
        return fail("reply for command " + std::to_string(frame->command) + ", expected command " +
                    std::to_string(command));
    if (frame->data.size() < 2)
        return fail("reply to command " + std::to_string(command) +
                    " too short: " + std::to_string(frame->data.size()) + " data bytes, the two status bytes need 2");
    CommandReply reply;
    reply.status = {frame->data[0], frame->data[1]};
    // For example, 5 data bytes give status {data[0], data[1]} and 3 bytes of reply data; exactly
    // 2 give empty reply data.
    reply.data.assign(frame->data.begin() + 2, frame->data.end());
    return reply;
}

Result<CommandReply> Master::send(const Address& address, uint8_t command, std::span<const uint8_t> data) {
    auto request = encode_frame(Frame{FrameType::stx, address, command, {data.begin(), data.end()}});
    if (!request) return fail("command " + std::to_string(command) + ": " + request.error());
    auto reply = transport_.transact(*request, timeout_);
    // Transport errors keep their own text and only gain the command prefix; framing problems are
    // reported by check_reply.
    if (!reply) return prefixed("command " + std::to_string(command) + ": ", reply.take_error());
    return check_reply(*reply, address, command);
}

}  // namespace qvr::hart
