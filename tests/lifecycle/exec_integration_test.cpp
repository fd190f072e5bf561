/*
 * Runs real child processes through Exec, with shell scripts as engines and a helper program in
 * place of the client's own executable. A typical test plans a launch, starts it, watches the
 * shared Output and the Done signal, then calls Terminate and after it Cleanup, which refuses a
 * process that is still alive. The fixture records launched processes and checks at the end that
 * no child or descriptor is left. The privileged tests add a fake tool on the PATH and treat a
 * file as the network interface. The PrepareLinux test starts no process and passes in its answers
 * as functions.
 */
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "base/format.hpp"
#include "lifecycle/exec.hpp"
#include "support/engine_process.hpp"
#include "support/lifecycle_process.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"
#include "utils/privilege.hpp"

extern char** environ;

namespace korvane::lifecycle {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using testsupport::TempDir;
using testsupport::WriteScript;

// The plans launched here carry this owner. RefusalsAndFailures asks with {4, 8}, so a difference
// in the second number alone must be enough for a refusal.
constexpr Owner kOwner{4, 7};

// Callers pass the result straight into a call and have no place for the cancel function, so it is
// stored here. The list is per thread and therefore needs no lock.
base::Context withTimeout(std::chrono::milliseconds d) {
  static thread_local std::vector<base::CancelFunc> keep;  // ended by their deadline
  auto [ctx, cancel] = base::Context::WithTimeout(base::Context::Background(), d);
  keep.push_back(cancel);
  return ctx;
}

// Gives each test its own directory, config file and Output. Processes started through launch()
// are remembered, so TearDown can end them even when an assertion left the test early.
class ExecTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Taken before the test opens anything, as TearDown expects to come back to exactly this
    // number.
    fdsBefore_ = testsupport::CountOpenFds();
    config_ = (dir_ / "config.json").string();
    std::ofstream(config_) << "{}";
  }
  void TearDown() override {
    for (auto& p : launched_) {
      // A survivor fails the test but is still ended, so it can't disturb the child and descriptor
      // counts of the tests after it.
      if (!p->Done().HasFired()) {
        ADD_FAILURE() << "a process outlived its test";
        (void)Exec().Terminate(withTimeout(5000ms), p, launchFor(p));
      }
    }
    // Both counts are polled for up to two seconds, because reaping and closing may finish
    // slightly after the test body.
    EXPECT_TRUE(testsupport::Eventually([] { return testsupport::ChildPids().empty(); }, 2000))
        << "a child process was left";
    EXPECT_TRUE(testsupport::Eventually([&] { return testsupport::CountOpenFds() == fdsBefore_; }, 2000))
        << "descriptor leaked: " << testsupport::CountOpenFds() << " != " << fdsBefore_;
  }

  // Ignores its argument and returns the last plan. That is enough to pass the ownership check for
  // earlier processes too, since they share kOwner.
  PreparedLaunch launchFor(const ProcessPtr&) const { return last_; }

  // Without an interface name this is a proxy plan. With one, it is a tun plan that requires
  // privilege and becomes ready when that interface appears. The script is written under the same
  // name each time, so a second plan in one test reuses the path of the first.
  PreparedLaunch plan(const std::string& engineBody, std::string tun = "", std::string helper = "") {
    PreparedLaunch l;
    l.Plan.Owner = kOwner;
    l.Plan.Mode = tun.empty() ? "proxy" : "tun";
    l.Plan.Command.Path = WriteScript(dir_.Path(), "engine", engineBody).string();
    l.Plan.ConfigPath = config_;
    // Has to read tun before the next statement moves the string away.
    l.Plan.RequiresPrivilege = !tun.empty();
    l.Plan.Readiness.TUNInterface = std::move(tun);
    l.Helper = std::move(helper);
    last_ = l;
    return l;
  }

  // Returns null after a failed launch, so callers assert on the result before they use it.
  ProcessPtr launch(const Exec& exec, const PreparedLaunch& l,
                    const base::Context& ctx = base::Context::Background()) {
    auto p = exec.Launch(ctx, output_, l);
    // An ASSERT can't be used in a function that returns a value, hence EXPECT and the explicit
    // return.
    EXPECT_TRUE(p) << p.error().Message();
    if (!p) return nullptr;
    launched_.push_back(*p);
    return *p;
  }

  TempDir dir_;
  std::string config_;
  std::shared_ptr<Output> output_ = std::make_shared<Output>();
  std::vector<ProcessPtr> launched_;
  PreparedLaunch last_;
  int fdsBefore_ = 0;
};

