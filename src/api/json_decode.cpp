/*
 * Reads parsed JSON into typed fields, recording a type error instead of throwing it. DecodeJson
 * parses the text, hands a fresh JsonReader and the root to the caller's fill, then looks at the
 * reader's error. The typed readers look members up with Find and report through mismatch; Object,
 * Member and Members call back into the caller for nested records. Reading goes on after a type
 * error, so fields may be partly filled when decoding fails.
 */
#include "api/json_decode.hpp"

#include <cctype>

#include "base/format.hpp"
#include "base/text.hpp"

namespace korvane::api {
namespace {

std::string kindOf(const Json& v) {
  switch (v.type()) {
    case Json::value_t::string:
      return "string";
    case Json::value_t::boolean:
      return "bool";
    case Json::value_t::array:
      return "array";
    case Json::value_t::object:
      return "object";
    // Null does not get here, as the readers deal with it before calling mismatch; what is left is
    // a number, whose text goes into the message.
    default:
      return "number " + v.dump();
  }
}

}  // namespace

const Json* JsonReader::Find(const Json& obj, std::string_view name) {
  if (!obj.is_object()) return nullptr;
  const Json* hit = nullptr;
  // There is no early exit, so {"Name":1,"name":2} gives 2. The returned pointer refers into obj
  // and is good only while obj lives unchanged.
  for (const auto& [key, value] : obj.items()) {
    if (base::EqualFold(key, name)) hit = &value;
  }
  return hit;
}

void JsonReader::mismatch(const Json& value, std::string_view name, std::string_view type) {
  if (!err_) {
    err_ = base::Error(
        base::Fmt("json: cannot unmarshal %s into field %q of type %s", kindOf(value), name, type));
  }
}

void JsonReader::Object(const Json& obj, std::string_view where,
                        const std::function<void(const Json&)>& fill) {
  if (obj.is_null()) return;
  if (!obj.is_object()) return mismatch(obj, where, "object");
  fill(obj);
}

void JsonReader::Text(const Json& obj, std::string_view name, std::string& out) {
  const Json* v = Find(obj, name);
  if (v == nullptr || v->is_null()) return;
  if (!v->is_string()) return mismatch(*v, name, "string");
  out = v->get<std::string>();
}

void JsonReader::Int(const Json& obj, std::string_view name, std::int64_t& out) {
  const Json* v = Find(obj, name);
  if (v == nullptr || v->is_null()) return;
  // The library stores parsed non-negative integers as unsigned, and its integer test covers both
  // kinds, so they are split here. 9223372036854775807 fits; one more is a mismatch, as is 1.0.
  if (v->is_number_integer() && !v->is_number_unsigned()) {
    out = v->get<std::int64_t>();
  } else if (v->is_number_unsigned() && v->get<std::uint64_t>() <= static_cast<std::uint64_t>(INT64_MAX)) {
    out = static_cast<std::int64_t>(v->get<std::uint64_t>());
  } else {
    mismatch(*v, name, "int64");
  }
}

void JsonReader::Flag(const Json& obj, std::string_view name, bool& out) {
  const Json* v = Find(obj, name);
  if (v == nullptr || v->is_null()) return;
  if (!v->is_boolean()) return mismatch(*v, name, "bool");
  out = v->get<bool>();
}

void JsonReader::Texts(const Json& obj, std::string_view name, std::vector<std::string>& out) {
  const Json* v = Find(obj, name);
  if (v == nullptr) return;
  // Unlike in the other readers, null changes the field here: it empties the list.
  if (v->is_null()) {
    out.clear();
    return;
  }
  if (!v->is_array()) return mismatch(*v, name, "[]string");
  out.clear();
  for (const Json& item : *v) {
    if (item.is_null()) {
      // A null element becomes an empty string, so later elements keep their index.
      out.emplace_back();
    } else if (!item.is_string()) {
      return mismatch(item, name, "string");
    } else {
      out.push_back(item.get<std::string>());
    }
  }
}

void JsonReader::Member(const Json& obj, std::string_view name,
                        const std::function<void(const Json&)>& fill) {
  const Json* v = Find(obj, name);
  if (v != nullptr) Object(*v, name, fill);
}

void JsonReader::Members(const Json& obj, std::string_view name,
                         const std::function<void(const Json&)>& fillEach) {
  const Json* v = Find(obj, name);
  if (v == nullptr || v->is_null()) return;
  if (!v->is_array()) return mismatch(*v, name, "array");
  // fillEach may be given a temporary copy of the element, so it must not keep a reference to it
  // after returning.
  for (const Json& item : *v) {
    // A null element still counts as one (empty) record.
    Object(item.is_null() ? Json::object() : item, name, fillEach);
  }
}

base::Status DecodeJson(const std::string& body, const std::function<void(JsonReader&, const Json&)>& fill) {
  Json root;
  try {
    root = Json::parse(body);
  } catch (const Json::exception& e) {
    if (body.find_first_not_of(" \t\r\n") == std::string::npos) {
      return base::Fail("unexpected end of JSON input");
    }
    return base::Fail(e.what());
  }
  JsonReader reader;
  // fill runs outside the try block, so an exception it throws reaches the caller instead of
  // becoming a Status.
  fill(reader, root);
  if (reader.Err()) return base::Fail(*reader.Err());
  return {};
}

}  // namespace korvane::api
