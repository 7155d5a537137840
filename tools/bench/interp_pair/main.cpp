// Two builds of the scene interpolator in one program (A and B, see run.sh): first the same varied
// picture sequences through both, whose digests and verbose text must agree, then the benchmark's
// picture timed in pairs (A then B, or B then A, in turn) on a shared machine, where the median
// of the pairs' ratios is steadier than either side's own figures.
#include <sched.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// Takes in side.h twice with the identifier orve renamed, so that one program holds two sets of
// the same functions, under orvo::orve_A and orvo::orve_B, and calls them through two tables of
// pointers. main reads the options, pins itself to a processor if asked, then compares and times
// in that order. Compare runs a seed through both tables and counts the seeds that differ; Time
// makes a bench on either side for a row and calls the two in turn. Only the comparison's failures
// reach the final exit code.
#define orve orve_A
#include "tools/bench/interp_pair/side.h"
#undef orve
#define orve orve_B
#include "tools/bench/interp_pair/side.h"
#undef orve

namespace {

// The bench travels as void* because either build has a Bench type of its own. A pointer from one
// side's make may go only to that same side's time and drop.
struct Side {
  const char* name;
  uint64_t (*run)(uint64_t, uint64_t*);
  void* (*make)(int, bool);
  void (*drop)(void*);
  uint64_t (*time)(void*);
};

const Side kA = {"A", orvo::orve_A::pair::RunSequence,
                 orvo::orve_A::pair::NewBench, orvo::orve_A::pair::DeleteBench,
                 orvo::orve_A::pair::TimeBench};
const Side kB = {"B", orvo::orve_B::pair::RunSequence,
                 orvo::orve_B::pair::NewBench, orvo::orve_B::pair::DeleteBench,
                 orvo::orve_B::pair::TimeBench};

// Runs one side's sequence with its stderr (the verbose text) caught in memory.
uint64_t Caught(const Side& side, uint64_t seed, uint64_t* coverage,
                std::string* text) {
  // Text still buffered from before must leave now, or it would land in the capture and count as a
  // difference.
  std::fflush(stderr);
  const int saved = dup(2);
  const int mem = memfd_create("interp_pair", 0);
  if (saved < 0 || mem < 0) {
    std::perror("interp_pair: capture");
    std::exit(2);
  }
  // Replaces descriptor 2 for the whole process until it is put back below, so messages from
  // elsewhere would be caught too.
  dup2(mem, 2);
  const uint64_t digest = side.run(seed, coverage);
  std::fflush(stderr);
  dup2(saved, 2);
  close(saved);
  const off_t size = lseek(mem, 0, SEEK_END);
  text->assign(static_cast<size_t>(size), '\0');
  // pread takes its own offset, 0, since the file's position stands at the end after the seek. An
  // empty capture skips the read.
  if (size > 0 && pread(mem, text->data(), static_cast<size_t>(size), 0) != size) {
    std::perror("interp_pair: read back");
    std::exit(2);
  }
  close(mem);
  return digest;
}

int Compare(uint64_t first_seed, int seeds) {
  constexpr int kCounts = orvo::orve_B::pair::kCoverageCounts;
  uint64_t total[kCounts] = {};
  int failures = 0;
  for (int i = 0; i < seeds; ++i) {
    const uint64_t seed = first_seed + static_cast<uint64_t>(i);
    uint64_t ca[kCounts] = {}, cb[kCounts] = {};
    std::string ta, tb;
    const uint64_t da = Caught(kA, seed, ca, &ta);
    const uint64_t db = Caught(kB, seed, cb, &tb);
    // Only B's counts are summed: for a seed whose digests agree they stand for A's as well.
    for (int k = 0; k < kCounts; ++k) total[k] += cb[k];
    if (da == db && ta == tb) continue;
    ++failures;
    std::printf("seed %llu differs:%s%s\n", static_cast<unsigned long long>(seed),
                da != db ? " outputs" : "", ta != tb ? " verbose text" : "");
    if (ta != tb) {
      size_t at = 0;
      while (at < ta.size() && at < tb.size() && ta[at] == tb[at]) ++at;
      // The start of the line around the first differing byte: for "ab\ncd" and "ab\ncx" at is 4
      // and line is 3, so "cd" and "cx" are printed. The text before that byte is the same in
      // both, so one offset serves both sides, cut to each length in case one text ends early.
      const size_t line = ta.rfind('\n', at) == std::string::npos ? 0 : ta.rfind('\n', at) + 1;
      std::printf("  A: %.200s\n  B: %.200s\n", ta.c_str() + std::min(line, ta.size()),
                  tb.c_str() + std::min(line, tb.size()));
    }
  }
  std::printf("sequences: %d seeds from %llu, failures %d\n  reached:", seeds,
              static_cast<unsigned long long>(first_seed), failures);
  for (int k = 0; k < kCounts; ++k) {
    std::printf(" %s %llu", orvo::orve_B::pair::kCoverageNames[k],
                static_cast<unsigned long long>(total[k]));
  }
  std::printf("\n");
  return failures;
}

// Takes a copy, so the caller's order stays. It needs at least one value, which main ensures by
// calling Time only for a positive number of pairs.
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 != 0 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

void Time(int pairs) {
  struct Row {
    const char* name;
    int picture;
    bool checks;
  };
  const Row rows[] = {{"plain, checks on", 0, true},   {"plain, checks off", 0, false},
                      {"turning, checks on", 1, true}, {"turning, checks off", 1, false},
                      {"mixed, checks on", 2, true},   {"mixed, checks off", 2, false},
                      {"camera turning, on", 3, true}, {"new pictures, on", 4, true}};
  for (const Row& row : rows) {
    void* a = kA.make(row.picture, row.checks);
    void* b = kB.make(row.picture, row.checks);
    std::vector<double> ratios, ta, tb;
    for (int i = 0; i < pairs; ++i) {
      uint64_t na, nb;
      // The order changes with each pair, so that running second, with caches warmed or cooled by
      // the other side, falls to both sides alike.
      if (i % 2 == 0) {
        na = kA.time(a), nb = kB.time(b);
      } else {
        nb = kB.time(b), na = kA.time(a);
      }
      ta.push_back(na * 1e-3), tb.push_back(nb * 1e-3);
      // Above 1 means that B is slower: 200 us for A and 210 us for B give 1.05.
      ratios.push_back(static_cast<double>(nb) / static_cast<double>(na));
    }
    std::printf("%-20s B/A median %.3f   A min %.1f med %.1f us   B min %.1f med %.1f us\n",
                row.name, Median(ratios), *std::min_element(ta.begin(), ta.end()), Median(ta),
                *std::min_element(tb.begin(), tb.end()), Median(tb));
    std::fflush(stdout);
    kA.drop(a);
    kB.drop(b);
  }
}

}  // namespace

