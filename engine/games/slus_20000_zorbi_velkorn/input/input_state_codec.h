#pragma once
// title::InputStateCodec: the pad protocol model's snapshot as the "INPT" blob of the pads
// service's savestate section. Writes version 2 (486 bytes); reads versions 1 (615 bytes) and 2.
//
// Version 2, little-endian, every bool one byte 0 or 1:
//   u32 "INPT", u32 version, u64 boundary, u64 counter, bool sampled, bool paused, u32 pad count 8,
//   then eight 57-byte pad records: bool open, i32 state, bool analog, pressure, locked,
//   u64 request boundary, i32 request state, u8 command, bool pending analog, pending lock,
//   6 alignment bytes, 6 pending alignment bytes, bool connected, u16 buttons, u8 lx ly rx ry,
//   bool has pressure, 12 pressure bytes, u8 small motor, u8 large motor.
// Version 1 has two legacy header words and a flag, 71-byte pad records with legacy fields and no
// state: the state is worked out from them.
//
// A blob is outside input: its size, tag, version, counts, every bool and the decoded snapshot are
// checked, and nothing the caller owns changes on failure.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/games/slus_20000_zorbi_velkorn/input/input.h"
#include "engine/savestate/savestate.h"

namespace title {

class InputStateCodec {
 public:
  static constexpr uint32_t kTag = 0x54504E49;  // "INPT"
  static constexpr size_t kSizeV2 = 486;
  static constexpr size_t kSizeV1 = 615;

  // The snapshot as a version 2 blob in `out`; on failure `out` is untouched and `error` (may be
  // null) holds the validation message or the encoding one.
  [[nodiscard]] static bool Encode(const Input::Snapshot& snapshot, std::vector<uint8_t>* out,
                                   std::string* error);
  // A version 1 or 2 blob into `snapshot`, only when it decodes and validates.
  [[nodiscard]] static bool Decode(const std::vector<uint8_t>& bytes, Input::Snapshot* snapshot,
                                   std::string* error);
  // Decode into a scratch snapshot.
  [[nodiscard]] static bool Validate(const std::vector<uint8_t>& bytes, std::string* error);
  // An "INPT" section of its own: its tag, its required flag and its version must match the blob.
  [[nodiscard]] static bool DecodeSection(const orvo::savestate::Blob& blob,
                                          Input::Snapshot* snapshot, std::string* error);
};

}  // namespace title
