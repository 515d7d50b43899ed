#include <qvr/hart/hart_ip.h>

#include <algorithm>

namespace qvr::hart::ip {

namespace {
uint16_t be16(std::span<const uint8_t> b, size_t at) { return static_cast<uint16_t>((b[at] << 8) | b[at + 1]); }
}  // namespace

Result<std::vector<uint8_t>> encode_message(MessageType type, MessageId id, uint8_t status, uint16_t sequence,
                                            std::span<const uint8_t> body, uint8_t message_version) {
    const size_t total = header_size + body.size();
    if (total > 0xFFFF) return fail("HART-IP message of " + std::to_string(total) + " bytes, at most 65535 fit");
    std::vector<uint8_t> out{message_version,
                             static_cast<uint8_t>(type),
                             static_cast<uint8_t>(id),
                             status,
                             static_cast<uint8_t>(sequence >> 8),
                             static_cast<uint8_t>(sequence),
                             static_cast<uint8_t>(total >> 8),
                             static_cast<uint8_t>(total)};
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

Result<Header> decode_header(std::span<const uint8_t> bytes) {
    if (bytes.size() < header_size)
        return fail("HART-IP header too short: " + std::to_string(bytes.size()) + " bytes of 8");
    if (bytes[0] != version && bytes[0] != version_secure)
        return fail("HART-IP version " + std::to_string(bytes[0]) + ", expected 1 or 2");
    Header h;
    h.version = bytes[0];
    h.type = static_cast<MessageType>(bytes[1]);
    h.id = static_cast<MessageId>(bytes[2]);
    h.status = bytes[3];
    h.sequence = be16(bytes, 4);
    h.byte_count = be16(bytes, 6);
    if (h.byte_count < header_size)
        return fail("HART-IP byte count " + std::to_string(h.byte_count) + " is smaller than its header");
    return h;
}

Result<Message> decode_message(std::span<const uint8_t> bytes, size_t max_size) {
    if (bytes.size() > max_size)
        return fail("HART-IP message of " + std::to_string(bytes.size()) + " bytes, more than the " +
                    std::to_string(max_size) + " accepted");
    auto header = decode_header(bytes);
    if (!header) return header.take_error();
    if (header->byte_count != bytes.size())
        return fail("HART-IP byte count " + std::to_string(header->byte_count) + " but the message has " +
                    std::to_string(bytes.size()) + " bytes");
    return Message{*header, std::vector<uint8_t>(bytes.begin() + header_size, bytes.end())};
}

std::vector<uint8_t> encode_session_body(const SessionRequest& request) {
    const auto ms = static_cast<uint32_t>(std::clamp<int64_t>(request.inactivity_timer.count(), 0, 0xFFFFFFFF));
    return {static_cast<uint8_t>(request.primary_master ? 1 : 0), static_cast<uint8_t>(ms >> 24),
            static_cast<uint8_t>(ms >> 16), static_cast<uint8_t>(ms >> 8), static_cast<uint8_t>(ms)};
}

Result<SessionRequest> decode_session_body(std::span<const uint8_t> body) {
    if (body.size() < 5) return fail("session initiate body too short: " + std::to_string(body.size()) + " bytes of 5");
    if (body[0] > 1) return fail("session initiate master type " + std::to_string(body[0]) + ", expected 0 or 1");
    const uint32_t ms = (uint32_t{body[1]} << 24) | (uint32_t{body[2]} << 16) | (uint32_t{body[3]} << 8) | body[4];
    return SessionRequest{body[0] == 1, std::chrono::milliseconds(ms)};
}

std::string message_type_text(MessageType type) {
    switch (type) {
        case MessageType::request:
            return "request";
        case MessageType::response:
            return "response";
        case MessageType::publish:
            return "publish";
        case MessageType::error:
            return "error";
        case MessageType::nak:
            return "NAK";
    }
    return "message type " + std::to_string(static_cast<unsigned>(type));
}

std::string message_id_text(MessageId id) {
    switch (id) {
        case MessageId::session_initiate:
            return "session initiate";
        case MessageId::session_close:
            return "session close";
        case MessageId::keep_alive:
            return "keep alive";
        case MessageId::pass_through:
            return "pass-through";
        case MessageId::direct_pdu:
            return "Direct PDU";
        case MessageId::read_audit_log:
            return "read audit log";
    }
    return "message id " + std::to_string(static_cast<unsigned>(id));
}

std::string error_code_text(uint8_t code) {
    switch (code) {
        case error_session_closed:
            return "session closed (0)";
        case error_primary_session_unavailable:
            return "primary session unavailable (1)";
        case error_service_unavailable:
            return "service unavailable (2)";
        default:
            return "error code " + std::to_string(code);
    }
}

std::string status_text(MessageId id, uint8_t status) {
    if (status == status_success) return "success";
    if (id == MessageId::session_initiate && status == status_timer_changed)
        return "inactivity timer set by the server (8)";
    if (id == MessageId::read_audit_log && status == status_timer_changed) return "record range reduced (8)";
    const char* name = nullptr;
    switch (status) {
        case 2:
            name = "invalid selection";
            break;
        case 5:
            name = "too few data bytes";
            break;
        case 6:
            name = "device-specific command error";
            break;
        case 8:
            name = "warning: set to nearest possible value";
            break;
        case 9:
            name = "security not initialized";
            break;
        case 14:
            name = "protocol version not supported";
            break;
        case 15:
            name = "all available sessions in use";
            break;
        case 16:
            name = "access restricted";
            break;
        case 30:
            name = "insecure session already exists";
            break;
        default:
            return "status " + std::to_string(status);
    }
    return std::string(name) + " (" + std::to_string(status) + ")";
}

void StreamSplitter::feed(std::span<const uint8_t> bytes) {
    if (broken_) return;
    // Messages taken are dropped here, at once, not one by one: a piece holding thousands costs one move.
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(start_));
    start_ = 0;
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
}

Result<std::optional<Message>> StreamSplitter::next() {
    if (broken_) return fail(*broken_);
    const std::span<const uint8_t> rest = std::span<const uint8_t>(buffer_).subspan(start_);
    if (rest.size() < header_size) return std::optional<Message>{};
    auto header = decode_header(rest);
    if (!header) {
        broken_ = header.error();
        buffer_.clear();
        start_ = 0;
        return fail(*broken_);
    }
    if (header->byte_count > max_size_) {
        broken_ = "HART-IP message of " + std::to_string(header->byte_count) + " bytes, more than the " +
                  std::to_string(max_size_) + " accepted";
        buffer_.clear();
        start_ = 0;
        return fail(*broken_);
    }
    if (rest.size() < header->byte_count) return std::optional<Message>{};
    Message m{*header, std::vector<uint8_t>(rest.begin() + header_size, rest.begin() + header->byte_count)};
    start_ += header->byte_count;
    return std::optional<Message>(std::move(m));
}

}  // namespace qvr::hart::ip
