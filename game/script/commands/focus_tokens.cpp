// The token parsers of the focus, agent-reference and focus-position commands: nothing in the game
// calls them; each walks its token list from the first token and applies the tokens it knows to
// the payload, passing the others over.
#include "game/platform/ports.h"
#include "game/script/commands/command_frame.h"
#include "game/script/commands/focus_commands.h"
#include "game/script/tagged_value.h"

namespace {

// These parsers translate script tokens into bytes, flag bits and raw 32-bit words at fixed
// offsets in the command. ForEachToken hands each token to tests that mostly stand alone, so when
// two tokens fill the same field the later one stays. Flag bits are only ever added. Apart from
// Cmd62, which first seeds its tagged float, no parser writes a default, so a field that no token
// names keeps what it held before the call. Cmd60 also does work after the walk, because it must
// see the finished offset vector.
constexpr f32 kOffsetEps = 5e-5f;

// The upper 24 bits stay as they are, so flags set by earlier tokens survive a new low byte. The
// value is masked too: 0xFFFFFFFF stores 255.
void SetLowByte(u32* word, u32 value) { *word = (*word & ~0xFFu) | (value & 0xFFu); }
// Unsigned, so 1 gives 0, while 0 wraps to 0xFFFFFFFF and ends as 255 once SetLowByte has masked
// it.
u32 MinusOne(const ScriptToken* t) { return t->value - 1u; }
TaggedValue* Tagged(ScriptCommand* command, u32 offset) {
  return GuestPointer<TaggedValue>(GuestAddress(command) + offset);
}
// Tag 195 and plain-value designator-key tokens give an integer tagged word.
bool StoreTaggedInt(ScriptCommand* command, u32 offset, const ScriptToken* t) {
  // A designator-key token of another kind is refused here and leaves the word untouched.
  if (t->key != 195 && !(t->key == kTokenDesignatorKey && t->kind == 1)) return false;
  *Tagged(command, offset) &= ~6u;  // the type bits: an integer or a property
  ParseTaggedValueRecord(t, Tagged(command, offset));
  return true;
}
// A designator byte at `offset` passed through ReadDesignatorCode.
void DesignatorByte(ScriptCommand* command, u32 offset, const ScriptToken* t) {
  u8& byte = Payload<u8>(command, offset);
  // The present byte goes in with the token and the result is written back for whatever token
  // comes.
  byte = static_cast<u8>(TokenDesignator(t, byte));
}

}  // namespace

void Cmd45_SetFocusToAgent_ParseTokens(ScriptCommand* command, TokenListRef* tokens) {
  // Pairs of keyword and stored code: keyword 28 stores 251. They share byte 12 with key 6.
  static const u16 kKeywords[][2] = {{28, 251}, {116, 248}, {117, 247}, {206, 223}, {285, 222}};
  ForEachToken(tokens, [&](const ScriptToken* t) {
    if (t->key == 6) Payload<u8>(command, 12) = static_cast<u8>(t->value);
    for (const auto& k : kKeywords) {
      if (IsKeyword(t, k[0])) Payload<u8>(command, 12) = static_cast<u8>(k[1]);
    }
  });
}
QR_RETAIL_PORT(0x214630, Cmd45_SetFocusToAgent_ParseTokens);

void Cmd28_SetFocusToKey_ParseTokens(ScriptCommand* command, TokenListRef* tokens) {
  u32* word = &Payload<u32>(command, 12);
  ForEachToken(tokens, [&](const ScriptToken* t) {
    if (t->key == 7) SetLowByte(word, MinusOne(t));
    // The flags start at bit 8, just above the byte that SetLowByte replaces, so number and flags
    // may come in either order.
    if (t->key == 88) *word |= 1u << 8;
    if (IsKeyword(t, 36)) SetLowByte(word, 254);
    if (IsKeyword(t, 37)) SetLowByte(word, 253);
    if (IsKeyword(t, 197)) *word |= 1u << 12;
    if (IsKeyword(t, 198)) *word |= 1u << 13;
  });
}
QR_RETAIL_PORT(0x214978, Cmd28_SetFocusToKey_ParseTokens);

void Cmd146_SetFocusToLinkedObject_ParseTokens(ScriptCommand* command, TokenListRef* tokens) {
  u32* word = &Payload<u32>(command, 12);
  ForEachToken(tokens, [&](const ScriptToken* t) {
    SetLowByte(word, TokenDesignator(t, *word & 0xFFu));
    if (t->key == 114) {
      // The signed test keeps 0 and negative values at 0 instead of letting them wrap to 255; a
      // value of 5 stores 4. Bit 8 is set in both cases.
      SetLowByte(word, static_cast<s32>(t->value) <= 0 ? 0 : MinusOne(t));
      *word |= 1u << 8;
    }
    // This has the same effect as key 114 with value 1: low byte 0 and bit 8 set.
    if (IsKeyword(t, 61)) *word = (*word & ~0xFFu) | 1u << 8;
    if (IsKeyword(t, 165)) *word |= 1u << 8 | 1u << 9;
    if (IsKeyword(t, 196)) *word |= 1u << 8 | 1u << 15;
    if (IsKeyword(t, 197)) *word |= 1u << 10;
    if (IsKeyword(t, 198)) *word |= 1u << 11;
  });
}
QR_RETAIL_PORT(0x214F70, Cmd146_SetFocusToLinkedObject_ParseTokens);

