/*
 * Runs one HTTP exchange on libcurl's multi interface, so that a context can interrupt it. Stream
 * validates the request, then loops over hops: configure sets up the handle, perform drives it,
 * and onHeader and onBody record the outcome in a Hop and feed the sink. A redirect yields a new
 * request for the next hop, while the handles and the overall time limit carry over. Callbacks run
 * on the thread that called Stream.
 */
#include <curl/curl.h>

#include <charconv>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "base/format.hpp"
#include "base/text.hpp"
#include "http/http.hpp"
#include "http/redirect.hpp"

namespace korvane::http {
namespace {

constexpr int kMaxRedirects = 10;

void globalInit() {
  // Stream may be called from several threads; call_once makes the others wait until the setup is
  // complete.
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The environment's no_proxy list plus the loopback names, which never go
// through a proxy. A bare "*" already means every host, and libcurl reads it
// so only when it stands alone.
std::string noProxyList() {
  const std::string loopback = "localhost,127.0.0.1,::1";
  for (const char* name : {"no_proxy", "NO_PROXY"}) {
    const char* v = std::getenv(name);
    if (v == nullptr || *v == '\0') continue;
    if (base::TrimSpace(v) == "*") return "*";
    return std::string(v) + "," + loopback;
  }
  return loopback;
}

bool validMethod(std::string_view method) {
  if (method.empty()) return false;
  // Read as unsigned char so that bytes above 127 compare as large values, not negative ones.
  for (unsigned char c : method) {
    if (c < 'A' || c > 'Z') return false;
  }
  return true;
}

// A header that cannot smuggle another header or a second request in.
bool validHeader(const std::pair<std::string, std::string>& h) {
  if (h.first.empty()) return false;
  for (unsigned char c : h.first) {
    if (c <= ' ' || c == ':' || c >= 127) return false;
  }
  for (unsigned char c : h.second) {
    if (c == '\r' || c == '\n' || c == '\0') return false;
  }
  return true;
}

std::int64_t contentLength(const Headers& headers) {
  const std::string text(base::TrimSpace(HeaderValue(headers, "Content-Length")));
  std::int64_t n = -1;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  // A missing, negative, overflowing or repeated value such as "12, 12" fails one of these tests
  // and counts as unknown.
  return ec == std::errc() && end == text.data() + text.size() && n >= 0 ? n : -1;
}

// One request and its response, as the callbacks see it.
struct Hop {
  const Client* client = nullptr;
  const Sink* sink = nullptr;
  CURL* easy = nullptr;
  long status = 0;
  Headers header;
  bool headersDone = false;  // the final response's headers are complete
  bool redirect = false;     // that response is a redirect to follow; its body is dropped
  std::int64_t total = -1;   // the body's announced length as handed on
  std::int64_t received = 0;
  std::optional<base::Error> stopped;  // why a callback ended the transfer
  bool enough = false;                 // the sink ended it as a success
};

// libcurl calls this with one complete header line at a time; returning anything but n aborts the
// transfer.
std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* user) {
  auto* hop = static_cast<Hop*>(user);
  const std::size_t n = size * count;
  const std::string_view line(data, n);
  // Trailers after a chunked body are not needed; they must not start the
  // response a second time.
  if (hop->headersDone) return n;
  if (line.starts_with("HTTP/")) {
    // A new response (after an interim 1xx) replaces the last.
    hop->header.clear();
    hop->headersDone = false;
    return n;
  }
  if (line != "\r\n" && line != "\n") {
    if (const auto colon = line.find(':'); colon != std::string_view::npos) {
      hop->header.emplace_back(std::string(base::TrimSpace(line.substr(0, colon))),
                               std::string(base::TrimSpace(line.substr(colon + 1))));
    }
    return n;
  }
  long status = 0;
  curl_easy_getinfo(hop->easy, CURLINFO_RESPONSE_CODE, &status);
  // headersDone stays false here, so the next status line is accepted and clears the interim
  // headers.
  if (status < 200) return n;  // interim; the real answer follows
  hop->status = status;
  hop->headersDone = true;
  // A redirect status without a Location cannot be followed and goes to the sink as the final
  // response.
  hop->redirect = isRedirectStatus(status) && !HeaderValue(hop->header, "Location").empty();
  if (hop->redirect) return n;
  const std::int64_t announced = contentLength(hop->header);
  const bool encoded = !base::TrimSpace(HeaderValue(hop->header, "Content-Encoding")).empty();
  // The announced length counts encoded bytes while received counts decoded ones, so no total is
  // given when the two could differ.
  hop->total = hop->client->Decompress && encoded ? -1 : announced;
  if (hop->sink->Begin) {
    if (auto st = hop->sink->Begin(Head{static_cast<int>(status), hop->header, hop->total}); !st) {
      // libcurl will report only a generic write error, so the real reason is kept here for
      // Stream.
      hop->stopped = st.error();
      return 0;
    }
  }
  return n;
}

std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto* hop = static_cast<Hop*>(user);
  const std::size_t n = size * count;
  // Subtracting cannot wrap, since received never exceeds MaxBody. With a limit of 10 and 8 bytes
  // received, a chunk of 3 is refused whole, before the sink sees it. Redirect bodies count as
  // well, though they are dropped below.
  if (n > hop->client->MaxBody - static_cast<std::size_t>(hop->received)) {
    hop->stopped = transportFailure("response too large", Failure::TooLarge);
    return CURL_WRITEFUNC_ERROR;
  }
  hop->received += static_cast<std::int64_t>(n);
  if (hop->redirect || !hop->headersDone) return n;
  if (hop->sink->Write) {
    auto next = hop->sink->Write(std::string_view(data, n));
    if (!next) {
      hop->stopped = next.error();
      return CURL_WRITEFUNC_ERROR;
    }
    // The sink has already taken this chunk, but Progress is not called for it.
    if (*next == Next::Stop) {
      hop->enough = true;
      return CURL_WRITEFUNC_ERROR;
    }
  }
  if (hop->sink->Progress) hop->sink->Progress(hop->received, hop->total);
  return n;
}

// Lets a context's end wake the transfer loop. The loop may be gone by the
// time the context ends, hence the detach.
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

// Runs one transfer until it finishes; nullopt when the context ended first.
std::optional<CURLcode> perform(const base::Context& ctx, CURLM* multi, CURL* easy) {
  curl_multi_add_handle(multi, easy);
  auto waker = std::make_shared<Waker>();
  waker->multi = multi;
  base::Registration reg = ctx.OnDone([waker] { waker->Wake(); });
  std::optional<CURLcode> result;
  // The context is tested before each round, so one that has already ended stops the transfer
  // before any network work. A result found in the same round in which the context ends is still
  // returned.
  while (!result && !ctx.Done()) {
    int running = 0;
    if (curl_multi_perform(multi, &running) != CURLM_OK) {
      result = CURLE_FAILED_INIT;
      break;
    }
    int queued = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi, &queued)) {
      if (msg->msg == CURLMSG_DONE) result = msg->data.result;
    }
    // Sleeps until there is socket activity, a wakeup or one second has passed. A wakeup sent
    // before the poll starts is not lost: it makes that poll return at once.
    if (!result) curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
  }
  reg.Reset();
  // Waits for a Wake in progress and turns later ones into no-ops, so the caller may destroy multi
  // once perform returns.
  waker->Detach();
  // Must happen before the handle is configured for another hop or cleaned up.
  curl_multi_remove_handle(multi, easy);
  return result;
}

