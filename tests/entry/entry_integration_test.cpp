#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "buildinfo/settings.hpp"
#include "single/single.hpp"
#include "support/temp_dir.hpp"

namespace korvane::entry {
namespace {

using namespace std::chrono_literals;

struct Run {
  int status = -1;
  std::string out, err;
};

// Runs the executable with args and the extra environment; captures both streams.
Run runExe(const std::filesystem::path& exe, const std::vector<std::string>& args,
           const std::vector<std::string>& env = {}) {
  testsupport::TempDir io;
  const auto outPath = io / "out", errPath = io / "err";
  const pid_t pid = fork();
  if (pid == 0) {
    freopen(outPath.c_str(), "w", stdout);
    freopen(errPath.c_str(), "w", stderr);
    for (const auto& kv : env) putenv(strdup(kv.c_str()));
    std::vector<char*> argv{const_cast<char*>(exe.c_str())};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(exe.c_str(), argv.data());
    _exit(127);
  }
  Run r;
  int status = 0;
  waitpid(pid, &status, 0);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.out = testsupport::ReadFile(outPath);
  r.err = testsupport::ReadFile(errPath);
  return r;
}

// The client reaches its window only with a display; these runs have none,
// so a client that gets that far ends with the no-display line and status 1.
const std::vector<std::string> kNoDisplay{"DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM="};
constexpr const char* kNoDisplayLine = "no display: Korvane needs X11 or Wayland\n";

std::vector<std::filesystem::path> logFiles(const std::filesystem::path& dir) {
  std::vector<std::filesystem::path> out;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    if (e.path().filename().string().rfind("Korvane-", 0) == 0) out.push_back(e.path());
  }
  return out;
}

TEST(Entry, LogsOptionWritesTheFileNextToTheExecutable) {
  testsupport::TempDir dir;
  const auto exe = dir / "korvane";
  std::filesystem::copy_file(KORVANE_EXE, exe);
  const auto r = runExe(exe, {"-logs", "--unknown", "-diagnostic"}, kNoDisplay);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, kNoDisplayLine) << "with a log file only the no-display line goes to standard error";
  const auto files = logFiles(dir.Path());
  ASSERT_EQ(files.size(), 1u);
  const auto text = testsupport::ReadFile(files[0]);
  EXPECT_NE(text.find("logs: writing to " + files[0].string()), std::string::npos) << text;
  EXPECT_NE(text.find("[startup] running "), std::string::npos) << text;
}

TEST(Entry, BadArgumentsNeverFailOrPrintUsage) {
  testsupport::TempDir dir;
  const auto exe = dir / "korvane";
  std::filesystem::copy_file(KORVANE_EXE, exe);
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"--help"}, {"-h"}, {"---logs"}, {"-logs=maybe"}, {"logs"}, {"\xff\xfe"}}) {
    const auto r = runExe(exe, args, kNoDisplay);
    // The arguments change nothing: the run goes on to the window.
    EXPECT_EQ(r.status, 1) << testing::PrintToString(args);
    EXPECT_NE(r.err.find(kNoDisplayLine), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.find("Usage"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("flag"), std::string::npos) << r.err;
  }
  EXPECT_TRUE(logFiles(dir.Path()).empty()) << "none of those turns the log file on";
}

TEST(Entry, SecondClientAsksTheFirstToShowAndExits) {
  std::atomic<int> shown{0};
  std::mutex mu;
  std::string token;
  auto listener =
      single::StartListener(buildinfo::Default().SingleInstanceID, [&](const single::ShowRequest& request) {
        std::lock_guard lock(mu);
        token = request.activationToken;
        ++shown;
      });
  if (!listener) GTEST_SKIP() << "the single-instance port is taken on this machine";
  // The launcher's activation token goes along with the request, when it is
  // one.
  const std::pair<std::string, std::string> launches[] = {
      {"XDG_ACTIVATION_TOKEN=", ""},
      {"XDG_ACTIVATION_TOKEN=weston-launcher/4711", "weston-launcher/4711"},
      {"XDG_ACTIVATION_TOKEN=two words", ""},
  };
  for (const auto& [variable, passed] : launches) {
    SCOPED_TRACE(variable);
    const int before = shown.load();
    auto env = kNoDisplay;
    env.push_back(variable);
    const auto r = runExe(KORVANE_EXE, {}, env);
    EXPECT_EQ(r.status, 0);
    for (int i = 0; i < 300 && shown.load() == before; ++i) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(shown.load(), before + 1);
    std::lock_guard lock(mu);
    EXPECT_EQ(token, passed);
    EXPECT_EQ(r.err.find("no display"), std::string::npos) << "the second client must not go on: " << r.err;
  }
  listener->Close();
}

TEST(Entry, RelaunchWaitsForTheOldInstanceToLetGo) {
  std::atomic<int> shown{0};
  auto listener = single::StartListener(buildinfo::Default().SingleInstanceID, [&] { ++shown; });
  if (!listener) GTEST_SKIP() << "the single-instance port is taken on this machine";
  std::thread closer([&] {
    std::this_thread::sleep_for(700ms);
    listener->Close();
  });
  auto env = kNoDisplay;
  env.push_back("KORVANE_RELAUNCH=1");
  const auto r = runExe(KORVANE_EXE, {}, env);
  closer.join();
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find(kNoDisplayLine), std::string::npos) << "the relaunched client takes over: " << r.err;
}

// A killed client leaves its engine configuration and its proxy journal
// behind; the next client tidies both, a second start never does.
TEST(Entry, TheFirstClientTidiesWhatAKilledRunLeft) {
  testsupport::TempDir runtime;
  std::filesystem::permissions(runtime.Path(), std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::replace);
  const auto dir = runtime / "korvane";
  std::filesystem::create_directory(dir);
  std::filesystem::permissions(dir, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::replace);
  const auto stale = dir / "sbox-left.json";
  testsupport::TempDir state;
  const auto journal = state / "korvane" / "proxy-journal.json";
  std::filesystem::create_directory(state / "korvane");
  std::vector<std::string> env = kNoDisplay;
  env.push_back("XDG_RUNTIME_DIR=" + runtime.Path().string());
  env.push_back("XDG_STATE_HOME=" + state.Path().string());
  env.push_back("PATH=/nonexistent");  // no desktop tool is touched

  {
    auto listener = single::StartListener(buildinfo::Default().SingleInstanceID, [] {});
    if (!listener) GTEST_SKIP() << "the single-instance port is taken on this machine";
    std::ofstream(stale) << "{}";
    std::ofstream(journal) << "not a journal";
    EXPECT_EQ(runExe(KORVANE_EXE, {}, env).status, 0);
    EXPECT_TRUE(std::filesystem::exists(stale)) << "a second start leaves the running client's files";
    EXPECT_TRUE(std::filesystem::exists(journal));
    listener->Close();
  }
  EXPECT_EQ(runExe(KORVANE_EXE, {}, env).status, 1) << "the tidying comes before the window";
  EXPECT_FALSE(std::filesystem::exists(stale));
  EXPECT_FALSE(std::filesystem::exists(journal)) << "an unreadable journal is set aside";
  EXPECT_EQ(testsupport::FilesUnder(state.Path()).size(), 1u);
}

}  // namespace
}  // namespace korvane::entry
