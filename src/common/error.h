#pragma once
// One error type for the whole service: a message that reads exactly as the
// caller must show it. Failures travel as values, never as exceptions.

#include <expected>
#include <string>
#include <utility>

struct Error {
  std::string message;
};

template <class T>
using Result = std::expected<T, Error>;

// For operations that only succeed or fail.
using Status = std::expected<void, Error>;

inline std::unexpected<Error> Fail(std::string message) {
  return std::unexpected(Error{std::move(message)});
}

// Wraps a lower layer's error as "<prefix><cause>", e.g. "failed to ping database: ".
inline std::unexpected<Error> Wrap(std::string_view prefix, const Error& cause) {
  return std::unexpected(Error{std::string(prefix) + cause.message});
}

inline Status Ok() { return {}; }
