/*
 * Packs and unpacks 32-bit operand words, and fills them from script tokens. The setters read the
 * old word for its kind, so the kind has to be in place before a value is stored; the two Init
 * functions write the whole word instead. The getters check the kind first and then either decode
 * the payload or look the index up in the holder.
 */
#include "game/script/tagged_value.h"

#include "game/core/math/angles.h"
#include "game/core/math/vector.h"
#include "game/script/token_list.h"

namespace {

constexpr u32 kPayload = ~7u;

// An f32 as a tagged word's payload with the word's kind kept (bit 0 cleared).
u32 FloatWord(f32 value, TaggedValue old) {
  return (gm::BitsOf(value) & kPayload) | (old & kTaggedKindMask);
}

u32 PropertyIndex(TaggedValue t) { return t >> 3; }
bool IsProperty(TaggedValue t) { return (t & kTaggedProperty) != 0; }

}  // namespace

TaggedValue* InitTaggedFloat(TaggedValue* t, f32 value) {
  *t = (gm::BitsOf(value) & kPayload) | (kTaggedFloat << 1);
  return t;
}

// Kind int is 0, so the shift alone makes a complete word: -5 becomes 0xFFFFFFD8. Values outside
// the signed 29-bit range lose their top bits.
TaggedValue* InitTaggedInt(TaggedValue* t, s32 value) {
  *t = static_cast<u32>(value) << 3;
  return t;
}

// Masking with the kind bits drops bit 0, so a former property reference becomes an immediate.
void SetTaggedInt(TaggedValue* t, s32 value) {
  *t = (static_cast<u32>(value) << 3) | (*t & kTaggedKindMask);
}

void SetTaggedProperty(TaggedValue* t, u32 index) {
  *t = (index << 3) | (*t & kTaggedKindMask) | kTaggedProperty;
}

void SetTaggedFloatBits(TaggedValue* t, f32 value) { *t = FloatWord(value, *t); }

void SetTaggedAngle(TaggedValue* t, const s32* units) {
  *t &= ~kTaggedProperty;
  *t = FloatWord(static_cast<f32>(*units) * gm::kUnitsToRadians, *t);
}

s32 GetTaggedInt(const TaggedValue* t, const InstancePropsHolderBase* holder) {
  if (TaggedKindOf(*t) != kTaggedInt) return 0;
  if (!IsProperty(*t)) return static_cast<s32>(*t) >> 3;
  return GetInstanceIntProp(holder, PropertyIndex(*t));
}

f32 GetTaggedFloat(const TaggedValue* t, const InstancePropsHolderBase* holder) {
  if (TaggedKindOf(*t) != kTaggedFloat) return 0.0f;
  if (!IsProperty(*t)) return gm::Bits(*t & kPayload);
  return GetFloatPropAtIndex(holder, PropertyIndex(*t));
}

void GetTaggedAngle(s32* out, const TaggedValue* t, const InstancePropsHolderBase* holder) {
  if (TaggedKindOf(*t) != kTaggedAngle) {
    *out = 0;
  } else if (IsProperty(*t)) {
    GetFlagPropAtIndex(out, holder, PropertyIndex(*t));
  } else {
    AngleFrom(out, 0, gm::Bits(*t & kPayload));  // radians to units
  }
}

void ParseTaggedValueRecord(const ScriptToken* token, TaggedValue* t) {
  // Tested before the kind, because a property index is stored the same way for every kind.
  if (token->kind == kTokenProperty) {
    SetTaggedProperty(t, token->value);
    return;
  }
  switch (TaggedKindOf(*t)) {
    case kTaggedInt:
      SetTaggedInt(t, static_cast<s32>(token->value));
      return;
    case kTaggedFloat:
      SetTaggedFloatBits(t, gm::Bits(token->value));
      return;
    case kTaggedAngle: {
      s32 units = 0;
      // Going through whole units rounds the angle to steps of 1/65,536 turn before it is stored
      // as radians; 90 degrees is 16,384 units.
      AngleFrom(&units, 1, gm::Bits(token->value));  // degrees to units
      SetTaggedAngle(t, &units);
      return;
    }
    default:
      return;
  }
}

void ParseTaggedValueTokens(TokenListRef* ref, TaggedValue* t) {
  DiskDataReader reader;
  DiskDataReader_Init(&reader, ref);
  RewindTokens(&reader);
  for (; DiskDataReader_AtEnd(&reader) == 0; DiskDataReader_Next(&reader)) {
    const ScriptToken* token = GetCurrentPosition(&reader);
    // The kind is set before the token is stored, because ParseTaggedValueRecord picks its
    // conversion from it. With several matching tokens the last one wins; with none the word stays
    // unchanged.
    if (token->key == 56) {
      *t = (*t & ~kTaggedKindMask) | (kTaggedAngle << 1);
    } else if (token->key == 57) {
      *t = (*t & ~kTaggedKindMask) | (kTaggedFloat << 1);
    } else {
      continue;
    }
    ParseTaggedValueRecord(token, t);
  }
}
