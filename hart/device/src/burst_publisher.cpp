/*
 * Hands the device's burst frame to every sink once a period on its own thread; stop() sets the
 * flag the timed wait checks, wakes the wait and joins the thread.
 */
#include <qvr/hart/burst_publisher.h>

namespace qvr::hart {

BurstPublisher::BurstPublisher(SimulatedTransmitter& device, std::vector<BurstSink*> sinks,
                               std::chrono::milliseconds period)
    : device_(device), sinks_(std::move(sinks)), period_(period), thread_([this] { run(); }) {}

BurstPublisher::~BurstPublisher() { stop(); }

void BurstPublisher::stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    // After a first stop(), as in the destructor, the join is skipped.
    if (thread_.joinable()) thread_.join();
}

void BurstPublisher::run() {
    std::unique_lock lock(mutex_);
    while (!wake_.wait_for(lock, period_, [this] { return stopping_; })) {
        // Released while the sinks publish, so stop() does not wait on them to set the flag.
        lock.unlock();
        // burst_frame() is absent while burst mode is off: the loop then only waits.
        if (auto frame = device_.burst_frame())
            for (BurstSink* sink : sinks_) sink->publish(*frame);
        lock.lock();
    }
}

}  // namespace qvr::hart
