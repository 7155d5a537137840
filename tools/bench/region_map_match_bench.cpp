// The region-map maker's matching at the scale of a whole executable: block matching of two
// sequences of 100,000, 500,000 and 1,000,000 tokens that differ in scattered runs (its growth
// must stay within n log n), and the code map of two synthetic executables of 500,000 code words
// each (the other one with words changed, inserted and dropped here and there, and its data
// moved). Target: each within a few seconds, memory linear in the input.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "modtool/regionmap/code_map.h"
#include "modtool/regionmap/elf.h"
#include "modtool/regionmap/matching.h"
#include "tests/fixtures/elf_writer.h"

namespace {

constexpr size_t kTokens = 500000;

struct Lcg {
  uint64_t state;
  uint32_t Next() {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return uint32_t(state >> 33);
  }
};

// Mostly distinct tokens with a few popular ones, as code and data have.
std::vector<uint64_t> Sequence(Lcg& rng, size_t n) {
  std::vector<uint64_t> tokens(n);
  for (uint64_t& t : tokens) t = rng.Next() % 8 == 0 ? rng.Next() % 16 : rng.Next();
  return tokens;
}

// A copy of `a` with a run of 1 to 8 tokens changed, inserted or dropped about every 500 tokens.
template <typename T, typename Make>
std::vector<T> Edited(const std::vector<T>& a, Lcg& rng, Make make) {
  std::vector<T> b;
  b.reserve(a.size() + a.size() / 100);
  for (size_t i = 0; i < a.size();) {
    if (rng.Next() % 500 != 0) {
      b.push_back(a[i++]);
      continue;
    }
    const uint32_t run = 1 + rng.Next() % 8;
    switch (rng.Next() % 3) {
      case 0:
        for (uint32_t k = 0; k < run && i < a.size(); ++k, ++i) b.push_back(make(rng));
        break;
      case 1:
        for (uint32_t k = 0; k < run; ++k) b.push_back(make(rng));
        break;
      default:
        i += run;
    }
  }
  return b;
}

void BM_MatchingBlocks(benchmark::State& state) {
  Lcg rng{1};
  const std::vector<uint64_t> a = Sequence(rng, size_t(state.range(0)));
  const std::vector<uint64_t> b = Edited(a, rng, [](Lcg& r) { return uint64_t(r.Next()); });
  for (auto _ : state) benchmark::DoNotOptimize(orvo::app::MatchingBlocks(a, b));
}
BENCHMARK(BM_MatchingBlocks)->Arg(100000)->Arg(500000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// A code word: LUI/ADDIU pairs and loads into the data (which the scan masks and refers through),
// calls, and plain ALU words.
uint32_t CodeWord(Lcg& rng, uint32_t data) {
  const uint32_t reg = 8 + rng.Next() % 8;
  const uint32_t target = data + (rng.Next() % 0x10000) * 4;
  switch (rng.Next() % 8) {
    case 0: return 15u << 26 | reg << 16 | ((target + 0x8000) >> 16);
    case 1: return 9u << 26 | reg << 21 | reg << 16 | (target & 0xFFFF);
    case 2: return 35u << 26 | reg << 21 | 4u << 16 | (target & 0xFFFF);
    case 3: return 3u << 26 | ((0x00100000 + (rng.Next() % kTokens) * 4) >> 2);
    default: return rng.Next() & 0x03FFFFFF;  // SPECIAL words with random fields
  }
}

std::vector<uint8_t> Executable(const std::vector<uint32_t>& code, uint32_t data) {
  std::vector<uint8_t> text(code.size() * 4);
  for (size_t i = 0; i < code.size(); ++i) qr::fixtures::PutU32(text, 4 * i, code[i]);
  qr::fixtures::ElfSpec layout;
  layout.sections.push_back({".text", 1, 6, 0x00100000, std::move(text)});
  layout.sections.push_back({".data", 1, 3, data, std::vector<uint8_t>(0x40000, 0)});
  return qr::fixtures::WriteMipsElf(layout).bytes;
}

void BM_CodeMapBuild(benchmark::State& state) {
  constexpr uint32_t kPalData = 0x00400000, kOtherData = 0x00400100;
  Lcg rng{2};
  std::vector<uint32_t> pal_code(kTokens);
  for (uint32_t& w : pal_code) w = CodeWord(rng, kPalData);
  const std::vector<uint32_t> other_code =
      Edited(pal_code, rng, [](Lcg& r) { return CodeWord(r, kOtherData); });
  const std::vector<uint8_t> pal_bytes = Executable(pal_code, kPalData);
  const std::vector<uint8_t> other_bytes = Executable(other_code, kOtherData);
  orvo::app::Elf pal, other;
  if (!pal.Parse(pal_bytes, nullptr) || !other.Parse(other_bytes, nullptr)) {
    state.SkipWithError("the synthetic executables do not parse");
    return;
  }
  std::vector<uint32_t> functions;
  for (uint32_t i = 0; i < kTokens; i += 64) functions.push_back(0x00100000 + 4 * i);
  for (auto _ : state) {
    orvo::app::CodeMap map;
    map.Build(pal, other, functions);
    benchmark::DoNotOptimize(map.equal_words);
  }
}
BENCHMARK(BM_CodeMapBuild)->Unit(benchmark::kMillisecond);

}  // namespace
