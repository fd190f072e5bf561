#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <future>
#include <string>
#include <vector>

#include "lifecycle/exec.hpp"
#include "lifecycle/supervisor.hpp"
#include "support/engine_process.hpp"
#include "support/lifecycle_process.hpp"
#include "support/temp_dir.hpp"

extern char** environ;

namespace korvane::lifecycle {
namespace {

using testsupport::TempDir;
using testsupport::WriteScript;

std::string drain(int fd) {
  std::string out;
  char buf[4096];
  ssize_t n;
  while ((n = ::read(fd, buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
  return out;
}

std::size_t count(const std::string& text, const std::string& needle) {
  std::size_t n = 0;
  for (auto pos = text.find(needle); pos != std::string::npos; pos = text.find(needle, pos + 1)) ++n;
  return n;
}

// Runs Supervisor with the given control input and captures its two streams.
struct SupervisorRun {
  int code = -1;
  bool handled = false;
  std::string out, err;
};

SupervisorRun runSupervisor(std::vector<std::string> args, int control,
                            const std::function<void()>& whileRunning = {}) {
  int out[2], err[2];
  EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
  EXPECT_EQ(::pipe2(err, O_CLOEXEC), 0);
  auto outText = std::async(std::launch::async, drain, out[0]);
  auto errText = std::async(std::launch::async, drain, err[0]);
  auto result = std::async(std::launch::async, [&] { return Supervisor(args, control, out[1], err[1]); });
  if (whileRunning) whileRunning();
  SupervisorResult r = result.get();
  ::close(out[1]);
  ::close(err[1]);
  SupervisorRun run{r.exitCode, r.handled, outText.get(), errText.get()};
  ::close(out[0]);
  ::close(err[0]);
  return run;
}

class SupervisorTest : public ::testing::Test {
 protected:
  void SetUp() override { fdsBefore_ = testsupport::CountOpenFds(); }
  void TearDown() override {
    EXPECT_EQ(testsupport::CountOpenFds(), fdsBefore_) << "descriptor leaked";
    EXPECT_TRUE(testsupport::Eventually([] { return testsupport::ChildPids().empty(); }, 2000))
        << "a child process was left";
  }

  std::string engine(const std::string& body) { return WriteScript(dir_.Path(), "engine", body).string(); }
  std::string file(const std::string& name) { return (dir_ / name).string(); }
  std::string read(const std::string& name) {
    return std::filesystem::exists(dir_ / name) ? dir_.Read(name) : std::string();
  }

  TempDir dir_;
  int fdsBefore_ = 0;
  int keepOpen_ = -1;
};

TEST_F(SupervisorTest, OtherFirstArgumentsAreTheClientRole) {
  for (const auto& args : std::vector<std::vector<std::string>>{{}, {"--logs"}, {"x", kSupervisorFlag}}) {
    auto r = Supervisor(args, -1, -1, -1);
    EXPECT_FALSE(r.handled);
    EXPECT_EQ(r.exitCode, 0);
  }
}

TEST_F(SupervisorTest, RefusesWithoutAUsableLivePipe) {
  const std::string eng = engine("touch " + file("ran"));
  struct Case {
    const char* name;
    std::function<int()> control;  // the descriptor handed over (Supervisor closes it)
    std::vector<std::string> args;
    std::string line;
  };
  auto closedPipe = [] {
    int p[2];
    EXPECT_EQ(::pipe2(p, O_CLOEXEC), 0);
    ::close(p[1]);
    return p[0];
  };
  auto pipeWithByte = [] {
    int p[2];
    EXPECT_EQ(::pipe2(p, O_CLOEXEC), 0);
    EXPECT_EQ(::write(p[1], "x", 1), 1);
    ::close(p[1]);
    return p[0];
  };
  auto openPipe = [this] {
    int p[2];
    EXPECT_EQ(::pipe2(p, O_CLOEXEC), 0);
    keepOpen_ = p[1];
    return p[0];
  };
  const Case cases[] = {
      {"null device",
       [] { return ::open("/dev/null", O_RDONLY); },
       {kSupervisorFlag, eng},
       "supervisor cancellation pipe unavailable"},
      {"terminal",
       [] {
         int fd = ::posix_openpt(O_RDWR | O_NOCTTY);
         return fd;
       },
       {kSupervisorFlag, eng},
       "supervisor cancellation pipe unavailable"},
      {"client gone before launch", closedPipe, {kSupervisorFlag, eng}, "supervisor canceled before launch"},
      {"stop byte before launch", pipeWithByte, {kSupervisorFlag, eng}, "supervisor canceled before launch"},
      {"flag only", openPipe, {kSupervisorFlag}, "supervisor: missing executable"},
      {"engine cannot start",
       openPipe,
       {kSupervisorFlag, file("missing")},
       "fork/exec " + file("missing") + ": No such file or directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int fd = c.control();
    ASSERT_GE(fd, 0);
    SupervisorRun r = runSupervisor(c.args, fd);
    if (c.args.size() == 1) ::close(fd);  // flag-only returns before supervise takes it
    if (keepOpen_ >= 0) {
      ::close(keepOpen_);
      keepOpen_ = -1;
    }
    EXPECT_TRUE(r.handled);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, c.line + "\n");
    EXPECT_EQ(count(r.err, kSupervisorMarker), 0u);
    EXPECT_FALSE(std::filesystem::exists(dir_ / "ran")) << "the engine must never run";
  }
}

TEST_F(SupervisorTest, EngineEndingByItselfPassesItsStatus) {
  struct Case {
    const char* name;
    std::string body;
    int code;
  };
  const Case cases[] = {
      {"clean exit", "echo out-line; echo err-line >&2; exit 0", 0},
      {"exit status 2", "echo out-line; echo err-line >&2; exit 2", 2},
      {"killed by a signal", "echo out-line; echo err-line >&2; kill -KILL $$", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int p[2];
    ASSERT_EQ(::pipe2(p, O_CLOEXEC), 0);
    // The client still holds its end: only the engine's end may end the run.
    SupervisorRun r = runSupervisor({kSupervisorFlag, engine(c.body)}, p[0]);
    ::close(p[1]);
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.out, "out-line\n");
    EXPECT_EQ(count(r.err, std::string(kSupervisorMarker) + "\n"), 1u) << r.err;
    EXPECT_NE(r.err.find("err-line"), std::string::npos);
  }
}

TEST_F(SupervisorTest, ClosedPipeStopsTheEngine) {
  struct Case {
    const char* name;
    std::string trap;
    int code;
  };
  // The engine notes every SIGTERM it sees, then exits or ignores it.
  const Case cases[] = {
      {"engine exits on SIGTERM with its status", "echo term >> " + file("log") + "; exit 7", 7},
      {"engine ignoring SIGTERM is killed", "echo term >> " + file("log"), 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(dir_ / "log");
    std::filesystem::remove(dir_ / "up");
    const std::string eng = engine(testsupport::TrapThenIdle(c.trap) + "touch " + file("up") + "\nidle");
    int p[2];
    ASSERT_EQ(::pipe2(p, O_CLOEXEC), 0);
    SupervisorRun r = runSupervisor({kSupervisorFlag, eng}, p[0], [&] {
      ASSERT_TRUE(testsupport::Eventually([&] { return std::filesystem::exists(dir_ / "up"); }));
      ::close(p[1]);
    });
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(read("log"), "term\n") << "SIGTERM comes first, once";
    EXPECT_EQ(count(r.err, kSupervisorMarker), 1u);
  }
}

// A real client process that launched the engine through the supervisor is
// killed outright: its pipe end closes with it and the engine is stopped.
TEST_F(SupervisorTest, KilledClientStopsTheEngine) {
  // Orphans come to this process, so the supervisor can be reaped here.
  ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  const std::string eng = engine(testsupport::TrapThenIdle("echo stopped > " + file("stopped") + "; exit 0") +
                                 "echo $PPID > " + file("supervisor.pid") + ".tmp; mv " +
                                 file("supervisor.pid") + ".tmp " + file("supervisor.pid") + "\nidle");
  int out[2];
  ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  std::string helper = KORVANE_LIFECYCLE_HELPER;
  std::vector<char*> argv = {helper.data(), const_cast<char*>("client"), const_cast<char*>(eng.c_str()),
                             nullptr};
  pid_t client = -1;
  ASSERT_EQ(::posix_spawn(&client, helper.c_str(), &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  char buf[6] = {};
  EXPECT_EQ(::read(out[0], buf, 6), 6);
  ::close(out[0]);
  EXPECT_EQ(std::string(buf, 6), "ready\n");
  ASSERT_TRUE(testsupport::Eventually([&] { return std::filesystem::exists(dir_ / "supervisor.pid"); }));
  const pid_t supervisor = std::stoi(dir_.Read("supervisor.pid"));

  ASSERT_EQ(::kill(client, SIGKILL), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(client, &status, 0), client);
  EXPECT_TRUE(WIFSIGNALED(status));

  EXPECT_TRUE(testsupport::Eventually([&] { return std::filesystem::exists(dir_ / "stopped"); }))
      << "the engine never got SIGTERM";
  int supStatus = -1;
  EXPECT_TRUE(
      testsupport::Eventually([&] { return ::waitpid(supervisor, &supStatus, WNOHANG) == supervisor; }));
  EXPECT_TRUE(WIFEXITED(supStatus));
  EXPECT_EQ(WEXITSTATUS(supStatus), 0);
  // Reap the orphaned sleeps of the engine's loop, if any were left to us.
  testsupport::Eventually([] { return ::waitpid(-1, nullptr, WNOHANG) < 0 && errno == ECHILD; }, 2000);
  ::prctl(PR_SET_CHILD_SUBREAPER, 0);
}

// The supervisor itself is killed outright (by root, or by the kernel when
// memory runs out): it cannot stop its engine, so the kernel tells the engine.
TEST_F(SupervisorTest, KilledSupervisorTakesItsEngineAlong) {
  // Orphans come to this process, so the engine can be reaped here. Whatever
  // is still running when the test ends, early or not, is killed and reaped.
  struct Leftovers {
    pid_t client = -1;
    pid_t engine = -1;
    ~Leftovers() {
      if (client > 0) ::kill(client, SIGKILL);
      if (engine > 0) ::kill(engine, SIGKILL);
      testsupport::Eventually([] { return ::waitpid(-1, nullptr, WNOHANG) < 0 && errno == ECHILD; }, 2000);
      ::prctl(PR_SET_CHILD_SUBREAPER, 0);
    }
  } left;
  ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  const std::string pids = file("pids");
  const std::string eng = engine(testsupport::TrapThenIdle("echo stopped > " + file("stopped") + "; exit 0") +
                                 "echo $$ $PPID > " + pids + ".tmp; mv " + pids + ".tmp " + pids + "\nidle");
  int out[2];
  ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  std::string helper = KORVANE_LIFECYCLE_HELPER;
  std::vector<char*> argv = {helper.data(), const_cast<char*>("client"), const_cast<char*>(eng.c_str()),
                             nullptr};
  const int spawned = ::posix_spawn(&left.client, helper.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  char buf[6] = {};
  const ssize_t got = spawned == 0 ? ::read(out[0], buf, 6) : -1;
  ::close(out[0]);
  ASSERT_EQ(spawned, 0);
  ASSERT_EQ(got, 6);
  ASSERT_EQ(std::string(buf, 6), "ready\n");
  ASSERT_TRUE(testsupport::Eventually([&] { return std::filesystem::exists(dir_ / "pids"); }));
  pid_t supervisor = -1;
  ASSERT_EQ(std::sscanf(dir_.Read("pids").c_str(), "%d %d", &left.engine, &supervisor), 2);

  ASSERT_EQ(::kill(supervisor, SIGKILL), 0);
  int engineStatus = -1;
  ASSERT_TRUE(testsupport::Eventually([&] {
    return ::waitpid(left.engine, &engineStatus, WNOHANG) == left.engine;
  })) << "the engine outlived its supervisor";
  left.engine = -1;
  EXPECT_TRUE(WIFEXITED(engineStatus) && WEXITSTATUS(engineStatus) == 0) << "it was stopped by SIGTERM";
  EXPECT_TRUE(std::filesystem::exists(dir_ / "stopped"));

  // The client sees its privileged process end and carries on.
  int status = -1;
  ASSERT_TRUE(
      testsupport::Eventually([&] { return ::waitpid(left.client, &status, WNOHANG) == left.client; }));
  left.client = -1;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
}  // namespace korvane::lifecycle
