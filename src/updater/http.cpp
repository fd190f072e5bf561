/*
 * Runs one blocking GET through libcurl and hands the answer to callbacks chunk by chunk. httpGet
 * keeps a Transfer on its own stack, which curl passes back to onBody to feed the sink and to
 * onProgress to watch the context. A sink's error waits in the Transfer, since a curl callback can
 * return only a number. httpGetBody builds on httpGet with a sink that gathers the body in memory
 * up to a limit.
 */
#include "updater/http.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <optional>

#include "base/format.hpp"
#include "updater/updater.hpp"

namespace korvane::updater {

namespace {

void globalInit() {
  static std::once_flag once;
  // Threads may make their first request at the same time; call_once lets one initialise curl
  // while the others wait.
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// State for one transfer. The pointers are borrowed, so the context, the sink and the handle must
// outlive curl_easy_perform.
struct Transfer {
  const base::Context* ctx;
  const HttpSink* sink;
  CURL* curl;
  bool begun = false;
  std::optional<base::Error> sinkError;
};

size_t onBody(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t n = size * count;
  // Begin waits for the first body bytes, because by then curl has followed the redirects and the
  // status is the final one. An answer without a body never gets here; httpGet calls Begin for it.
  if (!t->begun) {
    t->begun = true;
    long status = 0;
    curl_easy_getinfo(t->curl, CURLINFO_RESPONSE_CODE, &status);
    if (t->sink->Begin) {
      if (auto st = t->sink->Begin(status); !st) {
        t->sinkError = st.error();
        return CURL_WRITEFUNC_ERROR;
      }
    }
  }
  if (n == 0 || !t->sink->Write) return n;
  if (auto st = t->sink->Write(std::string_view(data, n)); !st) {
    t->sinkError = st.error();
    return CURL_WRITEFUNC_ERROR;
  }
  return n;
}

// A non-zero return makes curl abort the transfer, which is how a cancelled context ends a request
// that is still running.
int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<Transfer*>(user)->ctx->Done() ? 1 : 0;
}

// The client limit, or a little past the context's deadline when that comes
// first, so that the context reports the end in its own words.
long timeoutMillis(const base::Context& ctx, std::chrono::seconds limit) {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(limit).count();
  if (const auto deadline = ctx.Deadline()) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - base::Clock::now()).count();
    // With a 20-second limit and 5 seconds left, the result is 5200 ms. A deadline already past
    // gives 200 rather than 0, which curl would take as no time limit at all.
    if (left < ms) ms = std::max<long long>(left, 0) + 200;
  }
  return static_cast<long>(ms);
}

std::optional<base::Error> contextEnd(const base::Context& ctx) {
  if (auto err = ctx.Err()) return err;
  // The clock is checked as well, so a passed deadline counts even if Err has nothing to report
  // yet.
  if (const auto deadline = ctx.Deadline(); deadline && base::Clock::now() >= *deadline) {
    return base::ErrDeadlineExceeded();
  }
  return std::nullopt;
}

HttpError transportError(CURLcode code, const char* detail) {
  std::string text = curl_easy_strerror(code);
  // curl fills the detail buffer only for some failures, so the general text has to stand alone
  // when it is empty.
  if (detail[0] != '\0') text += ": " + std::string(detail);
  return {HttpFailure::Transport, base::Error(text)};
}

}  // namespace

std::expected<long, HttpError> httpGet(const base::Context& ctx, const HttpRequest& request,
                                       const HttpSink& sink) {
  globalInit();
  if (request.URL.empty()) return std::unexpected(HttpError{HttpFailure::Request, base::Error("empty URL")});
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) return std::unexpected(HttpError{HttpFailure::Request, base::Error("curl_easy_init failed")});
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(nullptr, curl_slist_free_all);
  for (const auto& h : request.Headers) {
    curl_slist* next = curl_slist_append(headers.get(), h.c_str());
    if (!next) return std::unexpected(HttpError{HttpFailure::Request, base::Error("header list")});
    // Appending to a list that has entries returns the same head. Without the release, reset would
    // free the very list it is about to hold. If the append fails, the old list is still owned and
    // gets freed.
    headers.release();
    headers.reset(next);
  }

  Transfer t{&ctx, &sink, curl.get(), false, std::nullopt};
  char errbuf[CURL_ERROR_SIZE] = {0};
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, request.URL.c_str());
  curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(c, CURLOPT_USERAGENT, kUserAgent);
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
  // The asset addresses come from the feed: never let them reach a local file
  // or another protocol, not even through a redirect.
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  // Keeps curl from using signals for its timeouts, which would not suit a process with several
  // threads.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, timeoutMillis(ctx, request.Timeout));
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, onBody);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
  // Progress reports are off by default, and onProgress would never run without this.
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, onProgress);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, &t);
  if (request.AcceptEncoding) curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "");
  if (!request.CAFile.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, request.CAFile.c_str());

  const CURLcode code = curl_easy_perform(c);
  // The sink's error comes first: curl itself would report only a write error for it.
  if (t.sinkError) return std::unexpected(HttpError{HttpFailure::Sink, *t.sinkError});
  if (code != CURLE_OK) {
    // An abort by onProgress or a timeout shows up as a curl code, so the context is asked before
    // that code is put into words.
    if (const auto err = contextEnd(ctx)) return std::unexpected(HttpError{HttpFailure::Transport, *err});
    if (code == CURLE_URL_MALFORMAT || code == CURLE_UNSUPPORTED_PROTOCOL) {
      return std::unexpected(HttpError{HttpFailure::Request, transportError(code, errbuf).Cause});
    }
    return std::unexpected(transportError(code, errbuf));
  }
  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  if (!t.begun && sink.Begin) {
    // An empty body: the sink still learns the status.
    if (auto st = sink.Begin(status); !st) return std::unexpected(HttpError{HttpFailure::Sink, st.error()});
  }
  return status;
}

std::expected<HttpAnswer, HttpError> httpGetBody(const base::Context& ctx, const HttpRequest& request,
                                                 std::size_t limit) {
  HttpAnswer answer;
  HttpSink sink{[&](long status) -> base::Status {
                  answer.Status = status;
                  return {};
                },
                [&](std::string_view chunk) -> base::Status {
                  // With a limit of 1000 and 900 bytes held, a 200-byte chunk fails a 200 answer,
                  // while an error answer takes 100 bytes and drops the rest. Later chunks then
                  // add nothing, but the transfer still runs to its end. A body of exactly limit
                  // bytes is accepted.
                  if (answer.Body.size() + chunk.size() > limit) {
                    if (answer.Status != 200) {
                      answer.Body.append(chunk.substr(0, limit - answer.Body.size()));
                      return {};
                    }
                    return base::Fail(base::Fmt("response body larger than %d bytes", limit));
                  }
                  answer.Body.append(chunk);
                  return {};
                }};
  auto status = httpGet(ctx, request, sink);
  if (!status) return std::unexpected(status.error());
  answer.Status = *status;
  return answer;
}

}  // namespace korvane::updater
