#include <qvr/hart/hart_ip_server.h>

namespace qvr::hart {

struct HartIpServer::Impl {
    std::string address;
};

HartIpServer::HartIpServer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
HartIpServer::~HartIpServer() = default;

Result<std::unique_ptr<HartIpServer>> HartIpServer::open(const HartIpServerOptions&, FrameHandler) {
    return fail("HART-IP server: not implemented yet");
}
uint16_t HartIpServer::port() const { return 0; }
const std::string& HartIpServer::address() const { return impl_->address; }
void HartIpServer::run() {}
void HartIpServer::stop() {}
void HartIpServer::publish(std::span<const uint8_t>) {}
size_t HartIpServer::session_count() const { return 0; }

}  // namespace qvr::hart