void Cmd57_RequestAttachmentFocus_ParseTokens(ScriptCommand* command, TokenListRef* tokens) {
  ForEachToken(tokens, [&](const ScriptToken* t) {
    if (t->key == 18) Payload<u8>(command, 12) = static_cast<u8>(t->value);
  });
}
QR_RETAIL_PORT(0x222468, Cmd57_RequestAttachmentFocus_ParseTokens);

void Cmd162_AddToFocusObjectByte_ParseTokens(ScriptCommand* command, TokenListRef* tokens) {
  ForEachToken(tokens, [&](const ScriptToken* t) {
    if (t->key == 244) Payload<u8>(command, 12) = static_cast<u8>(t->value);
    StoreTaggedInt(command, 16, t);
  });
}
QR_RETAIL_PORT(0x212EF8, Cmd162_AddToFocusObjectByte_ParseTokens);

void Cmd170_SetFocusObjectByte_ParseTokens(ScriptCommand* command, TokenListRef* tokens) {
  ForEachToken(tokens, [&](const ScriptToken* t) {
    if (t->key == 244) Payload<u8>(command, 12) = static_cast<u8>(t->value);
    if (t->key == 178) {
      // One token can fill two fields: the raw value goes to 16, and a token of kind 1 is also
      // read into the tagged word at 20.
      Payload<u32>(command, 16) = t->value;
      if (t->kind == 1) ParseTaggedValueRecord(t, Tagged(command, 20));
    }
    StoreTaggedInt(command, 20, t);
  });
}
QR_RETAIL_PORT(0x213120, Cmd170_SetFocusObjectByte_ParseTokens);

namespace {

// Cmd60's tags by the f32 (or byte) field they fill.
struct FloatTag {
  u16 tag;
  u16 offset;
};
// Tags 171 and 257 both write offset 72, so the later of the two in the token list decides.
constexpr FloatTag kFocusPositionFloats[] = {{156, 44}, {170, 48}, {171, 72}, {257, 72},
                                             {172, 52}, {255, 64}, {256, 68}, {215, 56},
                                             {270, 60}};
// Pairs of keyword and bit number in the word at 32: keyword 184 sets bit 26.
constexpr u16 kFocusPositionKeywords[][2] = {{184, 26}, {185, 27}, {186, 28},
                                             {202, 29}, {203, 30}, {205, 31}};

// With little-endian words, the bytes at 32 and 33 are the low half of `bits`, the space code is
// bits 16 to 19 and the flags begin at bit 20. Byte and word writes therefore meet in one word,
// and `bits` is a reference so that each sees the other's changes.
void FocusPositionToken(ScriptCommand* command, const ScriptToken* t) {
  u32& bits = Payload<u32>(command, 32);
  DesignatorByte(command, 33, t);
  // The second mask holds the result to four bits, so it cannot spill into the flag at bit 20.
  bits = (bits & ~0xF0000u) | ((TokenSpace(t, (bits >> 16) & 0xFu) & 0xFu) << 16);
  TokenVectorComponent(t, &Payload<Vector4>(command, 16));
  if (t->key == 6) Payload<u8>(command, 32) = static_cast<u8>(t->value);
  if (t->key == 60) {
    bits |= 1u << 22;
    Payload<u32>(command, 40) = t->value;
  }
  if (t->key == 88) {
    bits |= 1u << 20;
    // The step applies to the designator as the tokens so far have left it: 4 becomes 5, and 255
    // stays 255 instead of wrapping to 0. A designator token later in the list can still replace
    // the result.
    if (Payload<u8>(command, 33) != 0xFF) Payload<u8>(command, 33) += 1;
  }
  for (const FloatTag& f : kFocusPositionFloats) {
    // The bits are copied without conversion, so a token for 1.0f must already carry 0x3F800000.
    if (t->key == f.tag) Payload<u32>(command, f.offset) = t->value;
  }
  if (t->key == 299) Payload<u8>(command, 76) = static_cast<u8>(t->value);
  if (t->key == 306) {
    // Bit 1 records that the word at 80 was given; keyword 197 uses bit 0 of the same word.
    Payload<u32>(command, 36) |= 2u;
    Payload<u32>(command, 80) = t->value;
  }
  for (const auto& k : kFocusPositionKeywords) {
    if (IsKeyword(t, k[0])) bits |= 1u << k[1];
  }
  if (IsKeyword(t, 197)) Payload<u32>(command, 36) |= 1u;
}

// Exactly 5e-5 does not count, and neither does a NaN, since both comparisons fail for it.
bool Above(f32 v) { return v > kOffsetEps || v < -kOffsetEps; }

}  // namespace

