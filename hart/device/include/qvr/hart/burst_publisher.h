// Burst mode on every link of the simulated transmitter: while it bursts, its burst frame goes once a period to
// each sink (every HART-IP session as a publish message, the serial line as a BACK frame), one frame for all
// so that every link sees the same device. A thread of its own, ended by stop() or the destructor, so a burst
// never outlives the links it publishes on.
#pragma once

#include <qvr/hart/burst_sink.h>
#include <qvr/hart/simulated_transmitter.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace qvr::hart {

class BurstPublisher {
public:
    static constexpr std::chrono::milliseconds default_period{750};

    // The sinks (none null) must outlive the publisher.
    BurstPublisher(SimulatedTransmitter& device, std::vector<BurstSink*> sinks,
                   std::chrono::milliseconds period = default_period);
    ~BurstPublisher();
    BurstPublisher(const BurstPublisher&) = delete;
    BurstPublisher& operator=(const BurstPublisher&) = delete;

    // Ends the thread; returns once it has. Any thread but the publisher's own.
    void stop();

private:
    void run();

    SimulatedTransmitter& device_;
    std::vector<BurstSink*> sinks_;
    std::chrono::milliseconds period_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace qvr::hart
