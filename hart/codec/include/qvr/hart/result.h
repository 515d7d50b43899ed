// The outcome of anything that reads outside bytes or talks to a peer: a value, or one line saying what went
// wrong. Nothing in the wire layer throws past its API; callers test the result instead.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace qvr::hart {

// The failures a user meets on a line and can act on, for a caller that words them in its own language. Each
// names the values its words need (`Error::args`, in this order); `other` has only the English line.
enum class Fault : unsigned char {
    other,
    cannot_resolve,     // the host name
    no_server,          // nothing listens at the place (connection refused)
    no_connection,      // the connect timeout in ms
    connection_closed,  // the server closed the connection
    no_answer,          // the timeout in ms
    no_reply,           // a serial line: the attempts
    handshake_failed,   // "TLS" or "DTLS"
    port_missing,       // a serial port that is not there
    port_denied,        // a serial port the user may not open
    port_busy,          // a serial port another program holds
    no_device,          // the polling address no device answers at
};

// One clear line, e.g. "bad checksum: frame says 0x8C, bytes give 0x8D", and what it is as a fault.
struct Error {
    std::string text;
    Fault fault = Fault::other;
    std::vector<std::string> args;
    std::string place;  // where it happened ("hartip://host:5094", "serial:/dev/ttyUSB0"), when known
};

inline Error fail(std::string text) { return Error{std::move(text), Fault::other, {}, {}}; }
inline Error fail(Fault fault, std::vector<std::string> args, std::string text) {
    return Error{std::move(text), fault, std::move(args), {}};
}
// The error with more in front of its text (the command, the step); what it is stays.
inline Error prefixed(std::string_view prefix, Error e) {
    e.text.insert(0, prefix);
    return e;
}
// The error at `place`: the place in front of its text and kept for callers that word the fault themselves.
inline Error at(std::string_view place, Error e) {
    if (e.place.empty()) e.place = place;
    return prefixed(std::string(place) + ": ", std::move(e));
}

template <class T>
class [[nodiscard]] Result {
public:
    Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    Result(Error error) : state_(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }

    // Only when ok().
    T& value() & { return std::get<0>(state_); }
    const T& value() const& { return std::get<0>(state_); }
    T&& value() && { return std::get<0>(std::move(state_)); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }

    // Only when !ok().
    const std::string& error() const { return std::get<1>(state_).text; }
    Error take_error() const { return std::get<1>(state_); }

private:
    std::variant<T, Error> state_;
};

template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Error error) : error_(std::move(error)), failed_(true) {}

    bool ok() const { return !failed_; }
    explicit operator bool() const { return ok(); }
    const std::string& error() const { return error_.text; }
    Error take_error() const { return error_; }

private:
    Error error_;
    bool failed_ = false;
};

}  // namespace qvr::hart
