// The token parsers of the particle, trail and wobble commands.
#include "game/agents/node_effects.h"
#include "game/agents/wobble.h"
#include "game/platform/ports.h"
#include "game/script/commands/command_frame.h"
#include "game/script/commands/effect_commands.h"
#include "game/script/tagged_value.h"
#include "game/script/token_list.h"

namespace {

// Turns the token lists of the particle, trail and wobble commands into packed bit fields and
// floats inside the command record itself. Each parser walks its list once, writes simple values
// straight into the record and holds back in locals those that need the whole list, such as an
// offset vector or the wobble's starting values. The held values are turned into record fields
// after the walk. A field that is not reset first keeps what the record held when its token is
// missing.
constexpr u32 kNoKeyPoint = 63;
constexpr u32 kTrailSoundSlots = 8;  // the sound list at +30

u32& Word(ScriptCommand* c, u32 offset) { return Payload<u32>(c, offset); }
void SetField64(u64& word, u32 shift, u64 mask, u64 value) {
  word = (word & ~(mask << shift)) | ((value & mask) << shift);
}

// The index of `keyword` in `list`, or `count` when it is not there.
template <u32 N>
u32 KeywordIndex(const ScriptToken* t, const u32 (&list)[N]) {
  for (u32 i = 0; i < N; ++i) {
    if (IsKeyword(t, list[i])) return i;
  }
  return N;
}
// The record stores the position in the list, not the keyword: 42 gives 0, 38 gives 2 and 41 gives
// 5. Reordering a list changes what the record means, and the callers' test against 6 must follow
// its length.
constexpr u32 kOrientationKeywords[] = {42, 43, 38, 39, 40, 41};
constexpr u32 kSurfaceKeywords[] = {213, 231, 232, 247, 215, 217};

bool AnyNonZero(const Vector4& v) { return v.x != 0.0f || v.y != 0.0f || v.z != 0.0f; }

}  // namespace

void Cmd10_DoParticle_ParseTokens(ScriptCommand* c, TokenListRef* tokens) {
  u32& particle = Word(c, 12);
  u32& placement = Word(c, 16);
  // Keeps the top two bits, clears bits 0 to 5 and fills the byte fields at bits 6, 14 and 22 with
  // 0xFF, so a field that no token sets reads 0xFF.
  placement = (placement & 0xC0000000u) | 0x3FFFFFC0u;
  particle = (particle & ~(1u << 24)) | (1u << 23);
  u32 id = 0xFFFF, count = 1, key = kNoKeyPoint;
  Vector4 offset = {0.0f, 0.0f, 0.0f, 0.0f};
  ForEachToken(tokens, [&](const ScriptToken* t) {
    TokenVectorComponent(t, &offset);
    switch (t->key) {
      case 7: SetBitField(placement, 22, 0xFFu, t->value - 1u); break;
      case 10: count = t->value; break;
      case 18: key = t->value; break;
      case 21: id = t->value & 0xFFFFu; break;
      case 260:
        SetBitField(placement, 6, 0xFFu, TokenDesignator(t, (placement >> 6) & 0xFFu));
        placement |= 1u << 5;
        particle &= ~(1u << 23);
        break;
      default: break;
    }
    if (IsKeyword(t, 14)) particle &= ~(1u << 23);
    if (IsKeyword(t, 23)) placement |= 1u;
    if (const u32 o = KeywordIndex(t, kOrientationKeywords); o < 6)
      SetBitField(placement, 1, 0xFu, o);
    if (const u32 k = KeywordIndex(t, kSurfaceKeywords); k < 6)
      SetBitField(placement, 14, 0xFFu, k);
  });
  if (AnyNonZero(offset)) {
    Payload<Vector4>(c, 32) = Vector4{offset.x, offset.y, offset.z, 1.0f};
    placement |= 1u << 5;
  }
  // A key point of 0 to 62 goes into bits 25 to 30 with bit 24 set: 5 gives 0x0B000000. Anything
  // larger, the default 63 included, gives 63 in the field with bit 24 clear.
  const u32 where = key <= 62 ? key << 25 | 1u << 24 : 0x7E000000u;
  // Rebuilds the whole word and carries over bits 23 and 31 alone. The mask leaves the count seven
  // bits, 16 to 22, so 200 is stored as 72 and cannot reach bit 23.
  particle = id | ((count << 16) & 0x7FFFFFu) | (particle & (1u << 23 | 1u << 31)) | where;
}
QR_RETAIL_PORT(0x21A4A0, Cmd10_DoParticle_ParseTokens);

