/*
 * Holds published frames in arrival order under two caps, one per command number and one in total,
 * dropping the oldest first, until take() drains them all.
 */
#include <qvr/hart/published_queue.h>

#include <qvr/hart/frame.h>

#include <algorithm>
#include <iterator>

namespace qvr::hart {

// Frames that decode_frame rejects share command -1. The oldest frame of the same command is
// evicted before the total cap drops the oldest overall.
void PublishedQueue::push(std::vector<uint8_t> frame) {
    const auto decoded = decode_frame(frame);
    const int command = decoded ? decoded->command : -1;
    const auto same = [command](const Entry& e) { return e.command == command; };
    if (static_cast<size_t>(std::count_if(frames_.begin(), frames_.end(), same)) >= per_command)
        frames_.erase(std::find_if(frames_.begin(), frames_.end(), same));
    if (frames_.size() >= total) frames_.pop_front();
    frames_.push_back({command, std::move(frame)});
}

std::vector<std::vector<uint8_t>> PublishedQueue::take() {
    std::vector<std::vector<uint8_t>> out;
    out.reserve(frames_.size());
    for (Entry& e : frames_) out.push_back(std::move(e.bytes));
    frames_.clear();
    return out;
}

}  // namespace qvr::hart
