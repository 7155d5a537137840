// The token parsers of the warp and turn, movement and perception commands (the object-state
// commands' are beside their Execute). Tokens come raw from script data: every field they fill is a
// byte or a word of the record, so no value reaches past it.
#include "game/core/math/angles.h"
#include "game/core/math/rotation.h"
#include "game/guest_map.h"
#include "game/script/commands/command_frame.h"
#include "game/script/commands/state_commands.h"
#include "game/script/tagged_value.h"
#include "game/script/token_list.h"

namespace {

// Offset components within this distance of zero count as no offset.
constexpr f32 kOffsetEps = 5e-5f;
constexpr f32 kDegreesToRadians = 0.017453294f;

// Replaces one byte and leaves the other three. The value is cut to 8 bits, so 0xFFFFFFFF stores
// 255.
void SetByte(u32& word, u32 shift, u32 value) {
  word = (word & ~(0xFFu << shift)) | ((value & 0xFFu) << shift);
}
// The space is not masked, so it must fit four bits. WarpSpace yields 7 at most.
void SetSpace(u32& word, u32 space) { word = (word & ~(0xFu << 16)) | (space << 16); }
u8& ByteAt(ScriptCommand* command, u32 offset) { return Payload<u8>(command, offset); }
// The designator byte at `offset` through the token's designator code (kept when it names none).
void DesignatorInto(ScriptCommand* command, u32 offset, const ScriptToken* t) {
  // The present byte is passed in as the fallback, so a token that names no designator writes back
  // what was there.
  ByteAt(command, offset) = static_cast<u8>(TokenDesignator(t, ByteAt(command, offset)));
}

// The space keywords of the warp and rotation tokens: 2, 3, 4, 5 and 33 give 0, 1, 2, 3 and 7.
bool WarpSpace(const ScriptToken* t, u32* space) {
  // Pairs of keyword and space. *space is written only on a match.
  static constexpr u32 kKeywords[][2] = {{2, 0}, {3, 1}, {4, 2}, {5, 3}, {33, 7}};
  for (const auto& k : kKeywords) {
    if (IsKeyword(t, k[0])) {
      *space = k[1];
      return true;
    }
  }
  return false;
}

// Tag 88: bit 20, and one more on a designator byte that is not 255.
void NextDesignator(u32& bits) {
  bits |= 1u << 20;
  const u32 d = (bits >> 8) & 0xFFu;
  // 255 is left alone because adding one would wrap it to 0, a different designator. 4 becomes 5.
  if (d != 0xFF) SetByte(bits, 8, d + 1);
}

bool Above(f32 v) { return v > kOffsetEps || v < -kOffsetEps; }

// PositionWarpBits at +12 and the offset at `offset` (the float after it set to 1.0); Cmd177
// (`warp_agent`) also fills its agent to move (byte +15) and its reference agent (byte +16).
void ParsePositionWarp(ScriptCommand* command, TokenListRef* tokens, u32 offset, bool warp_agent) {
  u32& bits = Payload<u32>(command, 12);
  // Resets bits 0 to 21: the two low bytes to 255, the space to 0, and bits 20 and 21 to clear.
  // Higher bits keep what the record held.
  bits = (bits & ~0x3FFFFFu) | 0xFFFFu;
  f32* v = &Payload<f32>(command, offset);
  // The offset starts from the first three floats of the default box, so an axis no token names
  // keeps that value.
  const f32* origin = reinterpret_cast<const f32*>(qr::guest::DefaultBbox());
  v[0] = origin[0];
  v[1] = origin[1];
  v[2] = origin[2];
  v[3] = 1.0f;
  ForEachToken(tokens, [&](const ScriptToken* t) {
    // Runs for each token before the tag tests, so tags 7 and 88 work on the byte as this line
    // left it.
    SetByte(bits, 8, TokenDesignator(t, (bits >> 8) & 0xFFu));
    // Tags 0, 1 and 2 are x, y and z. The value is the float's raw bits and is stored without
    // conversion.
    if (t->key <= 2) Payload<u32>(command, offset + 4 * t->key) = t->value;
    if (t->key == 6) SetByte(bits, 0, t->value);
    // The script counts from one: 1 stores 0, while 0 wraps round and stores 255.
    if (t->key == 7) SetByte(bits, 8, t->value - 1u);
    if (t->key == 88) {
      // The two commands differ here: Cmd3 also takes the tag's value as its low byte, while
      // Cmd177 only steps the designator.
      NextDesignator(bits);
      if (!warp_agent) SetByte(bits, 0, t->value);
    }
    u32 space = 0;
    if (WarpSpace(t, &space)) SetSpace(bits, space);
    if (IsKeyword(t, 27)) bits |= 1u << 23;
    // Bit 24 lies inside the top byte that Cmd177 uses for its agent to move, so this keyword is
    // limited to Cmd3.
    if (!warp_agent && IsKeyword(t, 275)) bits |= 1u << 24;
    if (warp_agent && t->key == 279) {
      SetByte(bits, 24, TokenDesignator(t, bits >> 24));
    }
    if (warp_agent && t->key == 261) DesignatorInto(command, 16, t);
  });
  // Tested after the last token, on the final values, so a later token that sets an axis back to
  // zero counts.
  if (Above(v[0]) || Above(v[1]) || Above(v[2])) bits |= 1u << 21;
}

// RotationWarpBits at +12 and the quaternion at `quaternion`; Cmd178's agent bytes at +16, +17.
void ParseRotationWarp(ScriptCommand* command, TokenListRef* tokens, u32 quaternion, bool agent) {
  u32& bits = Payload<u32>(command, 12);
  // Clears one bit more than the position parser, since bit 22 (remove roll) is also set from
  // tokens here.
  bits = (bits & ~0x7FFFFFu) | 0xFFFFu;
  f32 degrees[3] = {0.0f, 0.0f, 0.0f};
  ForEachToken(tokens, [&](const ScriptToken* t) {
    // Tags 3, 4 and 5 hold degrees about x, y and z, as raw float bits.
    if (t->key >= 3 && t->key <= 5) degrees[t->key - 3] = __builtin_bit_cast(f32, t->value);
    if (t->key == 6) SetByte(bits, 0, t->value);
    if (t->key == 7) SetByte(bits, 8, t->value - 1u);
    if (t->key == 88) NextDesignator(bits);
    u32 space = 0;
    if (WarpSpace(t, &space)) SetSpace(bits, space);
    // Keywords 36 and 37 put fixed codes in the designator byte. When several tokens write that
    // byte, the last one wins.
    if (IsKeyword(t, 36)) SetByte(bits, 8, 254);
    if (IsKeyword(t, 37)) SetByte(bits, 8, 253);
    if (IsKeyword(t, 224)) bits |= 1u << 22;
    if (agent && t->key == 279) DesignatorInto(command, 16, t);
    if (agent && t->key == 261) DesignatorInto(command, 17, t);
  });
  Vector4& q = Payload<Vector4>(command, quaternion);
  q = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
  // With no angle given, the identity quaternion stays and bit 21 stays clear. Otherwise each
  // angle goes from degrees to integer units, the form GetRotationXYZ takes.
  if (degrees[0] != 0.0f || degrees[1] != 0.0f || degrees[2] != 0.0f) {
    bits |= 1u << 21;
    s32 units[3];
    for (u32 i = 0; i < 3; ++i) AngleFrom(&units[i], 1, degrees[i]);
    GetRotationXYZ(&q, &units[0], &units[1], &units[2]);
  }
}

// The perception kind keywords: 173, 174, 175 and 179 give kinds 0 to 3.
void PerceptionKind(ScriptCommand* command, const ScriptToken* t) {
  static constexpr u32 kKinds[][2] = {{173, 0}, {174, 1}, {175, 2}, {179, 3}};
  for (const auto& k : kKinds) {
    // Replaces the whole word. The last kind keyword wins, and a token without one leaves the kind
    // alone.
    if (IsKeyword(t, k[0])) Payload<u32>(command, 12) = k[1];
  }
}

// Tags x, y, z fill the three tagged float words from +12 and set their mask bits (+24).
void ParseMotionWords(ScriptCommand* command, TokenListRef* tokens, u16 x) {
  ForEachToken(tokens, [&](const ScriptToken* t) {
    // The lambda takes three tags in a row. With x at 220, tag 221 gives i = 1: the word at +16
    // and mask bit 1.
    if (t->key < x || t->key > x + 2) return;
    const u32 i = t->key - x;
    // The word is marked as a tagged float first, and the token's value is then parsed into it.
    u32* word = &Payload<u32>(command, 12 + 4 * i);
    *word = (*word & ~kTaggedKindMask) | (kTaggedFloat << 1);
    ParseTaggedValueRecord(t, word);
    Payload<u32>(command, 24) |= 1u << i;
  });
}

}  // namespace

