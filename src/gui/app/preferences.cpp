/*
 * Loads an INI file into a map once and from then on answers the getters from that map. The
 * setters all end in store, which updates the map first and then writes the file. Where both
 * mutexes are held, fileMu_ is taken before mu_; the reverse order could deadlock.
 */
#include "gui/app/preferences.hpp"

#include <cstdlib>

#include <QCryptographicHash>
#include <QSettings>
#include <QString>

#include "api/config_items.hpp"
#include "base/dirs.hpp"
#include "base/text.hpp"
#include "gui/i18n/tr.hpp"

namespace korvane::app {
namespace {

// The length is passed along because a string_view need not end in a zero byte.
QString qs(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

}  // namespace

base::Result<std::filesystem::path> defaultPreferencesPath(std::string_view appID) {
  auto config = base::UserConfigDir();
  if (!config) return base::Fail(config.error());
  return *config / std::string(appID) / "preferences.ini";
}

// " Ali " and "ali" give the same key. The digest keeps the name itself out of the key, along with
// characters such as the slash, which QSettings treats as a group separator.
std::string lastConnectedServerPreferenceKey(std::string_view accountName) {
  std::string name = base::ToLowerASCII(base::TrimSpace(accountName));
  if (name.empty()) return "";
  QByteArray digest = QCryptographicHash::hash(QByteArray(name.data(), static_cast<qsizetype>(name.size())),
                                               QCryptographicHash::Sha256);
  return "server.last_connected." + digest.toHex().toStdString();
}

Preferences::Preferences(const std::filesystem::path& file)
    : file_(file),
      settings_(std::make_unique<QSettings>(QString::fromStdString(file.string()), QSettings::IniFormat)) {
  // The getters do not see later changes that another program makes to the file. No lock is
  // needed, as no other thread can reach the object yet.
  for (const QString& key : settings_->allKeys()) values_[key] = settings_->value(key);
}

Preferences::~Preferences() = default;

std::string Preferences::text(const char* key, std::string_view fallback) const {
  std::lock_guard lock(mu_);
  const auto it = values_.find(QString::fromUtf8(key));
  // The fallback serves only a missing key; a key stored with empty text returns that empty text.
  return it == values_.end() ? std::string(fallback) : it->second.toString().toStdString();
}

void Preferences::setText(const std::string& key, std::string_view value) {
  store(QString::fromStdString(key), qs(value));
}

bool Preferences::flag(const char* key, bool fallback) const {
  std::lock_guard lock(mu_);
  const auto it = values_.find(QString::fromUtf8(key));
  // A value loaded from the file is text, while setFlag stores a bool. toBool takes both, and
  // reads empty text, "0" and "false" as false and other text as true.
  return it == values_.end() ? fallback : it->second.toBool();
}

void Preferences::setFlag(const char* key, bool value) { store(QString::fromUtf8(key), value); }

// The file gets the newest value of the key, whichever writer gets there
// first, so two writers cannot leave an older value on disk.
void Preferences::store(const QString& key, QVariant value) {
  {
    // Released before fileMu_ is waited for, since another writer may hold fileMu_ and need mu_
    // for its second look at the map.
    std::lock_guard lock(mu_);
    values_[key] = std::move(value);
  }
  std::lock_guard file(fileMu_);
  QVariant newest;
  {
    std::lock_guard lock(mu_);
    // Read again rather than kept from the argument: if A stores 1, then B stores 2 and B reaches
    // the file first, A writes 2 as well, not its own 1.
    newest = values_[key];
  }
  settings_->setValue(key, newest);
  settings_->sync();
}

std::string Preferences::Language() const {
  std::string code = text("ui.language", "fa");
  // Checked on reading, not in SetLanguage, so an unsupported code edited into the file by hand is
  // covered too.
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
  // Returning here also keeps the server remembered earlier; storing an empty id would erase it.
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
  std::lock_guard lock(fileMu_);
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
