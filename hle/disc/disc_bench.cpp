/*
 * Times a fixed set of reads across the disc image at start-up, and prints the reader's counters
 * as census lines for windows of presents. The bench reads the volume directly on the calling
 * thread, with the card's delay included. The census keeps the counters of the last printed window
 * under a lock and prints the change since then.
 */
#include "hle/disc/disc_bench.h"

#include <cstdarg>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <vector>

#include "engine/base/notice.h"
#include "hle/disc/card_model.h"
#include "hle/disc/read_ahead.h"
#include "hle/disc/reader_thread.h"

namespace qr::io {
namespace {

constexpr double kMiB = 1048576.0;

double NowMs() {
  using namespace std::chrono;
  return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Text beyond 1023 characters is cut off, so a longer census line would lose its end, the newline
// included.
std::string Format(const char* format, ...) {
  char line[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  return line;
}

// Guards Previous, which LogWindow reads and replaces as one step.
std::mutex& CensusLock() {
  static std::mutex lock;
  return lock;
}

Counters& Previous() {
  static Counters previous;
  return previous;
}

}  // namespace

bool RunBench(const IsoFs* volume, BenchResult* result) {
  *result = BenchResult{};
  const uint64_t image = volume != nullptr ? volume->ImageBytes() : 0;
  if (image < kBenchMinImage) return false;
  // Sized for the largest read, 1 MiB; each read overwrites the one before, as only the time and
  // the byte count matter.
  std::vector<uint8_t> buffer(1 << 20, 0);
  // Eleven reads start at the twelfths of the image. At the smallest size allowed, 64 MiB, a step
  // is 5592405 bytes, so even the last 1 MiB read ends inside the image.
  const uint64_t step = image / 12;
  const double start = NowMs();
  struct Read {
    int group;
    uint64_t size;
  };
  const CardSettings& card = SlowCard();
  for (int i = 1; i <= 11; ++i) {
    // Reads 1 to 6 take 64 KiB, 7 to 9 take 256 KiB, and 10 and 11 take 1 MiB. BenchLine divides
    // by these counts, so a change here needs one there.
    const Read read = i <= 6 ? Read{0, 0x10000} : i <= 9 ? Read{1, 0x40000} : Read{2, 0x100000};
    // Rounds down to a sector start: a step of 5592405 gives 5591040, which is sector 2730.
    const uint64_t offset = (step * uint64_t(i)) / 2048 * 2048;
    const double t = NowMs();
    CardDelay(card, read.size);
    // Adds what was really read, so a short read lowers the rate instead of counting as full.
    result->bytes[read.group] += volume->ReadBytes(offset, read.size, buffer.data());
    result->ms[read.group] += NowMs() - t;
  }
  result->total_ms = NowMs() - start;
  return true;
}

std::string BenchLine(const BenchResult& r) {
  double rate[3];
  // The zero check avoids a division by zero for a group with no measured time. Six 64 KiB reads
  // make 0.375 MiB; in 7.5 ms that is 50 MB/s.
  for (int g = 0; g < 3; ++g) rate[g] = r.ms[g] > 0 ? (double(r.bytes[g]) / kMiB) / (r.ms[g] / 1000.0) : 0;
  return Format(
      "[qr.io] card: 64 KB reads %.1f MB/s (%.1f ms a read), 256 KB reads %.1f MB/s (%.1f ms), 1 MB reads "
      "%.1f MB/s (%.1f ms); %.0f ms once at start-up (QR_DISC_BENCH=0 skips it)\n",
      rate[0], r.ms[0] / 6, rate[1], r.ms[1] / 3, rate[2], r.ms[2] / 2, r.total_ms);
}

void Reader::Bench(const IsoFs* volume) {
  BenchResult result;
  if (RunBench(volume, &result)) orvo::notice::Write(BenchLine(result));
}

// The snapshot b must be the older of the two, or the differences print as huge counts. The casts
// match the %llu places, which follow the argument order one for one.
std::string CensusLine1(const Counters& n, const Counters& b, uint64_t first, uint64_t last) {
  return Format(
      "[qr.io] presents %llu-%llu: %llu reads submitted (%llu from the read-ahead cache, %llu read on the "
      "calling thread), %llu card reads %.1f MB in %.0f ms on the reader thread, %llu read-aheads; the callers "
      "waited %llu times %.1f ms (max %.1f ms, %llu over 2 ms, %llu fallbacks); queue max %u; put ahead of "
      "read-aheads / later pieces %llu (passing %llu), done before their read-ahead %llu, found in a span when "
      "reached %llu\n",
      (unsigned long long)first, (unsigned long long)last, (unsigned long long)(n.submitted - b.submitted),
      (unsigned long long)(n.from_cache - b.from_cache),
      (unsigned long long)(n.on_calling_thread - b.on_calling_thread),
      (unsigned long long)(n.card_reads - b.card_reads), double(n.card_bytes - b.card_bytes) / kMiB,
      n.card_ms - b.card_ms, (unsigned long long)(n.read_aheads - b.read_aheads),
      (unsigned long long)(n.waits - b.waits), n.wait_ms - b.wait_ms, n.largest_wait_ms,
      (unsigned long long)(n.waits_over_2ms - b.waits_over_2ms), (unsigned long long)(n.fallbacks - b.fallbacks),
      n.queue_max, (unsigned long long)(n.put_ahead - b.put_ahead), (unsigned long long)(n.passing - b.passing),
      (unsigned long long)(n.done_before_read_ahead - b.done_before_read_ahead),
      (unsigned long long)(n.found_in_span - b.found_in_span));
}

std::string CensusLine2(const Counters& n, const Counters& b, uint64_t first, uint64_t last, uint64_t budget) {
  unsigned long long w[5];
  double ms[5];
  for (int i = 0; i < 5; ++i) {
    w[i] = n.bucket_waits[i] - b.bucket_waits[i];
    ms[i] = n.bucket_ms[i] - b.bucket_ms[i];
  }
  // Buckets: 0 stream landings, 1 music windows, 2 the movie thread, 3 other, 4 polls.
  const unsigned long long waited_on_piece = n.waited_on_piece - b.waited_on_piece;
  // The game's total joins buckets 0, 1 and 3; the movie thread and the polls are printed apart,
  // so 3 landings, 2 music windows and 1 other wait print as 6. Reads that waited on a piece are
  // added to those served from extents: 10 served and 3 waited print as 13, 3 of them waiting.
  return Format(
      "[qr.io] presents %llu-%llu: the game waited for the card %llu times, %.1f ms (stream landings %llu, %.1f "
      "ms; music windows %llu, %.1f ms; other %llu, %.1f ms; and behind the loading picture, within the frames' "
      "time, %llu polls %.1f ms), the movie thread %llu times %.1f ms; read ahead: %llu linked chunks and %llu "
      "archive-entry windows made (%llu refused by the budget), %.1f MB read in them, %llu reads served from "
      "them (%llu of those waited on a piece), %llu let go of (%llu unread); held now %.1f MB (the linked "
      "chunks %.1f MB) of the %.0f MB budget, at most %.1f MB\n",
      (unsigned long long)first, (unsigned long long)last, w[0] + w[1] + w[3], ms[0] + ms[1] + ms[3], w[0], ms[0],
      w[1], ms[1], w[3], ms[3], w[4], ms[4], w[2], ms[2],
      (unsigned long long)(n.linked_chunks_made - b.linked_chunks_made),
      (unsigned long long)(n.entry_windows_made - b.entry_windows_made),
      (unsigned long long)(n.refused_by_budget - b.refused_by_budget), double(n.extent_bytes - b.extent_bytes) / kMiB,
      (unsigned long long)(n.served_from_extents - b.served_from_extents) + waited_on_piece, waited_on_piece,
      (unsigned long long)(n.let_go - b.let_go), (unsigned long long)(n.let_go_unread - b.let_go_unread),
      double(n.held_now) / kMiB, double(n.linked_held_now) / kMiB, double(budget) / kMiB, double(n.held_max) / kMiB);
}

void LogWindow(unsigned long long first, unsigned long long last) {
  const Counters now = Count();
  const bool async = Async();
  std::lock_guard<std::mutex> hold(CensusLock());
  Counters& previous = Previous();
  // Returning here keeps the old record, so nothing is lost from the next window. With the reader
  // thread on, the lines are printed even when no count has changed.
  if (!async && now.submitted == previous.submitted) return;
  orvo::notice::Write(CensusLine1(now, previous, first, last));
  orvo::notice::Write(CensusLine2(now, previous, first, last, async ? AheadBudget() : 0));
  // Replaced only after both lines are made, since both measure from the same earlier record.
  previous = now;
}

namespace testing {
void ResetCensus() {
  std::lock_guard<std::mutex> hold(CensusLock());
  // The next census then measures from zero and shows the totals so far.
  Previous() = Counters{};
}
}  // namespace testing

}  // namespace qr::io
