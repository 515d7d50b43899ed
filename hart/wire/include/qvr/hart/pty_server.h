// A device's end of a serial line on a pseudo-terminal: a host opens the slave path as it would a HART modem's
// port; request frames found in the stream (past preambles and noise) go to a handler, and its reply goes back
// behind the preambles the device sends. Parity and speed are not emulated by a pseudo-terminal.
#pragma once

#include <qvr/hart/hart_ip_server.h>
#include <qvr/hart/result.h>

#include <functional>
#include <memory>
#include <string>

namespace qvr::hart {

class PtyServer {
public:
    // How many preambles go before each reply (5 to 20; the device's response_preambles).
    using Preambles = std::function<size_t()>;

    // Opens the pair, the line in raw mode; errors say which step failed.
    static Result<std::unique_ptr<PtyServer>> open(FrameHandler handler, Preambles preambles);
    ~PtyServer();
    PtyServer(const PtyServer&) = delete;
    PtyServer& operator=(const PtyServer&) = delete;

    // The path a host opens, e.g. /dev/pts/3.
    const std::string& path() const;

    // Answers until stop(); a host closing and reopening the slave is served again.
    void run();
    // Makes run() return; safe from a signal handler and from any thread.
    void stop();

    struct Impl;

private:
    explicit PtyServer(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace qvr::hart
