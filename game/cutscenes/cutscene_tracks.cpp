// Cutscene key evaluation.
#include "game/cutscenes/cutscene_tracks.h"

#include "game/platform/float.h"

namespace {
constexpr f32 kFixedOne = 4096.0f;
constexpr s32 kHalfTurn = 32768;
constexpr s32 kTurn = 65536;
}  // namespace

bool PointCutsceneCursor(AnimationData* cursor, const AnimationDataInformation* info, u32 f,
                         u32 value_bytes) {
  cursor->information = GuestAddress(info);
  // A negative node means no block is looked up; that case and zero rows share the exit below,
  // which also keeps `rows - 1u` from wrapping.
  u8* block =
      info->node >= 0 ? AnimationBlock(const_cast<AnimationDataInformation*>(info)) : nullptr;
  if (block == nullptr || info->rows == 0) {
    cursor->block = cursor->constants = cursor->first_row = cursor->second_row = 0;
    return false;
  }
  const u32 header = info->header;
  const u32 last = info->rows - 1u;
  // Both rows stop at the last one: with 10 rows, f = 8 gives rows 8 and 9, while f = 9 or more
  // gives row 9 twice, so the fraction no longer matters.
  const u32 a = f == kCutsceneFinish ? 0 : (f < last ? f : last);
  const u32 b = f == kCutsceneFinish ? 0 : (f + 1 < last ? f + 1 : last);
  cursor->block = GuestAddress(block);
  // The block holds 8 bytes per group, then the constants, then the rows, each row `DataValues`
  // values wide.
  cursor->constants = cursor->block + 8 * DataGroups(header);
  const u32 rows = cursor->constants + value_bytes * DataConstants(header);
  cursor->first_row = rows + value_bytes * DataValues(header) * a;
  cursor->second_row = rows + value_bytes * DataValues(header) * b;
  return true;
}

CutsceneChannels::CutsceneChannels(const AnimationData* cursor, f32 fraction, u32 value_bytes)
    : value_bytes_(value_bytes), fraction_(fraction) {
  const auto* info = GuestPointer<const AnimationDataInformation>(cursor->information);
  // Leaving early keeps `end_` at 0, which makes every later read give 0.
  if (cursor->block == 0 || info == nullptr || DataGroups(info->header) == 0) return;
  const u64 bytes = KeyBlockBytes(info, value_bytes);
  // The first group's fields reach up to byte 8, so a shorter block cannot be read even for its
  // header.
  if (bytes < 8 || bytes > 0x7FFFFFFFu) return;
  end_ = cursor->block + static_cast<u32>(bytes);
  const u8* group = GuestPointer<const u8>(cursor->block);
  mask_ = *reinterpret_cast<const u16*>(group + 2);
  constant_ = cursor->constants + value_bytes * *reinterpret_cast<const u16*>(group + 4);
  const u32 column = value_bytes * *reinterpret_cast<const u16*>(group + 6);
  row_a_ = cursor->first_row + column;
  row_b_ = cursor->second_row + column;
}

f32 CutsceneChannels::At(u32 address) const {
  if (end_ == 0 || address + value_bytes_ > end_) return 0.0f;
  if (value_bytes_ == 4) return *GuestPointer<const f32>(address);
  return static_cast<f32>(*GuestPointer<const s16>(address)) / kFixedOne;
}

// Row A and row B of the next channel; false for a constant (its value in both).
bool CutsceneChannels::Pair(f32* a, f32* b) {
  // A set mask bit marks a constant. Constants and row values are packed separately, so only the
  // pointer that was used advances: with mask 5, channels 0 and 2 take the first two constants and
  // channel 1 the first row value. Channels must therefore be read in order without skipping. From
  // channel 16 on, all count as animated.
  const bool constant = channel_ < 16 && ((mask_ >> channel_) & 1u) != 0;
  ++channel_;
  if (constant) {
    *a = *b = At(constant_);
    constant_ += value_bytes_;
    return false;
  }
  *a = At(row_a_);
  *b = At(row_b_);
  row_a_ += value_bytes_;
  row_b_ += value_bytes_;
  return true;
}

f32 CutsceneChannels::Value() {
  f32 a, b;
  if (!Pair(&a, &b)) return a;
  return b * fraction_ + a * (1.0f - fraction_);
}

// Rounding up the turn count handles large gaps: a = 200,000 and b = 0 gives 3 turns, leaving a =
// 3,392. A gap of exactly half a turn stays as it is.
s32 CutsceneChannels::Angle() {
  f32 ra, rb;
  const bool animated = Pair(&ra, &rb);
  s64 a = FloatToInt(ra * kRadiansToAngle);
  const s64 b = FloatToInt(rb * kRadiansToAngle);
  if (!animated) return static_cast<s32>(a);
  // Whole turns, so that angles stored several turns apart also go the short way.
  if (a - b > kHalfTurn) a -= (a - b - kHalfTurn + kTurn - 1) / kTurn * kTurn;
  else if (b - a > kHalfTurn) a += (b - a - kHalfTurn + kTurn - 1) / kTurn * kTurn;
  return FloatToInt(static_cast<f32>(b) * fraction_ + static_cast<f32>(a) * (1.0f - fraction_));
}

u32 ApplyCutsceneSwitch(u32 flags, f32 value, u32 bit) {
  if (value > 0.5f) return flags | bit;
  if (value < 0.5f) return flags & ~bit;
  return flags;
}

bool CutsceneCuts(u8* cut, f32 value) {
  if (value <= 0.0f) {
    *cut = 0;
    return false;
  }
  // `*cut` must persist between frames: values 1, 1, 0, 1 answer true, false, false, true.
  if (*cut != 0) return false;
  *cut = 1;
  return true;
}