void Cmd3_PositionWarp_ParseTokens(ScriptCommand* command, TokenListRef* tokens) {
  ParsePositionWarp(command, tokens, 16, false);
}
void Cmd177_WarpAgent_ParseTokens(ScriptCommand* command, TokenListRef* tokens) {
  // The offset sits at +32 and not at +16 as in Cmd3, because byte +16 holds the reference agent.
  ParsePositionWarp(command, tokens, 32, true);
}
void Cmd29_RotationWarp_ParseTokens(ScriptCommand* command, TokenListRef* tokens) {
  ParseRotationWarp(command, tokens, 16, false);
}
void Cmd178_RotateAgent_ParseTokens(ScriptCommand* command, TokenListRef* tokens) {
  // Bytes +16 and +17 hold the two agents, so the quaternion moves to +32.
  ParseRotationWarp(command, tokens, 32, true);
}

void Cmd113_SetRotationComponents_ParseTokens(ScriptCommand* command, TokenListRef* tokens) {
  u32& mask = Payload<u32>(command, 12);
  // Only components named by this token list end up marked; the floats of the others are not
  // touched.
  mask &= ~7u;
  ForEachToken(tokens, [&](const ScriptToken* t) {
    if (t->key < 3 || t->key > 5) return;
    const u32 i = t->key - 3u;
    // Stored in radians: a tag 4 value of 180 puts about 3.14159 at +20 and sets mask bit 1.
    Payload<f32>(command, 16 + 4 * i) = __builtin_bit_cast(f32, t->value) * kDegreesToRadians;
    mask |= 1u << i;
  });
}

