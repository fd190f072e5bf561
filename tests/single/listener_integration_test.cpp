#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "single/single.hpp"
#include "support/instance_identifier.hpp"
#include "support/lifecycle_process.hpp"

namespace korvane::single {
namespace {

using testsupport::Eventually;

// A child running the probe; stdin and stdout are the given descriptors
// (-1: inherited).
pid_t startProbe(const std::vector<std::string>& args, int in = -1, int out = -1) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (in >= 0) dup2(in, 0);
    if (out >= 0) dup2(out, 1);
    std::vector<char*> argv{const_cast<char*>(INSTANCE_PROBE)};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(INSTANCE_PROBE, argv.data());
    _exit(127);
  }
  return pid;
}

// The child's exit status; kills it and fails when it does not end in time.
int waitBounded(pid_t pid, int timeoutMs = 60000) {
  int status = 0;
  if (!Eventually([&] { return waitpid(pid, &status, WNOHANG) == pid; }, timeoutMs)) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    ADD_FAILURE() << "probe " << pid << " did not end";
    return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int runProbe(const std::string& identifier) { return waitBounded(startProbe({identifier})); }

// A connected socket to address:port, or -1.
int connectTo(int family, const char* address, std::uint16_t port) {
  const int fd = socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_storage ss{};
  socklen_t len = 0;
  if (family == AF_INET) {
    auto* a = reinterpret_cast<sockaddr_in*>(&ss);
    a->sin_family = AF_INET;
    a->sin_port = htons(port);
    inet_pton(AF_INET, address, &a->sin_addr);
    len = sizeof *a;
  } else {
    auto* a = reinterpret_cast<sockaddr_in6*>(&ss);
    a->sin6_family = AF_INET6;
    a->sin6_port = htons(port);
    inet_pton(AF_INET6, address, &a->sin6_addr);
    len = sizeof *a;
  }
  if (connect(fd, reinterpret_cast<sockaddr*>(&ss), len) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// True when the peer closes fd within timeoutMs.
bool closedByPeer(int fd, int timeoutMs) {
  pollfd p{fd, POLLIN, 0};
  if (poll(&p, 1, timeoutMs) <= 0) return false;
  char c;
  return recv(fd, &c, 1, MSG_DONTWAIT) == 0;
}

// A running listener on a fresh identifier, how often it was asked to show
// and the last request's activation token.
struct Running {
  std::string id;
  std::shared_ptr<Listener> listener;
  std::atomic<int> shown{0};
  std::mutex mu;
  std::string token;

  Running() {
    for (int i = 0; i < 20 && !listener; ++i) {
      id = testsupport::FreeInstanceIdentifier();
      listener = StartListener(id, [this](const ShowRequest& request) {
        {
          std::lock_guard lock(mu);
          token = request.activationToken;
        }
        ++shown;
      });
    }
  }
  std::string Token() {
    std::lock_guard lock(mu);
    return token;
  }
  ~Running() {
    if (listener) listener->Close();
  }
};

TEST(Listener, SecondProcessSignalsTheFirstAndExitsZero) {
  Running first;
  ASSERT_NE(first.listener, nullptr);

  EXPECT_EQ(runProbe(first.id), 3) << "the probe should find the first instance";
  EXPECT_TRUE(Eventually([&] { return first.shown.load() == 1; }));

  first.listener->Close();
  EXPECT_TRUE(Eventually([&] { return runProbe(first.id) == 0; })) << "after Close the port is free";
  EXPECT_EQ(first.shown.load(), 1);
}

// A plain socket listening on a fresh identifier's port, or -1.
int listenOnFreeIdentifier(std::string& id) {
  for (int i = 0; i < 20; ++i) {
    id = testsupport::FreeInstanceIdentifier();
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(portNumberFor(id));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && listen(fd, 4) == 0) return fd;
    close(fd);
  }
  return -1;
}

TEST(Listener, PortHeldByAnotherProgram) {
  std::string id;
  const int fd = listenOnFreeIdentifier(id);
  ASSERT_GE(fd, 0);

  // Something answers: a new client believes another instance runs.
  EXPECT_FALSE(EnsureOrSignal(id));
  // And it cannot listen there itself; that failure is silent.
  EXPECT_EQ(StartListener(id, [] {}), nullptr);
  close(fd);

  // Nothing listens: a new process is the first.
  EXPECT_EQ(runProbe(id), 0);
}

TEST(Listener, ASecondStartPassesItsActivationTokenOnASecondLine) {
  // What goes over the wire: the first line stays "show", which is all an
  // older instance reads; a token that is not well-formed is not sent.
  for (const auto& [token, sent] :
       {std::pair{std::string("kwin-{1f2e}_7:a/b=c"),
                  std::string("show\nactivation-token kwin-{1f2e}_7:a/b=c\n")},
        std::pair{std::string(), std::string("show\n")},
        std::pair{std::string("two words"), std::string("show\n")},
        std::pair{std::string(kMaxActivationTokenLength + 1, 't'), std::string("show\n")}}) {
    std::string id;
    const int fd = listenOnFreeIdentifier(id);
    ASSERT_GE(fd, 0);
    EXPECT_FALSE(EnsureOrSignal(id, token));
    const int conn = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
    ASSERT_GE(conn, 0);
    std::string got;
    char buf[512];
    for (ssize_t n; (n = recv(conn, buf, sizeof buf, 0)) > 0;) got.append(buf, static_cast<std::size_t>(n));
    close(conn);
    close(fd);
    EXPECT_EQ(got, sent) << token.substr(0, 40);
  }

  // And a listener hands the token to its callback.
  Running first;
  ASSERT_NE(first.listener, nullptr);
  EXPECT_FALSE(EnsureOrSignal(first.id, "launcher-token-1"));
  ASSERT_TRUE(Eventually([&] { return first.shown.load() == 1; }));
  EXPECT_EQ(first.Token(), "launcher-token-1");
  EXPECT_FALSE(EnsureOrSignal(first.id));
  ASSERT_TRUE(Eventually([&] { return first.shown.load() == 2; }));
  EXPECT_EQ(first.Token(), "");
}

TEST(Listener, TheFirstHoldsThePortFromTheCheckOnAndHandsItToItsListener) {
  std::string id;
  for (int i = 0; i < 20 && id.empty(); ++i) {
    id = testsupport::FreeInstanceIdentifier();
    if (!EnsureOrSignal(id) || runProbe(id) != 3) id.clear();  // someone else took the port meanwhile
  }
  ASSERT_FALSE(id.empty()) << "the checked port must turn a second process away before any listener runs";
  EXPECT_TRUE(EnsureOrSignal(id)) << "checking again keeps the same socket";

  // The request that came before the listener ran is answered by it. The
  // callback may close its own listener.
  std::atomic<int> shown{0};
  std::shared_ptr<Listener> listener;
  std::atomic<bool> started{false};
  listener = StartListener(id, [&] {
    ++shown;
    while (!started.load()) std::this_thread::yield();
    listener->Close();
  });
  ASSERT_NE(listener, nullptr);
  started = true;
  EXPECT_TRUE(Eventually([&] { return shown.load() == 1; }));
  EXPECT_TRUE(Eventually([&] { return runProbe(id) == 0; }))
      << "closed from its own callback, the port is free";
  EXPECT_EQ(shown.load(), 1);
}

TEST(Listener, FiftyStartsAtOnceMakeExactlyOnePrimary) {
  constexpr int kStarts = 50;
  const auto id = testsupport::FreeInstanceIdentifier();
  ASSERT_FALSE(id.empty());
  int gun[2], ready[2];
  ASSERT_EQ(pipe2(gun, O_CLOEXEC), 0);
  ASSERT_EQ(pipe2(ready, O_CLOEXEC), 0);
  std::vector<pid_t> pids;
  for (int i = 0; i < kStarts; ++i)
    pids.push_back(startProbe({"--race", id, std::to_string(kStarts - 1)}, gun[0], ready[1]));
  close(gun[0]);
  close(ready[1]);
  // Every probe is waiting; then all of them go at once.
  int waiting = 0;
  char buf[kStarts];
  while (waiting < kStarts) {
    pollfd p{ready[0], POLLIN, 0};
    if (poll(&p, 1, 30000) <= 0) break;
    const ssize_t n = read(ready[0], buf, sizeof buf);
    if (n <= 0) break;
    waiting += static_cast<int>(n);
  }
  EXPECT_EQ(waiting, kStarts);
  close(gun[1]);
  close(ready[0]);

  std::map<int, int> byStatus;
  for (const pid_t pid : pids) ++byStatus[waitBounded(pid)];
  EXPECT_EQ(byStatus[0], 1) << "exactly one primary, which heard every other start";
  EXPECT_EQ(byStatus[3], kStarts - 1);
  EXPECT_EQ(byStatus[4] + byStatus[5], 0) << "primaries without a listener or missing requests";
}

TEST(Listener, IdleConnectionsAreCutAndDoNotHoldUpOthers) {
  Running first;
  ASSERT_NE(first.listener, nullptr);
  const auto port = portNumberFor(first.id);
  std::vector<int> idle;
  for (int i = 0; i < 3; ++i) idle.push_back(connectTo(AF_INET, "127.0.0.1", port));
  // A half-sent request stays unanswered until its time is up.
  const int partial = connectTo(AF_INET, "127.0.0.1", port);
  ASSERT_EQ(send(partial, "sh", 2, MSG_NOSIGNAL), 2);

  EXPECT_EQ(runProbe(first.id), 3);
  EXPECT_TRUE(Eventually([&] { return first.shown.load() == 1; })) << "a request while others sit idle";
  for (const int fd : idle) {
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(closedByPeer(fd, 15000)) << "an idle connection is closed after the read limit";
    close(fd);
  }
  EXPECT_TRUE(closedByPeer(partial, 15000));
  close(partial);
  EXPECT_EQ(first.shown.load(), 1);
}

TEST(Listener, KeepsAcceptingWhenDescriptorsRunOut) {
  const auto id = testsupport::FreeInstanceIdentifier();
  ASSERT_FALSE(id.empty());
  int out[2];
  ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
  // The probe has room for a handful of connections only.
  const pid_t pid = startProbe({"--listen", id, "24"}, -1, out[1]);
  close(out[1]);
  char ready[6] = {};
  pollfd p{out[0], POLLIN, 0};
  ASSERT_GT(poll(&p, 1, 30000), 0);
  ASSERT_EQ(read(out[0], ready, sizeof ready), 6);
  close(out[0]);

  std::vector<int> idle;
  for (int i = 0; i < 40; ++i) idle.push_back(connectTo(AF_INET, "127.0.0.1", portNumberFor(id)));
  // Queued behind connections that cannot be taken yet; served once the
  // idle ones are cut.
  EXPECT_EQ(runProbe(id), 3);
  EXPECT_EQ(waitBounded(pid), 0) << "the request after the descriptors ran out was not answered";
  for (const int fd : idle) close(fd);
}

TEST(Listener, OnlyOnLoopback) {
  Running first;
  ASSERT_NE(first.listener, nullptr);
  const auto port = portNumberFor(first.id);
  // 127.0.0.2 reaches any socket bound to all IPv4 addresses; ::1 any
  // bound to all IPv6 ones.
  for (const auto& [family, address] : {std::pair{AF_INET, "127.0.0.2"}, std::pair{AF_INET6, "::1"}}) {
    const int fd = connectTo(family, address, port);
    EXPECT_LT(fd, 0) << address;
    if (fd >= 0) close(fd);
  }
  const int fd = connectTo(AF_INET, "127.0.0.1", port);
  EXPECT_GE(fd, 0);
  close(fd);
}

TEST(HandleShowCommand, RequestForms) {
  struct Case {
    std::string sent;
    bool shows;
    std::string token;
  };
  const std::string longest(kMaxActivationTokenLength, 'k');
  const Case cases[] = {
      {"show\n", true, ""},
      {"SHOW\n", true, ""},
      {"  Show \t\n", true, ""},
      {"show", true, ""},
      {"show\nhide\n", true, ""},
      {"show me\n", false, ""},
      {"hide\n", false, ""},
      {"", false, ""},
      {"\nshow\n", false, ""},
      {std::string(5000, 'x') + "show\n", false, ""},
      // The activation token on the second line, checked.
      {"show\nactivation-token gnome-shell/Korvane/1-2_TIME3\n", true, "gnome-shell/Korvane/1-2_TIME3"},
      {"show\r\n  activation-token   {1f2e-9a}  \r\n", true, "{1f2e-9a}"},
      {"show\nactivation-token " + longest, true, longest},
      {"show\nactivation-token " + longest + "k\n", true, ""},
      {"show\nactivation-token two words\n", true, ""},
      {"show\nactivation-token ab\x01"
       "c\n",
       true, ""},
      {"show\nactivation-token caf\xc3\xa9\n", true, ""},
      {"show\nactivation-token \n", true, ""},
      {"show\nactivation-tokenabc\n", true, ""},
      {"show\nACTIVATION-TOKEN abc\n", true, ""},
      {"show\n\nactivation-token abc\n", true, ""},
      {"show\nactivation-token " + std::string(5000, 'k') + "\n", true, ""},
      {"hide\nactivation-token abc\n", false, ""},
  };
  for (const auto& c : cases) {
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    ASSERT_EQ(write(pair[0], c.sent.data(), c.sent.size()), static_cast<ssize_t>(c.sent.size()));
    close(pair[0]);
    int calls = 0;
    std::string token = "none";
    handleShowCommand(pair[1], [&](const ShowRequest& request) {
      ++calls;
      token = request.activationToken;
    });
    close(pair[1]);
    const auto shown = testing::PrintToString(c.sent.substr(0, 60));
    EXPECT_EQ(calls, c.shows ? 1 : 0) << shown;
    if (c.shows) {
      EXPECT_EQ(token, c.token) << shown;
    }
  }
  // No callback given: nothing happens.
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  ASSERT_EQ(write(pair[0], "show\n", 5), 5);
  close(pair[0]);
  handleShowCommand(pair[1], ShowHandler());
  close(pair[1]);
}

TEST(HandleShowCommand, ASenderThatStaysSilentIsGivenUpOn) {
  // The sender keeps its end open: the read ends at the limit with what came.
  for (const auto& [sent, shows] : {std::pair{std::string(), false}, std::pair{std::string("show"), true}}) {
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    ASSERT_EQ(write(pair[0], sent.data(), sent.size()), static_cast<ssize_t>(sent.size()));
    std::atomic<int> calls{0};
    std::atomic<bool> done{false};
    std::thread reader([&, fd = pair[1]] {
      handleShowCommand(fd, [&] { ++calls; });
      done = true;
    });
    EXPECT_TRUE(Eventually([&] { return done.load(); }, 15000)) << "the read has no time limit";
    close(pair[0]);  // lets a reader without a limit go
    reader.join();
    close(pair[1]);
    EXPECT_EQ(calls.load(), shows ? 1 : 0) << sent;
  }
}

}  // namespace
}  // namespace korvane::single
