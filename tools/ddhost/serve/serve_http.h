// The HTTP server of `ddhost serve`: cpp-httplib's parser and routing over connections whose reading is bounded.
// A client that trickles its request (a header line now and then, a body that never comes) would otherwise hold
// a worker as long as it likes; here the request line, headers and body must arrive within one bound, and an idle
// connection is closed after another.
#pragma once

#include <httplib.h>

#include <chrono>

namespace ddhost {

class BoundedServer : public httplib::Server {
public:
    BoundedServer(std::chrono::milliseconds idle, std::chrono::milliseconds request_read)
        : idle_(idle), request_read_(request_read) {}

    // The answer being written on this thread's connection is its last: the connection closes after it (a
    // refused request whose body was not read, a live stream turned away).
    static void close_after_response();

private:
    bool process_and_close_socket(socket_t sock) override;

    std::chrono::milliseconds idle_, request_read_;
};

}  // namespace ddhost
