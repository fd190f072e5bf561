#include "gui/app/preferences.hpp"

#include <cstdlib>

#include <QCryptographicHash>
#include <QSettings>
#include <QString>

#include "api/config_items.hpp"
#include "base/text.hpp"
#include "gui/i18n/tr.hpp"

namespace korvane::app {
namespace {

QString qs(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

}  // namespace

base::Result<std::filesystem::path> defaultPreferencesPath(std::string_view appID) {
  std::filesystem::path base;
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && *xdg != '\0') {
    base = xdg;
  } else if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
    base = std::filesystem::path(home) / ".config";
  } else {
    return base::Fail("neither $XDG_CONFIG_HOME nor $HOME are defined");
  }
  return base / std::string(appID) / "preferences.ini";
}

std::string lastConnectedServerPreferenceKey(std::string_view accountName) {
  std::string name = base::ToLowerASCII(base::TrimSpace(accountName));
  if (name.empty()) return "";
  QByteArray digest = QCryptographicHash::hash(QByteArray(name.data(), static_cast<qsizetype>(name.size())),
                                               QCryptographicHash::Sha256);
  return "server.last_connected." + digest.toHex().toStdString();
}

Preferences::Preferences(const std::filesystem::path& file)
    : file_(file),
      settings_(std::make_unique<QSettings>(QString::fromStdString(file.string()), QSettings::IniFormat)) {}

Preferences::~Preferences() = default;

std::string Preferences::text(const char* key, std::string_view fallback) const {
  std::lock_guard lock(mu_);
  QVariant v = settings_->value(QString::fromUtf8(key));
  if (!v.isValid()) return std::string(fallback);
  return v.toString().toStdString();
}

void Preferences::setText(const std::string& key, std::string_view value) {
  std::lock_guard lock(mu_);
  settings_->setValue(QString::fromStdString(key), qs(value));
  settings_->sync();
}

bool Preferences::flag(const char* key, bool fallback) const {
  std::lock_guard lock(mu_);
  QVariant v = settings_->value(QString::fromUtf8(key));
  return v.isValid() ? v.toBool() : fallback;
}

void Preferences::setFlag(const char* key, bool value) {
  std::lock_guard lock(mu_);
  settings_->setValue(QString::fromUtf8(key), value);
  settings_->sync();
}

std::string Preferences::Language() const {
  std::string code = text("ui.language", "fa");
  return i18n::IsSupportedLanguage(code) ? code : "fa";
}
void Preferences::SetLanguage(std::string_view code) { setText("ui.language", code); }

std::string Preferences::SessionCache() const { return text("session.cache", ""); }
void Preferences::SetSessionCache(std::string_view value) { setText("session.cache", value); }

std::string Preferences::LastConnectedServerID(std::string_view accountName) const {
  std::string key = lastConnectedServerPreferenceKey(accountName);
  return key.empty() ? "" : text(key.c_str(), "");
}

void Preferences::SaveLastConnectedServer(std::string_view accountName, std::string_view link) {
  std::string key = lastConnectedServerPreferenceKey(accountName);
  std::string id = api::StableConfigID(link);
  if (key.empty() || id.empty()) return;
  setText(key, id);
}

bool Preferences::DNSAuto() const { return flag("dns.auto", true); }
void Preferences::SetDNSAuto(bool on) { setFlag("dns.auto", on); }
std::string Preferences::DNSCustomAddress() const { return text("dns.custom.address", ""); }
void Preferences::SetDNSCustomAddress(std::string_view list) { setText("dns.custom.address", list); }
bool Preferences::TunDNSIranFallback() const { return flag("tun.dns.iran_fallback", true); }
void Preferences::SetTunDNSIranFallback(bool on) { setFlag("tun.dns.iran_fallback", on); }
std::string Preferences::AppVPNApps() const { return text("appvpn.apps", ""); }
void Preferences::SetAppVPNApps(std::string_view value) { setText("appvpn.apps", value); }

std::string Preferences::LastError() const {
  std::lock_guard lock(mu_);
  switch (settings_->status()) {
    case QSettings::NoError:
      return "";
    case QSettings::AccessError:
      return "cannot write " + file_.string();
    case QSettings::FormatError:
      return "malformed " + file_.string();
  }
  return "";
}

}  // namespace korvane::app