void Cmd18_NowTurnLeft_ParseTokens(ScriptCommand* command, TokenListRef* tokens) {
  ParseTaggedValueTokens(tokens, &Payload<u32>(command, 12));
}
void Cmd14_NowMoveForwards_ParseTokens(ScriptCommand* command, TokenListRef* tokens) {
  ParseTaggedValueTokens(tokens, &Payload<u32>(command, 12));
}

void Cmd150_StrafeTowardsTarget_ParseTokens(ScriptCommand* command, TokenListRef* tokens) {
  // Pairs of keyword and designator code. The code goes into the low byte of the word.
  static constexpr u32 kDesignators[][2] = {{28, 251}, {29, 252}, {116, 248}, {117, 247}};
  u32& word = Payload<u32>(command, 12);
  ForEachToken(tokens, [&](const ScriptToken* t) {
    if (t->key == 57) Payload<u32>(command, 16) = t->value;
    if (t->key == 32) Payload<u32>(command, 20) = t->value;
    // Keywords 3 and 4 set the four-bit field at bit 8 to 1 and 2. Each clears it first, so the
    // later keyword wins and the two never mix.
    if (IsKeyword(t, 3)) word = (word & ~0xF00u) | (1u << 8);
    if (IsKeyword(t, 4)) word = (word & ~0xF00u) | (2u << 8);
    if (IsKeyword(t, 23)) word |= 1u << 12;
    for (const auto& d : kDesignators) {
      if (IsKeyword(t, d[0])) SetByte(word, 0, d[1]);
    }
  });
}