struct EasyDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct MultiDeleter {
  void operator()(CURLM* m) const { curl_multi_cleanup(m); }
};
struct ListDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

// Borrowed pointers for one hop. libcurl copies neither the header list nor the request body, so
// both must outlive perform.
struct HopSettings {
  const Client* client;
  const Request* request;
  curl_slist* headers;
  const std::string* noProxy;
  long timeoutMillis;  // 0: none
  char* errbuf;
  Hop* hop;
};

void configure(CURL* e, const HopSettings& s) {
  // Clears the previous hop's options, so a POST redirected to a GET leaves no method or body
  // behind.
  curl_easy_reset(e);
  curl_easy_setopt(e, CURLOPT_URL, s.request->URL.c_str());
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  // Redirects come back to Stream, which applies the origin rules in redirected.
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
  // Keeps libcurl from using signals for timeouts, which would affect the whole process and its
  // other threads.
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  // Otherwise a proxy's reply to CONNECT would reach onHeader and be taken for the server's final
  // response.
  curl_easy_setopt(e, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  curl_easy_setopt(e, CURLOPT_NOPROXY, s.noProxy->c_str());
  if (s.timeoutMillis > 0) curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, s.timeoutMillis);
  if (s.client->Decompress) {
    curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");
  } else {
    curl_easy_setopt(e, CURLOPT_HTTP_CONTENT_DECODING, 0L);
  }
  if (!s.client->UserAgent.empty()) curl_easy_setopt(e, CURLOPT_USERAGENT, s.client->UserAgent.c_str());
  if (!s.client->CAFile.empty()) {
    curl_easy_setopt(e, CURLOPT_CAINFO, s.client->CAFile.c_str());
    // Clears the default certificate directory too; otherwise its authorities would be trusted
    // beside the given file.
    curl_easy_setopt(e, CURLOPT_CAPATH, nullptr);
  }
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, s.headers);
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, s.errbuf);
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, onHeader);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, s.hop);
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, onBody);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, s.hop);

  const std::string& method = s.request->Method;
  if (method == "GET") {
    curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
  } else if (method == "HEAD") {
    curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
  } else {
    curl_easy_setopt(e, CURLOPT_POST, 1L);
    // CURLOPT_POST makes libcurl send a body; this replaces only the method word in the request
    // line.
    if (method != "POST") curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, method.c_str());
    curl_easy_setopt(e, CURLOPT_POSTFIELDS, s.request->Body.data());
    // An explicit size lets the body contain zero bytes; otherwise libcurl would measure it with
    // strlen.
    curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(s.request->Body.size()));
  }
}

