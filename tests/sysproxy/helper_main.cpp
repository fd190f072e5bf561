// A client that points the desktop proxy at the address it is given, says
// "ready" and waits to be killed: a run that does not end cleanly.
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "sysproxy/sysproxy.hpp"

int main(int argc, char** argv) {
  if (argc != 3 || std::strcmp(argv[1], "set") != 0) {
    std::fprintf(stderr, "usage: %s set HOST:PORT\n", argv[0]);
    return 2;
  }
  if (auto st = korvane::sysproxy::SetSystemWideProxyHTTP(argv[2]); !st) {
    std::fprintf(stderr, "%s\n", st.error().Message().c_str());
    return 1;
  }
  std::puts("ready");
  std::fflush(stdout);
  for (;;) ::pause();
}
