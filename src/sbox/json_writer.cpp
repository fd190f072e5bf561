#include "sbox/json_writer.hpp"
#include "base/text.hpp"

namespace korvane::sbox::detail {
namespace {

// Length of the well-formed UTF-8 sequence at s[i], or 0.
}  // namespace

void JSONWriter::newline(std::size_t depth) {
  out_.push_back('\n');
  out_.append(2 * depth, ' ');
}

void JSONWriter::beforeValue() {
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  if (counts_.empty()) return;
  if (counts_.back()++ > 0) out_.push_back(',');
  newline(counts_.size());
}

void JSONWriter::open(char bracket) {
  beforeValue();
  out_.push_back(bracket);
  counts_.push_back(0);
}

void JSONWriter::close(char bracket) {
  const bool empty = counts_.back() == 0;
  counts_.pop_back();
  if (!empty) newline(counts_.size());
  out_.push_back(bracket);
}

void JSONWriter::Key(std::string_view name) {
  beforeValue();
  escaped(name);
  out_.append(": ");
  afterKey_ = true;
}

void JSONWriter::String(std::string_view text) {
  beforeValue();
  escaped(text);
}

void JSONWriter::escaped(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out_.push_back('"');
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      // Bytes that are not UTF-8 (a link may percent-encode any byte) become
      // U+FFFD, as the engine's own reader would take them.
      const std::size_t len = base::UTF8SequenceLength(text, i);
      if (len == 0) {
        out_.append("\xEF\xBF\xBD");
        ++i;
      } else {
        out_.append(text.substr(i, len));
        i += len;
      }
      continue;
    }
    switch (c) {
      case '"':
        out_.append("\\\"");
        break;
      case '\\':
        out_.append("\\\\");
        break;
      case '\b':
        out_.append("\\b");
        break;
      case '\f':
        out_.append("\\f");
        break;
      case '\n':
        out_.append("\\n");
        break;
      case '\r':
        out_.append("\\r");
        break;
      case '\t':
        out_.append("\\t");
        break;
      default:
        if (c < 0x20) {
          out_.append("\\u00");
          out_.push_back(kHex[c >> 4]);
          out_.push_back(kHex[c & 15]);
        } else {
          out_.push_back(static_cast<char>(c));
        }
    }
    ++i;
  }
  out_.push_back('"');
}

void JSONWriter::Int(std::int64_t value) {
  beforeValue();
  out_.append(std::to_string(value));
}

void JSONWriter::Bool(bool value) {
  beforeValue();
  out_.append(value ? "true" : "false");
}

void JSONWriter::Value(const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::object:
      BeginObject();
      for (const auto& [k, v] : value.items()) {
        Key(k);
        Value(v);
      }
      EndObject();
      return;
    case nlohmann::json::value_t::array:
      BeginArray();
      for (const auto& v : value) Value(v);
      EndArray();
      return;
    case nlohmann::json::value_t::string:
      String(value.get_ref<const std::string&>());
      return;
    case nlohmann::json::value_t::boolean:
      Bool(value.get<bool>());
      return;
    default:
      // null and numbers, in the library's own number format
      beforeValue();
      out_.append(value.dump());
      return;
  }
}

std::string JSONWriter::Finish() {
  out_.push_back('\n');
  return std::move(out_);
}

}  // namespace korvane::sbox::detail