base::Error curlFailure(CURLcode code, const char* errbuf, long osErrno) {
  // The buffer usually holds more detail than the generic text for the code, but libcurl may leave
  // it empty.
  std::string text = errbuf[0] != '\0' ? std::string(errbuf) : std::string(curl_easy_strerror(code));
  Failure kind = Failure::Network;
  if (code == CURLE_URL_MALFORMAT) kind = Failure::Request;
  // The address was checked before sending: what libcurl calls an
  // unsupported protocol here is an answer that is not HTTP at all.
  if (code == CURLE_UNSUPPORTED_PROTOCOL) text = "malformed HTTP response: " + text;
  if (code == CURLE_OPERATION_TIMEDOUT) text += " (Client.Timeout exceeded)";
  return transportFailure(std::move(text), kind, static_cast<int>(code), static_cast<int>(osErrno));
}

base::Error timedOut(std::chrono::milliseconds limit) {
  return transportFailure(base::Fmt("no answer within %d ms (Client.Timeout exceeded)", limit.count()),
                          Failure::Network, static_cast<int>(CURLE_OPERATION_TIMEDOUT));
}

}  // namespace

std::string HeaderValue(const Headers& headers, std::string_view name) {
  for (const auto& [k, v] : headers) {
    if (base::EqualFold(k, name)) return v;
  }
  return "";
}

base::Status Stream(const base::Context& ctx, const Client& client, const Request& request,
                    const Sink& sink) {
  if (auto err = ctx.Err()) return base::Fail(*err);
  if (auto origin = originOf(request.URL); !origin) return base::Fail(origin.error());
  if (!validMethod(request.Method)) {
    return base::Fail(transportFailure(base::Fmt("invalid method %q", request.Method), Failure::Request));
  }
  for (const auto& h : request.Header) {
    if (!validHeader(h)) {
      return base::Fail(transportFailure(base::Fmt("invalid header %q", h.first), Failure::Request));
    }
  }

  globalInit();
  std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
  std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
  if (!easy || !multi) return base::Fail(transportFailure("cannot create transfer", Failure::Request));
  const std::string noProxy = noProxyList();
  // Taken once for all hops: with a limit of 10000 ms and 4000 ms spent on a first redirect, the
  // second hop gets 6000.
  const auto start = base::Clock::now();

  Request current = request;
  for (int redirects = 0;; ++redirects) {
    curl_slist* list = nullptr;
    for (const auto& [k, v] : current.Header) list = curl_slist_append(list, (k + ": " + v).c_str());
    // A header name without a value removes libcurl's own "Expect: 100-continue", which could
    // delay sending a body.
    list = curl_slist_append(list, "Expect:");
    std::unique_ptr<curl_slist, ListDeleter> headers(list);

    long timeoutMillis = 0;
    if (client.Timeout.count() > 0) {
      const auto left =
          client.Timeout - std::chrono::duration_cast<std::chrono::milliseconds>(base::Clock::now() - start);
      // Zero must be caught here because configure reads it as no limit.
      if (left.count() <= 0) return base::Fail(timedOut(client.Timeout));
      timeoutMillis = static_cast<long>(left.count());
    }

    Hop hop;
    hop.client = &client;
    hop.sink = &sink;
    hop.easy = easy.get();
    char errbuf[CURL_ERROR_SIZE] = {0};
    configure(easy.get(),
              HopSettings{&client, &current, headers.get(), &noProxy, timeoutMillis, errbuf, &hop});
    const auto result = perform(ctx, multi.get(), easy.get());

    // No result means that the context ended the loop.
    if (!result) return base::Fail(ctx.Err().value_or(base::ErrCanceled()));
    // These two come before the result code, because a stop by the sink, even a successful one,
    // also looks like a failed transfer to libcurl.
    if (hop.enough) return {};
    if (hop.stopped) return base::Fail(*hop.stopped);
    if (*result != CURLE_OK) {
      // If the context ended while the transfer was failing, its error takes precedence.
      if (auto err = ctx.Err()) return base::Fail(*err);
      // libcurl's "empty reply": closed before a whole status line.
      if (!hop.headersDone && (*result == CURLE_GOT_NOTHING || *result == CURLE_PARTIAL_FILE)) {
        return base::Fail(transportFailure("connection closed", Failure::Closed, static_cast<int>(*result)));
      }
      long osErrno = 0;
      curl_easy_getinfo(easy.get(), CURLINFO_OS_ERRNO, &osErrno);
      return base::Fail(curlFailure(*result, errbuf, osErrno));
    }
    // libcurl takes a reply that ends inside its headers as complete.
    if (!hop.headersDone) {
      return base::Fail(transportFailure("connection closed", Failure::Closed));
    }
    if (!hop.redirect) return {};
    // The count starts at 0, so ten redirects are followed and an eleventh is an error.
    if (redirects == kMaxRedirects) {
      return base::Fail(
          transportFailure(base::Fmt("stopped after %d redirects", kMaxRedirects), Failure::Redirect));
    }
    const std::string location = resolveLocation(current.URL, HeaderValue(hop.header, "Location"));
    auto next = redirected(current, hop.status, location);
    if (!next) return base::Fail(next.error());
    // The old request is replaced only now, since both calls above still read it.
    current = std::move(*next);
  }
}

}  // namespace korvane::http
