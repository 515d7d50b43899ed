// A device's end of a serial line on a pseudo-terminal: a host opens the slave path as it would a HART modem's
// port; request frames found in the stream (past preambles and noise) go to a handler, and its reply goes back
// behind the preambles the device sends. Burst frames handed to publish() go out the same way, as BACK frames,
// only when the line is quiet: never during a request or its answer, and not until a gap after either.
// A pseudo-terminal carries bytes at once and has no parity; with a LineTiming that is paced the server holds
// each reply back as a line at that speed would (the request's characters, the turnaround, then the reply's
// characters one by one), so that a host meets a modem's timing.
#pragma once

#include <qvr/hart/burst_sink.h>
#include <qvr/hart/hart_ip_server.h>
#include <qvr/hart/line_timing.h>
#include <qvr/hart/result.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace qvr::hart {

class PtyServer : public BurstSink {
public:
    // How many preambles go before each reply (5 to 20; the device's response_preambles).
    using Preambles = std::function<size_t()>;

    // The line must have been quiet this long (no byte from the host, no frame of ours) before a burst goes
    // out: a host that is sending, or has just had its answer and is about to ask again, keeps the line.
    static constexpr std::chrono::milliseconds burst_gap{100};

    // Opens the pair, the line in raw mode; errors say which step failed. The default timing is no pacing.
    static Result<std::unique_ptr<PtyServer>> open(FrameHandler handler, Preambles preambles, LineTiming line = {});
    ~PtyServer() override;
    PtyServer(const PtyServer&) = delete;
    PtyServer& operator=(const PtyServer&) = delete;

    // The path a host opens, e.g. /dev/pts/3.
    const std::string& path() const;

    // Answers until stop(); a host closing and reopening the slave is served again.
    void run();
    // Makes run() return; safe from a signal handler and from any thread.
    void stop();

    // Queues a burst frame for the next quiet moment of the line; any thread. A newer burst replaces one still
    // waiting, and a burst is dropped while nobody reads the line (as it would be lost on a wire).
    void publish(std::span<const uint8_t> frame) override;

    struct Impl;

private:
    explicit PtyServer(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace qvr::hart
