// A stand-alone driver for the fuzz targets, so they build with the project's compiler and run in
// ctest as a quick smoke: every file named on the command line is fed once; with none, each of the
// target's seeds, then a fixed sequence of pseudo-random inputs and truncations and bit flips of
// the seeds, is fed. The real fuzzing runs under libFuzzer: `make fuzz`, which asks this driver
// for the corpus (`--write-seeds DIR`) and the input size that fits the format (`--max-len`).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <iterator>
#include <random>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
// Optional: a small valid input of the target's format.
extern "C" __attribute__((weak)) size_t QrFuzzSeed(const uint8_t** data);
// Optional: more seeds, written by the project's fixture writers.
__attribute__((weak)) std::vector<std::string> QrFuzzSeeds();

namespace {

std::vector<std::vector<uint8_t>> Seeds() {
  std::vector<std::vector<uint8_t>> seeds;
  if (QrFuzzSeed != nullptr) {
    const uint8_t* data = nullptr;
    const size_t n = QrFuzzSeed(&data);
    if (n > 0) seeds.emplace_back(data, data + n);
  }
  if (QrFuzzSeeds != nullptr)
    for (const std::string& s : QrFuzzSeeds()) seeds.emplace_back(s.begin(), s.end());
  return seeds;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--write-seeds") == 0) {
    const auto seeds = Seeds();
    for (size_t i = 0; i < seeds.size(); ++i) {
      std::ofstream out(std::string(argv[2]) + "/seed-" + std::to_string(i), std::ios::binary);
      out.write(reinterpret_cast<const char*>(seeds[i].data()), std::streamsize(seeds[i].size()));
      if (!out) return 1;
    }
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "--max-len") == 0) {
    // Room for every seed and growth past it; at least 4 KiB.
    size_t longest = 4096;
    for (const auto& s : Seeds()) longest = std::max(longest, 2 * s.size());
    std::printf("%zu\n", longest);
    return 0;
  }
  if (argc > 1) {
    for (int i = 1; i < argc; ++i) {
      std::ifstream in(argv[i], std::ios::binary);
      std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    }
    return 0;
  }
  std::mt19937 rng(20261215);
  const auto seeds = Seeds();
  for (const auto& seed : seeds) LLVMFuzzerTestOneInput(seed.data(), seed.size());
  for (int round = 0; round < 3000; ++round) {
    std::vector<uint8_t> input;
    if (!seeds.empty() && round % 2 == 0) {
      input = seeds[size_t(round / 2) % seeds.size()];
      if (input.empty()) continue;
      const int flips = 1 + static_cast<int>(rng() % 8);
      for (int f = 0; f < flips; ++f) input[rng() % input.size()] ^= static_cast<uint8_t>(1u << (rng() % 8));
      if (round % 6 == 0) input.resize(rng() % (input.size() + 1));
    } else {
      input.resize(rng() % 600);
      for (uint8_t& b : input) b = static_cast<uint8_t>(rng());
    }
    LLVMFuzzerTestOneInput(input.data(), input.size());
  }
  std::puts("fuzz smoke: 3000 inputs");
  return 0;
}