void Cmd197_DUMMY_197_ParseTokens(ScriptCommand* c, TokenListRef* tokens) {
  u32& word = Word(c, 12);
  Vector4 offset = {0.0f, 0.0f, 0.0f, 0.0f};
  ForEachToken(tokens, [&](const ScriptToken* t) {
    if (t->key == 137) SetBitField(word, 0, 0xFFFFu, t->value);
    // Bit 20 marks the key point as given and bits 21 to 26 hold it: 5 gives 0xB00000. Values
    // above 63 lose their upper bits.
    if (t->key == 18) word = (word & ~(0x7Fu << 20)) | 1u << 20 | (t->value & 63u) << 21;
    if (t->key == 12) Word(c, 16) = t->value;
    if (t->key == 130) offset.x = TokenFloat(t);
    if (t->key == 131) offset.y = TokenFloat(t);
    if (t->key == 132) offset.z = TokenFloat(t);
  });
  if (AnyNonZero(offset)) {
    Payload<Vector4>(c, 32) = Vector4{offset.x, offset.y, offset.z, 1.0f};
    word |= 1u << 27;
  }
}
QR_RETAIL_PORT(0x21B408, Cmd197_DUMMY_197_ParseTokens);

namespace {

// A trail tag that stores its value at a record offset and sets a trigger-word bit (64: none).
struct TrailField {
  u16 tag;
  u8 offset, bit;
};
constexpr TrailField kTrailFields[] = {
    {11, 88, 34},   {26, 56, 64},   {27, 108, 26}, {151, 92, 36}, {152, 96, 35},
    {158, 52, 27},  {224, 68, 32},  {225, 72, 32}, {226, 76, 32}, {228, 84, 32},
    {229, 100, 33}, {254, 104, 64}, {278, 60, 64},
};
constexpr u64 kTrailModeMask = 0xF;

void TrailMode(u64& word, u64 mode) { word = (word & ~kTrailModeMask) | mode; }

// A token passes through both the table and the switch: 26 stores its value at +56 and then
// selects mode 1. When several tokens select a mode, the last one wins.
void ParseTrailToken(ScriptCommand* c, u64& word, const ScriptToken* t) {
  for (const TrailField& f : kTrailFields) {
    if (t->key != f.tag) continue;
    Word(c, f.offset) = t->value;
    // The test against 64 must stay, because shifting a 64-bit value by 64 is undefined.
    if (f.bit < 64) word |= u64{1} << f.bit;
  }
  const f32 v = TokenFloat(t);
  switch (t->key) {
    case 26:
    case 278: TrailMode(word, 1); break;
    case 229: TrailMode(word, 7); break;
    case 254: TrailMode(word, 8); break;
    case 25:
      // A square that keeps its sign: 3 gives 9 and -3 gives -9. Tags 24 and 28 store the same
      // square and differ in the mode, while tag 158 writes +52 unsquared.
      Payload<f32>(c, 52) = v * __builtin_fabsf(v);
      TrailMode(word, 3);
      break;
    case 24:
      Payload<f32>(c, 52) = v * __builtin_fabsf(v);
      TrailMode(word, 4);
      break;
    case 28:
      Payload<f32>(c, 52) = v * __builtin_fabsf(v);
      TrailMode(word, 5);
      break;
    case 21: Payload<u16>(c, 28) = static_cast<u16>(t->value); break;
    case 23: Payload<u16>(c, 46) = static_cast<u16>(t->value); break;
    case 109: Payload<u16>(c, 48) = static_cast<u16>(t->value); break;
    case 22: {
      // Bits 46 to 49 count the sounds so far: with n at 2 the id goes to +34 and the count
      // becomes 3. A ninth would land on +46, which belongs to tag 23, so it is dropped.
      const u32 n = static_cast<u32>(word >> 46) & 0xFu;
      if (n < kTrailSoundSlots) {  // the record holds eight slots
        Payload<u16>(c, 30 + 2 * n) = static_cast<u16>(t->value);
        SetField64(word, 46, 0xF, n + 1);
      }
      break;
    }
    case 146: {
      // 105 and 106 map to 3 and 2, against their numeric order. 0xFF does not fit the three-bit
      // field and so stands for no match, which leaves the field alone.
      const u32 mode = t->value == 103   ? 0
                       : t->value == 104 ? 1
                       : t->value == 105 ? 3
                       : t->value == 106 ? 2
                                         : 0xFFu;
      if (mode != 0xFFu) SetField64(word, 23, 7, mode);
      break;
    }
    case 296: SetField64(word, 54, 0xF, t->value); break;
    default: break;
  }
}

void ParseTrailKeyword(u64& word, const ScriptToken* t) {
  if (IsKeyword(t, 3)) SetField64(word, 10, 0xF, 1);
  if (IsKeyword(t, 4)) SetField64(word, 10, 0xF, 2);
  if (IsKeyword(t, 5)) SetField64(word, 10, 0xF, 3);
  if (IsKeyword(t, 15)) TrailMode(word, 0);
  if (IsKeyword(t, 23)) word |= u64{1} << 18;
  if (const u32 o = KeywordIndex(t, kOrientationKeywords); o < 6) SetField64(word, 19, 0xF, o);
  if (const u32 k = KeywordIndex(t, kSurfaceKeywords); k < 6) SetField64(word, 38, 0xFF, k);
  if (IsKeyword(t, 233)) SetField64(word, 50, 7, 1);
  if (IsKeyword(t, 234)) SetField64(word, 50, 7, 2);
  if (IsKeyword(t, 268)) word |= u64{1} << 53;
  if (IsKeyword(t, 274)) word |= u64{1} << 58;
}

}  // namespace

