/*
 * Checks how a privilege tool is chosen, how a script is wrapped for it, how its refusals are
 * turned into messages, and that PickFreePort gives a usable port. The tool choice takes its
 * lookup as a callback, so it is tested without regard to what the machine has installed. The
 * LookPath tests use real files in a temporary directory and change PATH or the working directory,
 * which are shared by the whole process and have to be put back.
 */
#include "utils/privilege.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "support/lifecycle_process.hpp"
#include "support/temp_dir.hpp"
#include "utils/port.hpp"

namespace korvane::utils {
namespace {

TEST(PickPrivilegeTool, TakesTheFirstInOrder) {
  struct Case {
    std::set<std::string> installed;
    std::string want;
  };
  // Each case drops the leading tool of the one before. "su" alone counts as no tool at all and
  // gives the same error as an empty set.
  const Case cases[] = {{{"pkexec", "sudo", "doas"}, "pkexec"},
                        {{"sudo", "doas"}, "sudo"},
                        {{"doas"}, "doas"},
                        {{"su"}, ""},
                        {{}, ""}};
  for (const auto& c : cases) {
    // An empty string from the lookup means not installed. The result is the bare tool name, not
    // the path the lookup returned.
    auto got = PickPrivilegeTool([&](std::string_view name) {
      return c.installed.count(std::string(name)) ? "/usr/bin/" + std::string(name) : std::string();
    });
    if (c.want.empty()) {
      ASSERT_FALSE(got);
      EXPECT_EQ(got.error().Message(),
                "vpn mode requires root privileges: install pkexec, sudo, or doas (or run as root)");
    } else {
      ASSERT_TRUE(got);
      EXPECT_EQ(*got, c.want);
    }
  }
}

TEST(LookPath, FindsExecutablesOnPath) {
  testsupport::TempDir dir;
  testsupport::WriteScript(dir.Path(), "kv-tool", "exit 0");
  // Same directory as kv-tool but without the execute bit, so being found by name is not enough.
  dir.Write("kv-plain", "not executable");
  testsupport::ScopedPathPrefix path(dir.Path());
  EXPECT_EQ(LookPath("kv-tool"), (dir / "kv-tool").string());
  EXPECT_EQ(LookPath("kv-plain"), "");
  EXPECT_EQ(LookPath("kv-absent"), "");
  EXPECT_EQ(LookPath((dir / "kv-tool").string()), (dir / "kv-tool").string());
  EXPECT_EQ(LookPath(""), "");
}

TEST(LookPath, IgnoresTheWorkingDirectoryOnPath) {
  testsupport::TempDir dir;
  testsupport::WriteScript(dir.Path(), "kv-planted", "exit 0");
  // Saved so that the process can leave the temporary directory again before dir goes out of
  // scope.
  const auto before = std::filesystem::current_path();
  std::filesystem::current_path(dir.Path());
  {
    // The list holds an empty entry, "." and the relative "bin" before /usr/bin. An empty entry
    // traditionally means the working directory, where kv-planted lies.
    testsupport::ScopedEnv path("PATH", ":.:bin:/usr/bin");
    EXPECT_EQ(LookPath("kv-planted"), "") << "empty and relative entries must not find the working directory";
    EXPECT_EQ(LookPath("sh"), "/usr/bin/sh");
  }
  std::filesystem::current_path(before);
}

TEST(PrivilegeCommand, WrapsTheScript) {
  using V = std::vector<std::string>;
  // The script stays one argument after -c, quotes included, so the tool never splits it.
  EXPECT_EQ(PrivilegeCommand("pkexec", "exec 'x'"), (V{"pkexec", "/bin/sh", "-c", "exec 'x'"}));
  EXPECT_EQ(PrivilegeCommand("sudo", "s"), (V{"sudo", "/bin/sh", "-c", "s"}));
  EXPECT_EQ(PrivilegeCommand("doas", "s"), (V{"doas", "/bin/sh", "-c", "s"}));
  // A name that is not one of the three tools gets no prefix, and the shell runs the script
  // directly.
  EXPECT_EQ(PrivilegeCommand("su", "s"), (V{"/bin/sh", "-c", "s"}));
}

TEST(PrivilegeAuthFailureMessage, RecognisesRefusals) {
  const std::string denied =
      "vpn mode requires privilege authentication via sudo, but it was denied or canceled; approve the "
      "prompt and "
      "try again";
  const std::string timedOut =
      "vpn mode timed out waiting for privilege authentication via sudo; approve the prompt and try again";
  for (const char* phrase :
       {"Authentication failure", "authentication FAILED", "Authentication is required to run",
        "Authorization failed", "open /dev/net/tun: permission denied", "Sorry, try again.",
        "sudo: a password is required", "3 incorrect password attempts", "Not authorized",
        "polkit-agent-helper-1: error", "pkexec must be setuid"}) {
    // Names the phrase in a failure, since all of them share the same two expectations.
    SCOPED_TRACE(phrase);
    EXPECT_EQ(PrivilegeAuthFailureMessage("sudo", std::string("  ") + phrase + "\n", false), denied);
    EXPECT_EQ(PrivilegeAuthFailureMessage("sudo", phrase, true), denied)
        << "a refusal wins over the time-out";
  }
  // What pkexec says, with status 127, when no polkit agent runs.
  const std::string noAgent =
      "vpn mode requires privilege authentication via pkexec, but no authentication agent is running; start "
      "the desktop's polkit authentication agent (or install sudo) and try again";
  const std::string agentError =
      "Error creating textual authentication agent: Error opening current controlling terminal for the "
      "process (`/dev/tty'): No such device or address\n";
  // The missing agent has its own message, which also wins over the time-out.
  EXPECT_EQ(PrivilegeAuthFailureMessage("pkexec", agentError, false), noAgent);
  EXPECT_EQ(PrivilegeAuthFailureMessage("pkexec", agentError, true), noAgent);
  EXPECT_EQ(PrivilegeAuthFailureMessage("sudo", "INFO started", false), "");
  EXPECT_EQ(PrivilegeAuthFailureMessage("sudo", "  \n", true), timedOut);
  // Ordinary output with the time-out flag gives the time-out text; the same output without the
  // flag, two lines up, gives nothing.
  EXPECT_EQ(PrivilegeAuthFailureMessage("sudo", "INFO started", true), timedOut);
  EXPECT_EQ(PrivilegeAuthFailureMessage("", "permission denied", true), "") << "no tool, nothing to report";
}

TEST(PickFreePort, ReturnsABindablePort) {
  auto port = PickFreePort();
  ASSERT_TRUE(port) << port.error().Message();
  EXPECT_GT(*port, 0);
  // No SO_REUSEADDR is set, so the bind below fails if another socket still holds the port.
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(*port);
  EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0) << "the port was not left free";
  ::close(fd);
}

}  // namespace
}  // namespace korvane::utils
