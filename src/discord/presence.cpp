#include "discord/presence.hpp"

#include <unistd.h>

#include <cstdlib>

#include "base/format.hpp"
#include "base/log.hpp"
#include "buildinfo/settings.hpp"
#include "discord/frame.hpp"
#include "discord/payload.hpp"

namespace korvane::discord {

namespace {

constexpr auto kErrorLogInterval = std::chrono::seconds(30);
constexpr const char* kDefaultState = "Running";
constexpr const char* kDefaultDetails = "Idle";

Options withDefaults(Options o) {
  if (!o.Getenv) {
    o.Getenv = [](const std::string& name) -> std::optional<std::string> {
      const char* v = std::getenv(name.c_str());
      return v ? std::optional<std::string>(v) : std::nullopt;
    };
  }
  if (!o.Dial) o.Dial = dialUnix;
  if (!o.Now) o.Now = [] { return std::chrono::system_clock::now(); };
  if (!o.DefaultClientID) o.DefaultClientID = buildinfo::Default().DiscordClientID;
  if (!o.WebsiteURL) o.WebsiteURL = buildinfo::Default().WebsiteURL;
  return o;
}

}  // namespace

client::client(Options options) : opts_(withDefaults(std::move(options))) {}

client::~client() { close(); }

bool client::resolveLocked() {
  if (clientID.empty()) {
    const auto fromEnv = opts_.Getenv("KORVANE_DISCORD_CLIENT_ID");
    clientID = fromEnv && !fromEnv->empty() ? *fromEnv : *opts_.DefaultClientID;
  }
  return clientID != "0";
}

void client::warnDisabledLocked() {
  if (warned) return;
  warned = true;
  base::Log("[discord] disabled: set KORVANE_DISCORD_CLIENT_ID to enable rich presence");
}

void client::start() {
  std::lock_guard lock(mu);
  if (!resolveLocked()) return warnDisabledLocked();
  if (!started) started = opts_.Now();
  state = kDefaultState;
  details = kDefaultDetails;
  ensureLoopLocked();
  if (conn < 0) {
    if (auto st = connectLocked(); !st) return logErrLocked(st.error());
  }
  if (auto st = setActivityLocked(state, details); !st) logErrLocked(st.error());
}

void client::setActivity(const std::string& newState, const std::string& newDetails) {
  std::lock_guard lock(mu);
  if (!resolveLocked()) return warnDisabledLocked();
  if (!started) started = opts_.Now();
  state = newState;
  details = newDetails;
  ensureLoopLocked();
  if (conn < 0) {
    if (auto st = connectLocked(); !st) return logErrLocked(st.error());
  }
  if (auto st = setActivityLocked(state, details); st)
    return;
  else
    logErrLocked(st.error());
  // The chat client may have restarted since the last send: one fresh try.
  dropConnLocked();
  if (auto st = connectLocked(); !st) return logErrLocked(st.error());
  if (auto st = setActivityLocked(state, details); !st) logErrLocked(st.error());
}

void client::close() {
  std::thread loop;
  {
    std::lock_guard lock(mu);
    if (stopCh) {
      stopCh->second();
      stopCh.reset();
    }
    loopStarted = false;
    loop = std::move(loop_);
    dropConnLocked();
  }
  // Joined outside mu: the loop may be waiting for it to run one last sync.
  if (loop.joinable()) loop.join();
}

base::Status client::connectLocked() {
  auto fd = dialDiscordUnixWith(opts_.Getenv, opts_.Dial);
  if (!fd) return base::Fail(base::Errorf("connect: %w", fd.error()));
  conn = *fd;
  if (auto st = writeFrame(conn, kOpHandshake, handshakePayload(clientID)); !st) {
    return base::Fail(base::Errorf("handshake: %w", st.error()));
  }
  return {};
}

base::Status client::setActivityLocked(const std::string& s, const std::string& d) {
  const Activity activity{
      s, d, started.value_or(opts_.Now()), opts_.Now(), static_cast<int>(::getpid()), *opts_.WebsiteURL};
  if (auto st = writeFrame(conn, kOpFrame, activityPayload(activity)); !st) {
    return base::Fail(base::Errorf("set activity: %w", st.error()));
  }
  logOKLocked(s, d);
  return {};
}

void client::ensureLoopLocked() {
  if (loopStarted) return;
  loopStarted = true;
  stopCh = base::Context::WithCancel(base::Context::Background());
  const base::Context stop = stopCh->first;
  loop_ = std::thread([this, stop] {
    while (!stop.WaitFor(opts_.ResendPeriod)) {
      // Presence is decoration: whatever goes wrong in a tick, the program goes on.
      try {
        sync(stop);
      } catch (const std::exception& e) {
        base::Log("[discord] resend failed: %s", e.what());
      }
    }
  });
}

void client::sync(const base::Context& stop) {
  std::lock_guard lock(mu);
  // close() may have won the lock after this tick fired.
  if (stop.Done() || !resolveLocked()) return;
  if (state.empty()) state = kDefaultState;
  if (details.empty()) details = kDefaultDetails;
  if (!started) started = opts_.Now();
  if (conn < 0) {
    if (auto st = connectLocked(); !st) return logErrLocked(st.error());
  }
  if (auto st = setActivityLocked(state, details); !st) {
    logErrLocked(st.error());
    dropConnLocked();
  }
}

void client::logErrLocked(const base::Error& err) {
  const auto now = opts_.Now();
  if (err.Message() == lastErr && now - lastErrTime < kErrorLogInterval) return;
  lastErr = err.Message();
  lastErrTime = now;
  base::Log("[discord] %s", lastErr);
}

void client::logOKLocked(const std::string& s, const std::string& d) {
  const std::string key = s + "|" + d;
  if (key == lastOK) return;
  lastOK = key;
  base::Log("[discord] activity sent: state=%q details=%q pid=%d", s, d, ::getpid());
}

void client::dropConnLocked() {
  if (conn >= 0) ::close(conn);
  conn = -1;
}

client& Presence() {
  // Never destroyed: exit must not wait on, or race with, a resend tick. The
  // controller's clean-up calls close().
  static client* instance = new client();
  return *instance;
}

void start() { Presence().start(); }
void setActivity(const std::string& state, const std::string& details) {
  Presence().setActivity(state, details);
}
void close() { Presence().close(); }

}  // namespace korvane::discord
