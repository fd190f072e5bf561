// Errors as values. An Error carries a message, optionally a wrapped cause
// (or two joined errors), and optionally a typed detail that callers can look
// for anywhere in the chain. Copies share one immutable node, so a fixed error
// keeps its identity through copies and can be compared with Is().
#pragma once

#include <any>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>
#include <utility>
#include <vector>

namespace korvane::base {

class Error {
 public:
  // A new error with this message and no cause.
  explicit Error(std::string message);

  // A new error with this message and a typed detail (an HTTP status, a
  // payment failure, ...) that As<T>() finds.
  template <class T>
  static Error WithDetail(std::string message, T detail) {
    Error e(std::move(message));
    e.node_->detail = std::move(detail);
    return e;
  }

  // The same, also wrapping cause (a classified failure over the error that
  // caused it).
  template <class T>
  static Error WithDetail(std::string message, T detail, const Error& cause) {
    Error e = WithCause(std::move(message), cause);
    e.node_->detail = std::move(detail);
    return e;
  }

  // "format" with its "%w" replaced by the cause's message; the cause stays
  // reachable. A format without "%w" gets ": " + cause appended.
  static Error Wrap(std::string_view format, const Error& cause);

  // An error with a ready-made message that wraps cause (Errorf uses it).
  static Error WithCause(std::string message, const Error& cause);

  // Both errors matter: the text is first, a line feed, second. Is() and
  // As() look into both.
  static Error Join(const Error& first, const Error& second);

  const std::string& Message() const { return node_->message; }

  // True when this error or any error it wraps is the same error object as
  // target (a fixed error such as the cancellation error).
  bool Is(const Error& target) const;

  // The first typed detail of type T in the chain, or nullptr.
  template <class T>
  const T* As() const {
    return findDetail(typeid(T)) ? std::any_cast<T>(&findDetail(typeid(T))->detail) : nullptr;
  }

  // The direct causes (one for a wrapped error, two for a joined one).
  std::vector<Error> Unwrap() const;

 private:
  struct Node {
    std::string message;
    std::vector<std::shared_ptr<const Node>> causes;
    std::any detail;
  };
  explicit Error(std::shared_ptr<Node> node) : node_(std::move(node)) {}
  const Node* findDetail(const std::type_info& type) const;

  std::shared_ptr<Node> node_;
};

template <class T>
using Result = std::expected<T, Error>;
using Status = std::expected<void, Error>;

inline std::unexpected<Error> Fail(Error e) { return std::unexpected<Error>(std::move(e)); }
inline std::unexpected<Error> Fail(std::string message) {
  return std::unexpected<Error>(Error(std::move(message)));
}

}  // namespace korvane::base
