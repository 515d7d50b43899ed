// The HTTP server of `ddhost serve`: cpp-httplib's parser and routing over connections whose reading is bounded.
// A client that trickles its request (a header line now and then, a body that never comes) would otherwise hold
// a worker as long as it likes; here the request line, headers and body must arrive within one bound, and an idle
// connection is closed after another; both much sooner while other connections wait for a worker.
#pragma once

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <memory>

namespace ddhost {

// While connections wait for a worker, a request that has not arrived whole within this of its start is cut off,
// and an idle connection is closed at once: many slow clients delay a new one by a few of these, not by
// `request_read` each.
constexpr std::chrono::milliseconds crowded_request_read{500};

class BoundedServer : public httplib::Server {
public:
    // `workers` threads serve connections, in the order they came.
    BoundedServer(std::chrono::milliseconds idle, std::chrono::milliseconds request_read, size_t workers);

    // The answer being written on this thread's connection is its last: the connection closes after it (a
    // refused request whose body was not read, a live stream turned away).
    static void close_after_response();

private:
    bool process_and_close_socket(socket_t sock) override;

    std::chrono::milliseconds idle_, request_read_;
    // Connections accepted and not yet taken by a worker.
    std::shared_ptr<std::atomic<size_t>> waiting_ = std::make_shared<std::atomic<size_t>>(0);
};

}  // namespace ddhost
