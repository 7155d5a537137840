/*
 * Turns a pad snapshot into a fixed-size byte blob and back, with every check made before the
 * caller's object changes. Encode, Decode and DecodeSection meet in Fields, which walks the header
 * and the pad records through a SnapshotBytes that is either a reader or a writer. Encode
 * validates first and then writes, while Decode reads into a local snapshot and validates that.
 * The version word picks PadV1 or PadV2 for the pad records. DecodeSection compares the section's
 * own tag, flags and version with the payload before it hands over to Decode.
 */
#include "engine/games/slus_20000_zorbi_velkorn/input/input_state_codec.h"

#include "engine/base/failure.h"
#include "engine/games/slus_20000_zorbi_velkorn/input/snapshot_bytes.h"

namespace title {
namespace {

constexpr uint32_t kPadCount = 8;
constexpr char kFieldError[] = "Input: invalid snapshot payload length, version or field encoding";

// a - b, or 0 when b is greater.
uint64_t Since(uint64_t a, uint64_t b) { return a > b ? a - b : 0; }

using orvo::Fail;

// The sample fields every version shares, in their order.
bool SampleFields(SnapshotBytes& io, Input::Sample& s) {
  // The order of these calls is the byte order of the blob, and && stops the chain at the first
  // field that fails.
  return io.Boolean(s.connected) && io.U16(s.buttons) && io.U8(s.lx) && io.U8(s.ly) &&
         io.U8(s.rx) && io.U8(s.ry) && io.Boolean(s.has_pressure) &&
         io.Raw(s.pressure.data(), s.pressure.size());
}

bool MotorFields(SnapshotBytes& io, Input::Motors& motors) {
  // The low byte of the value goes first as the small motor: 0xFF01 travels as 01 FF, and the read
  // puts 0x01 | 0xFF << 8 back together.
  uint8_t small = uint8_t(motors), large = uint8_t(motors >> 8);
  if (!io.U8(small) || !io.U8(large)) return false;
  motors = Input::Motors(small | large << 8);
  return true;
}

bool PadV2(SnapshotBytes& io, Input::PadState& pad) {
  // The state and request travel as signed 32-bit values through locals and go back into the pad
  // once the whole record has passed. For a writer this stores the same values again.
  int32_t state = int32_t(pad.state), request = int32_t(pad.request);
  uint8_t command = pad.command;
  const bool ok = io.Boolean(pad.open) && io.I32(state) && io.Boolean(pad.analog) &&
                  io.Boolean(pad.pressure) && io.Boolean(pad.locked) &&
                  io.U64(pad.request_boundary) && io.I32(request) && io.U8(command) &&
                  io.Boolean(pad.pending_analog) && io.Boolean(pad.pending_lock) &&
                  io.Raw(pad.alignment.data(), 6) && io.Raw(pad.pending_alignment.data(), 6) &&
                  SampleFields(io, pad.sample) && MotorFields(io, pad.motors);
  if (!ok) return false;
  pad.state = uint32_t(state);
  pad.request = uint32_t(request);
  pad.command = command;
  return true;
}

// Version 1 keeps no state: it follows from the legacy bytes, the request and the clock.
bool PadV1(SnapshotBytes& io, Input::PadState& pad, uint64_t boundary) {
  bool legacy_a = false, legacy_b = false;
  uint64_t legacy_c = 0, legacy_d = 0;
  int32_t request = 0;
  uint8_t command = 0;
  const bool ok = io.Boolean(pad.open) && io.Boolean(legacy_a) && io.Boolean(legacy_b) &&
                  io.Boolean(pad.analog) && io.Boolean(pad.pressure) && io.Boolean(pad.locked) &&
                  io.U64(legacy_c) && io.U64(pad.request_boundary) && io.U64(legacy_d) &&
                  io.I32(request) && io.U8(command) && io.Boolean(pad.pending_analog) &&
                  io.Boolean(pad.pending_lock) && io.Raw(pad.alignment.data(), 6) &&
                  io.Raw(pad.pending_alignment.data(), 6) && SampleFields(io, pad.sample) &&
                  MotorFields(io, pad.motors);
  if (!ok) return false;
  // A legacy_c later than the boundary counts as no wait instead of wrapping to a huge one.
  const uint64_t waited = Since(boundary, legacy_c);
  // The connection flag is stored twice in this version and both copies must agree. The second
  // test refuses a legacy_d whose sum with waited would reach 2^64 - 1 or wrap, so the addition
  // further down is exact.
  if (legacy_b != pad.sample.connected || legacy_d >= ~waited) return false;
  uint32_t state = Input::kDisconnected;
  // With legacy_a set, the pad has to be open and connected, and the request alone decides between
  // executing and stable.
  if (legacy_a) {
    if (!pad.open || !legacy_b) return false;
    state = uint32_t(request) == Input::kBusy ? Input::kExecuting : Input::kStable;
  } else {
    // Without legacy_a no command may be stored. An open, connected pad counts as finding once the
    // sum passes 7: boundary 100, legacy_c 95 and legacy_d 3 give 5 + 3 = 8, while legacy_d 2
    // gives 7 and stays disconnected.
    if (command != Input::kNoCommand) return false;
    if (pad.open && legacy_b && legacy_d + waited > 7) state = Input::kFinding;
  }
  pad.state = state;
  pad.request = uint32_t(request);
  pad.command = command;
  return true;
}

// One routine for both directions: a writer sends the snapshot's values, a reader fills them.
bool Fields(SnapshotBytes& io, Input::Snapshot& s) {
  uint32_t tag = InputStateCodec::kTag;
  uint32_t version = Input::kSnapshotVersion;
  // A writer sends the constants set above and passes the comparisons trivially; a reader
  // overwrites them, so the same tests check the blob.
  if (!io.U32(tag) || tag != InputStateCodec::kTag) return false;
  if (!io.U32(version) || (version != 1 && version != 2)) return false;
  if (!io.U64(s.boundary) || !io.U64(s.counter)) return false;
  if (version == 1) {
    // These header values are read to keep the position right and to refuse a sum that would
    // overflow; nothing of them reaches the snapshot.
    uint64_t legacy_a = 0, legacy_b = 0;
    bool legacy_flag = false;
    if (!io.U64(legacy_a) || !io.U64(legacy_b)) return false;
    if (legacy_b >= ~Since(s.boundary, legacy_a)) return false;
    if (!io.Boolean(s.sampled) || !io.Boolean(legacy_flag)) return false;
  } else if (!io.Boolean(s.sampled)) {
    return false;
  }
  uint32_t count = kPadCount;
  // The loop below runs over the pads of the snapshot, not over this count, so any other count
  // must be refused here.
  if (!io.Boolean(s.paused) || !io.U32(count) || count != kPadCount) return false;
  for (Input::PadState& pad : s.pads) {
    if (!(version == 1 ? PadV1(io, pad, s.boundary) : PadV2(io, pad))) return false;
  }
  // Catches a size that does not fit the version: a 615-byte blob marked version 2 leaves 129
  // bytes unread and fails here, while a 486-byte blob marked version 1 runs out of bytes earlier.
  return io.Done();
}

}  // namespace

bool InputStateCodec::Encode(const Input::Snapshot& snapshot, std::vector<uint8_t>* out,
                             std::string* error) {
  if (!Input::ValidateSnapshot(snapshot, error)) return false;
  // Fields takes a mutable snapshot because a reader fills it, so the writer works on a copy.
  Input::Snapshot copy = snapshot;
  std::vector<uint8_t> buffer;
  SnapshotBytes writer(buffer, kSizeV2);
  if (!Fields(writer, copy) || buffer.size() != kSizeV2) return Fail(error, kFieldError);
  *out = std::move(buffer);
  return true;
}

bool InputStateCodec::Decode(const std::vector<uint8_t>& bytes, Input::Snapshot* snapshot,
                             std::string* error) {
  // Either size passes here whatever the version word says; Fields finds a mismatch between the
  // two.
  if (bytes.size() != kSizeV2 && bytes.size() != kSizeV1) return Fail(error, kFieldError);
  Input::Snapshot decoded;
  SnapshotBytes reader(bytes);
  if (!Fields(reader, decoded)) return Fail(error, kFieldError);
  if (!Input::ValidateSnapshot(decoded, error)) return false;
  *snapshot = decoded;
  return true;
}

bool InputStateCodec::Validate(const std::vector<uint8_t>& bytes, std::string* error) {
  Input::Snapshot scratch;
  return Decode(bytes, &scratch, error);
}

bool InputStateCodec::DecodeSection(const orvo::savestate::Blob& blob, Input::Snapshot* snapshot,
                                    std::string* error) {
  // The flags are compared for equality, so an extra flag is refused as well.
  if (blob.tag != kTag || blob.flags != orvo::savestate::kFlagRequired) {
    return Fail(error, "Input: INPT requires its own tag and REQUIRED flags");
  }
  // A separate reader looks at the first eight bytes; Decode starts again from the first byte with
  // its own. A version 1 payload in a section marked version 2 fails here, though Decode alone
  // would take it.
  SnapshotBytes header(blob.payload);
  uint32_t tag = 0, version = 0;
  if (!header.U32(tag) || !header.U32(version) || (version != 1 && version != 2) ||
      version != blob.version) {
    return Fail(error, kFieldError);
  }
  return Decode(blob.payload, snapshot, error);
}

}  // namespace title
