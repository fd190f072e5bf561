// A client process with a real Qt application: "client_probe IDENTIFIER DIR MODE".
// The controller's factory builds a QApplication (the platform comes from
// QT_QPA_PLATFORM); Run writes DIR/running and runs the event loop; Cleanup
// appends "cleanup" to DIR/cleanup, or "cleanup after Run" once Run has
// returned. MODE "wait" runs until a signal ends it; MODE "quit" lets Run
// return at once and then sends itself SIGTERM while the controller is being
// destroyed.
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <QApplication>
#include <QTimer>

#include "entry/startup.hpp"

namespace {

std::string dir, mode;

void append(const std::string& name, const std::string& line) {
  std::ofstream(dir + "/" + name, std::ios::app) << line << "\n" << std::flush;
}

class ProbeController final : public korvane::entry::Controller {
 public:
  ProbeController() : app_(argc_, argv_) {}
  ~ProbeController() override {
    if (mode != "quit") return;
    // A signal now must not reach this controller any more.
    ::kill(::getpid(), SIGTERM);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }

  void Run() override {
    append("running", QApplication::platformName().toStdString());
    if (mode == "quit") QTimer::singleShot(0, &app_, [] { QApplication::quit(); });
    QApplication::exec();
    returned_ = true;
  }

  void Cleanup() override { append("cleanup", returned_ ? "cleanup after Run" : "cleanup"); }

 private:
  static inline int argc_ = 1;
  static inline char name_[] = "client_probe";
  static inline char* argv_[] = {name_, nullptr};
  QApplication app_;
  std::atomic<bool> returned_{false};
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  dir = argv[2];
  mode = argv[3];
  const std::vector<std::string> args;
  return korvane::entry::RunClient(args, argv[1], [](bool) { return std::make_unique<ProbeController>(); });
}
