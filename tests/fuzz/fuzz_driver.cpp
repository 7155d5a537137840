// A stand-alone driver for the fuzz targets, so they build with the project's compiler and run in
// ctest as a quick smoke: every file named on the command line is fed once; with none, a fixed
// sequence of pseudo-random inputs (and truncations and bit flips of the target's seed, when it
// has one) is fed. The real fuzzing runs under libFuzzer: `make fuzz`.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
// Optional: a small valid input of the target's format.
extern "C" __attribute__((weak)) size_t QrFuzzSeed(const uint8_t** data);

int main(int argc, char** argv) {
  if (argc > 1) {
    for (int i = 1; i < argc; ++i) {
      std::ifstream in(argv[i], std::ios::binary);
      std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    }
    return 0;
  }
  std::mt19937 rng(20261215);
  std::vector<uint8_t> seed;
  if (QrFuzzSeed != nullptr) {
    const uint8_t* data = nullptr;
    const size_t n = QrFuzzSeed(&data);
    seed.assign(data, data + n);
  }
  for (int round = 0; round < 3000; ++round) {
    std::vector<uint8_t> input;
    if (!seed.empty() && round % 2 == 0) {
      input = seed;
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
