// Bytes per second of the GIF parser over a large PACKED triangle stream (ST, RGBAQ, XYZ2 per
// vertex, as a drawing program sends them), with and without the bulk PACKED path. The bulk
// path should be clearly faster (at least 1.5 times); both make the same sink calls.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "engine/ee/gif_parser.h"

namespace {

using namespace orvo::ee;

// A sink that does only enough to keep its arguments alive.
class SummingSink final : public GsSink {
 public:
  void OnTag(const GifTag& tag, GifPath) override { sum += tag.nloop; }
  void WriteRegister(uint8_t a, uint64_t v) override { sum += a + v; }
  void SetRgba(uint8_t r, uint8_t g, uint8_t b, uint8_t a) override { sum += r + g + b + a; }
  void SetSt(float s, float t, float q) override { fsum += s + t + q; }
  void SetUv(uint16_t u, uint16_t v) override { sum += u + v; }
  void SetFog(uint8_t f) override { sum += f; }
  void Vertex(uint8_t fog, bool kick, float x, float y, float z) override {
    fsum += x + y + z;
    sum += fog + kick;
  }
  void ImageData(const uint8_t*, uint32_t count) override { sum += count; }
  void EndOfPacket() override { ++sum; }
  void Path3Finished() override { ++sum; }
  uint64_t sum = 0;
  float fsum = 0;
};

void Put(std::vector<uint8_t>& out, uint64_t low, uint64_t high) {
  for (int i = 0; i < 8; ++i) out.push_back(uint8_t(low >> (8 * i)));
  for (int i = 0; i < 8; ++i) out.push_back(uint8_t(high >> (8 * i)));
}

// 4,096 tags of 32 triangles (96 vertices) each: about 18 MiB.
std::vector<uint8_t> TriangleStream() {
  std::vector<uint8_t> out;
  const uint64_t nloop = 96;
  for (int t = 0; t < 4096; ++t) {
    uint64_t low = nloop | (1ull << 15) | (3ull << 60);  // PACKED, EOP, NREG 3
    uint64_t high = 0x2 | (0x1 << 4) | (0x5 << 8);       // ST, RGBAQ, XYZ2
    Put(out, low, high);
    for (uint64_t v = 0; v < nloop; ++v) {
      Put(out, 0x3F8000003F000000ull, 0x3F800000);  // S 0.5, T 1, Q 1
      Put(out, 0x0000008000000040ull | v, 0x80ull << 32 | 0x20);
      Put(out, (0x1000 + v * 16) | ((0x2000 + v * 8) << 32), 0x10000);
    }
  }
  return out;
}

void BM_ParsePackedTriangles(benchmark::State& state) {
  static const std::vector<uint8_t> stream = TriangleStream();
  SummingSink sink;
  GifRegs regs;
  GifParser parser(sink, regs, GifParserSettings{state.range(0) != 0});
  for (auto _ : state) {
    parser.ReceiveData(kGifPath2, stream.data(), stream.size());
    benchmark::DoNotOptimize(sink.sum);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(stream.size()));
  state.SetLabel(state.range(0) ? "bulk" : "one quadword at a time");
}
BENCHMARK(BM_ParsePackedTriangles)->Arg(0)->Arg(1);

}  // namespace
