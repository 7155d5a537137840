// The mod tool's inflate against zlib's on the same raw deflate streams of 64 MiB, compressed once
// by zlib at level 6: argument 0 is mixed text-like data, runs and noise (mostly matches);
// argument 1 is bytes of a skewed random distribution (mostly literals, the slower case for a
// decoder). Both decoders hand their output to a sink that drops it; throughput is uncompressed
// bytes per second.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "modtool/formats/inflate.h"

namespace {

constexpr size_t kSize = 64u << 20;

std::vector<uint8_t> MakeLiterals() {
  std::vector<uint8_t> out(kSize);
  uint32_t x = 88675123u;
  for (uint8_t& b : out) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    // Small values far more often than large ones: about 5 bits of entropy per byte.
    b = static_cast<uint8_t>(((x & 0xFF) * ((x >> 8) & 0xFF) * ((x >> 16) & 0x3F)) >> 14);
  }
  return out;
}

std::vector<uint8_t> MakeData() {
  static const char* const kWords[] = {"quill", "run ", "level", " data", "mesh\n", "texture",
                                       "0x00", "  ", "sound", "script(", ");\n", "Zorbi"};
  std::vector<uint8_t> out;
  out.reserve(kSize);
  uint32_t x = 2463534242u;
  auto next = [&x] {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
  };
  while (out.size() < kSize) {
    const uint32_t r = next();
    switch (r % 8) {
      case 0:
        for (int i = 0; i < static_cast<int>(r >> 28); ++i) out.push_back(static_cast<uint8_t>(next()));
        break;
      case 1:
        out.insert(out.end(), (r >> 8) % 300, static_cast<uint8_t>(r >> 24));
        break;
      default:
        for (const char* w = kWords[(r >> 8) % 12]; *w; ++w) out.push_back(static_cast<uint8_t>(*w));
    }
  }
  out.resize(kSize);
  return out;
}

std::vector<uint8_t> Compress(const std::vector<uint8_t>& data) {
  z_stream z{};
  deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  std::vector<uint8_t> out(deflateBound(&z, data.size()));
  z.next_in = const_cast<Bytef*>(data.data());
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

const std::vector<uint8_t>& Stream(int64_t kind) {
  static const std::vector<uint8_t> mixed = Compress(MakeData());
  static const std::vector<uint8_t> literals = Compress(MakeLiterals());
  return kind == 0 ? mixed : literals;
}

void BM_InflateOwn(benchmark::State& state) {
  const std::vector<uint8_t>& stream = Stream(state.range(0));
  uint64_t produced = 0;
  for (auto _ : state) {
    size_t at = 0;
    qr::modimport::InflateReader read = [&](uint8_t* buffer, size_t capacity) {
      const size_t n = std::min(capacity, stream.size() - at);
      std::memcpy(buffer, stream.data() + at, n);
      at += n;
      return n;
    };
    qr::modimport::InflateSink sink = [](const uint8_t* bytes, size_t count) {
      benchmark::DoNotOptimize(bytes);
      return true;
    };
    if (!qr::modimport::Inflate(read, sink, nullptr, nullptr, &produced)) state.SkipWithError("inflate failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * produced));
  state.counters["ratio"] = static_cast<double>(stream.size()) / static_cast<double>(produced);
}

void BM_InflateZlib(benchmark::State& state) {
  const std::vector<uint8_t>& stream = Stream(state.range(0));
  std::vector<uint8_t> out(1 << 20);
  uint64_t produced = 0;
  for (auto _ : state) {
    z_stream z{};
    inflateInit2(&z, -15);
    z.next_in = const_cast<Bytef*>(stream.data());
    z.avail_in = static_cast<uInt>(stream.size());
    int rc;
    do {
      z.next_out = out.data();
      z.avail_out = static_cast<uInt>(out.size());
      rc = inflate(&z, Z_NO_FLUSH);
      benchmark::DoNotOptimize(out.data());
    } while (rc == Z_OK);
    if (rc != Z_STREAM_END) state.SkipWithError("zlib inflate failed");
    produced = z.total_out;
    inflateEnd(&z);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * produced));
}

BENCHMARK(BM_InflateOwn)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InflateZlib)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