// Sets no trap, so SIGTERM ends the shell at once. The short sleep means that a sleep orphaned by
// this is gone within about 20 ms.
const std::string kLoop = "while :; do sleep 0.02; done";

TEST_F(ExecTest, ProxyRunFromLaunchToCleanup) {
  Exec exec;
  auto l = plan("echo one; echo two >&2; echo three\n" + kLoop);
  auto p = launch(exec, l);
  ASSERT_TRUE(p);
  EXPECT_TRUE(exec.Wait(base::Context::Background(), p, l)) << "a proxy run is ready at once";
  ASSERT_TRUE(testsupport::Eventually([&] { return output_->String() == "one\ntwo\nthree\n"; }))
      << "both streams, in the order written: " << output_->String();
  // The second value says whether the process has ended; the first has meaning only once it is
  // true.
  EXPECT_FALSE(p->Result().second);
  EXPECT_EQ(p->Owner(), kOwner);

  // A refusal must also leave the config file in place, which the check after it confirms.
  auto refused = exec.Cleanup(base::Context::Background(), p, l);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().Message(), "refusing cleanup of live process");
  EXPECT_TRUE(fs::exists(config_));

  ASSERT_TRUE(exec.Terminate(withTimeout(5000ms), p, l));
  auto [result, ended] = p->Result();
  ASSERT_TRUE(ended);
  // A process ended by a signal has no exit status, so Code is -1 and Err names the signal. The
  // loop has no trap, which makes that signal SIGTERM.
  EXPECT_EQ(result.Code, -1);
  ASSERT_TRUE(result.Err);
  EXPECT_EQ(result.Err->Message(), "signal: terminated");
  EXPECT_FALSE(output_->Write("x")) << "the waiter closes the output when the process ends";

  EXPECT_TRUE(exec.Terminate(withTimeout(5000ms), p, l)) << "terminating an ended process succeeds";
  EXPECT_TRUE(exec.Cleanup(base::Context::Background(), p, l));
  EXPECT_FALSE(fs::exists(config_));
  EXPECT_TRUE(exec.Cleanup(base::Context::Background(), p, l)) << "a missing file is not an error";
}

TEST_F(ExecTest, EndingsAreReported) {
  struct Case {
    const char* name;
    std::string body;
    int code;
    std::optional<std::string> err;
  };
  // The three ways to end: status 0 gives no error, status 3 gives both the code and a message,
  // and a signal gives -1 with its name. In the last script $$ is the shell's own pid, so it kills
  // itself.
  const Case cases[] = {
      {"clean exit", "exit 0", 0, std::nullopt},
      {"exit status", "exit 3", 3, "exit status 3"},
      {"killed", "kill -KILL $$", -1, "signal: killed"},
  };
  Exec exec;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The Output of the previous case was closed when its process ended and would refuse further
    // writes.
    output_ = std::make_shared<Output>();
    auto p = launch(exec, plan(c.body));
    ASSERT_TRUE(p);
    ASSERT_TRUE(p->Done().WaitFor(5s));
    auto [result, ended] = p->Result();
    EXPECT_TRUE(ended);
    EXPECT_EQ(result.Code, c.code);
    // Compares optionals, so a missing error and an error with an empty message don't count as
    // equal.
    EXPECT_EQ(result.Err ? std::optional(result.Err->Message()) : std::nullopt, c.err);
  }
}

TEST_F(ExecTest, EngineIgnoringSIGTERMIsKilledAfterGrace) {
  Exec exec;
  // The trap prints "term" but doesn't exit, so SIGTERM alone can't end this engine.
  auto l = plan(testsupport::TrapThenIdle("echo term") + "echo up\nidle");
  auto p = launch(exec, l);
  // Waiting for "up" makes sure the trap is set. A SIGTERM sent earlier would end the shell
  // directly, and the result would read "signal: terminated".
  ASSERT_TRUE(testsupport::Eventually([&] { return output_->String() == "up\n"; }));
  ASSERT_TRUE(exec.Terminate(withTimeout(5000ms), p, l));
  EXPECT_EQ(p->Result().first.Err->Message(), "signal: killed");
  EXPECT_NE(output_->String().find("term"), std::string::npos) << "SIGTERM came first";
}

