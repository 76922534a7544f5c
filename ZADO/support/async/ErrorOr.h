//===- ErrorOr.h - Error-or-success results of runtime-facing code -------===//
//
// The driver, the object compiler, the JIT and the compilation cache report
// recoverable failures as values: success, or a message that is either static
// text (never freed) or owned text (malloc'ed, freed with the value). Moving a
// result hands the message over, so exactly one value owns it.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_SUPPORT_ERROROR_H
#define ZADO_SUPPORT_ERROROR_H

#include "llvm/ADT/StringRef.h"
#include "llvm/ADT/Twine.h"
#include "llvm/Support/Error.h"

#include <cassert>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

namespace V {

namespace detail {
/// Renders \p text into a fresh malloc'ed, NUL-terminated copy; aborts when the
/// allocation fails, since there is no way left to report it.
const char *copyErrorText(const llvm::Twine &text);
void freeErrorText(const char *text);
} // namespace detail

/// Success, or an error message held as static or owned text.
class [[nodiscard]] ErrorOrSuccess {
public:
  enum State : uint8_t { StaticError = 0, OwnedError = 1, Success = 2 };

  /// Success.
  ErrorOrSuccess() = default;
  static ErrorOrSuccess success() { return ErrorOrSuccess(); }
  /// An error whose text is static and never freed.
  static ErrorOrSuccess staticError(const char *message) {
    ErrorOrSuccess result;
    result.message = message;
    result.setState(StaticError);
    return result;
  }
  /// An error with an owned copy of the rendered text.
  ErrorOrSuccess(const llvm::Twine &text)
      : message(detail::copyErrorText(text)) {
    setState(OwnedError);
  }
  /// A null \p text counts as empty (a Twine would dereference it).
  ErrorOrSuccess(const char *text)
      : ErrorOrSuccess(llvm::Twine(text ? text : "")) {}
  ErrorOrSuccess(const std::string &text) : ErrorOrSuccess(llvm::Twine(text)) {}
  ErrorOrSuccess(llvm::StringRef text) : ErrorOrSuccess(llvm::Twine(text)) {}

  /// Consumes an LLVM error known to hold a failure.
  static ErrorOrSuccess fromFailure(llvm::Error error);
  /// Success for an empty LLVM error, otherwise as fromFailure.
  static ErrorOrSuccess fromError(llvm::Error error);

  ErrorOrSuccess(ErrorOrSuccess &&other) : message(other.message), bits(other.bits) {
    other.setState(StaticError);
  }
  ErrorOrSuccess &operator=(ErrorOrSuccess &&other) {
    if (this != &other) {
      release();
      message = other.message;
      bits = other.bits;
      other.setState(StaticError);
    }
    return *this;
  }
  ErrorOrSuccess(const ErrorOrSuccess &) = delete;
  ErrorOrSuccess &operator=(const ErrorOrSuccess &) = delete;
  ~ErrorOrSuccess() { release(); }

  State getState() const { return static_cast<State>(bits & 3); }
  bool isSuccess() const { return getState() == Success; }
  bool isError() const { return !isSuccess(); }
  /// The error text; only meaningful on error.
  llvm::StringRef getMessage() const {
    assert(isError() && "no message on success");
    return message ? llvm::StringRef(message) : llvm::StringRef();
  }
  const char *getMessagePointer() const { return message; }

  /// Hands the message over to the caller as a raw pointer and state (used by
  /// ErrorOrValue); leaves this value a moved-from static error.
  std::pair<const char *, State> release_() {
    auto result = std::make_pair(message, getState());
    setState(StaticError);
    return result;
  }
  static ErrorOrSuccess adopt(const char *message, State state) {
    ErrorOrSuccess result;
    result.message = message;
    result.setState(state);
    return result;
  }

private:
  void setState(State state) { bits = (bits & ~3u) | state; }
  void release() {
    if (getState() == OwnedError)
      detail::freeErrorText(message);
    setState(StaticError);
  }

  const char *message = nullptr;
  uint8_t bits = Success;
};

/// A value of type T, or an error message held as static or owned text.
template <typename T> class [[nodiscard]] ErrorOrValue {
public:
  using State = ErrorOrSuccess::State;

  ErrorOrValue(T value) : state(ErrorOrSuccess::Success) {
    new (&storage.value) T(std::move(value));
  }
  /// An error result; \p error must not be success.
  ErrorOrValue(ErrorOrSuccess &&error) {
    assert(error.isError() && "an ErrorOrValue needs a value or an error");
    auto [message, errorState] = error.release_();
    storage.message = message;
    state = errorState;
  }
  ErrorOrValue(ErrorOrValue &&other) : state(other.state) {
    if (state == ErrorOrSuccess::Success)
      new (&storage.value) T(std::move(other.storage.value));
    else {
      storage.message = other.storage.message;
      other.state = ErrorOrSuccess::StaticError;
    }
  }
  ErrorOrValue &operator=(ErrorOrValue &&other) {
    if (this != &other) {
      this->~ErrorOrValue();
      new (this) ErrorOrValue(std::move(other));
    }
    return *this;
  }
  ErrorOrValue(const ErrorOrValue &) = delete;
  ErrorOrValue &operator=(const ErrorOrValue &) = delete;
  ~ErrorOrValue() {
    if (state == ErrorOrSuccess::Success)
      storage.value.~T();
    else if (state == ErrorOrSuccess::OwnedError)
      detail::freeErrorText(storage.message);
  }

  bool hasValue() const { return state == ErrorOrSuccess::Success; }
  bool isError() const { return !hasValue(); }
  State getState() const { return state; }

  T &get() {
    assert(hasValue() && "no value in an error result");
    return storage.value;
  }
  const T &get() const {
    assert(hasValue() && "no value in an error result");
    return storage.value;
  }
  T &operator*() { return get(); }
  const T &operator*() const { return get(); }
  T *operator->() { return &get(); }
  const T *operator->() const { return &get(); }

  llvm::StringRef getMessage() const {
    assert(isError() && "no message in a value result");
    return storage.message ? llvm::StringRef(storage.message) : llvm::StringRef();
  }
  /// Moves the error out (the caller forwards it); this result keeps no text.
  ErrorOrSuccess takeError() {
    assert(isError() && "no error to take");
    State errorState = state;
    state = ErrorOrSuccess::StaticError;
    return ErrorOrSuccess::adopt(storage.message, errorState);
  }

private:
  union Storage {
    Storage() {}
    ~Storage() {}
    T value;
    const char *message;
  } storage;
  State state;
};

/// The driver's name for a value-or-error result.
template <typename T> using ErrorOr = ErrorOrValue<T>;

} // namespace V

#endif // ZADO_SUPPORT_ERROROR_H
