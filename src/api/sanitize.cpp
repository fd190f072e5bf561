#include <re2/re2.h>

#include "api/payment.hpp"
#include "base/json.hpp"
#include "base/text.hpp"

namespace korvane::api {
namespace {

std::string trimmed(std::string_view s) { return std::string(base::TrimSpace(s)); }

// Compiled once, when the package is loaded.
const RE2 kURLPattern(R"(\b(?i:https?)://[^\s"'<>]+)");
const RE2 kEmailPattern(R"((?i)\b[A-Z0-9._%+\-]+@[A-Z0-9.\-]+\.[A-Z]{2,}\b)");
const RE2 kTokenPattern(R"(\b[A-Za-z0-9_\-]{24,}\b)");

// The first non-blank text among the usual message members.
std::string messageMember(const base::Json& obj) {
  for (const char* name : {"message", "error", "detail", "reason"}) {
    auto it = obj.find(name);
    if (it != obj.end() && it->is_string() && !trimmed(it->get<std::string>()).empty()) {
      return it->get<std::string>();
    }
  }
  return "";
}

std::string extractMessage(const std::string& body) {
  auto parsed = base::ParseJson(body);
  if (!parsed) return body;
  const base::Json& j = *parsed;
  if (!j.is_object()) return "";
  std::string text = messageMember(j);
  if (text.empty()) {
    auto data = j.find("data");
    if (data != j.end() && data->is_object()) text = messageMember(*data);
  }
  return text;
}

// Control characters to spaces, then runs of white space to one space.
std::string singleSpaced(const std::string& text) {
  std::string out;
  bool pendingSpace = false;
  for (unsigned char c : text) {
    bool space = c < 32 || c == 127 || c == ' ';
    if (space) {
      pendingSpace = !out.empty();
      continue;
    }
    if (pendingSpace) out += ' ';
    pendingSpace = false;
    out += static_cast<char>(c);
  }
  return out;
}

// At most max code points, then "...".
std::string truncated(const std::string& text, std::size_t max) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xc0) != 0x80) {
      if (count == max) return text.substr(0, i) + "...";
      ++count;
    }
  }
  return text;
}

}  // namespace

std::string sanitizeBackendMessage(std::string_view body, std::string_view username) {
  std::string text = trimmed(body);
  if (text.empty() || text.front() == '<') return "";
  text = extractMessage(text);
  if (!username.empty()) {
    RE2 user("(?i)" + RE2::QuoteMeta(username));
    RE2::GlobalReplace(&text, user, "[redacted]");
  }
  RE2::GlobalReplace(&text, kURLPattern, "[redacted-url]");
  RE2::GlobalReplace(&text, kEmailPattern, "[redacted-email]");
  RE2::GlobalReplace(&text, kTokenPattern, "[redacted-token]");
  return truncated(singleSpaced(text), 300);
}

}  // namespace korvane::api