TEST_F(ExecTest, CancelledLaunchContextTerminates) {
  Exec exec;
  auto [ctx, cancel] = base::Context::WithCancel(base::Context::Background());
  auto p = launch(exec, plan(kLoop), ctx);
  ASSERT_TRUE(p);
  // Terminate is not called here: cancelling the context given to Launch must be enough to stop a
  // running engine.
  cancel();
  EXPECT_TRUE(p->Done().WaitFor(5s));
  EXPECT_EQ(p->Result().first.Err->Message(), "signal: terminated");
}

TEST_F(ExecTest, EnvironmentAndDirectory) {
  Exec exec;
  auto l = plan("echo \"$KV_VALUE|$HOME|$(pwd)\"");
  l.Plan.Command.Env = {"KV_VALUE=set here", "PATH=/usr/bin:/bin"};
  l.Plan.Command.Dir = dir_.Path().string();
  auto p = launch(exec, l);
  ASSERT_TRUE(p->Done().WaitFor(5s));
  // HOME comes out empty because Env is the whole environment of the engine, not an addition to
  // the client's. The path is made canonical since the temporary directory may be reached through
  // a symbolic link, which pwd could resolve.
  EXPECT_EQ(output_->String(), "set here||" + fs::canonical(dir_.Path()).string() + "\n");
}

TEST_F(ExecTest, RefusalsAndFailures) {
  Exec exec;
  auto l = plan(kLoop);
  auto p = launch(exec, l);
  ASSERT_TRUE(p);
  PreparedLaunch foreign = l;
  foreign.Plan.Owner = {4, 8};
  auto [ended, cancel] = base::Context::WithCancel(base::Context::Background());
  // Cancelled before its first use, so the calls that take this context must give up without doing
  // their work.
  cancel();

  auto term = exec.Terminate(withTimeout(5000ms), p, foreign);
  ASSERT_FALSE(term);
  EXPECT_EQ(term.error().Message(), "process ownership mismatch");
  auto clean = exec.Cleanup(base::Context::Background(), p, foreign);
  ASSERT_FALSE(clean);
  EXPECT_EQ(clean.error().Message(), "cleanup ownership mismatch");
  // Even with no process to look at, a cancelled context is reported and the config file stays for
  // the later checks.
  auto late = exec.Cleanup(ended, nullptr, l);
  ASSERT_FALSE(late);
  EXPECT_TRUE(late.error().Is(base::ErrCanceled()));
  auto noLaunch = exec.Launch(ended, output_, l);
  ASSERT_FALSE(noLaunch);
  EXPECT_TRUE(noLaunch.error().Is(base::ErrCanceled()));
  // None of the refused calls above may have touched the running engine.
  EXPECT_FALSE(p->Done().HasFired());

  EXPECT_TRUE(exec.Terminate(withTimeout(5000ms), nullptr, l)) << "no process: nothing to do";
  ASSERT_TRUE(exec.Terminate(withTimeout(5000ms), p, l));
  // With a null process there is nothing that could still be alive, so Cleanup goes straight to
  // removing the config.
  EXPECT_TRUE(exec.Cleanup(base::Context::Background(), nullptr, l)) << "no process still removes the file";
  EXPECT_FALSE(fs::exists(config_));

  PreparedLaunch missing = l;
  missing.Plan.Command.Path = (dir_ / "no-such-engine").string();
  auto failed = exec.Launch(base::Context::Background(), output_, missing);
  ASSERT_FALSE(failed);
  EXPECT_NE(failed.error().Message().find("no-such-engine"), std::string::npos);
}

TEST_F(ExecTest, StartFailuresNameTheProgramAndTheSystemError) {
  const std::string engine = WriteScript(dir_.Path(), "engine", "echo ran").string();
  const std::string plain = (dir_ / "plain").string();
  std::ofstream(plain) << "echo ran\n";  // not executable
  struct Case {
    const char* name;
    std::string path;
    std::string dir;
    std::string err;
  };
  const Case cases[] = {
      {"missing program", (dir_ / "gone").string(), "", "No such file or directory"},
      {"not executable", plain, "", "Permission denied"},
      {"missing working directory", engine, (dir_ / "nowhere").string(), "No such file or directory"},
  };
  Exec exec;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PreparedLaunch l;
    l.Plan.Owner = kOwner;
    l.Plan.Command.Path = c.path;
    // For a missing working directory the message still names the program, not the directory:
    // "fork/exec", the engine's path, then "No such file or directory".
    l.Plan.Command.Dir = c.dir;
    auto p = exec.Launch(base::Context::Background(), output_, l);
    ASSERT_FALSE(p);
    EXPECT_EQ(p.error().Message(), "fork/exec " + c.path + ": " + c.err);
  }
  // The engine script prints "ran" when it runs, so an empty Output shows that no case got as far
  // as running it.
  EXPECT_EQ(output_->String(), "");
}

