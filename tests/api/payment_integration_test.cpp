/*
 * Runs payment creation against loopback servers and checks the request sent, the link returned
 * and how each failure is classified. Every failure except blank input carries a PaymentError,
 * whose Kind separates building the request, the network, the HTTP status and the content of the
 * answer. The helpers paymentError and categoryFor pull that error out of the chain for the tests.
 * Backend text reaches the visible message only after redaction, while the raw body stays in the
 * nested HTTPError.
 */
#include "api/payment.hpp"

#include <gtest/gtest.h>
#include <sched.h>

#include <thread>

#include "api/http_error.hpp"
#include "fixture.hpp"

namespace korvane::api {
namespace {

using namespace std::chrono_literals;
using testing::answer;
using testing::kAliceToken;
using testing::RawServer;
using testing::Service;

const base::Context bg = base::Context::Background();

const PaymentError& paymentError(const base::Error& e) {
  // As searches the error for this type and gives null if there is none.
  const PaymentError* pe = e.As<PaymentError>();
  if (pe == nullptr) ADD_FAILURE() << "no PaymentError in " << e.Message();
  // ADD_FAILURE records the failure without leaving the function, so a reference still has to be
  // returned. Being static, this empty object outlives the call.
  static const PaymentError none;
  return pe ? *pe : none;
}

TEST(PaymentIntegration, CreatesAPaymentWithTheTrimmedInputs) {
  Service svc;
  // All three texts carry outer blanks; the checks below show that none of them reaches the header
  // or the body.
  auto r = CreatePaymentWithToken(svc.NewClient(), bg, "  " + std::string(kAliceToken) + " ", " basic-30 ",
                                  " alice ");
  ASSERT_TRUE(r) << r.error().Message();
  EXPECT_EQ(r->OrderID, "ord-1");
  EXPECT_TRUE(ValidatePaymentURL(r->Link()));
  auto sent = svc->Requests().back();
  EXPECT_EQ(sent.Path, "/api/v1/create-payment");
  EXPECT_EQ(sent.Body, R"({"planId":"basic-30","username":"alice"})");
  EXPECT_EQ(sent.Headers["content-type"], "application/json");
  // EXPECT_TRUE keeps the header's value, and so the token, out of the failure output.
  EXPECT_TRUE(sent.Headers["authorization"] == "Bearer " + std::string(kAliceToken));
}

TEST(PaymentIntegration, BlankInputsSendNothing) {
  Service svc;
  for (auto [plan, user] : {std::pair{"   ", "alice"}, std::pair{"basic-30", ""}}) {
    auto r = CreatePaymentWithToken(svc.NewClient(), bg, kAliceToken, plan, user);
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().Is(ErrInvalidPaymentRequest()));
    // Blank input is the caller's mistake and found before any request is made, so it is reported
    // by the plain sentinel error, without a PaymentError.
    EXPECT_EQ(r.error().As<PaymentError>(), nullptr);
  }
  EXPECT_TRUE(svc->Requests().empty());
}

TEST(PaymentIntegration, EmptyTokenSendsNoAuthorizationAndNameAsTyped) {
  Service svc;
  // A token of blanks only is trimmed to nothing. The request is still sent, but without an
  // Authorization header.
  auto r = CreatePaymentWithToken(svc.NewClient(), bg, "  ", "basic-30", " Alice ");
  ASSERT_FALSE(r);
  EXPECT_EQ(paymentError(r.error()).StatusCode, 401);  // the service wants a token
  auto sent = svc->Requests().back();
  EXPECT_EQ(sent.Headers.count("authorization"), 0u);
  // The name is trimmed but keeps its capital letter, unlike at login, where it is turned to lower
  // case.
  EXPECT_EQ(sent.Body, R"({"planId":"basic-30","username":"Alice"})");
}

TEST(PaymentIntegration, UnusableAddressIsARequestFailure) {
  // The scheme is not one the client can use, so this fails while the request is built and no
  // connection is tried.
  auto r = CreatePaymentWithToken(Client{"ftp://127.0.0.1:1"}, bg, "t", "basic-30", "alice");
  ASSERT_FALSE(r);
  const PaymentError& pe = paymentError(r.error());
  EXPECT_EQ(pe.Kind, "request");
  EXPECT_EQ(r.error().Message(), "payment request error: could not build request");
  EXPECT_EQ(PaymentErrorText(nullptr), "payment request failed");
}

TEST(PaymentIntegration, AnswersAndTheirKinds) {
  struct Case {
    const char* name;
    devservice::Fault fault;
    // An empty kind marks a case that must succeed; its remaining columns are not looked at.
    std::string kind;
    int status;
    std::string message;
    std::string text;
  } cases[] = {
      {"html 502", answer(502, "<html>bad gateway</html>"), "http", 502, "", "payment http 502"},
      {"data error", answer(400, R"({"message":" ","data":{"error":"plan closed for alice"}})"), "http", 400,
       "plan closed for [redacted]", "payment http 400: plan closed for [redacted]"},
      {"data link only", answer(200, R"({"data":{"payment_link":" https://pay.example/d "}})"), "", 0, "",
       ""},
      {"no link", answer(200, R"({"order_id":"o","payment_link":"  "})"), "malformed_response", 0,
       "payment link missing", "payment response error: payment link missing"},
      {"not JSON", answer(200, "{"), "malformed_response", 0, "response JSON could not be decoded",
       "payment response error: response JSON could not be decoded"},
      {"wrong type", answer(200, R"({"payment_link":7})"), "malformed_response", 0,
       "response JSON could not be decoded", "payment response error: response JSON could not be decoded"},
  };
  Service svc;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each round replaces the fault of the one before, as the path stays the same.
    svc->SetFault("/api/v1/create-payment", c.fault);
    auto r = CreatePaymentWithToken(svc.NewClient(), bg, kAliceToken, "basic-30", "alice");
    if (c.kind.empty()) {
      ASSERT_TRUE(r) << r.error().Message();
      // The link was found under "data" and its outer blanks were removed.
      EXPECT_EQ(r->Link(), "https://pay.example/d");
      continue;
    }
    ASSERT_FALSE(r);
    const PaymentError& pe = paymentError(r.error());
    EXPECT_EQ(pe.Kind, c.kind);
    EXPECT_EQ(pe.StatusCode, c.status);
    // In the 400 case the blank "message" is passed over for data.error, and the user name passed
    // to the call, "alice", becomes [redacted].
    EXPECT_EQ(pe.Message, c.message);
    EXPECT_EQ(r.error().Message(), c.text);
    if (c.kind == "http") {
      // The raw body stays only inside the HTTPError.
      const HTTPError* he = r.error().As<HTTPError>();
      ASSERT_NE(he, nullptr);
      EXPECT_EQ(he->StatusCode, c.status);
      EXPECT_EQ(he->Body, c.fault.Body);
    }
    if (c.message == "payment link missing") {
      EXPECT_TRUE(r.error().Is(ErrPaymentLinkMissing()));
    }
  }
}

// Returns a descriptive text instead of failing when the error is of another kind, so the caller's
// EXPECT_EQ shows what came back.
std::string categoryFor(const Client& client, const base::Context& ctx = bg) {
  auto r = CreatePaymentWithToken(client, ctx, "t", "basic-30", "alice");
  if (r) return "success";
  const PaymentError* pe = r.error().As<PaymentError>();
  if (pe == nullptr || pe->Kind != "network") return "not network: " + r.error().Message();
  EXPECT_EQ(r.error().Message(), "payment network error: " + pe->NetworkCategory);
  // The cause must stay attached, since the message gives only the category.
  EXPECT_TRUE(pe->Err.has_value());
  return pe->NetworkCategory;
}

TEST(PaymentIntegration, NetworkCategoriesOnLoopback) {
  Client refused{"http://127.0.0.1:" + std::to_string(testing::ClosedPort())};
  EXPECT_EQ(categoryFor(refused), "connection_refused");

  // Reset and Close differ only in how the server ends the connection without a reply, yet they
  // must give different categories.
  RawServer reset("", RawServer::Ending::Reset);
  EXPECT_EQ(categoryFor(Client{reset.URL()}), "connection_reset");

  RawServer closed("", RawServer::Ending::Close);
  EXPECT_EQ(categoryFor(Client{closed.URL()}), "connection_closed");

  // Headers arrive, then the connection ends before the promised body.
  RawServer cut("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{\"payment", RawServer::Ending::Close);
  // The status line and headers were complete, so this counts as a failed read of the body and not
  // as a closed connection.
  EXPECT_EQ(categoryFor(Client{cut.URL()}), "response_read");

  // Cut inside the headers: no answer at all.
  RawServer cutHead("HTTP/1.1 401 Unauthorized\r\nContent-", RawServer::Ending::Close);
  EXPECT_EQ(categoryFor(Client{cutHead.URL()}), "connection_closed");

  // Something that is not HTTP answered; the request itself was fine.
  RawServer banner("SSH-2.0-OpenSSH_9.2p1 Debian-2\r\n", RawServer::Ending::Close);
  EXPECT_EQ(categoryFor(Client{banner.URL()}), "network");

  Service tls;
  Client untrusted{tls->BaseURL()};  // system roots do not know the test CA
  EXPECT_EQ(categoryFor(untrusted), "tls");
  // TLS spoken to a plain HTTP server.
  Service plain(false);
  // The URL says https but the port speaks plain HTTP, so the handshake fails.
  Client mismatch{"https://127.0.0.1:" + std::to_string(plain->Port())};
  EXPECT_EQ(categoryFor(mismatch), "tls");
}

TEST(PaymentIntegration, TimeoutsAndCancellation) {
  Service svc;
  devservice::Fault slow;
  slow.Delay = 8s;
  svc->SetFault("/api/v1/create-payment", slow);

  auto [dctx, dcancel] = base::Context::WithTimeout(bg, 200ms);
  EXPECT_EQ(categoryFor(svc.NewClient(), dctx), "timeout");

  Client impatient = svc.NewClient();
  // Applies without any deadline in the context and must end in the same category as the context's
  // own timeout.
  impatient.HTTPClient.Timeout = 200ms;  // the client's own limit
  EXPECT_EQ(categoryFor(impatient), "timeout");

  auto [cctx, cancel] = base::Context::WithCancel(bg);
  std::thread canceller([c = cancel] {
    std::this_thread::sleep_for(200ms);
    c();
  });
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(categoryFor(svc.NewClient(), cctx), "canceled");
  // Joined before the test ends, as destroying a running std::thread would terminate the process.
  canceller.join();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
}

// Name resolution inside a network namespace of our own, so that the lookup
// never leaves this machine.
TEST(PaymentIntegration, UnresolvableNameIsDNS) {
  std::string category;
  bool isolated = false;
  // unshare changes only the thread that calls it, so the lookup runs in a thread of its own and
  // the other tests keep their network.
  std::thread worker([&] {
    // Creating a namespace needs privileges that a test run may lack; isolated then stays false
    // and the test is skipped, not failed.
    if (unshare(CLONE_NEWNET) != 0) return;
    isolated = true;
    category = categoryFor(Client{"https://no-such-host.invalid"});
  });
  // After the join the results can be read without a lock.
  worker.join();
  if (!isolated) GTEST_SKIP() << "cannot create a network namespace";
  EXPECT_EQ(category, "dns");
}

}  // namespace
}  // namespace korvane::api
