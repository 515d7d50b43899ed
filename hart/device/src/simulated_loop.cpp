/*
 * Joins transmitters on one simulated loop: a frame goes to the members in the order added, the
 * first that answers gets it, and its index decides whose preamble count the loop reports next.
 */
#include <qvr/hart/simulated_loop.h>

#include <algorithm>

namespace qvr::hart {

namespace {

constexpr int32_t kFewestPreambles = 5;
constexpr int32_t kMostPreambles = 20;

size_t preambles_of(const SimulatedTransmitter& device) {
    const Variant v = device.value(u"response_preambles");
    // An integer count is clamped to 5..20; a double outside that range, or any other type, gives
    // 5.
    if (v->vt == VT_I4) return static_cast<size_t>(std::clamp<int32_t>(v->lVal, kFewestPreambles, kMostPreambles));
    if (v->vt == VT_R8 && v->dblVal >= kFewestPreambles && v->dblVal <= kMostPreambles)
        return static_cast<size_t>(v->dblVal);
    return kFewestPreambles;
}

}  // namespace

void SimulatedLoop::add(SimulatedTransmitter& device) {
    std::lock_guard lock(mutex_);
    // The lambdas capture the device by reference, so each added device must outlive the loop.
    members_.push_back({[&device](std::span<const uint8_t> frame) { return device.answer(frame); },
                        [&device] { return preambles_of(device); }});
}

void SimulatedLoop::add(ForeignTransmitter& device) {
    std::lock_guard lock(mutex_);
    members_.push_back({[&device](std::span<const uint8_t> frame) { return device.answer(frame); },
                        [] { return size_t{kFewestPreambles}; }});
}

std::optional<std::vector<uint8_t>> SimulatedLoop::answer(std::span<const uint8_t> frame) {
    std::lock_guard lock(mutex_);
    for (size_t i = 0; i < members_.size(); ++i)
        if (auto reply = members_[i].answer(frame)) {
            last_ = i;
            return reply;
        }
    return std::nullopt;
}

size_t SimulatedLoop::response_preambles() const {
    std::function<size_t()> preambles;
    {
        std::lock_guard lock(mutex_);
        if (members_.empty()) return kFewestPreambles;
        // The function is copied under the lock and called after it is released, so the device's
        // own lock is not taken while the loop's is held.
        preambles = members_[last_].preambles;
    }
    return std::clamp<size_t>(preambles(), kFewestPreambles, kMostPreambles);
}

}  // namespace qvr::hart
