/*
 * Reads a control packet's operands through one level of indirection. The packet's block holds
 * 32-bit values followed by one selector byte per slot, and a selector names either a value or,
 * with its top bit set, a property of the instance's holder. The readers all resolve their slot
 * through Selector, then convert the word to the type they return. Single-slot readers answer 1
 * when the slot is given; the three-slot readers answer 1 when a component is missing.
 */
#include "game/script/packet_operands.h"

#include "game/core/math/angles.h"

namespace {

// This value also has the property bit set, so Selector tests for it first; the highest property
// index a selector can name is therefore 126.
constexpr u8 kMissing = 255;
constexpr u8 kPropertySelector = 0x80;

// Slot i's selector, or kMissing when the slot is not given. Packets come from discs and mods:
// a value selector at or past the value count counts as missing, as does a packet without block.
u8 Selector(const ControlPacket* p, u32 i, bool properties) {
  // With 3 values the selectors start at block + 12. Byte 2 picks the last value, 3 is missing,
  // and 0x85 is property 5, or, when properties are not accepted, index 133 and so missing.
  if (i >= p->slots || p->block == 0) return kMissing;
  const u8 s = GuestPointer<const u8>(p->block + 4 * u32{p->values})[i];
  if (s == kMissing) return kMissing;
  if (properties && (s & kPropertySelector) != 0) return s;
  return s < p->values ? s : kMissing;
}

// Does no range check: the selector must have come from Selector and have no property meaning.
u32 ValueAt(const ControlPacket* p, u8 selector) {
  return GuestPointer<const u32>(p->block)[selector];
}

u32 RawWord(const ControlPacket* p, u32 i, u32* out) {
  const u8 s = Selector(p, i, false);
  if (s == kMissing) return 0;
  *out = ValueAt(p, s);
  return 1;
}

u32 AngleOf(const ControlPacket* p, u8 s, const InstancePropsHolderBase* holder, s32* out) {
  if ((s & kPropertySelector) != 0) {
    GetFlagPropAtIndex(out, holder, s & 0x7F);
  } else {
    AngleFrom(out, 0, gm::Bits(ValueAt(p, s)));
  }
  return 1;
}

}  // namespace

// A slot given by a property counts as present here, while PacketRawWord may still report it
// missing.
u32 PacketHasSlot(const ControlPacket* p, u32 i) {
  return Selector(p, i, true) != kMissing ? 1 : 0;
}

u32 PacketRawWord(const ControlPacket* p, u32 i, u32* out) { return RawWord(p, i, out); }
u32 PacketRawWordB(const ControlPacket* p, u32 i, u32* out) { return RawWord(p, i, out); }
u32 PacketRawWordC(const ControlPacket* p, u32 i, u32* out) { return RawWord(p, i, out); }

u32 GetFloatFromByteIndexInScriptControlPacket(const ControlPacket* p, u32 i,
                                               const InstancePropsHolderBase* holder, f32* out) {
  // A missing slot leaves the output untouched, so callers can load their default into it
  // beforehand.
  const u8 s = Selector(p, i, true);
  if (s == kMissing) return 0;
  *out = (s & kPropertySelector) != 0 ? GetFloatPropAtIndex(holder, s & 0x7F)
                                      : gm::Bits(ValueAt(p, s));
  return 1;
}

u32 GetIntFromByteIndexInScriptSupport1(const ControlPacket* p, u32 i,
                                        const InstancePropsHolderBase* holder, s32* out) {
  const u8 s = Selector(p, i, true);
  // The value word is taken as a signed integer, not converted from a float: 0xFFFFFFFF gives -1.
  if (s == kMissing) return 0;
  *out = (s & kPropertySelector) != 0 ? GetInstanceIntProp(holder, s & 0x7F)
                                      : static_cast<s32>(ValueAt(p, s));
  return 1;
}

// Delivers an angle in integer units, which the executor scales by kUnitsToRadians.
u32 GetFlagFromByteIndexInScriptSupport1(const ControlPacket* p, u32 i,
                                         const InstancePropsHolderBase* holder, s32* out) {
  const u8 s = Selector(p, i, true);
  if (s == kMissing) return 0;
  return AngleOf(p, s, holder, out);
}

u32 GetVector4FromByteIndexInScriptSupport1(const ControlPacket* p, u32 i,
                                            const InstancePropsHolderBase* holder, Vector4* out) {
  f32* xyz = &out->x;
  u32 missing = 0;
  for (u32 k = 0; k < 3; ++k) {
    // Zeroed first because the reader leaves a missing component alone: 5, missing, 7 gives (5, 0,
    // 7, 1) and the answer 1.
    xyz[k] = 0.0f;
    if (GetFloatFromByteIndexInScriptControlPacket(p, i + k, holder, &xyz[k]) == 0) missing = 1;
  }
  out->w = 1.0f;
  return missing;
}

u32 PacketAngleTriple(const ControlPacket* p, u32 i, s32* out) {
  u32 missing = 0;
  for (u32 k = 0; k < 3; ++k) {
    out[k] = 0;
    // Property selectors are not accepted here, so such a component becomes angle 0 and is
    // reported missing; PacketAngleTripleWithProperties resolves it instead.
    const u8 s = Selector(p, i + k, false);
    if (s == kMissing) {
      missing = 1;
    } else {
      AngleFrom(&out[k], 0, gm::Bits(ValueAt(p, s)));
    }
  }
  return missing;
}

u32 PacketAngleTripleWithProperties(const ControlPacket* p, u32 i,
                                    const InstancePropsHolderBase* holder, s32* out) {
  u32 missing = 0;
  for (u32 k = 0; k < 3; ++k) {
    out[k] = 0;
    if (GetFlagFromByteIndexInScriptSupport1(p, i + k, holder, &out[k]) == 0) missing = 1;
  }
  return missing;
}
