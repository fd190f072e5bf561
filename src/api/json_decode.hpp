// Strict reading of response records: members are found without regard to
// letter case (the last matching one wins), unknown members are ignored, null
// leaves a field as it is, and a value of the wrong JSON type fails the whole
// decoding.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"

namespace korvane::api {

using Json = nlohmann::ordered_json;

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
  const std::optional<base::Error>& Err() const { return err_; }

  // Finds a member by name without regard to letter case; the last wins.
  static const Json* Find(const Json& obj, std::string_view name);

 private:
  void mismatch(const Json& value, std::string_view name, std::string_view type);
  std::optional<base::Error> err_;
};

// Parses body and runs fill on its top-level value; a syntax or type error
// is returned.
base::Status DecodeJson(const std::string& body, const std::function<void(JsonReader&, const Json&)>& fill);

}  // namespace korvane::api
