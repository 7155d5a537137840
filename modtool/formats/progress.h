#pragma once
// Progress and cancellation of one command. `Progress` is the sink a caller hands in; `detail::Plan`
// divides a run into weighted stages and maps each stage's own progress onto the whole run, so the
// user sees one fraction that moves from 0 to 1, never backwards, and not more often than it is
// worth. The same plan carries the cancel question back to the long loops.

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace qr::modimport {

struct Progress {
  // A stage label and the fraction of the whole run (0 to 1). May be empty.
  std::function<void(const std::string& stage, double fraction)> report;
  // True when the user asked to stop. May be empty.
  std::function<bool()> cancel;
};

namespace detail {

// Weighted stages over a Progress. Callers pass a plan by pointer; a null plan means no progress
// and no cancellation.
class Plan {
 public:
  Plan(Progress& progress, std::vector<std::pair<std::string, double>> stages);

  // Makes stage i current and reports its start (unless cancelled).
  void Enter(uint64_t i);
  // Progress x of the current stage; false when cancelled. A negative x only polls for cancel.
  // Fractions strictly between 0 and 1 report only when the whole moved by 0.2 % or more.
  bool Step(double x);
  bool Cancelled() const;

  Progress& progress;
  std::vector<std::pair<std::string, double>> stages;
  uint64_t stage = 0;
  double done_before = 0.0;
  double total = 1.0;
  double last = -1.0;

 private:
  void Report(double f);
};

// The SHA-256 of a file's bytes as 64 lower-case hex digits, read from the start in 4 MiB pieces
// with a Step of the plan (bytes read over the file's size) after each. False when the file does not
// open or read whole, or when the plan is cancelled.
bool FileSha256(const std::string& path, Plan* plan, std::string* hex);

}  // namespace detail
}  // namespace qr::modimport
