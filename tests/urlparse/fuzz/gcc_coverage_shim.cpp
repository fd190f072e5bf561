// libFuzzer's coverage hooks for a GCC build. GCC offers only
// -fsanitize-coverage=trace-pc (which this libFuzzer no longer takes) and
// trace-cmp, so each traced PC is hashed into a table of 8-bit counters that
// libFuzzer reads as if the compiler had made them. Built without coverage;
// linked before libFuzzer with --allow-multiple-definition so this
// __sanitizer_cov_trace_pc wins.
#include <cstddef>
#include <cstdint>

namespace {
constexpr std::size_t kSlots = 1 << 16;
alignas(64) std::uint8_t counters[kSlots];
std::uintptr_t pcTable[2 * kSlots];  // (pc, flags) pairs; the slot index stands in for the pc
}  // namespace

extern "C" {
void __sanitizer_cov_8bit_counters_init(std::uint8_t* begin, std::uint8_t* end);
void __sanitizer_cov_pcs_init(const std::uintptr_t* begin, const std::uintptr_t* end);

__attribute__((constructor)) static void registerCounters() {
  for (std::size_t i = 0; i < kSlots; ++i) pcTable[2 * i] = i + 1;
  __sanitizer_cov_8bit_counters_init(counters, counters + kSlots);
  __sanitizer_cov_pcs_init(pcTable, pcTable + 2 * kSlots);
}

void __sanitizer_cov_trace_pc() {
  const auto pc = reinterpret_cast<std::uintptr_t>(__builtin_return_address(0));
  ++counters[(pc ^ (pc >> 15)) & (kSlots - 1)];
}

// GCC also traces floating-point comparisons; libFuzzer has no hooks for them.
void __sanitizer_cov_trace_cmpf(float, float) {}
void __sanitizer_cov_trace_cmpd(double, double) {}
}
