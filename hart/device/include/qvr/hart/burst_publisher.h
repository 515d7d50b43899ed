// Burst mode over HART-IP: while the simulated transmitter bursts, its burst frame goes to every session as a
// publish message once a period. A thread of its own, ended by stop() or the destructor, so a burst never
// outlives the server it publishes on.
#pragma once

#include <qvr/hart/hart_ip_server.h>
#include <qvr/hart/simulated_transmitter.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace qvr::hart {

class BurstPublisher {
public:
    static constexpr std::chrono::milliseconds default_period{750};

    BurstPublisher(SimulatedTransmitter& device, HartIpServer& server,
                   std::chrono::milliseconds period = default_period);
    ~BurstPublisher();
    BurstPublisher(const BurstPublisher&) = delete;
    BurstPublisher& operator=(const BurstPublisher&) = delete;

    // Ends the thread; returns once it has. Any thread but the publisher's own.
    void stop();

private:
    void run();

    SimulatedTransmitter& device_;
    HartIpServer& server_;
    std::chrono::milliseconds period_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace qvr::hart