void Cmd1_AddTrail_ParseTokens(ScriptCommand* c, TokenListRef* tokens) {
  u64& word = Payload<u64>(c, 16);
  Vector4 offset = {0.0f, 0.0f, 0.0f, 0.0f};
  u32 key = kNoKeyPoint;
  ForEachToken(tokens, [&](const ScriptToken* t) {
    TokenVectorComponent(t, &offset);
    if (t->key == 18) key = t->value;
    ParseTrailToken(c, word, t);
    ParseTrailKeyword(word, t);
  });
  // Waits for the end of the walk because tags 26 and 278 may come in either order. It turns a
  // base and a variation into an upper end and a full width: 2.0 and 0.5 become 2.5 and 1.0. The
  // change is made in place, so it must happen once for each fresh pair.
  if ((word & kTrailModeMask) == 1) {
    const f32 period = Payload<f32>(c, 56);
    const f32 variation = Payload<f32>(c, 60);
    Payload<f32>(c, 56) = period + variation;
    Payload<f32>(c, 60) = variation + variation;
  }
  if (AnyNonZero(offset)) {
    const Vector4 at = {offset.x, offset.y, offset.z, 1.0f};
    SetTrailOffset(GuestPointer<u8>(GuestAddress(c) + 16), &at);
  }
  if (key != kNoKeyPoint) Payload<u8>(c, 50) = static_cast<u8>(key);
}
QR_RETAIL_PORT(0x21B5E8, Cmd1_AddTrail_ParseTokens);

