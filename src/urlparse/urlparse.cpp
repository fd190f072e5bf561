#include "urlparse/urlparse.hpp"

namespace korvane::urlparse {

base::Result<Link> ParseLink(std::string_view text) {
  auto url = parseURL(text);
  if (!url) return base::Fail(url.error());
  if (url->Scheme == "vless") {
    auto link = parseVless(*url);
    if (!link) return base::Fail(link.error());
    return Link(std::move(*link));
  }
  if (url->Scheme == "vmess") {
    auto link = parseVMess(*url);
    if (!link) return base::Fail(link.error());
    return Link(std::move(*link));
  }
  return base::Fail("unsupported scheme: " + url->Scheme);
}

const std::string& LinkHost(const Link& link) {
  return std::visit([](const auto& l) -> const std::string& { return l.Host; }, link);
}

int LinkPort(const Link& link) {
  return std::visit([](const auto& l) { return l.Port; }, link);
}

}  // namespace korvane::urlparse
