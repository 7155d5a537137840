// SHA-1 throughput against `sha1sum` in the same run, over the same 256 MiB of bytes:
//   - Sha1Chosen: the block function Update uses (the SHA instructions where the CPU has them);
//   - Sha1Portable: the portable block function alone;
//   - Sha1sum: the coreutils tool over a file of the same bytes, read from the page cache (its
//     time includes starting the process and reading the file, so it favours the in-memory runs
//     slightly);
//   - VerifyPass: --verify-disc's pass (CRC-32 and SHA-1 side by side, one read) over an image of
//     the same bytes through IsoFs.
// Targets: Sha1Chosen at least 0.9x Sha1sum; VerifyPass close to Sha1sum, bound by the read.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/app/host/crc32.h"
#include "engine/app/host/image_digests.h"
#include "engine/app/host/iso_fs.h"
#include "engine/app/host/sha1.h"
#include "tests/fixtures/iso_writer.h"
#include "tests/fixtures/temp_dir.h"

namespace {

constexpr size_t kBytes = 256u << 20;

const std::vector<uint8_t>& Data() {
  static const std::vector<uint8_t> data = [] {
    std::vector<uint8_t> out(kBytes);
    uint32_t x = 2463534242u;
    for (uint8_t& b : out) {
      x ^= x << 13;
      x ^= x >> 17;
      x ^= x << 5;
      b = uint8_t(x);
    }
    return out;
  }();
  return data;
}

// An ISO image holding the bytes as one file, written once for the whole run.
const std::string& ImagePath() {
  static qr::fixtures::TempDir dir;
  static const std::string path = [] {
    qr::fixtures::IsoWriter iso;
    iso.AddFile("DATA.BIN", std::string(Data().begin(), Data().end()));
    const std::string p = dir / "bench.iso";
    if (!iso.Write(p)) std::abort();
    return p;
  }();
  return path;
}

void Sha1Chosen(benchmark::State& state) {
  const auto& data = Data();
  for (auto _ : state) benchmark::DoNotOptimize(orvo::app::Sha1::HexOf(data.data(), data.size()));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBytes));
}
BENCHMARK(Sha1Chosen)->Unit(benchmark::kMillisecond);

void Sha1Portable(benchmark::State& state) {
  const auto& data = Data();
  for (auto _ : state) {
    uint32_t h[5] = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u, 0xC3D2E1F0u};
    orvo::app::Sha1::BlocksPortable(h, data.data(), kBytes / 64);
    benchmark::DoNotOptimize(h);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBytes));
}
BENCHMARK(Sha1Portable)->Unit(benchmark::kMillisecond);

// Wall time of a shell command, as the benchmark's manual time.
void RunTimed(benchmark::State& state, const std::string& command) {
  for (auto _ : state) {
    const auto began = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError(("failed: " + command).c_str());
      return;
    }
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBytes));
}

void Sha1sum(benchmark::State& state) { RunTimed(state, "sha1sum '" + ImagePath() + "' >/dev/null"); }
BENCHMARK(Sha1sum)->UseManualTime()->Unit(benchmark::kMillisecond);

void VerifyPass(benchmark::State& state) {
  orvo::app::IsoFs volume;
  if (!volume.Open(ImagePath(), nullptr)) {
    state.SkipWithError("cannot open the image");
    return;
  }
  for (auto _ : state) {
    orvo::app::ImageDigests digests;
    if (orvo::app::DigestImage(volume, {}, &digests) != orvo::app::ImageDigestFault::kNone)
      state.SkipWithError("short image");
    benchmark::DoNotOptimize(digests);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(volume.ImageBytes()));
}
BENCHMARK(VerifyPass)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
