// Saving a state of the game's size (the 32 MiB memory section, a few small ones and the code
// section) as the runner saves it: serialized once into a kept image, its code (HMAC-SHA-256
// under the install's key) computed while the image is written and put in place, the file synced
// and renamed. Beside it, the same bytes written to a file the same way, the floor the save is
// measured against (within 1.5x).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/savestate/savestate.h"
#include "hle/savestate/state_key.h"
#include "tests/fixtures/temp_dir.h"

namespace {

namespace ss = orvo::savestate;

std::vector<ss::Blob> Sections() {
  std::vector<ss::Blob> blobs;
  const auto add = [&](const char (&tag)[5], size_t bytes) {
    ss::Blob b;
    b.tag = ss::MakeTag(tag);
    b.payload.resize(bytes);
    for (size_t i = 0; i < bytes; ++i) b.payload[i] = uint8_t(i * 2654435761u >> 24);
    blobs.push_back(std::move(b));
  };
  add("MAIN", 32u << 20);
  add("TIMR", 256);
  add("SNDC", 200000);
  add("QRMC", 32);
  return blobs;
}

void BM_SaveAState(benchmark::State& state) {
  qr::fixtures::TempDir dir;
  std::vector<ss::Blob> blobs = Sections();
  ss::FileMeta meta;
  meta.version = ss::FileVersionFor(blobs);
  qr::savestate_runner::StateKey key{};
  std::vector<uint8_t> bytes;  // kept from save to save, as the runner keeps it
  for (auto _ : state) {
    if (!ss::SerializeStateFile(meta, blobs, &bytes) ||
        !qr::savestate_runner::WriteCodedState(dir / "state.qrs", key, &bytes, nullptr))
      state.SkipWithError("not saved");
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(32u << 20));
}
BENCHMARK(BM_SaveAState)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WriteTheSameBytes(benchmark::State& state) {
  qr::fixtures::TempDir dir;
  const std::vector<uint8_t> bytes = ss::SerializeStateFile(ss::FileMeta{}, Sections());
  for (auto _ : state) {
    if (!ss::WriteStateBytes(dir / "plain.bin", bytes)) state.SkipWithError("not written");
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_WriteTheSameBytes)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
