#include <qvr/hart/hart_ip_client.h>

namespace qvr::hart {

struct HartIpClient::Impl {};

HartIpClient::HartIpClient(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
HartIpClient::~HartIpClient() = default;

Result<std::unique_ptr<HartIpClient>> HartIpClient::connect(const HartIpOptions&) {
    return fail("HART-IP client: not implemented yet");
}
Result<std::vector<uint8_t>> HartIpClient::transact(std::span<const uint8_t>, std::chrono::milliseconds) {
    return fail("HART-IP client: not implemented yet");
}
std::vector<std::vector<uint8_t>> HartIpClient::take_published() { return {}; }
std::string HartIpClient::describe() const { return "hartip://"; }
Result<void> HartIpClient::keep_alive() { return fail("HART-IP client: not implemented yet"); }
Result<void> HartIpClient::pause(std::chrono::milliseconds) { return fail("HART-IP client: not implemented yet"); }
std::chrono::milliseconds HartIpClient::inactivity_timer() const { return {}; }

}  // namespace qvr::hart
