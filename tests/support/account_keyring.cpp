/*
 * Runs a private D-Bus session bus, and on request a gnome-keyring-daemon on it, as child
 * processes with their files in a temporary directory. The constructor starts the bus, reads the
 * address it prints, then starts the keyring and polls until the login collection appears; an
 * empty address_ marks failure, with the reason in error_. Run starts client tools against that
 * address, while ScopedSessionBus redirects this process's own environment for as long as it
 * lives.
 */
#include "support/account_keyring.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace korvane::testsupport {
namespace {

using namespace std::chrono_literals;

struct Child {
  pid_t pid = -1;
  int in = -1;   // write end of the child's stdin, or -1
  int out = -1;  // read end of the child's stdout, or -1
};

// Starts argv with extra environment entries; stdin and stdout are pipes
// when asked for, stderr goes nowhere.
Child spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, bool wantIn,
            bool wantOut, bool errToOut = false) {
  int inPipe[2] = {-1, -1}, outPipe[2] = {-1, -1};
  if (wantIn && pipe2(inPipe, O_CLOEXEC) != 0) return {};
  if (wantOut && pipe2(outPipe, O_CLOEXEC) != 0) return {};
  pid_t pid = fork();
  if (pid == 0) {
    int null = open("/dev/null", O_RDWR);
    // The copies made by dup2 do not inherit close-on-exec, so the child keeps its pipe ends as 0
    // to 2 while the O_CLOEXEC originals close at exec.
    dup2(wantIn ? inPipe[0] : null, 0);
    dup2(wantOut ? outPipe[1] : null, 1);
    dup2(errToOut && wantOut ? outPipe[1] : null, 2);
    setpgid(0, 0);
    for (const auto& e : env) putenv(const_cast<char*>(e.c_str()));
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    // Reached only when execvp fails; _exit skips the exit handlers and stdio buffers copied from
    // the test process.
    _exit(127);
  }
  Child c;
  c.pid = pid;
  if (wantIn) {
    close(inPipe[0]);
    c.in = inPipe[1];
  }
  if (wantOut) {
    // While the parent held this write end, readAll would never see end of file.
    close(outPipe[1]);
    c.out = outPipe[0];
  }
  return c;
}

// Returns what arrived before the limit, end of file or an error. With untilNewline it may hold
// text past the newline, which the caller cuts off.
std::string readAll(int fd, std::chrono::milliseconds limit, bool untilNewline) {
  std::string data;
  auto end = std::chrono::steady_clock::now() + limit;
  char buf[4096];
  while (std::chrono::steady_clock::now() < end) {
    pollfd p{fd, POLLIN, 0};
    int left = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now())
            .count());
    if (poll(&p, 1, left > 0 ? left : 0) <= 0) break;
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) break;
    data.append(buf, static_cast<std::size_t>(n));
    if (untilNewline && data.find('\n') != std::string::npos) break;
  }
  return data;
}

void stop(pid_t pid) {
  // kill with -1 or 0 would signal many processes instead of one, so a child that never started is
  // skipped.
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  // 200 waits of 10 ms give the child about 2 s to end before SIGKILL.
  for (int i = 0; i < 200; ++i) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) return;
    std::this_thread::sleep_for(10ms);
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

}  // namespace

PrivateKeyring::PrivateKeyring(Mode mode) {
  // No service directories: nothing on this bus is started by activation.
  std::string config =
      "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
      "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
      "<busconfig><type>session</type><listen>unix:path=" +
      (dir_.Path() / "bus").string() +
      "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
      "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
      "<allow own=\"*\"/></policy></busconfig>\n";
  dir_.Write("bus.conf", config);
  Child bus = spawn({"dbus-daemon", "--config-file=" + (dir_.Path() / "bus.conf").string(), "--nofork",
                     "--print-address=1"},
                    {}, false, true);
  bus_ = bus.pid;
  if (bus.out >= 0) {
    std::string line = readAll(bus.out, 10s, true);
    close(bus.out);
    // A line cut short by the limit has no newline and leaves address_ empty, which counts as a
    // failed start.
    if (auto nl = line.find('\n'); nl != std::string::npos) address_ = line.substr(0, nl);
  }
  if (address_.empty()) {
    error_ = "dbus-daemon did not start";
    return;
  }
  if (mode == Mode::BusOnly) return;

  std::filesystem::create_directories(dir_.Path() / "home");
  std::filesystem::create_directories(dir_.Path() / "run");
  chmod((dir_.Path() / "run").c_str(), 0700);
  Child keyring = spawn({"gnome-keyring-daemon", "--foreground", "--components=secrets", "--unlock"},
                        {"DBUS_SESSION_BUS_ADDRESS=" + address_, "HOME=" + (dir_.Path() / "home").string(),
                         "XDG_DATA_HOME=" + (dir_.Path() / "home/.local/share").string(),
                         "XDG_RUNTIME_DIR=" + (dir_.Path() / "run").string()},
                        true, false);
  keyring_ = keyring.pid;
  if (keyring.in >= 0) {
    const char password[] = "korvane-test-keyring";
    (void)!write(keyring.in, password, sizeof password - 1);
    // The daemon reads the password up to end of file, so closing the pipe completes it; the
    // terminating NUL is not sent.
    close(keyring.in);
  }
  if (!waitForKeyring()) {
    error_ = "gnome-keyring-daemon did not offer the login collection";
    address_.clear();
  }
}

bool PrivateKeyring::waitForKeyring() {
  // 200 tries 50 ms apart: at least 10 s of waiting before giving up.
  for (int i = 0; i < 200; ++i) {
    std::string out;
    if (Run({"dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.secrets",
             "/org/freedesktop/secrets", "org.freedesktop.DBus.Properties.Get",
             "string:org.freedesktop.Secret.Service", "string:Collections"},
            &out) == 0 &&
        out.find("/org/freedesktop/secrets/collection/login") != std::string::npos) {
      return true;
    }
    std::this_thread::sleep_for(50ms);
  }
  return false;
}

PrivateKeyring::~PrivateKeyring() {
  // The keyring goes first because it is a client of the bus.
  stop(keyring_);
  stop(bus_);
}

int PrivateKeyring::Run(const std::vector<std::string>& argv, std::string* output, bool withStderr) const {
  Child c = spawn(argv, {"DBUS_SESSION_BUS_ADDRESS=" + address_}, false, true, withStderr);
  if (c.pid < 0) return -1;
  std::string out = readAll(c.out, 20s, false);
  close(c.out);
  int status = 0;
  if (waitpid(c.pid, &status, 0) != c.pid) return -1;
  // Filled for a non-zero exit status too, so a test can print what a failed tool wrote.
  if (output != nullptr) *output = out;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

ScopedSessionBus::ScopedSessionBus(const std::string& address) {
  if (const char* old = std::getenv("DBUS_SESSION_BUS_ADDRESS")) {
    had_ = true;
    // Copied because setenv below may invalidate the pointer from getenv.
    old_ = old;
  }
  setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
}

ScopedSessionBus::~ScopedSessionBus() {
  if (had_) {
    setenv("DBUS_SESSION_BUS_ADDRESS", old_.c_str(), 1);
  } else {
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
  }
}

}  // namespace korvane::testsupport
