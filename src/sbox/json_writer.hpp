// A streaming JSON writer with two-space indentation, laid out exactly as
// nlohmann::json::dump(2) lays out a document; building the document tree
// first costs several times more than the whole configuration build.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace korvane::sbox::detail {

class JSONWriter {
 public:
  void BeginObject() { open('{'); }
  void EndObject() { close('}'); }
  void BeginArray() { open('['); }
  void EndArray() { close(']'); }
  // An object member's name; its value follows.
  void Key(std::string_view name);

  void String(std::string_view text);
  void Int(std::int64_t value);
  void Bool(bool value);
  // Any JSON value; object members in the value's own (ascending) order.
  void Value(const nlohmann::json& value);

  // The document followed by one newline.
  std::string Finish();

 private:
  void open(char bracket);
  void close(char bracket);
  void beforeValue();
  void escaped(std::string_view text);
  void newline(std::size_t depth);

  std::string out_;
  std::vector<int> counts_;  // elements so far, per open container
  bool afterKey_ = false;
};

}  // namespace korvane::sbox::detail
