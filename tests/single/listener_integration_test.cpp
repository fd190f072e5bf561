#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <random>
#include <thread>

#include "single/single.hpp"

namespace korvane::single {
namespace {

using namespace std::chrono_literals;

std::string uniqueIdentifier() {
  std::random_device rd;
  return "test.korvane." + std::to_string(getpid()) + "." + std::to_string(rd());
}

int runProbe(const std::string& identifier) {
  const pid_t pid = fork();
  if (pid == 0) {
    execl(INSTANCE_PROBE, INSTANCE_PROBE, identifier.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

template <class Pred>
bool eventually(Pred pred) {
  for (int i = 0; i < 500; ++i) {
    if (pred()) return true;
    std::this_thread::sleep_for(10ms);
  }
  return pred();
}

TEST(Listener, SecondProcessSignalsTheFirstAndExitsZero) {
  const auto id = uniqueIdentifier();
  std::atomic<int> shown{0};
  auto listener = StartListener(id, [&] { ++shown; });
  ASSERT_NE(listener, nullptr);

  EXPECT_EQ(runProbe(id), 3) << "the probe should find the first instance";
  EXPECT_TRUE(eventually([&] { return shown.load() == 1; }));

  listener->Close();
  EXPECT_TRUE(eventually([&] { return runProbe(id) == 0; })) << "after Close the port is free";
  EXPECT_EQ(shown.load(), 1);
}

TEST(Listener, PortHeldByAnotherProgram) {
  const auto id = uniqueIdentifier();
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(portNumberFor(id));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(listen(fd, 4), 0);

  // Something answers: a new client believes another instance runs.
  EXPECT_FALSE(EnsureOrSignal(id));
  // And it cannot listen there itself; that failure is silent.
  EXPECT_EQ(StartListener(id, [] {}), nullptr);
  close(fd);

  // Nothing listens: this process is the first.
  EXPECT_TRUE(EnsureOrSignal(id));
}

TEST(HandleShowCommand, RequestForms) {
  struct Case {
    std::string sent;
    bool shows;
  };
  const Case cases[] = {
      {"show\n", true},          {"SHOW\n", true},         {"  Show \t\n", true},
      {"show", true},            {"show\nhide\n", true},   {"show me\n", false},
      {"hide\n", false},         {"", false},              {"\nshow\n", false},
      {std::string(5000, 'x') + "show\n", false},
  };
  for (const auto& c : cases) {
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    ASSERT_EQ(write(pair[0], c.sent.data(), c.sent.size()), static_cast<ssize_t>(c.sent.size()));
    close(pair[0]);
    int calls = 0;
    handleShowCommand(pair[1], [&] { ++calls; });
    close(pair[1]);
    EXPECT_EQ(calls, c.shows ? 1 : 0) << testing::PrintToString(c.sent.substr(0, 40));
  }
  // No callback given: nothing happens.
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  ASSERT_EQ(write(pair[0], "show\n", 5), 5);
  close(pair[0]);
  handleShowCommand(pair[1], nullptr);
  close(pair[1]);
}

}  // namespace
}  // namespace korvane::single
