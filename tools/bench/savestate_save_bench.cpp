// The first save of a run, as the program saves it, against writing its bytes: a fresh runner over
// the program's sections (tools/bench/savestate/program_runner.h: the 32 MiB game memory lent
// where it lies, every service's section serialized), its file image made afresh as a run's first
// save makes it, its code (HMAC-SHA-256 under the install's key) computed while the image is
// written and put in place, the file synced and renamed. Beside it, in the same loop and in turn,
// the same file's bytes written and synced the same way: the floor the save is measured against
// (goal: within 1.5x). Both on the wall clock, since both wait for the disk. Reports save_us,
// write_us and ratio, the least and the median of five runs.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "engine/base/whole_file.h"
#include "engine/savestate/savestate.h"
#include "tests/fixtures/temp_dir.h"
#include "tools/bench/savestate/program_runner.h"
#include "tools/bench/side_by_side.h"

namespace {

namespace ss = orvo::savestate;

void BM_SaveAgainstWritingItsBytes(benchmark::State& state) {
  qr::fixtures::TempDir dir, keys;
  qr::bench::ProgramRunner runner(keys.path());
  const std::string saved = dir / "state.qrs", written = dir / "plain.bin";
  std::string error;
  // The key made and the state's bytes known before the loop.
  std::vector<uint8_t> plain;
  if (!runner.Save(saved, &error) || !ss::ReadStateBytes(saved, &plain, &error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  qr::bench::TimeInTurnPrepared(
      state, [&] { runner.ForgetImage(); }, "save",
      [&] {
        if (!runner.Save(saved, &error)) state.SkipWithError(error.c_str());
      },
      "write",
      [&] {
        if (!ss::WriteStateBytes(written, plain)) state.SkipWithError("not written");
      },
      qr::bench::Clock::kWall);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(plain.size()));
}
BENCHMARK(BM_SaveAgainstWritingItsBytes)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(20)
    ->Apply(qr::bench::FiveRuns);

}  // namespace