// The helper, run as the engine, reports what it inherited while the client
// holds a stray inheritable descriptor, ignores signals and blocks one.
TEST_F(ExecTest, ChildStartsWithACleanSlate) {
  // Undone when the test ends, however it ends.
  struct ClientState {
    // Opened without O_CLOEXEC, so a child would inherit it unless the launch closes it.
    int stray = ::open("/dev/null", O_RDONLY);
    struct sigaction oldHup {};
    struct sigaction oldPipe {};
    sigset_t oldMask;
    // Ignored signals and the blocked mask survive both fork and exec. Without a reset in the
    // child, the engine would start with SIGTERM blocked and could not be asked to stop.
    ClientState() {
      struct sigaction ignore {};
      ignore.sa_handler = SIG_IGN;
      ::sigaction(SIGHUP, &ignore, &oldHup);
      ::sigaction(SIGPIPE, &ignore, &oldPipe);
      sigset_t term;
      sigemptyset(&term);
      sigaddset(&term, SIGTERM);
      ::pthread_sigmask(SIG_BLOCK, &term, &oldMask);
    }
    ~ClientState() {
      ::pthread_sigmask(SIG_SETMASK, &oldMask, nullptr);
      ::sigaction(SIGHUP, &oldHup, nullptr);
      ::sigaction(SIGPIPE, &oldPipe, nullptr);
      ::close(stray);
    }
  } client;
  // Numbers 0 to 2 are the standard streams. Only a higher number would show up as an extra entry
  // in the probe's list.
  ASSERT_GE(client.stray, 3);

  // The wrapper ignores the arguments it receives and always runs the probe. In the privileged
  // case sh plays the tool and runs this script in place of the client's executable, so the probe
  // reports what that link of the chain inherited.
  const std::string self =
      WriteScript(dir_.Path(), "self", std::string("exec '") + KORVANE_LIFECYCLE_HELPER + "' probe").string();
  ExecOptions opts;
  opts.SelfExecutable = [&]() -> base::Result<std::string> { return self; };
  struct Case {
    const char* name;
    std::string helper;
    std::string in;
    int deathSignal;
  };
  // The privileged chain (tool, then the client's own executable) keeps no
  // death signal: it is stopped through the control pipe on its standard input.
  const Case cases[] = {
      {"direct", "", "/dev/null", SIGKILL},
      {"privileged", "sh", "pipe", 0},
  };
  Exec exec(opts);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    output_ = std::make_shared<Output>();
    PreparedLaunch l;
    l.Plan.Owner = kOwner;
    l.Plan.Command.Path = KORVANE_LIFECYCLE_HELPER;
    l.Plan.Command.Args = {"probe"};
    l.Helper = c.helper;
    // This launch is built without plan(), so last_ is set by hand for TearDown, which needs a
    // matching owner to end a survivor.
    last_ = l;
    auto p = launch(exec, l);
    ASSERT_TRUE(p);
    ASSERT_TRUE(p->Done().WaitFor(5s));
    EXPECT_EQ(p->Result().first.Code, 0) << output_->String();
    // Each part answers one piece of ClientState: the stray descriptor is absent from fds, SIGTERM
    // is no longer blocked, and an empty "not default" list means SIGHUP and SIGPIPE are back to
    // their defaults.
    EXPECT_EQ(output_->String(),
              "fds=0,1,2\npgrp=own\nstdin=" + c.in +
                  "\nblocked=none\nnot default=\npdeathsig=" + std::to_string(c.deathSignal) + "\n");
    ASSERT_TRUE(exec.Terminate(withTimeout(5000ms), p, l));
  }
}

