// A HART-IP server running on its own thread for the length of a test, on a free loopback port, and the options
// of a client for it.
#pragma once

#include <qvr/hart/hart_ip_client.h>
#include <qvr/hart/hart_ip_server.h>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>
#include <utility>

namespace qvrtest {

class RunningHartIpServer {
public:
    explicit RunningHartIpServer(qvr::hart::FrameHandler handler, qvr::hart::HartIpServerOptions options = {}) {
        auto opened = qvr::hart::HartIpServer::open(options, std::move(handler));
        if (!opened) {
            ADD_FAILURE() << opened.error();
            return;
        }
        server_ = std::move(*opened);
        thread_ = std::thread([s = server_.get()] { s->run(); });
    }
    ~RunningHartIpServer() {
        if (!server_) return;
        server_->stop();
        thread_.join();
    }
    RunningHartIpServer(const RunningHartIpServer&) = delete;
    RunningHartIpServer& operator=(const RunningHartIpServer&) = delete;

    qvr::hart::HartIpServer& server() { return *server_; }
    uint16_t port() const { return server_ ? server_->port() : 0; }

private:
    std::unique_ptr<qvr::hart::HartIpServer> server_;
    std::thread thread_;
};

// A client of 127.0.0.1:port with a short timeout for connecting and for session messages.
inline qvr::hart::HartIpOptions loopback_client(qvr::hart::IpProtocol protocol, uint16_t port,
                                                std::chrono::milliseconds connect_timeout) {
    qvr::hart::HartIpOptions o;
    o.port = port;
    o.protocol = protocol;
    o.connect_timeout = connect_timeout;
    return o;
}

}  // namespace qvrtest
