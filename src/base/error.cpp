#include "base/error.hpp"

namespace korvane::base {

Error::Error(std::string message) : node_(std::make_shared<Node>()) {
  node_->message = std::move(message);
}

Error Error::Wrap(std::string_view format, const Error& cause) {
  auto node = std::make_shared<Node>();
  const auto at = format.find("%w");
  if (at == std::string_view::npos) {
    node->message = std::string(format) + ": " + cause.Message();
  } else {
    node->message = std::string(format.substr(0, at)) + cause.Message() +
                    std::string(format.substr(at + 2));
  }
  node->causes.push_back(cause.node_);
  return Error(std::move(node));
}

Error Error::WithCause(std::string message, const Error& cause) {
  auto node = std::make_shared<Node>();
  node->message = std::move(message);
  node->causes.push_back(cause.node_);
  return Error(std::move(node));
}

Error Error::Join(const Error& first, const Error& second) {
  auto node = std::make_shared<Node>();
  node->message = first.Message() + "\n" + second.Message();
  node->causes = {first.node_, second.node_};
  return Error(std::move(node));
}

namespace {
template <class Node, class Pred>
const Node* findInChain(const Node* node, const Pred& pred) {
  if (pred(node)) return node;
  for (const auto& cause : node->causes) {
    if (const Node* hit = findInChain(cause.get(), pred)) return hit;
  }
  return nullptr;
}
}  // namespace

bool Error::Is(const Error& target) const {
  const Node* want = target.node_.get();
  return findInChain<Node>(node_.get(), [want](const Node* n) { return n == want; }) != nullptr;
}

const Error::Node* Error::findDetail(const std::type_info& type) const {
  return findInChain<Node>(node_.get(), [&type](const Node* n) {
    return n->detail.has_value() && n->detail.type() == type;
  });
}

std::vector<Error> Error::Unwrap() const {
  std::vector<Error> out;
  for (const auto& cause : node_->causes) {
    out.push_back(Error(std::const_pointer_cast<Node>(cause)));
  }
  return out;
}

}  // namespace korvane::base