// The death signal follows the thread that forked: a launch from a thread
// that then ends must not take the engine with it.
TEST_F(ExecTest, EngineOutlivesTheThreadThatLaunchedIt) {
  Exec exec;
  auto l = plan("echo up\n" + kLoop);
  ProcessPtr p;
  // join() returns once the launching thread has finished, so p can be read without a lock and the
  // checks below run after that thread's end.
  std::thread([&] { p = launch(exec, l); }).join();
  ASSERT_TRUE(p);
  ASSERT_TRUE(testsupport::Eventually([&] { return output_->String() == "up\n"; }));
  // A death signal tied to the launching thread would arrive almost at once, so 300 ms without an
  // end is enough to tell.
  EXPECT_FALSE(p->Done().WaitFor(300ms)) << "the engine ended with the launching thread: "
                                         << p->Result().first.Err.value_or(base::Error("")).Message();
  ASSERT_TRUE(exec.Terminate(withTimeout(5000ms), p, l));
  EXPECT_EQ(p->Result().first.Err->Message(), "signal: terminated");
}

// A real client process, started without standard input and error, launches
// the engine directly and is killed outright: the engine goes too, even one
// that ignores SIGTERM.
TEST_F(ExecTest, KilledClientTakesItsDirectEngineAlong) {
  // Orphans come to this process, so the engine can be reaped here. Whatever
  // is still running when the test ends, early or not, is killed and reaped.
  struct Leftovers {
    // A value of -1 means there is nothing to kill. The checks for > 0 in the destructor matter,
    // because kill() with -1 signals every process the caller is allowed to signal.
    pid_t client = -1;
    pid_t engine = -1;
    // Kills first, then reaps until waitpid() reports that no children remain, and only then stops
    // adopting orphans, so later tests start without strays.
    ~Leftovers() {
      if (client > 0) ::kill(client, SIGKILL);
      if (engine > 0) ::kill(engine, SIGKILL);
      // The client, the engine and the orphaned sleeps of the engine's loop.
      testsupport::Eventually([] { return ::waitpid(-1, nullptr, WNOHANG) < 0 && errno == ECHILD; }, 2000);
      ::prctl(PR_SET_CHILD_SUBREAPER, 0);
    }
  } left;
  // Must be set before the client dies. Otherwise its engine would pass to another process and the
  // waitpid() on it below would fail.
  ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  const std::string pidFile = (dir_ / "engine.pid").string();
  // The engine writes its pid to a temporary name and then renames it, so once the final name
  // exists the number in it is complete. plan() serves just to write the script here; the client
  // process does the launching.
  const std::string engine =
      plan(testsupport::TrapThenIdle("echo term > '" + (dir_ / "term").string() + "'") + "echo $$ > '" +
           pidFile + ".tmp'; mv '" + pidFile + ".tmp' '" + pidFile + "'\necho up >&2\nidle")
          .Plan.Command.Path;
  int out[2];
  // Close-on-exec keeps both pipe ends out of the client. The copy that dup2 puts on descriptor 1
  // doesn't carry the flag and stays open there.
  ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  std::string helper = KORVANE_LIFECYCLE_HELPER;
  std::vector<char*> argv = {helper.data(), const_cast<char*>("direct-client"),
                             const_cast<char*>(engine.c_str()), nullptr};
  const int spawned = ::posix_spawn(&left.client, helper.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  std::string said;
  char buf[256];
  pollfd readable{out[0], POLLIN, 0};
  // Reads until a full line, an end of file, or ten seconds of silence. Closing the write end
  // above matters: while this process held it, the client's death would not show as an end of
  // file.
  while (spawned == 0 && said.find('\n') == std::string::npos && ::poll(&readable, 1, 10000) == 1) {
    ssize_t n = ::read(out[0], buf, sizeof buf);
    if (n <= 0) break;
    said.append(buf, static_cast<std::size_t>(n));
  }
  ::close(out[0]);
  // Asserted only after both pipe ends are closed, so a failure here doesn't also show up as a
  // leaked descriptor.
  ASSERT_EQ(spawned, 0);
  ASSERT_EQ(said, "ready\n") << "the engine's stderr must reach the client";
  ASSERT_TRUE(testsupport::Eventually([&] { return fs::exists(pidFile); }));
  left.engine = std::stoi(dir_.Read("engine.pid"));

  ASSERT_EQ(::kill(left.client, SIGKILL), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(left.client, &status, 0), left.client);
  // The pid is reaped and may be given to another process, so the destructor must not signal it
  // any more.
  left.client = -1;
  EXPECT_TRUE(WIFSIGNALED(status));

  int engineStatus = -1;
  // With WNOHANG the call returns 0 while the engine still runs and its pid once it has ended,
  // which lets the wait stay bounded.
  ASSERT_TRUE(testsupport::Eventually([&] {
    return ::waitpid(left.engine, &engineStatus, WNOHANG) == left.engine;
  })) << "the engine outlived its client";
  left.engine = -1;
  // The engine's trap lets it survive SIGTERM, so it must have been killed outright. The absent
  // "term" file then shows that no SIGTERM came first.
  EXPECT_TRUE(WIFSIGNALED(engineStatus) && WTERMSIG(engineStatus) == SIGKILL);
  EXPECT_FALSE(fs::exists(dir_ / "term")) << "a proxy engine is not asked to stop";
}

// Replaces the user id, the tool search and the interface lookup with functions, so each
// combination can be tried without root, an installed tool or a real interface.
TEST(PrepareLinux, DecidesHowToRun) {
  struct Case {
    const char* name;
    bool privileged;
    std::string iface;
    bool ifaceExists;
    std::uint32_t euid;
    std::optional<std::string> tool;  // none: no tool installed
    std::string helper;
    std::string err;
  };
  const std::string noTool =
      "vpn mode requires root privileges: install pkexec, sudo, or doas (or run as root)";
  // For user id 1000 with sudo found, the helper becomes "sudo"; for id 0 it stays empty, and no
  // tool is needed. An interface that already exists stops only a plan that requires privilege.
  // The quote in the last name must appear escaped in the message.
  const Case cases[] = {
      {"proxy needs nothing", false, "", false, 1000, "pkexec", "", ""},
      {"proxy ignores an existing interface", false, "Korvane_Tun", true, 1000, std::nullopt, "", ""},
      {"user goes through the tool", true, "Korvane_Tun", false, 1000, "sudo", "sudo", ""},
      {"root runs it directly", true, "Korvane_Tun", false, 0, std::nullopt, "", ""},
      {"no tool", true, "Korvane_Tun", false, 1000, std::nullopt, "", noTool},
      {"existing interface refused, even as root", true, "tun\"0", true, 0, "pkexec", "",
       "tun interface \"tun\\\"0\" already exists; refusing to claim an existing interface"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Plan plan;
    plan.RequiresPrivilege = c.privileged;
    plan.Readiness.TUNInterface = c.iface;
    auto got = prepareLinux(
        base::Context::Background(), [&] { return c.euid; },
        [&]() -> base::Result<std::string> {
          if (c.tool) return *c.tool;
          return base::Fail(noTool);
        },
        [&](const std::string& name) -> base::Status {
          // Success means the interface exists, which is the unwanted outcome at this stage; an
          // error means the name is free.
          if (c.ifaceExists && name == c.iface) return {};
          return base::Fail("no such network interface");
        },
        plan);
    if (c.err.empty()) {
      ASSERT_TRUE(got) << got.error().Message();
      EXPECT_EQ(got->Helper, c.helper);
      EXPECT_EQ(got->Plan.Readiness.TUNInterface, c.iface);
    } else {
      ASSERT_FALSE(got);
      EXPECT_EQ(got.error().Message(), c.err);
    }
  }
  auto [ctx, cancel] = base::Context::WithCancel(base::Context::Background());
  cancel();
  // None of these functions fails, so the error can come only from the cancelled context.
  auto got = prepareLinux(
      ctx, [] { return 0u; }, [] { return base::Result<std::string>("x"); },
      [](const std::string&) { return base::Status{}; }, Plan{});
  ASSERT_FALSE(got);
  EXPECT_TRUE(got.error().Is(base::ErrCanceled()));
}

// The privileged path, with a fake privilege tool that runs its arguments and
// the test helper standing in for the client's own executable.
class PrivilegedTest : public ExecTest {
 protected:
  void SetUp() override {
    // Runs first, so the descriptor count is taken before anything else is set up.
    ExecTest::SetUp();
    // The directory name holds a space and a single quote, so the path of the client's own
    // executable also has to survive being passed through a shell.
    fs::create_directories(quoted_);
    fs::create_symlink(KORVANE_LIFECYCLE_HELPER, quoted_ / "client");
    opts_.SelfExecutable = [this]() -> base::Result<std::string> { return (quoted_ / "client").string(); };
    // The engine says its interface is up by creating this file.
    opts_.Interface = [this](const std::string& name) -> base::Status {
      if (fs::exists(dir_ / ("iface-" + name))) return {};
      return base::Fail("no such network interface");
    };
    opts_.PollInterval = 20ms;
  }
  // Writes the tool into the directory placed first on the PATH. A later call puts a new body
  // under the same name.
  void fakeTool(const std::string& body) { WriteScript(tools_.Path(), "pkexec", body); }

  TempDir tools_;
  // Built from tools_, so it must be declared after it. Members are destroyed in reverse order, so
  // this one also goes before the directory it names.
  testsupport::ScopedPathPrefix path_{tools_.Path()};
  fs::path quoted_ = dir_ / "it's the client";
  ExecOptions opts_;
};

TEST_F(PrivilegedTest, SupervisedRunReachesReadinessAndStopsOnRequest) {
  // exec replaces the tool's shell with the command it was given, and "$@" passes each argument on
  // unchanged.
  fakeTool("exec \"$@\"");
  // Confirms that the fake is the tool picked, so that no real prompt can open.
  ASSERT_EQ(utils::PickPrivilegeTool().value_or(""), "pkexec");
  Exec exec(opts_);
  // The engine prints its path and each argument in angle brackets, which makes any splitting or
  // joining visible, and only then creates the interface file. Its trap answers SIGTERM with a
  // line and exit status 0.
  auto l = plan(testsupport::TrapThenIdle("echo engine stopping; exit 0") +
                    "printf '<%s>\\n' \"$0\" \"$@\"\ntouch '" + (dir_ / "iface-kv0").string() + "'\nidle",
                "kv0", "pkexec");
  // A path and arguments with single quotes must arrive unchanged.
  fs::path oddEngine = dir_ / "eng'ine";
  fs::rename(l.Plan.Command.Path, oddEngine);
  l.Plan.Command.Path = oddEngine.string();
  // A shell that saw these without proper quoting would expand $HOME, run the backticks and $(y),
  // or split at the spaces.
  l.Plan.Command.Args = {"run", "-c", "/tmp/it's a 'config'.json", "\"$HOME\" `x` $(y)", "--disable-color"};
  auto p = launch(exec, l);
  ASSERT_TRUE(p);
  ASSERT_TRUE(exec.Wait(withTimeout(10000ms), p, l));
  // The supervisor's marker line may come before or after the engine's lines
  // (and after the interface).
  ASSERT_TRUE(testsupport::Eventually([&] {
    auto out = output_->String();
    return out.find(kSupervisorMarker) != std::string::npos &&
           out.find("<--disable-color>") != std::string::npos;
  }));
  std::string shown = output_->String();
  const std::string markerLine = std::string(kSupervisorMarker) + "\n";
  ASSERT_NE(shown.find(markerLine), std::string::npos);
  // The marker's place varies between runs, so its line is cut out before the exact comparison.
  // This removes one occurrence; a second would make the comparison fail.
  shown.erase(shown.find(markerLine), markerLine.size());
  EXPECT_EQ(shown, "<" + oddEngine.string() +
                       ">\n<run>\n<-c>\n</tmp/it's a 'config'.json>\n<\"$HOME\" `x` $(y)>\n"
                       "<--disable-color>\n")
      << output_->String();
  std::string out = output_->String();
  EXPECT_EQ(out.find(kSupervisorMarker), out.rfind(kSupervisorMarker)) << "one marker";

  ASSERT_TRUE(exec.Terminate(withTimeout(5000ms), p, l));
  EXPECT_NE(output_->String().find("engine stopping"), std::string::npos) << output_->String();
  // Status 0 comes from the engine's trap, so it was asked to stop and finished by itself. A kill
  // would have given -1.
  EXPECT_EQ(p->Result().first.Code, 0);
  ASSERT_TRUE(exec.Terminate(withTimeout(5000ms), p, l)) << "a second request only waits";
  EXPECT_TRUE(exec.Cleanup(base::Context::Background(), p, l));
}

TEST_F(PrivilegedTest, ReadinessFailures) {
  const std::string denied =
      "vpn mode requires privilege authentication via pkexec, but it was denied or canceled; approve the "
      "prompt and "
      "try again";
  const std::string noAgent =
      "vpn mode requires privilege authentication via pkexec, but no authentication agent is running; start "
      "the desktop's polkit authentication agent (or install sudo) and try again";
  struct Case {
    const char* name;
    std::string tool;
    std::string engine;
    // A case with an empty helper runs without a tool, so its failure message can't blame an
    // authentication prompt.
    std::string helper = "pkexec";
    std::chrono::milliseconds deadline = 10000ms;
    std::string err;  // a prefix when it ends with "*"
  };
  const Case cases[] = {
      {"the tool reports a refusal",
       "echo 'Error executing command as another user: Not authorized' >&2; exit 127", kLoop, "pkexec",
       10000ms, denied},
      {"no authentication agent runs",
       "echo 'Error creating textual authentication agent: Error opening current controlling terminal for "
       "the process (`/dev/tty'\\''): No such device or address' >&2; exit 127",
       kLoop, "pkexec", 10000ms, noAgent},
      {"the engine's own output names the refusal", "exec \"$@\"",
       "echo 'open /dev/net/tun: PERMISSION Denied'\n" + kLoop, "pkexec", 10000ms, denied},
      {"a prompt left open times out", "sleep 0.4; exec \"$@\"", kLoop, "pkexec", 150ms,
       "vpn mode timed out waiting for privilege authentication via pkexec; approve the prompt and try "
       "again: "
       "context deadline exceeded"},
      {"started but no interface", "exec \"$@\"", kLoop, "pkexec", 10000ms,
       "tun interface \"kv0\" did not appear after sing-box started: context deadline exceeded"},
      // The marker and the engine's line may come in either order.
      {"engine exits before readiness", "exec \"$@\"", "echo bad config; exit 3", "pkexec", 10000ms,
       "vpn process exited before tun readiness: exit status 3: {output}"},
      {"unprivileged deadline", "", kLoop, "", 150ms,
       "tun interface \"kv0\" did not appear: context deadline exceeded"},
  };
  testsupport::LogCapture log;
  opts_.MarkerLimit = 300ms;
  Exec exec(opts_);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    output_ = std::make_shared<Output>();
    // An empty tool leaves the previous fake in place, which does no harm because that case has no
    // helper to call.
    if (!c.tool.empty()) fakeTool(c.tool);
    auto l = plan(c.engine, "kv0", c.helper);
    auto p = launch(exec, l);
    ASSERT_TRUE(p);
    // What has happened by the deadline decides the message. In the open prompt case the tool
    // sleeps 400 ms against a deadline of 150 ms, so the engine hasn't started and the prompt is
    // named as the cause.
    auto st = exec.Wait(withTimeout(c.deadline), p, l);
    ASSERT_FALSE(st);
    std::string want = c.err;
    if (auto at = want.find("{output}"); at != std::string::npos) {
      // The eight characters of "{output}" give way to what was really printed, without the marker
      // line, since the marker may or may not have arrived by then.
      want.replace(at, 8, StripMarker(output_->String()));
      // The expected text is partly built from the actual output, so this check is needed to show
      // that the engine's own line is in it.
      EXPECT_NE(want.find("bad config\n"), std::string::npos);
    }
    EXPECT_EQ(st.error().Message(), want);
    // Several of these engines loop without end, so each case ends its process before the next one
    // begins.
    ASSERT_TRUE(exec.Terminate(withTimeout(5000ms), p, l)) << output_->String();
  }
  EXPECT_TRUE(log.Contains("[tun] " + noAgent)) << "the log says what is missing too";
  // The two are the tool's own refusal and the engine output with "PERMISSION Denied", which also
  // shows that letter case doesn't matter. The missing agent must not be logged as a refusal.
  EXPECT_EQ(log.Count("denied or canceled"), 2u) << "only the two real refusals";
}

TEST_F(PrivilegedTest, ClientGivingUpDuringPromptMeansEngineNeverRuns) {
  fakeTool("sleep 0.3; exec \"$@\"");
  Exec exec(opts_);
  auto l = plan("touch '" + (dir_ / "ran").string() + "'", "kv0", "pkexec");
  auto p = launch(exec, l);
  // Sent while the tool is most likely still in its 300 ms sleep, so the request is already
  // waiting when the supervisor starts. The five seconds leave time for the tool to finish first.
  ASSERT_TRUE(exec.Terminate(withTimeout(5000ms), p, l));
  // An exit status of 1 rather than -1 shows that the supervisor gave up by itself and was not
  // killed.
  EXPECT_EQ(p->Result().first.Code, 1);
  EXPECT_EQ(output_->String(), "supervisor canceled before launch\n");
  EXPECT_FALSE(fs::exists(dir_ / "ran"));
}

}  // namespace
}  // namespace korvane::lifecycle