void Cmd153_MoveTowardsDesignator_ParseTokens(ScriptCommand* command, TokenListRef* tokens) {
  static constexpr u32 kDesignators[][2] = {{28, 251}, {29, 252}, {116, 248}, {117, 247}};
  // Pairs of tag and record offset. Each value is copied as raw bits.
  static constexpr u16 kFloats[][2] = {{57, 16}, {234, 20}, {235, 24}, {64, 28}};
  ForEachToken(tokens, [&](const ScriptToken* t) {
    for (const auto& f : kFloats) {
      if (t->key == f[0]) Payload<u32>(command, f[1]) = t->value;
    }
    for (const auto& d : kDesignators) {
      if (IsKeyword(t, d[0])) ByteAt(command, 12) = static_cast<u8>(d[1]);
    }
  });
}

void Cmd139_SetCharacterAnalog_ParseTokens(ScriptCommand* command, TokenListRef* tokens) {
  ForEachToken(tokens, [&](const ScriptToken* t) {
    if (t->key == 213) Payload<u32>(command, 12) = t->value;
  });
}

void Cmd148_SetMotionFloats_ParseTokens(ScriptCommand* command, TokenListRef* tokens) {
  // Takes tags 220, 221 and 222.
  ParseMotionWords(command, tokens, 220);
}
void Cmd152_AddMotionAngles_ParseTokens(ScriptCommand* command, TokenListRef* tokens) {
  // Takes tags 38, 39 and 40.
  ParseMotionWords(command, tokens, 38);
}

void Cmd136_SetPerceptionWeight_ParseTokens(ScriptCommand* command, TokenListRef* tokens) {
  ForEachToken(tokens, [&](const ScriptToken* t) {
    PerceptionKind(command, t);
    if (t->key == 213) Payload<u32>(command, 16) = t->value;
  });
}
void Cmd138_PushFromPerception_ParseTokens(ScriptCommand* command, TokenListRef* tokens) {
  ForEachToken(tokens, [&](const ScriptToken* t) {
    PerceptionKind(command, t);
    if (t->key == 214) Payload<u32>(command, 16) = t->value;
  });
}
void Cmd141_PerceptionOp141_ParseTokens(ScriptCommand* command, TokenListRef* tokens) {
  ForEachToken(tokens, [&](const ScriptToken* t) { PerceptionKind(command, t); });
}

void Cmd31_ClearThreats_ParseTokens(ScriptCommand* command, TokenListRef* tokens) {
  ForEachToken(tokens, [&](const ScriptToken* t) {
    // Stored inverted: a value of 0 gives 1 and any other value gives 0.
    if (t->key == 94) ByteAt(command, 12) = t->value == 0 ? 1 : 0;
  });
}

void Cmd117_MakeNoise_ParseTokens(ScriptCommand* command, TokenListRef* tokens) {
  ForEachToken(tokens, [&](const ScriptToken* t) {
    if (t->key == 101) Payload<u32>(command, 12) = t->value;
    if (t->key == 194) Payload<u32>(command, 16) = t->value;
  });
}

void Cmd118_SetHeadTrackingTarget_ParseTokens(ScriptCommand* command, TokenListRef* tokens) {
  static constexpr u32 kBits[][2] = {{136, 8}, {117, 9}, {28, 10}, {47, 11}};
  u32& word = Payload<u32>(command, 12);
  ForEachToken(tokens, [&](const ScriptToken* t) {
    if (t->key == 6) SetByte(word, 0, t->value);
    for (const auto& b : kBits) {
      // These bits add up, so one token list can set several of them; no token here clears one.
      if (IsKeyword(t, b[0])) word |= 1u << b[1];
    }
    if (t->key == 194) Payload<u32>(command, 16) = t->value;
  });
}
