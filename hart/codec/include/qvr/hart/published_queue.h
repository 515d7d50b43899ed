// The frames a device pushed unasked, kept for whoever reads them next. A device (or a peer posing as one) may
// push faster than anybody reads: only the newest few of each command are kept, and a bounded number in all,
// so that a flood costs neither memory nor the reading of older, different frames.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

namespace qvr::hart {

class PublishedQueue {
public:
    static constexpr size_t per_command = 4;
    static constexpr size_t total = 64;

    // Queues a frame; the oldest frame of its command goes when that command has per_command queued, the
    // oldest of all when the queue holds total. Bytes that are no frame count as one command of their own.
    void push(std::vector<uint8_t> frame);
    // Every queued frame, oldest first; the queue is empty afterwards.
    std::vector<std::vector<uint8_t>> take();
    bool empty() const { return frames_.empty(); }
    size_t size() const { return frames_.size(); }

private:
    struct Entry {
        int command;  // -1: not a frame
        std::vector<uint8_t> bytes;
    };
    std::deque<Entry> frames_;
};

}  // namespace qvr::hart
