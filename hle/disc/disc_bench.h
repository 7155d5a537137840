#pragma once
// The reader's start-up bench (QR_DISC_BENCH) and its census lines.

#include <cstdint>
#include <string>

#include "hle/disc/io.h"

namespace qr::io {

// Images below this size are not benched.
inline constexpr uint64_t kBenchMinImage = 0x4000000;

// The bench's result: per group (64 KB, 256 KB, 1 MB reads) the bytes read and the milliseconds.
struct BenchResult {
  uint64_t bytes[3] = {};
  double ms[3] = {};
  double total_ms = 0;
};
// Reads six 64 KiB, three 256 KiB and two 1 MiB pieces across the image, each after the card's
// delay; false (nothing read) for an image below kBenchMinImage.
bool RunBench(const IsoFs* volume, BenchResult* result);
std::string BenchLine(const BenchResult& result);

// The census's two lines for a window of presents: every counter as its difference from `before`,
// except the largest wait, the queue max, the held values and the budget, printed as they stand.
std::string CensusLine1(const Counters& now, const Counters& before, uint64_t first, uint64_t last);
std::string CensusLine2(const Counters& now, const Counters& before, uint64_t first, uint64_t last,
                        uint64_t budget);
// Prints the census for the presents from first to last (at exit, with 0 and 0): nothing when the
// reader thread is off and nothing was submitted since the last census.
void LogWindow(unsigned long long first, unsigned long long last);

namespace testing {
// Forgets the previous census record.
void ResetCensus();
}  // namespace testing

}  // namespace qr::io
