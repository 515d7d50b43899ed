// A HART-IP server running on its own thread for the length of a test, on a free loopback port.
#pragma once

#include <qvr/hart/hart_ip_server.h>

#include <gtest/gtest.h>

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

}  // namespace qvrtest
