// A private Xvfb for one test: the server picks a free display itself
// (-displayfd), so tests running side by side never race for a number. It is
// stopped when the fixture goes away.
#pragma once

#include <QProcess>
#include <QString>

namespace korvane::testsupport {

class XvfbServer {
 public:
  XvfbServer() {
    process_.setProcessChannelMode(QProcess::SeparateChannels);
    process_.start("Xvfb", {"-displayfd", "1", "-screen", "0", "1024x900x24", "-nolisten", "tcp", "-noreset"});
    if (!process_.waitForStarted(10000)) return;
    while (process_.state() == QProcess::Running && !process_.canReadLine()) {
      if (!process_.waitForReadyRead(10000)) break;
    }
    const QString number = QString::fromLocal8Bit(process_.readLine()).trimmed();
    if (!number.isEmpty()) display_ = ":" + number;
  }
  ~XvfbServer() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.terminate();
    if (!process_.waitForFinished(5000)) {
      process_.kill();
      process_.waitForFinished(5000);
    }
  }
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;

  // ":N", or empty when the server did not start.
  const QString& Display() const { return display_; }

 private:
  QProcess process_;
  QString display_;
};

}  // namespace korvane::testsupport
