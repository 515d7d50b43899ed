// Several simulated devices on one pair of wires (multidrop): a request frame goes to every device on the loop
// and the one it addresses answers, as on a real loop where each device listens to every frame. One request is
// on the loop at a time, whichever link (HART-IP, serial line) brought it. The devices must outlive the loop.
#pragma once

#include <qvr/hart/foreign_transmitter.h>
#include <qvr/hart/simulated_transmitter.h>

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

namespace qvr::hart {

class SimulatedLoop {
public:
    void add(SimulatedTransmitter& device);
    void add(ForeignTransmitter& device);

    // The reply of the device the frame addresses; absent when none answers. Thread-safe.
    std::optional<std::vector<uint8_t>> answer(std::span<const uint8_t> frame);
    // The preambles (5-20) the device that answered last sends before its replies.
    size_t response_preambles() const;

private:
    struct Member {
        std::function<std::optional<std::vector<uint8_t>>(std::span<const uint8_t>)> answer;
        std::function<size_t()> preambles;
    };
    std::vector<Member> members_;
    mutable std::mutex mutex_;
    size_t last_ = 0;
};

}  // namespace qvr::hart
