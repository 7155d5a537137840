// The pads' savestate blob "INPT" (both versions) and its validation.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/games/slus_20000_zorbi_velkorn/input/input_state_codec.h"

// Decodes the input and encodes an accepted snapshot again, trapping if the encoder refuses it;
// the new bytes are not compared with the input, and a rejected input just returns 0.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  title::Input::Snapshot snapshot;
  std::string error;
  if (title::InputStateCodec::Decode(std::vector<uint8_t>(data, data + size), &snapshot, &error)) {
    std::vector<uint8_t> again;
    if (!title::InputStateCodec::Encode(snapshot, &again, &error)) __builtin_trap();
  }
  return 0;
}

extern "C" size_t QrFuzzSeed(const uint8_t** data) {
  // Static because the caller gets a bare pointer into this vector, which must outlive the call;
  // the lambda fills it on the first call only.
  static std::vector<uint8_t> seed = [] {
    title::Input input(nullptr);
    input.Open(0, 0);
    input.Open(1, 2);
    std::array<title::Input::Sample, title::Input::kPads> samples{};
    for (auto& s : samples) s.connected = true;
    input.SampleBoundary(10, samples);
    input.SetMode(1, 2, 0, 3);
    std::vector<uint8_t> bytes;
    std::string error;
    (void)title::InputStateCodec::Encode(input.snapshot(), &bytes, &error);
    return bytes;
  }();
  *data = seed.data();
  return seed.size();
}
