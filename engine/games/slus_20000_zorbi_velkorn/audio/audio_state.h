#pragma once
// title::AudioState: the savestate blob of the sound registry and its 48 voices (version 2), in
// title::StateBytes fields. Sample bytes travel inside it, each shared byte array once (voices
// playing one sample share it again after decoding).
//
// A blob is outside input: every count and length is bounded before anything is allocated, every
// voice must pass the voice's own validating restore, and the whole snapshot the registry's checks;
// on failure the output is untouched and the error text is one line.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/games/slus_20000_zorbi_velkorn/audio/audio.h"

namespace title {

class AudioState {
 public:
  static constexpr uint32_t kVersion = 2;
  static constexpr uint32_t kMaxAssets = 65583;            // 65,535 samples and the 48 voices
  static constexpr uint64_t kMaxAssetBytes = 64ull << 20;  // 67,108,864
  // Largest encoding: what a savestate section holds (64 MiB) less the audio payload's fixed
  // 5,192 bytes, so that a saved state always loads.
  static constexpr uint64_t kMaxEncodedBytes = kMaxAssetBytes - 5192;
  // Largest blob decoded.
  static constexpr uint64_t kMaxDecodedBytes = 72ull << 20;  // 75,497,472
  static constexpr uint32_t kMaxLeases = 65536;

  static bool Encode(const Audio::Snapshot& snapshot, std::vector<uint8_t>* out,
                     std::string* error);
  static bool Decode(const std::vector<uint8_t>& bytes, Audio::Snapshot* out, std::string* error);
  // A list of loose voices, with their bytes.
  static bool EncodeLeases(const std::vector<Audio::Voice>& voices, std::vector<uint8_t>* out,
                           std::string* error);
  static bool DecodeLeases(const std::vector<uint8_t>& bytes, std::vector<Audio::Voice>* out,
                           std::string* error);
};

}  // namespace title
