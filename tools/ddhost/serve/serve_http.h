// The HTTP server of `ddhost serve`: cpp-httplib's parser and routing over connections whose reading is bounded
// and costs no worker. One thread gathers every connection's request (its line, headers and body) and hands a
// request to the fixed pool of workers only once it has come whole or its bound is up; a connection between
// requests waits in that thread too. So clients that trickle their requests, or keep connections open, hold
// none of the workers and cannot keep others waiting; a request must arrive within one bound, and a connection
// without a request is closed after another.
#pragma once

#include <httplib.h>

#include <chrono>

namespace ddhost {

class BoundedServer : public httplib::Server {
public:
    BoundedServer(std::chrono::milliseconds idle, std::chrono::milliseconds request_read, size_t workers);
    ~BoundedServer() override;

    // The answer being written on this thread's connection is its last: the connection closes after it (a
    // refused request whose body was not read, a live stream turned away).
    static void close_after_response();

private:
    struct Connection;
    struct Gate;

    bool process_and_close_socket(socket_t sock) override;
    // Answers the request that has come whole on `c`; false when the connection is to be closed.
    bool answer(Connection& c);

    std::chrono::milliseconds idle_, request_read_;
    Gate* gate_ = nullptr;  // owned by the library's accept loop while it runs
};

}  // namespace ddhost
