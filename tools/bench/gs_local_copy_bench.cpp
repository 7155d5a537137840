// Local-to-local GS copies (TRXDIR 2) through the transfer engine against a plain memcpy of the
// same bytes in the same run: half the memory onto the other half as whole blocks (the copy a
// texture chain makes, which should be within 4x of memcpy), the same with the offsets inside a
// block differing (pixel by pixel), and the largest rectangle, 4095 x 4095, which wraps round the
// memory sixteen times and so must go pixel by pixel in the GS's order.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "engine/base/bytes.h"
#include "engine/gs/transfer_engine.h"

namespace {

using namespace orvo::gs;

struct Copy {
  uint32_t sx, w, h;
};
constexpr Copy kCopies[] = {{0, 1024, 512}, {1, 1023, 512}, {0, 4095, 4095}};

std::unique_ptr<VramImage> NoiseImage() {
  auto image = std::make_unique<VramImage>();
  std::mt19937 rng(7);
  for (uint32_t i = 0; i < VramImage::kBytes; i += 4) {
    orvo::bytes::Store32(image->memory() + i, rng());
  }
  return image;
}

void BM_LocalCopy(benchmark::State& state) {
  const Copy c = kCopies[state.range(0)];
  auto image = NoiseImage();
  TransferEngine engine(*image);
  // Source at block 0, destination at block 8192 (2 MiB on), both 1024 pixels wide.
  const uint64_t bitbltbuf = uint64_t(16) << 16 | uint64_t(8192) << 32 | uint64_t(16) << 48;
  (void)engine.WriteRegister(0x50, bitbltbuf);
  (void)engine.WriteRegister(0x51, uint64_t(c.sx));
  (void)engine.WriteRegister(0x52, uint64_t(c.w) | uint64_t(c.h) << 32);
  for (auto _ : state) {
    engine.SetTrxDir(2);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * c.w * c.h * 4);
  state.counters["path"] = double(int(engine.last_copy_path()));
}
BENCHMARK(BM_LocalCopy)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// memcpy of the same bytes, within a 4 MiB memory as the GS has (the largest copy is sixteen
// memcpys of the whole memory's worth).
void BM_PlainCopy(benchmark::State& state) {
  const Copy c = kCopies[state.range(0)];
  std::vector<uint8_t> memory(VramImage::kBytes * 2, 1);
  const uint64_t total = uint64_t(c.w) * c.h * 4;
  for (auto _ : state) {
    for (uint64_t done = 0; done < total;) {
      const size_t n = size_t(std::min<uint64_t>(total - done, VramImage::kBytes / 2));
      std::memcpy(memory.data() + VramImage::kBytes, memory.data(), n);
      done += n;
    }
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(total));
}
BENCHMARK(BM_PlainCopy)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace
