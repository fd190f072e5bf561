// JSON as the service and the client's own files use it, on nlohmann-json:
// parsing that tolerates stray bytes in strings and answers in plain words,
// Go-style string escaping for the bodies and files the client writes, and a
// lenient typed reader for response records.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"

namespace korvane::base {

using Json = nlohmann::ordered_json;

// The library's message without its "[json.exception.…]" tag, and a syntax
// error as "invalid JSON at line L, column C: what was wrong".
std::string JsonErrorText(const nlohmann::json::exception& e);

// Parses text. A byte that is not UTF-8 inside a string reads as U+FFFD;
// blank text fails with "unexpected end of JSON input".
Result<Json> ParseJson(std::string_view text);

// Appends text as a JSON string: quote and backslash escaped, \b \f \n \r \t
// in short form, other control characters and "<", ">", "&", U+2028, U+2029
// as \u00xx-style escapes with lower-case hex, and every byte that is not
// part of valid UTF-8 as the escape for U+FFFD.
void AppendJsonString(std::string& out, std::string_view text);

// Reading of response records: members are found without regard to letter
// case (the last matching one wins), unknown members are ignored, null
// leaves a field as it is, and a value of the wrong JSON type fails the whole
// decoding.
class JsonReader {
 public:
  // Reads obj (which must be an object or null) through fill.
  void Object(const Json& obj, std::string_view where, const std::function<void(const Json&)>& fill);

  void Text(const Json& obj, std::string_view name, std::string& out);
  void Int(const Json& obj, std::string_view name, std::int64_t& out);
  void Flag(const Json& obj, std::string_view name, bool& out);
  void Texts(const Json& obj, std::string_view name, std::vector<std::string>& out);
  void Member(const Json& obj, std::string_view name, const std::function<void(const Json&)>& fill);
  void Members(const Json& obj, std::string_view name, const std::function<void(const Json&)>& fillEach);

  // The first type error seen, if any.
  const std::optional<Error>& Err() const { return err_; }

  // Finds a member by name without regard to letter case; the last wins.
  static const Json* Find(const Json& obj, std::string_view name);

 private:
  void mismatch(const Json& value, std::string_view name, std::string_view type);
  std::optional<Error> err_;
};

// Parses body (ParseJson) and runs fill on its top-level value; a syntax or
// type error is returned.
Status DecodeJson(std::string_view body, const std::function<void(JsonReader&, const Json&)>& fill);

}  // namespace korvane::base
