#include "api/transport.hpp"

#include <curl/curl.h>

#include <cctype>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "base/format.hpp"
#include "base/text.hpp"

namespace korvane::api {
namespace {

std::string trimmed(std::string_view s) { return std::string(base::TrimSpace(s)); }

// The environment's no_proxy list plus the loopback names, which are never
// sent through a proxy.
std::string noProxyList() {
  std::string list = "localhost,127.0.0.1,::1";
  for (const char* name : {"no_proxy", "NO_PROXY"}) {
    if (const char* v = std::getenv(name); v != nullptr && *v != '\0') return std::string(v) + "," + list;
  }
  return list;
}

void globalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The method in the form the error texts use: "Get", "Post".
std::string methodWord(const std::string& method) {
  std::string word;
  for (std::size_t i = 0; i < method.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(method[i]);
    word += static_cast<char>(i == 0 ? std::toupper(c) : std::tolower(c));
  }
  return word;
}

struct Exchange {
  Response response;
  bool headersDone = false;
};

std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user) {
  static_cast<Exchange*>(user)->response.Body.append(data, size * count);
  return size * count;
}

std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* user) {
  auto* ex = static_cast<Exchange*>(user);
  std::string_view line(data, size * count);
  if (line.starts_with("HTTP/")) {
    // A new response (after a redirect or an interim 1xx) replaces the last.
    ex->response.Header.clear();
    ex->headersDone = false;
  } else if (line == "\r\n" || line == "\n") {
    ex->headersDone = true;
  } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
    ex->response.Header.emplace_back(trimmed(line.substr(0, colon)), trimmed(line.substr(colon + 1)));
  }
  return size * count;
}

// Lets a context end wake the transfer loop; the multi handle may be gone by
// the time the context ends, hence the flag.
struct Waker {
  std::mutex mu;
  CURLM* multi = nullptr;
  void Wake() {
    std::lock_guard lock(mu);
    if (multi != nullptr) curl_multi_wakeup(multi);
  }
  void Detach() {
    std::lock_guard lock(mu);
    multi = nullptr;
  }
};

struct EasyDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct MultiDeleter {
  void operator()(CURLM* m) const { curl_multi_cleanup(m); }
};
struct ListDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

}  // namespace

HTTPClient DefaultHTTPClient() { return HTTPClient{}; }

std::string Response::Get(std::string_view name) const {
  for (const auto& [k, v] : Header) {
    if (base::EqualFold(k, name)) return v;
  }
  return "";
}

base::Result<Response> Do(const base::Context& ctx, const HTTPClient& client, const Request& request) {
  const std::string prefix = base::Fmt("%s %q", methodWord(request.Method), request.URL);
  if (auto err = ctx.Err()) return base::Fail(base::Errorf("%s: %w", prefix, *err));

  globalInit();
  std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
  std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
  if (!easy || !multi) return base::Fail(prefix + ": cannot create transfer");

  Exchange ex;
  char errbuf[CURL_ERROR_SIZE] = {0};
  curl_slist* rawList = nullptr;
  bool hasAcceptEncoding = false;
  for (const auto& [k, v] : request.Header) {
    rawList = curl_slist_append(rawList, (k + ": " + v).c_str());
    hasAcceptEncoding = hasAcceptEncoding || base::EqualFold(k, "Accept-Encoding");
  }
  // Ask for gzip ourselves and decode in readResponseBody, so a body is
  // decoded exactly once whether or not we asked for it.
  if (!hasAcceptEncoding) rawList = curl_slist_append(rawList, "Accept-Encoding: gzip");
  rawList = curl_slist_append(rawList, "Expect:");
  std::unique_ptr<curl_slist, ListDeleter> headers(rawList);

  CURL* e = easy.get();
  curl_easy_setopt(e, CURLOPT_URL, request.URL.c_str());
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(e, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  const std::string noProxy = noProxyList();
  curl_easy_setopt(e, CURLOPT_NOPROXY, noProxy.c_str());
  curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(client.Timeout.count()));
  curl_easy_setopt(e, CURLOPT_HTTP_CONTENT_DECODING, 0L);
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, errbuf);
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, onBody);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, &ex);
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, onHeader);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, &ex);
  if (!client.CAFile.empty()) {
    curl_easy_setopt(e, CURLOPT_CAINFO, client.CAFile.c_str());
    curl_easy_setopt(e, CURLOPT_CAPATH, nullptr);
  }
  if (request.Method == "GET") {
    curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
  } else {
    if (request.Method == "POST") {
      curl_easy_setopt(e, CURLOPT_POST, 1L);
    } else {
      curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, request.Method.c_str());
    }
    curl_easy_setopt(e, CURLOPT_POSTFIELDS, request.Body.data());
    curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.Body.size()));
  }

  curl_multi_add_handle(multi.get(), e);
  auto waker = std::make_shared<Waker>();
  waker->multi = multi.get();
  base::Registration reg = ctx.OnDone([waker] { waker->Wake(); });

  CURLcode result = CURLE_OK;
  bool finished = false;
  while (!finished && !ctx.Done()) {
    int running = 0;
    if (curl_multi_perform(multi.get(), &running) != CURLM_OK) {
      result = CURLE_FAILED_INIT;
      break;
    }
    int queued = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi.get(), &queued)) {
      if (msg->msg == CURLMSG_DONE) {
        result = msg->data.result;
        finished = true;
      }
    }
    if (!finished) curl_multi_poll(multi.get(), nullptr, 0, 1000, nullptr);
  }
  reg.Reset();
  waker->Detach();

  long osErrno = 0;
  curl_easy_getinfo(e, CURLINFO_OS_ERRNO, &osErrno);
  long status = 0;
  curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
  curl_multi_remove_handle(multi.get(), e);

  std::optional<base::Error> failure;
  if (!finished) {
    failure = base::Errorf("%s: %w", prefix, ctx.Err().value_or(base::ErrCanceled()));
  } else if (result != CURLE_OK) {
    std::string text = errbuf[0] != '\0' ? std::string(errbuf) : std::string(curl_easy_strerror(result));
    if (result == CURLE_OPERATION_TIMEDOUT) text += " (Client.Timeout exceeded)";
    failure = base::Error::WithDetail(prefix + ": " + text,
                                      TransportError{static_cast<int>(result), static_cast<int>(osErrno)});
  }
  if (!failure) {
    ex.response.StatusCode = static_cast<int>(status);
    return std::move(ex.response);
  }
  // Headers complete: the exchange is a response whose body cannot be read.
  if (ex.headersDone && status > 0) {
    ex.response.StatusCode = static_cast<int>(status);
    ex.response.BodyErr = failure;
    return std::move(ex.response);
  }
  return base::Fail(*failure);
}

}  // namespace korvane::api
