#include <gtest/gtest.h>

#include "devservice/server.hpp"

namespace korvane::devservice {
namespace {

TEST(ParseFault, Table) {
  auto f = ParseFault("status=503,delay=250,gzip-noheader,malformed,body={\"a\":1,\"b\":2}");
  ASSERT_TRUE(f) << f.error().Message();
  EXPECT_EQ(f->Status, 503);
  EXPECT_EQ(f->Delay, std::chrono::milliseconds(250));
  EXPECT_EQ(f->GzipBody, Fault::Gzip::WithoutHeader);
  EXPECT_TRUE(f->Malformed);
  EXPECT_EQ(f->Body, R"({"a":1,"b":2})");
  EXPECT_EQ(ParseFault("gzip")->GzipBody, Fault::Gzip::WithHeader);
  for (const char* bad : {"status=99", "status=abc", "delay=-1", "gzipped", "status=500,,"}) {
    EXPECT_FALSE(ParseFault(bad)) << bad;
  }
}

}  // namespace
}  // namespace korvane::devservice