void Cmd60_SetFocusPosition_ParseTokens(ScriptCommand* command, TokenListRef* tokens) {
  ForEachToken(tokens, [&](const ScriptToken* t) { FocusPositionToken(command, t); });
  const Vector4& offset = Payload<Vector4>(command, 16);
  // Tested after the walk because the components can arrive in separate tokens. An offset of (0,
  // 0.5, 0) sets bit 21; a negligible one leaves the bit as it was.
  if (Above(offset.x) || Above(offset.y) || Above(offset.z)) Payload<u32>(command, 32) |= 1u << 21;
}
QR_RETAIL_PORT(0x213340, Cmd60_SetFocusPosition_ParseTokens);

void Cmd62_AddNoiseToFocusPosition_ParseTokens(ScriptCommand* command, TokenListRef* tokens) {
  // Must come before the walk: 1.0 stands when no token has key 101, and would overwrite the
  // parsed value if set afterwards.
  InitTaggedFloat(Tagged(command, 16), 1.0f);
  ForEachToken(tokens, [&](const ScriptToken* t) {
    if (t->key == 101) ParseTaggedValueRecord(t, Tagged(command, 16));
    if (t->key == 241) Payload<u32>(command, 20) = t->value;
    if (t->key == 156) Payload<u32>(command, 24) = t->value;
    if (t->key == 242) Payload<u32>(command, 28) = t->value;
  });
}
QR_RETAIL_PORT(0x2143C0, Cmd62_AddNoiseToFocusPosition_ParseTokens);

void Cmd121_SetFocusPositionBesidePlayer_ParseTokens(ScriptCommand* command, TokenListRef* tokens) {
  ForEachToken(tokens, [&](const ScriptToken* t) {
    if (t->key == 0) Payload<u32>(command, 12) = t->value;
  });
}
QR_RETAIL_PORT(0x2223D8, Cmd121_SetFocusPositionBesidePlayer_ParseTokens);

void Cmd122_SetFocusPositionToAgent_ParseTokens(ScriptCommand* command, TokenListRef* tokens) {
  ForEachToken(tokens, [&](const ScriptToken* t) {
    if (t->key == 199) DesignatorByte(command, 12, t);
    if (t->key == 200) DesignatorByte(command, 13, t);
    if (t->key == 236) DesignatorByte(command, 14, t);
  });
}
QR_RETAIL_PORT(0x221310, Cmd122_SetFocusPositionToAgent_ParseTokens);

void Cmd125_OffsetFocusPosition_ParseTokens(ScriptCommand* command, TokenListRef* tokens) {
  Vector4* offset = &Payload<Vector4>(command, 16);
  ForEachToken(tokens, [&](const ScriptToken* t) { TokenVectorComponent(t, offset); });
}
QR_RETAIL_PORT(0x222298, Cmd125_OffsetFocusPosition_ParseTokens);

void Cmd169_SetFocusPositionAlong_ParseTokens(ScriptCommand* command, TokenListRef* tokens) {
  ForEachToken(tokens, [&](const ScriptToken* t) {
    if (t->key == 200) DesignatorByte(command, 12, t);
    if (t->key == 260) DesignatorByte(command, 13, t);
    if (t->key == 261) DesignatorByte(command, 14, t);
    if (t->key == 262) Payload<u32>(command, 16) = t->value;
    u32& word = Payload<u32>(command, 12);
    // The word at 12 also holds the three designator bytes. Only bits 24 to 27, in its fourth
    // byte, are replaced, so the designators are kept.
    if (IsKeyword(t, 205)) word = (word & ~0x0F000000u) | 2u << 24;
  });
}
QR_RETAIL_PORT(0x215330, Cmd169_SetFocusPositionAlong_ParseTokens);

void Cmd204_SetFocusPositionOffset_ParseTokens(ScriptCommand* command, TokenListRef* tokens) {
  static const u16 kTags[] = {0, 1, 2, 130, 131, 132};
  ForEachToken(tokens, [&](const ScriptToken* t) {
    for (u32 i = 0; i < 6; ++i) {
      if (t->key != kTags[i]) continue;
      // The index picks both slot and presence bit: tag 130 has index 3, so it fills the word at
      // 24 and sets bit 3 at 40.
      Payload<u32>(command, 12 + 4 * i) = t->value;
      Payload<u32>(command, 40) |= 1u << i;
    }
    // This value has no presence bit in the mask at 40.
    if (t->key == 205) Payload<u32>(command, 36) = t->value;
  });
}
QR_RETAIL_PORT(0x2156E0, Cmd204_SetFocusPositionOffset_ParseTokens);

void Cmd205_SetFocusPositionAtAngle_ParseTokens(ScriptCommand* command, TokenListRef* tokens) {
  ForEachToken(tokens, [&](const ScriptToken* t) {
    // Here 205 is a key that carries a value, not the keyword that Cmd60 and Cmd169 test for.
    if (t->key == 205) Payload<u32>(command, 12) = t->value;
    if (t->key == 306) Payload<u32>(command, 16) = t->value;
  });
}
QR_RETAIL_PORT(0x2226A8, Cmd205_SetFocusPositionAtAngle_ParseTokens);
