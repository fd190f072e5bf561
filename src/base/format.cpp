#include "base/format.hpp"

#include <cstdio>

namespace korvane::base {

namespace {

std::string defaultText(const FmtArg::Value& v) {
  struct Visitor {
    std::string operator()(const std::string& s) const { return s; }
    std::string operator()(std::int64_t n) const { return std::to_string(n); }
    std::string operator()(std::uint64_t n) const { return std::to_string(n); }
    std::string operator()(double d) const {
      char buf[64];
      std::snprintf(buf, sizeof buf, "%g", d);
      return buf;
    }
    std::string operator()(bool b) const { return b ? "true" : "false"; }
    std::string operator()(const Error& e) const { return e.Message(); }
  };
  return std::visit(Visitor{}, v);
}

std::string number(const FmtArg::Value& v, char verb, const std::string& flags) {
  char buf[128];
  const std::string conversion = "%" + flags;
  if (const auto* i = std::get_if<std::int64_t>(&v)) {
    std::snprintf(buf, sizeof buf, (conversion + (verb == 'x' ? "llx" : "lld")).c_str(),
                  static_cast<long long>(*i));
  } else if (const auto* u = std::get_if<std::uint64_t>(&v)) {
    std::snprintf(buf, sizeof buf, (conversion + (verb == 'x' ? "llx" : "llu")).c_str(),
                  static_cast<unsigned long long>(*u));
  } else if (const auto* d = std::get_if<double>(&v)) {
    const char fv = (verb == 'd' || verb == 'x' || verb == 'v' || verb == 's') ? 'g' : verb;
    std::snprintf(buf, sizeof buf, (conversion + fv).c_str(), *d);
  } else if (verb == 'x') {
    std::string out;
    static const char* hex = "0123456789abcdef";
    for (unsigned char c : defaultText(v)) {
      out += hex[c >> 4];
      out += hex[c & 15];
    }
    return out;
  } else {
    return defaultText(v);
  }
  return buf;
}

}  // namespace

std::string Quote(std::string_view text) {
  std::string out = "\"";
  static const char* hex = "0123456789abcdef";
  for (unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7f) {
          out += "\\x";
          out += hex[c >> 4];
          out += hex[c & 15];
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
  return out;
}

std::string FormatArgs(std::string_view format, const std::vector<FmtArg>& args) {
  std::string out;
  std::size_t next = 0;
  for (std::size_t i = 0; i < format.size(); ++i) {
    const char c = format[i];
    if (c != '%' || i + 1 >= format.size()) {
      out += c;
      continue;
    }
    std::size_t j = i + 1;
    if (format[j] == '%') {
      out += '%';
      i = j;
      continue;
    }
    std::string flags;
    while (j < format.size() && std::string_view("0-+ .0123456789").find(format[j]) != std::string_view::npos) {
      flags += format[j++];
    }
    if (j >= format.size()) {
      out += format.substr(i);
      break;
    }
    const char verb = format[j];
    i = j;
    if (next >= args.size()) {
      out += "%!";
      out += verb;
      out += "(MISSING)";
      continue;
    }
    const auto& value = args[next++].value();
    switch (verb) {
      case 'q': out += Quote(defaultText(value)); break;
      case 'd':
      case 'x':
      case 'f':
      case 'g':
      case 'e': out += number(value, verb, flags); break;
      default:
        out += flags.empty() ? defaultText(value) : number(value, verb, flags);
    }
  }
  return out;
}

Error ErrorfArgs(std::string_view format, const std::vector<FmtArg>& args) {
  std::string message = FormatArgs(format, args);
  // Find the argument that the first %w consumed.
  std::size_t index = 0;
  for (std::size_t i = 0; i + 1 < format.size(); ++i) {
    if (format[i] != '%') continue;
    if (format[i + 1] == '%') {
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    while (j < format.size() && std::string_view("0-+ .0123456789").find(format[j]) != std::string_view::npos) ++j;
    if (j < format.size() && format[j] == 'w' && index < args.size()) {
      if (const auto* cause = std::get_if<Error>(&args[index].value())) {
        return Error::WithCause(std::move(message), *cause);
      }
    }
    ++index;
    i = j;
  }
  return Error(std::move(message));
}

}  // namespace korvane::base
