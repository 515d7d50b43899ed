// The outcome of anything that reads outside bytes or talks to a peer: a value, or one line saying what went
// wrong. Nothing in the wire layer throws past its API; callers test the result instead.
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace qvr::hart {

// One clear line, e.g. "bad checksum: frame says 0x8C, bytes give 0x8D".
struct Error {
    std::string text;
};

inline Error fail(std::string text) { return Error{std::move(text)}; }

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
    Result(Error error) : error_(std::move(error.text)), failed_(true) {}

    bool ok() const { return !failed_; }
    explicit operator bool() const { return ok(); }
    const std::string& error() const { return error_; }
    Error take_error() const { return Error{error_}; }

private:
    std::string error_;
    bool failed_ = false;
};

}  // namespace qvr::hart
