#include "base/json.hpp"

#include <cstdint>

#include "base/format.hpp"
#include "base/text.hpp"

namespace korvane::base {
namespace {

void appendEscape(std::string& out, std::uint32_t cp) {
  static constexpr char hex[] = "0123456789abcdef";
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) out += hex[(cp >> shift) & 15];
}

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
    default:
      return "number " + v.dump();
  }
}

}  // namespace

std::string JsonErrorText(const nlohmann::json::exception& e) {
  std::string_view text = e.what();
  if (text.starts_with("[json.exception.")) {
    if (const auto close = text.find("] "); close != std::string_view::npos) text.remove_prefix(close + 2);
  }
  // "; last read: '…'" repeats raw input, which may be long or private.
  if (const auto lastRead = text.find("; last read: "); lastRead != std::string_view::npos) {
    text = text.substr(0, lastRead);
  }
  std::string out(text);
  if (out.starts_with("parse error")) out.replace(0, 11, "invalid JSON");
  // "syntax error while parsing value - invalid literal": the part after the dash says it.
  if (const auto syntax = out.find("syntax error while parsing "); syntax != std::string::npos) {
    if (const auto dash = out.find(" - ", syntax); dash != std::string::npos) out.erase(syntax, dash + 3 - syntax);
  }
  return out;
}

Result<Json> ParseJson(std::string_view text) {
  if (TrimSpace(text).empty()) return Fail("unexpected end of JSON input");
  try {
    return Json::parse(ToValidUTF8(text));
  } catch (const nlohmann::json::exception& e) {
    return Fail(JsonErrorText(e));
  }
}

void AppendJsonString(std::string& out, std::string_view text) {
  out += '"';
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t n = UTF8SequenceLength(text, i);
    if (n == 0) {
      appendEscape(out, 0xfffd);
      ++i;
      continue;
    }
    const std::string_view seq = text.substr(i, n);
    i += n;
    if (seq == "\u2028" || seq == "\u2029") {
      appendEscape(out, seq == "\u2028" ? 0x2028 : 0x2029);
      continue;
    }
    if (n > 1) {
      out.append(seq);
      continue;
    }
    const auto c = static_cast<unsigned char>(seq[0]);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '<':
      case '>':
      case '&':
        appendEscape(out, c);
        break;
      default:
        if (c < 0x20) {
          appendEscape(out, c);
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
}

const Json* JsonReader::Find(const Json& obj, std::string_view name) {
  if (!obj.is_object()) return nullptr;
  const Json* hit = nullptr;
  for (const auto& [key, value] : obj.items()) {
    if (EqualFold(key, name)) hit = &value;
  }
  return hit;
}

void JsonReader::mismatch(const Json& value, std::string_view name, std::string_view type) {
  if (!err_) {
    err_ = Error(
        Fmt("json: cannot unmarshal %s into field %q of type %s", kindOf(value), name, type));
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
  if (v->is_null()) {
    out.clear();
    return;
  }
  if (!v->is_array()) return mismatch(*v, name, "[]string");
  out.clear();
  for (const Json& item : *v) {
    if (item.is_null()) {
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
  for (const Json& item : *v) {
    // A null element still counts as one (empty) record.
    Object(item.is_null() ? Json::object() : item, name, fillEach);
  }
}

Status DecodeJson(std::string_view body, const std::function<void(JsonReader&, const Json&)>& fill) {
  auto root = ParseJson(body);
  if (!root) return Fail(root.error());
  JsonReader reader;
  fill(reader, *root);
  if (reader.Err()) return Fail(*reader.Err());
  return {};
}

}  // namespace korvane::base
