/*
 * Drives Fetch, FetchUntil and Stream against servers on the loopback interface. LocalServer gives
 * proper HTTP answers and records the requests, while RawServer sends fixed bytes that may not be
 * HTTP at all. A failure before the headers are complete is the error of the result itself; one in
 * the body leaves the result valid, with its status, and is put in BodyErr. Tests tell failures
 * apart by the TransportError kind. Routes have to be added before a LocalServer is started.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "devservice/gzip.hpp"
#include "http/http.hpp"
#include "local_server.hpp"
#include "support/raw_server.hpp"

namespace korvane::http {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using testing::LocalServer;
using testsupport::RawServer;

const base::Context bg = base::Context::Background();

// Network is also a kind that tests expect, so the fallback alone could hide a wrong error type;
// ADD_FAILURE fails the test in that case.
Failure kindOf(const base::Error& e) {
  const auto* t = e.As<TransportError>();
  if (t == nullptr) ADD_FAILURE() << "no TransportError in: " << e.Message();
  return t ? t->Kind : Failure::Network;
}

// Writes chunks until the client goes away or the server stops.
void endless(httplib::Response& res) {
  // The library calls the provider again for as long as it returns true. The result of write is
  // passed on, so a client that has gone away ends the loop.
  res.set_chunked_content_provider("application/octet-stream", [](std::size_t, httplib::DataSink& sink) {
    // The first line is complete within the first chunk. With 18 bytes of text and 4096 of padding
    // a chunk is 4114 bytes, so 64 of them pass a limit of 256 KiB.
    const std::string line = "{\"up\":1,\"down\":2}\n" + std::string(4096, ' ');
    return sink.write(line.data(), line.size());
  });
}

TEST(Transport, BodiesStopAtTheLimit) {
  constexpr std::size_t kLimit = 256 << 10;
  LocalServer server;
  auto& r = server.Routes();
  // A body of exactly the limit is accepted; /big, one byte longer, is not.
  r.Get("/exact", [](const auto&, auto& res) { res.set_content(std::string(kLimit, 'a'), "text/x-test"); });
  r.Get("/big", [](const auto&, auto& res) { res.set_content(std::string(kLimit + 1, 'b'), "text/x-test"); });
  r.Get("/endless", [](const auto&, auto& res) { endless(res); });
  // The limit counts the inflated bytes: the compressed body is far below 256 KiB and would pass
  // if its size on the wire were counted.
  r.Get("/bomb", [](const auto&, auto& res) {
    // A few kilobytes that inflate to 64 MiB.
    res.set_content(devservice::GzipCompress(std::string(64 << 20, '\0')), "application/octet-stream");
    res.set_header("Content-Encoding", "gzip");
  });
  server.Start();

  const Client client{10s, "", "", kLimit, true};
  auto exact = Fetch(bg, client, {"GET", server.URL() + "/exact", {}, ""});
  ASSERT_TRUE(exact) << exact.error().Message();
  EXPECT_FALSE(exact->BodyErr);
  EXPECT_EQ(exact->Body.size(), kLimit);

  for (const char* path : {"/big", "/endless", "/bomb"}) {
    SCOPED_TRACE(path);
    auto got = Fetch(bg, client, {"GET", server.URL() + path, {}, ""});
    ASSERT_TRUE(got) << got.error().Message();  // the headers were fine
    EXPECT_EQ(got->StatusCode, 200);
    ASSERT_TRUE(got->BodyErr);
    EXPECT_EQ(got->BodyErr->Message(), "response too large");
    EXPECT_EQ(kindOf(*got->BodyErr), Failure::TooLarge);
    // What was read before the stop may be kept, but never more than the limit.
    EXPECT_LE(got->Body.size(), kLimit);
  }
}

TEST(Transport, StreamsInOrderAndStopsWhenTheSinkHasEnough) {
  LocalServer server;
  std::string payload;
  // The numbers rise, so a lost, repeated or swapped chunk changes the text. The payload is
  // 108,890 bytes: 88,890 digits and 20,000 commas.
  for (int i = 0; i < 20000; ++i) payload += std::to_string(i) + ",";
  server.Routes().Get("/data", [&](const auto&, auto& res) { res.set_content(payload, "text/x-test"); });
  server.Routes().Get("/traffic", [](const auto&, auto& res) { endless(res); });
  server.Start();

  Head head;
  std::string streamed;
  std::int64_t lastReceived = 0, lastTotal = 0;
  // The three callbacks take the head, each piece of the body, and the progress. The head callback
  // can end the stream with an error status, the second one asks for more data with Next::More.
  const Sink sink{[&](const Head& h) -> base::Status {
                    head = h;
                    return {};
                  },
                  [&](std::string_view chunk) -> base::Result<Next> {
                    streamed.append(chunk);
                    return Next::More;
                  },
                  [&](std::int64_t received, std::int64_t total) {
                    // Progress may repeat a value but must not go back.
                    EXPECT_GE(received, lastReceived);
                    lastReceived = received;
                    lastTotal = total;
                  }};
  auto st = Stream(bg, Client{}, {"GET", server.URL() + "/data", {}, ""}, sink);
  ASSERT_TRUE(st) << st.error().Message();
  EXPECT_EQ(head.StatusCode, 200);
  EXPECT_EQ(HeaderValue(head.Header, "content-type"), "text/x-test");
  EXPECT_EQ(head.ContentLength, static_cast<std::int64_t>(payload.size()));
  EXPECT_EQ(streamed, payload);
  EXPECT_EQ(lastReceived, static_cast<std::int64_t>(payload.size()));
  EXPECT_EQ(lastTotal, static_cast<std::int64_t>(payload.size()));

  // An answer that never ends is read one value at a time.
  auto first = FetchUntil(bg, Client{}, {"GET", server.URL() + "/traffic", {}, ""},
                          [](const Response& r) { return r.Body.find('\n') != std::string::npos; });
  ASSERT_TRUE(first) << first.error().Message();
  // Stopping because the predicate is satisfied is a normal end, not a body error.
  EXPECT_FALSE(first->BodyErr);
  // Compares up to the line feed, since the body also holds the padding that came in the same
  // read.
  EXPECT_EQ(first->Body.substr(0, first->Body.find('\n')), R"({"up":1,"down":2})");
}

TEST(Transport, ContextEndsAStreamPromptly) {
  LocalServer server;
  server.Routes().Get("/traffic", [](const auto&, auto& res) { endless(res); });
  server.Start();
  auto [ctx, cancel] = base::Context::WithCancel(bg);
  // Set by the head callback and read by the canceller, which run on different threads. Waiting
  // for it makes the cancellation land in the middle of the body instead of before the connection.
  std::atomic<bool> begun = false;
  std::thread canceller([&, c = cancel] {
    while (!begun) std::this_thread::sleep_for(1ms);
    c();
  });
  const auto start = std::chrono::steady_clock::now();
  // No time limit and a body limit of 2^40 bytes, so that neither can end the stream before the
  // cancellation does.
  const Client unlimited{0ms, "", "", std::size_t{1} << 40, false};
  auto st = Stream(ctx, unlimited, {"GET", server.URL() + "/traffic", {}, ""},
                   Sink{[&](const Head&) -> base::Status {
                          begun = true;
                          return {};
                        },
                        [](std::string_view) -> base::Result<Next> { return Next::More; }, nullptr});
  // Must come before the assertions: ASSERT_FALSE returns from the test on failure, and destroying
  // an unjoined thread would end the whole program.
  canceller.join();
  ASSERT_FALSE(st);
  EXPECT_TRUE(st.error().Is(base::ErrCanceled())) << st.error().Message();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);  // anti-hang bound only
}

// Replies no HTTP server gives: cut inside the headers, or not HTTP at all.
TEST(Transport, BrokenRepliesAreNetworkFailures) {
  // A reply that begins as HTTP and stops before its final headers are complete is Closed; bytes
  // that don't begin as HTTP are Network. The 100 answer is whole but interim, so the final one is
  // still missing when the connection ends.
  struct Case {
    const char* reply;
    Failure kind;
  } cases[] = {
      {"HTTP/1.1 401 Unauthorized", Failure::Closed},
      {"HTTP/1.1 401 Unauthorized\r\n", Failure::Closed},
      {"HTTP/1.1 401 Unauthorized\r\nContent-Type: application/json\r\nContent-Le", Failure::Closed},
      {"HTTP/1.1 100 Continue\r\n\r\n", Failure::Closed},
      {"SSH-2.0-OpenSSH_9.2p1 Debian-2\r\n", Failure::Network},
      {"{\"data\":[]}", Failure::Network},  // HTTP/0.9: a body without a status line
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply);
    RawServer raw(c.reply, RawServer::Ending::Close);
    auto got = Fetch(bg, Client{}, {"GET", raw.URL() + "/api/v1/profile", {}, ""});
    ASSERT_FALSE(got) << "status " << got->StatusCode;
    EXPECT_EQ(kindOf(got.error()), c.kind) << got.error().Message();
    // The text is fixed for Closed alone; for Network just the kind is checked.
    if (c.kind == Failure::Closed) {
      EXPECT_EQ(got.error().Message(), "connection closed");
    }
  }
}

TEST(Transport, UnusableRequestsSendNothing) {
  // The canned answer is a valid 200, so a request that slipped through would succeed and fail the
  // test.
  RawServer raw("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", RawServer::Ending::Close);
  // Unsupported schemes, addresses without a host, and text that would break the request's form. A
  // line break in the method or a header value would otherwise start a header line of its own, and
  // a header name can't hold a space.
  const Request cases[] = {
      {"GET", "ftp://127.0.0.1/file", {}, ""},
      {"GET", "file:///etc/passwd", {}, ""},
      {"GET", "not a URL", {}, ""},
      {"GET", "http://", {}, ""},
      {"GET\r\nX: y", raw.URL(), {}, ""},
      {"GET", raw.URL(), {{"Authorization", "Bearer t\r\nX-Injected: 1"}}, ""},
      {"GET", raw.URL(), {{"Bad Name", "v"}}, ""},
  };
  for (const auto& req : cases) {
    SCOPED_TRACE(req.Method + " " + req.URL);
    auto got = Fetch(bg, Client{}, req);
    ASSERT_FALSE(got);
    EXPECT_EQ(kindOf(got.error()), Failure::Request) << got.error().Message();
  }
  // Not even a connection is opened, so the check comes before dialling.
  EXPECT_EQ(raw.Connections(), 0);
  EXPECT_EQ(Fetch(bg, Client{}, {"GET", "ftp://127.0.0.1/", {}, ""}).error().Message(),
            "unsupported protocol scheme \"ftp\"");
}

TEST(Transport, RedirectsKeepBodiesAndCredentialsAtHome) {
  LocalServer other;  // another origin: a different port
  other.Routes().Get("/landing", [](const auto&, auto& res) { res.set_content("landed", "text/plain"); });
  other.Routes().Post("/landing", [](const auto&, auto& res) { res.set_content("posted", "text/plain"); });
  other.Start();
  LocalServer plain;
  plain.Routes().Get("/landing", [](const auto&, auto& res) { res.set_content("plain", "text/plain"); });
  plain.Start();

  // Adds the paths /301 to /308 for GET and POST, each answering with the status in its name.
  auto redirecting = [](httplib::Server& r, const std::string& to) {
    for (int status : {301, 302, 303, 307, 308}) {
      const std::string path = "/" + std::to_string(status);
      // Captures by value, because the handler outlives this call and its arguments.
      auto handler = [status, to](const httplib::Request&, httplib::Response& res) {
        res.status = status;
        res.set_header("Location", to);
      };
      r.Get(path, handler);
      r.Post(path, handler);
    }
  };
  LocalServer home;
  redirecting(home.Routes(), other.URL() + "/landing");
  // The relative Location is resolved against the request's own address and so stays on the same
  // origin. /echo returns the body it gets, which shows that a 307 carried it along.
  home.Routes().Post("/here", [](const auto& req, auto& res) {
    res.status = 307;
    res.set_header("Location", "/echo?from=" + req.path);
  });
  home.Routes().Post("/echo", [](const auto& req, auto& res) { res.set_content(req.body, "text/plain"); });
  home.Routes().Get("/loop", [](const auto&, auto& res) {
    res.status = 302;
    res.set_header("Location", "/loop");
  });
  home.Start();
  LocalServer secure(true);
  redirecting(secure.Routes(), plain.URL() + "/landing");
  secure.Start();

  // Authorization and Cookie must not reach another origin; X-Trace is an ordinary header for
  // comparison.
  const Headers secrets = {{"Authorization", "Bearer secret-token"}, {"Cookie", "s=1"}, {"X-Trace", "t1"}};
  struct Case {
    const char* label;
    Request request;
    std::string body;  // the answer's body; empty: the redirect is refused
    const char* refusal = "";
  } cases[] = {
      {"same origin keeps method and body", {"POST", home.URL() + "/here", {}, "password=pw"}, "password=pw"},
      {"GET elsewhere, without credentials", {"GET", home.URL() + "/302", secrets, ""}, "landed"},
      {"303 elsewhere drops the body", {"POST", home.URL() + "/303", secrets, "password=pw"}, "landed"},
      {"301 POST becomes a GET without body", {"POST", home.URL() + "/301", {}, "password=pw"}, "landed"},
      {"307 elsewhere with a body",
       {"POST", home.URL() + "/307", secrets, "password=pw"},
       "",
       "the request body would go to another origin"},
      {"308 elsewhere with a body",
       {"POST", home.URL() + "/308", {}, "password=pw"},
       "",
       "the request body would go to another origin"},
      {"307 elsewhere without a body", {"POST", home.URL() + "/307", secrets, ""}, "posted"},
      {"https to http", {"GET", secure.URL() + "/302", {}, ""}, "", "it leaves https"},
      {"https to http, same host", {"POST", secure.URL() + "/307", {}, ""}, "", "it leaves https"},
      {"endless", {"GET", home.URL() + "/loop", {}, ""}, "", "stopped after 10 redirects"},
  };
  // Knows the CA of the TLS server, so the https cases fail for their redirect and not for the
  // certificate.
  const Client client{10s, secure.CAFile(), "", kDefaultMaxBody, false};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // The servers keep the requests of earlier cases, so a refusal is checked against the count
    // before this one.
    const auto before = other.Requests().size() + plain.Requests().size();
    auto got = Fetch(bg, client, c.request);
    if (c.body.empty()) {
      ASSERT_FALSE(got) << got->Body;
      EXPECT_EQ(kindOf(got.error()), Failure::Redirect);
      EXPECT_THAT(got.error().Message(), HasSubstr(c.refusal));
      EXPECT_EQ(other.Requests().size() + plain.Requests().size(), before) << "sent to the other origin";
      continue;
    }
    ASSERT_TRUE(got) << got.error().Message();
    EXPECT_EQ(got->Body, c.body);
  }
  // Covers the requests of all cases at once: whatever reached the other origin came without
  // credentials and without a body.
  for (const auto& r : other.Requests()) {
    SCOPED_TRACE(r.Method + " " + r.Path);
    EXPECT_EQ(r.Headers.count("Authorization"), 0u);
    EXPECT_EQ(r.Headers.count("Cookie"), 0u);
    EXPECT_EQ(r.Body, "");
    if (r.Headers.count("X-Trace") != 0) {
      EXPECT_EQ(r.Headers.find("X-Trace")->second, "t1");
    }
  }
  // The followed cases are 302 with GET, 301 and 303 with POST, and 307 without a body.
  EXPECT_EQ(other.Requests().size(), 4u);
  EXPECT_TRUE(plain.Requests().empty());
}

}  // namespace
}  // namespace korvane::http
