// The application's preference store: one INI file under the user's
// configuration directory, named by the application identifier.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>

#include <QString>
#include <QVariant>
#include <string>
#include <string_view>

#include "base/error.hpp"

class QSettings;

namespace korvane::app {

// "<config dir>/<appID>/preferences.ini", the config dir being
// $XDG_CONFIG_HOME, else ~/.config; appID is the build's application
// identifier (buildinfo::Settings::AppID).
base::Result<std::filesystem::path> defaultPreferencesPath(std::string_view appID);

// "server.last_connected." and the SHA-256 (64 lower-case hex characters) of
// the account name trimmed of white space and lower-cased; empty when that
// name is empty.
std::string lastConnectedServerPreferenceKey(std::string_view accountName);

// Every method writes through to the file at once. Thread-safe: any thread.
// Reads are served from memory and never wait for a write to the file.
class Preferences {
 public:
  explicit Preferences(const std::filesystem::path& file);
  ~Preferences();
  Preferences(const Preferences&) = delete;
  Preferences& operator=(const Preferences&) = delete;

  const std::filesystem::path& File() const { return file_; }

  // "ui.language": one of the six codes; anything else (or nothing) is "fa".
  std::string Language() const;
  void SetLanguage(std::string_view code);

  // "session.cache": the encrypted session copy; empty when none.
  std::string SessionCache() const;
  void SetSessionCache(std::string_view text);

  // The stable id of the account's last connected server; empty when none or
  // when the account name is empty.
  std::string LastConnectedServerID(std::string_view accountName) const;
  // Stores the stable id of link for the account; nothing when the name is
  // empty or the link has no id.
  void SaveLastConnectedServer(std::string_view accountName, std::string_view link);

  // "dns.auto", true when missing.
  bool DNSAuto() const;
  void SetDNSAuto(bool on);
  // "dns.custom.address" as stored; empty when missing.
  std::string DNSCustomAddress() const;
  void SetDNSCustomAddress(std::string_view list);
  // "tun.dns.iran_fallback", true when missing.
  bool TunDNSIranFallback() const;
  void SetTunDNSIranFallback(bool on);
  // "appvpn.apps": the editor's text exactly as typed; empty when missing.
  std::string AppVPNApps() const;
  void SetAppVPNApps(std::string_view text);

  // The store's own error after a write (the file could not be written), if
  // any. May wait for a write in progress.
  std::string LastError() const;

 private:
  std::string text(const char* key, std::string_view fallback) const;
  void setText(const std::string& key, std::string_view value);
  bool flag(const char* key, bool fallback) const;
  void setFlag(const char* key, bool value);
  void store(const QString& key, QVariant value);

  std::filesystem::path file_;
  // values_ is the file's content in memory, under mu_, which is never held
  // while the file is written; settings_ and the file are under fileMu_.
  mutable std::mutex mu_;
  std::map<QString, QVariant> values_;
  mutable std::mutex fileMu_;
  std::unique_ptr<QSettings> settings_;
};

}  // namespace korvane::app
