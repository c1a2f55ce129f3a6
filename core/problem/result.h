// How the core reports failure, in one convention for every unit:
//
// - A call that can fail for reasons outside the program (bad input, the system refusing an
//   open, read or write) returns a result: TResult<T, TKind> holds either its value or a kind
//   and a one-line message; TResult<void, TKind> is the same for a call that gives nothing back
//   (success is `return {};`). The kind (an enum class per area) is what a caller branches on,
//   say to pick its own wording; the message is what a user is shown as is, and the detail the
//   fault alone for a caller that words it itself.
// - An answer is not a failure: a load the user declined is a value (TAdoption in data_file.h).
// - A message names what failed and why in one line, without a trailing full stop. A reader
//   that was given a file name puts it first ("in.dat: file too short ...").
// - Below the results, the system-call helpers of file_io.h carry the system's error number as
//   a positive errno value (0 for none), never negated; it becomes text only where a result is
//   made (FailureText, SystemText).
// - Exceptions are left for broken invariants and memory exhaustion; expected failures never
//   throw, and no failure is dropped: every one reaches a result. An exception that reaches the
//   top of a program is reported as an internal error.
#pragma once

#include <exception>
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace tolvane {

template <class TKind>
struct TFailure {
  TKind Kind;
  std::string Message;
  // The fault alone, where a caller may show it in its own words (the system's text, "Read
  // beyond end of file"); may be empty.
  std::string Detail;
};

template <class T, class TKind>
class TResult {
 public:
  // A value or a failure converts to its result, so that a function returns either.
  TResult(T value) : state_(std::move(value)) {}  // NOLINT(google-explicit-constructor)
  TResult(TKind kind, std::string message, std::string detail = {})
      : state_(TFailure<TKind>{kind, std::move(message), std::move(detail)}) {}
  // NOLINTNEXTLINE(google-explicit-constructor)
  TResult(TFailure<TKind> failure) : state_(std::move(failure)) {}

  bool Ok() const { return state_.index() == 0; }
  explicit operator bool() const { return Ok(); }

  // The value; only when Ok().
  T& operator*() { return std::get<0>(state_); }
  const T& operator*() const { return std::get<0>(state_); }
  T* operator->() { return &std::get<0>(state_); }
  const T* operator->() const { return &std::get<0>(state_); }

  // The failure; only when !Ok().
  const TFailure<TKind>& Failure() const { return std::get<1>(state_); }
  TKind Kind() const { return Failure().Kind; }
  // The failure's one-line message; empty when Ok().
  const std::string& Message() const {
    static const std::string kNone;
    return Ok() ? kNone : Failure().Message;
  }

 private:
  std::variant<T, TFailure<TKind>> state_;
};

template <class TKind>
class TResult<void, TKind> {
 public:
  TResult() = default;  // success
  TResult(TKind kind, std::string message, std::string detail = {})
      : failure_(TFailure<TKind>{kind, std::move(message), std::move(detail)}) {}
  // NOLINTNEXTLINE(google-explicit-constructor): a failure converts to its result
  TResult(TFailure<TKind> failure) : failure_(std::move(failure)) {}

  bool Ok() const { return !failure_; }
  explicit operator bool() const { return Ok(); }

  // The failure; only when !Ok().
  const TFailure<TKind>& Failure() const { return failure_.value(); }
  TKind Kind() const { return Failure().Kind; }
  // The failure's one-line message; empty when Ok().
  const std::string& Message() const {
    static const std::string kNone;
    return Ok() ? kNone : failure_->Message;
  }

 private:
  std::optional<TFailure<TKind>> failure_;
};

// The message of an exception that escaped (a bug, in this convention): what() of a
// std::exception, or nullptr for anything else. Valid while error holds the exception; never
// allocates, so that a last-resort handler may use it.
inline const char* ExceptionText(const std::exception_ptr& error) noexcept {
  if (!error) return nullptr;
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return nullptr;
  }
}

}  // namespace tolvane