namespace {

constexpr f32 kDegreesToRadians = 0.017453294f;

struct WobbleWork {
  f32 duration = 0.0f;
  f32 start[3] = {0.0f, 0.0f, 0.0f};
  s32 down[3] = {0, 0, 0};
};

// Waveform tokens give 1-5 by their value; other values leave the axis as it is.
u32 WaveOfValue(u32 v) {
  return v == 16 ? 1 : v == 17 ? 2 : v == 18 ? 3 : v == 19 ? 4 : v == 34 ? 5 : 0;
}

void ParseWobbleAxisToken(WobbleBlock* b, WobbleWork& w, const ScriptToken* t) {
  const f32 v = TokenFloat(t);
  const u32 key = t->key;
  if (key >= 35 && key <= 37) b->rate[key - 35] = 6.2831855f / v;
  if (key >= 38 && key <= 40) b->phase[key - 38] = v * kDegreesToRadians;
  if (key >= 66 && key <= 68) {
    b->phase[key - 66] = v * kDegreesToRadians;
    b->wobble |= 1u << (16 + key - 66);
  }
  if (key >= 29 && key <= 31) {
    const u32 axis = key - 29;
    // Each axis has three bits, starting at bit 3: key 30 is axis 1 and writes bits 6 to 8. The
    // axis flag is set even when the value names no known waveform.
    if (const u32 wave = WaveOfValue(t->value)) SetBitField(b->wobble, 3 + 3 * axis, 7, wave);
    b->flags |= 1u << (3 + axis);
  }
  if (key >= 32 && key <= 34) {
    const u32 axis = key - 32;
    b->amplitude[axis] = v;
    // An amplitude without a waveform falls back to kWaveSine. A waveform given earlier is kept
    // and one given later replaces the sine, so the order of the two tokens does not matter.
    if (WobbleWave(b->wobble, axis) == 0) {
      SetBitField(b->wobble, 3 + 3 * axis, 7, kWaveSine);
      b->flags |= 1u << (3 + axis);
    }
  }
  if (key == 12) w.duration = v;
  if (key >= 41 && key <= 43) w.start[key - 41] = v;
  if (key >= 44 && key <= 46 && t->value == 20) w.down[key - 44] = 1;
  if (key >= 84 && key <= 86)
    SetBitField(b->wobble, 20 + 2 * (key - 84), 3, t->value == 30 ? 2 : 1);
}

void ParseWobbleWordToken(ScriptCommand* c, WobbleBlock* b, const ScriptToken* t) {
  // The two lists are read in parallel: keyword 161 sits at index 4 and stores 5. An entry added
  // to one needs its partner in the other.
  constexpr u32 kSpaceKeywords[] = {2, 3, 4, 124, 161, 33};
  constexpr u32 kSpaces[] = {0, 1, 2, 4, 5, 7};
  if (const u32 s = KeywordIndex(t, kSpaceKeywords); s < 6)
    SetBitField(b->wobble, 0, 7, kSpaces[s]);
  if (IsKeyword(t, 22)) b->wobble |= kWobbleAngular;
  if (IsKeyword(t, 23)) b->wobble |= 1u << 15;
  if (IsKeyword(t, 26)) b->wobble |= 1u << 19;
  if (IsKeyword(t, 88)) SetBitField(b->wobble, 26, 3, 1);
  if (IsKeyword(t, 89)) SetBitField(b->wobble, 26, 3, 2);
  if (t->key == 153) {
    b->wobble |= 3u << 26;
    b->mode_value = static_cast<s32>(t->value);
  }
  if (t->key == 79) Payload<u8>(c, 60) = static_cast<u8>(t->value);
  if (t->key == 149 && (t->value == 61 || t->value == 28)) {
    SetBitField(b->flags, 0, 7, t->value == 61 ? 2 : 1);
  }
  if (IsKeyword(t, 111)) b->flags |= 1u << 6;
  if (IsKeyword(t, 112)) b->flags |= 1u << 7;
  if (IsKeyword(t, 125)) b->flags |= 1u << 9;
}

}  // namespace

void Cmd12_SetWobble_ParseTokens(ScriptCommand* c, TokenListRef* tokens) {
  auto* block = GuestPointer<WobbleBlock>(GuestAddress(c) + 12);
  WobbleWork work;
  ForEachToken(tokens, [&](const ScriptToken* t) {
    ParseWobbleAxisToken(block, work, t);
    ParseWobbleWordToken(c, block, t);
  });
  // Needs the gathered duration, start and down values together, so it cannot run during the walk.
  // Bit 14 is set after it whatever the tokens were, even for an empty list.
  SetUpWobble(block, work.down[0], work.down[1], work.down[2], work.duration, work.start[0],
              work.start[1], work.start[2]);
  block->flags |= 1u << 14;
}
QR_RETAIL_PORT(0x21BF48, Cmd12_SetWobble_ParseTokens);

void Cmd87_AlterWobblePhase_ParseTokens(ScriptCommand* c, TokenListRef* tokens) {
  ForEachToken(tokens, [&](const ScriptToken* t) {
    if (t->key < 38 || t->key > 40) return;
    const u32 axis = t->key - 38u;
    TaggedValue* word = &Payload<TaggedValue>(c, 12 + 4 * axis);
    ParseTaggedValueAs(t, word, kTaggedFloat);
    // Records which axes were given: key 39 writes the word at +16 and sets bit 1 here.
    Word(c, 24) |= 1u << axis;
  });
}
QR_RETAIL_PORT(0x21C980, Cmd87_AlterWobblePhase_ParseTokens);
