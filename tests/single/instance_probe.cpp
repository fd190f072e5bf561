#include "single/single.hpp"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  return korvane::single::EnsureOrSignal(argv[1]) ? 0 : 3;
}