int main(int argc, char** argv) {
  int pairs = 1500, seeds = 300, cpu = -1;
  uint64_t first_seed = 1;
  bool compare = true, time = true;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&]() -> const char* {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "interp_pair: %s needs a value\n", arg.c_str());
        std::exit(2);
      }
      // Moves the loop's own index on, so the value is not read again as an option.
      return argv[++i];
    };
    if (arg == "--pairs") {
      pairs = std::atoi(value());
    } else if (arg == "--seeds") {
      seeds = std::atoi(value());
    } else if (arg == "--first-seed") {
      first_seed = std::strtoull(value(), nullptr, 10);
    } else if (arg == "--cpu") {
      cpu = std::atoi(value());
    } else if (arg == "--compare-only") {
      time = false;
    } else if (arg == "--time-only") {
      compare = false;
    } else {
      std::fprintf(stderr,
                   "usage: interp_pair [--seeds N] [--first-seed N] [--pairs N] [--cpu N] "
                   "[--compare-only | --time-only]\n");
      return 2;
    }
  }
  if (cpu >= 0) {
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    // Pid 0 means the calling thread. A failure is only reported, and the run goes on unpinned.
    if (sched_setaffinity(0, sizeof set, &set) != 0) std::perror("interp_pair: cpu");
  }
  int failures = 0;
  if (compare) failures = Compare(first_seed, seeds);
  if (time && pairs > 0) Time(pairs);
  // 0 for agreement and 1 for differing seeds; bad usage and capture errors leave with 2. With
  // --time-only it is 0 however the times come out.
  return failures == 0 ? 0 : 1;
}
