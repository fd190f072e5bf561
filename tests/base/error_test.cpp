#include "base/error.hpp"

#include <gtest/gtest.h>

#include "base/context.hpp"
#include "base/format.hpp"

namespace korvane::base {
namespace {

struct StatusDetail {  // a typed detail for the tests
  int code;
};

TEST(Error, WrapPutsCauseTextWhereTheVerbStands) {
  const Error cause("boom");
  EXPECT_EQ(Error::Wrap("parse link: %w", cause).Message(), "parse link: boom");
  EXPECT_EQ(Error::Wrap("start (%w) now", cause).Message(), "start (boom) now");
  EXPECT_EQ(Error::Wrap("no verb", cause).Message(), "no verb: boom");
}

TEST(Error, JoinSeparatesWithLineFeedAndKeepsBothReachable) {
  const Error a("first");
  const Error b = Error::WithDetail("second", StatusDetail{503});
  const Error joined = Error::Join(a, b);
  EXPECT_EQ(joined.Message(), "first\nsecond");
  EXPECT_TRUE(joined.Is(a));
  ASSERT_NE(joined.As<StatusDetail>(), nullptr);
  EXPECT_EQ(joined.As<StatusDetail>()->code, 503);
}

TEST(Error, FixedErrorsKeepIdentityThroughWrapsButNotByText) {
  const Error wrapped = Error::Wrap("outer: %w", Error::Wrap("inner: %w", ErrCanceled()));
  EXPECT_TRUE(wrapped.Is(ErrCanceled()));
  EXPECT_FALSE(wrapped.Is(ErrDeadlineExceeded()));
  EXPECT_FALSE(Error("context canceled").Is(ErrCanceled()));
  const Error copy = ErrCanceled();
  EXPECT_TRUE(copy.Is(ErrCanceled()));
}

TEST(Error, TypedDetailFoundDeepInChainOrAbsent) {
  const Error typed = Error::WithDetail("http 500", StatusDetail{500});
  const Error chain = Errorf("get profile: %w", Error::Wrap("request: %w", typed));
  EXPECT_EQ(chain.Message(), "get profile: request: http 500");
  ASSERT_NE(chain.As<StatusDetail>(), nullptr);
  EXPECT_EQ(chain.As<StatusDetail>()->code, 500);
  EXPECT_EQ(Error("plain").As<StatusDetail>(), nullptr);
  EXPECT_EQ(chain.As<int>(), nullptr);
}

TEST(Format, VerbsTable) {
  struct Case {
    std::string got, want;
  };
  const Error e("bad");
  const Case cases[] = {
      {Fmt("asset not found: %s", "img/x.png"), "asset not found: img/x.png"},
      {Fmt("%d/%v", 42, -7), "42/-7"},
      {Fmt("%q", std::string("a\"b\n")), "\"a\\\"b\\n\""},
      {Fmt("%02d:%02d", 5, 7), "05:07"},
      {Fmt("%.2f", 12.5), "12.50"},
      {Fmt("%x", 255), "ff"},
      {Fmt("%x", std::string("\x01\xab")), "01ab"},
      {Fmt("100%% %v", true), "100% true"},
      {Fmt("err: %v", e), "err: bad"},
      {Fmt("%s and %s", "one"), "one and %!s(MISSING)"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(Format, ErrorfKeepsTheWrappedCause) {
  const Error cause = ErrDeadlineExceeded();
  const Error e = Errorf("step %d: %w", 3, cause);
  EXPECT_EQ(e.Message(), "step 3: context deadline exceeded");
  EXPECT_TRUE(e.Is(ErrDeadlineExceeded()));
  EXPECT_FALSE(Errorf("no cause %v", cause).Is(ErrDeadlineExceeded()));
}

}  // namespace
}  // namespace korvane::base

namespace korvane::base {
namespace {

TEST(Error, DetailWithCauseKeepsBothReachable) {
  const Error cause = Error::Wrap("dial: %w", ErrDeadlineExceeded());
  const Error e = Error::WithDetail("payment failed", StatusDetail{7}, cause);
  EXPECT_EQ(e.Message(), "payment failed");
  ASSERT_NE(e.As<StatusDetail>(), nullptr);
  EXPECT_EQ(e.As<StatusDetail>()->code, 7);
  EXPECT_TRUE(e.Is(ErrDeadlineExceeded()));
  ASSERT_EQ(e.Unwrap().size(), 1u);
  EXPECT_EQ(e.Unwrap()[0].Message(), "dial: context deadline exceeded");
}

}  // namespace
}  // namespace korvane::base
