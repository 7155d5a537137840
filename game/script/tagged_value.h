// Tagged values: the 32-bit operand word of script commands and conditions that holds either an
// immediate value or the index of a property of the instance the script runs on.
//   bit 0     1 = property reference
//   bits 1-2  kind: 0 int, 1 angle, 2 float, 3 no value
//   bits 3-31 the signed int, the property index, or the upper 29 bits of an f32 (angles in
//   radians)
// Every setter keeps the kind bits. Game fiber only.
#pragma once

#include "game/instances/props_holder.h"
#include "game/platform/module.h"

using TaggedValue = u32;

inline constexpr u32 kTaggedProperty = 1;
inline constexpr u32 kTaggedKindMask = 6;
enum TaggedKind : u32 { kTaggedInt = 0, kTaggedAngle = 1, kTaggedFloat = 2, kTaggedNone = 3 };
inline u32 TaggedKindOf(TaggedValue t) { return (t >> 1) & 3; }

// The two constructors: an immediate float (kind float) or an immediate int (kind int).
TaggedValue* InitTaggedFloat(TaggedValue* t, f32 value);
TaggedValue* InitTaggedInt(TaggedValue* t, s32 value);

void SetTaggedInt(TaggedValue* t, s32 value);
void SetTaggedProperty(TaggedValue* t, u32 index);
void SetTaggedFloatBits(TaggedValue* t, f32 value);
// `units` in 16-bit angle units, stored as radians (units x 2π/65,536); bit 0 is cleared.
void SetTaggedAngle(TaggedValue* t, const s32* units);

// 0 unless the kind is int: the immediate (arithmetic shift) or int property t >> 3 of the holder.
s32 GetTaggedInt(const TaggedValue* t, const InstancePropsHolderBase* holder);
// 0.0 unless the kind is float: the immediate's bits with the low 3 cleared, or a float property.
f32 GetTaggedFloat(const TaggedValue* t, const InstancePropsHolderBase* holder);
// 0 unless the kind is angle: the immediate radians in units (truncated), or a flag property.
void GetTaggedAngle(s32* out, const TaggedValue* t, const InstancePropsHolderBase* holder);

struct ScriptToken;
struct TokenListRef;
// Stores one token: a property reference for kind 10, else by the word's kind (int, float bits,
// or degrees for an angle); kind 3 takes nothing.
void ParseTaggedValueRecord(const ScriptToken* token, TaggedValue* t);
// The word's kind made `kind` (a TaggedKind), then the token stored.
inline void ParseTaggedValueAs(const ScriptToken* token, TaggedValue* t, u32 kind) {
  *t = (*t & ~kTaggedKindMask) | (kind << 1);
  ParseTaggedValueRecord(token, t);
}
// Walks a token list: key 56 makes the word an angle, key 57 a float, and stores that token.
void ParseTaggedValueTokens(TokenListRef* ref, TaggedValue* t);
