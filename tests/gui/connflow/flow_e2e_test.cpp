// A connect through a real server: the development engine speaks VLESS to
// Debian's v2ray on loopback, a page comes back through the local HTTP port,
// and the statistics poll sees it.
#include "base/context.hpp"
#include "base/tasks.hpp"
#include "flow_world.hpp"
#include "gui/connflow/traffic_loop.hpp"
#include "support/devengine_peers.hpp"

namespace korvane::connflow {
namespace {

using testsupport::WaitUntil;

// Given both to the server's inbound and to the share link, so the two sides agree on the user.
const char* kUuid = "5f3c9a41-2b7e-4c0d-8e6f-1a2b3c4d5e6f";

// Adds a v2ray server to the flow fixture. The server must be up before a link can be made,
// because link() needs the port it listens on.
class FlowThroughServer : public FlowWorld {
 protected:
  void SetUp() override {
    FlowWorld::SetUp();
    in_ = {"vless", "tcp", false, kUuid};
    server_ = std::make_unique<testsupport::V2rayServer>(in_, peerDir_, nullptr);
    // A failed ASSERT in SetUp makes gtest skip the test body, so no test runs without its server.
    ASSERT_TRUE(server_->Ok()) << "v2ray did not start";
    peers.insert(server_->Process()->Pid());
  }
  // The base goes first, so the server is still there while the flow's side is taken down.
  void TearDown() override {
    FlowWorld::TearDown();
    server_.reset();
  }
  std::string link() const { return testsupport::ShareLink(in_, server_->Port(), kUuid); }

  // Declared before server_, which is built with it: members are destroyed in reverse order, so
  // the directory outlives the server.
  testsupport::TempDir peerDir_;
  testsupport::V2rayInbound in_;
  std::unique_ptr<testsupport::V2rayServer> server_;
};

TEST_F(FlowThroughServer, APageComesBackThroughTheHttpPortAndTheStatisticsSeeIt) {
  testsupport::PageServer web(256 * 1024);
  const std::string id = selectServer(link());
  makeFlow([](FlowOptions& o) { o.StatsPeriod = 200ms; });
  auto r = connect(id);
  ASSERT_TRUE(r) << r.error().Message();
  // The ports belong to this run, so they are read from the snapshot after the connect has
  // succeeded.
  const engine::RunSnapshot run = engine->Snapshot();
  ASSERT_EQ(gsettings("org.gnome.system.proxy.http", "port"), std::to_string(run.HTTPPort));
  // Samples must arrive before any page is fetched; that shows the poll is running by itself.
  ASSERT_TRUE(rec.WaitFor([&] { return !rec.stats.empty(); })) << "no statistics while connected";

  // The proxy is named to curl explicitly, so the fetch tests the engine's port and not the
  // desktop setting.
  auto fetched =
      testsupport::CurlFetch({"-x", "http://127.0.0.1:" + std::to_string(run.HTTPPort)}, web.Url());
  EXPECT_EQ(fetched.exitStatus, 0) << fetched.output << server_->Output();
  // A plain comparison under EXPECT_TRUE prints only the size on failure, not the whole page.
  EXPECT_TRUE(fetched.body == web.Page()) << fetched.body.size() << " bytes";
  // At least the page's size, not exactly: other bytes on the connection may count too.
  EXPECT_TRUE(rec.WaitFor([&] { return rec.stats.back().DownloadTotal >= int64_t(web.Page().size()); }))
      << "the download total never grew by the page";

  // The endpoint wants the run's secret: the poll only got in because it
  // sends it.
  const std::string addr = "127.0.0.1:" + std::to_string(run.StatsPort);
  auto anonymous = traffic::fetchTrafficStats(base::Context::Background(), addr, "");
  ASSERT_FALSE(anonymous);
  EXPECT_EQ(anonymous.error().Message().rfind("http 401", 0), 0u) << anonymous.error().Message();

  DoneWaiter done;
  ASSERT_TRUE(flow->Disconnect(done.Callback()));
  ASSERT_TRUE(done.Wait());
  EXPECT_EQ(proxyMode(), "'none'");
  const std::size_t samples = rec.StatsCount();
  std::this_thread::sleep_for(600ms);  // three periods
  EXPECT_EQ(rec.StatsCount(), samples) << "statistics went on after the disconnect";
}

// The poll on its own: a restart leaves one loop, an empty address none.
TEST_F(FlowThroughServer, OneLoopAtATimeAndNoneWithoutAnAddress) {
  // The engine is started directly and no flow is made, so the loops below are the only readers.
  ASSERT_TRUE(engine->Start(link(), 0, 0, engine::Mode::Proxy));
  const engine::RunSnapshot run = engine->Snapshot();
  const std::string addr = "127.0.0.1:" + std::to_string(run.StatsPort);

  // The mutex and the map are declared outside the block that holds the group, so they outlive the
  // loops whose sinks write to them.
  std::mutex mu;
  std::map<int, int> reads;  // loop number -> reads delivered
  // The loop number is captured by value because the parameter is gone once sinkFor returns; the
  // mutex and the map are captured by reference.
  auto sinkFor = [&](int loop) {
    return [&, loop](const traffic::TrafficStats&) {
      std::lock_guard lock(mu);
      ++reads[loop];
    };
  };
  auto count = [&](int loop) {
    std::lock_guard lock(mu);
    // Indexing the map adds a zero for an unknown loop, so a loop that never read counts as 0.
    return reads[loop];
  };
  {
    base::TaskGroup group;
    TrafficLoop loop;
    ASSERT_TRUE(loop.Start(group, addr, run.StatsSecret, sinkFor(1), 50ms));
    ASSERT_TRUE(WaitUntil([&] { return count(1) > 0; }));
    // A second Start on the same object replaces the first loop; both use one group, which is how
    // a leftover would show.
    ASSERT_TRUE(loop.Start(group, addr, run.StatsSecret, sinkFor(2), 50ms));
    ASSERT_TRUE(WaitUntil([&] { return count(2) > 2; }));
    const int first = count(1);
    // Four periods of 50 ms, enough for a surviving first loop to be noticed.
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(count(1), first) << "the first loop still reads";
    // Awaited, because the replaced task may need a moment to leave the group.
    EXPECT_TRUE(WaitUntil([&] { return group.Running() == 1; }));

    // The refused start still ends loop 2, so afterwards the group is empty and not merely without
    // a third loop.
    EXPECT_FALSE(loop.Start(group, "", run.StatsSecret, sinkFor(3), 50ms));
    EXPECT_FALSE(loop.Running());
    EXPECT_TRUE(WaitUntil([&] { return group.Running() == 0; })) << "a loop runs without an address";
    EXPECT_EQ(count(3), 0);
  }
  engine->Stop();
}

}  // namespace
}  // namespace korvane::connflow
