// The token parsers of the collision and physics-body commands. Tokens come raw from script data:
// each fills a word of its own record, so no value reaches past it; nothing is reset before a walk
// unless the class says so.
#include "game/core/math/angles.h"
#include "game/platform/ports.h"
#include "game/script/commands/body_commands.h"
#include "game/script/commands/command_frame.h"
#include "game/script/tagged_value.h"
#include "game/script/token_list.h"

namespace {

constexpr u32 kMinusOne = 0xBF800000u;  // -1.0f
// Counted from the start of the motion record, not of the command: that record begins at +12, so
// the flag word lies at command offset 120.
constexpr u32 kMotionFlags = 108;
constexpr u32 kSpringyRecord = 1u << 14;

bool IsKeywordToken(const ScriptToken* t) { return IsDesignatorToken(t); }

// The mode a tag-102 or tag-103 token's keyword gives (false: the word is left).
bool ModeKeyword(u32 keyword, bool body, u32* mode) {
  // Pairs of keyword and mode; keyword 49, for example, gives mode 9. Every mode fits in the four
  // bits the caller has for it.
  static constexpr u32 kModes[][2] = {{1, 0},   {48, 1},  {49, 9}, {50, 10},
                                      {51, 11}, {138, 5}, {141, 6}};
  for (const auto& m : kModes) {
    if (keyword == m[0]) {
      *mode = m[1];
      return true;
    }
  }
  // Keyword 59 counts for tag 102 alone. Under tag 103 the answer is false, and the caller then
  // changes neither its mode bits nor its presence bit.
  if (body && keyword == 59) {
    *mode = 8;
    return true;
  }
  return false;
}

// Keywords of CollisionSetupBits; any other keyword, and 209, write -1.0 at +44.
void SetupKeyword(ScriptCommand* command, u32& f, u32 keyword) {
  // Pairs of keyword and bit number. These bits are only ever set here, so repeating a keyword
  // changes nothing.
  static constexpr u32 kBits[][2] = {{58, 12}, {67, 20}, {142, 25}, {23, 26}, {52, 27}, {199, 28}};
  for (const auto& b : kBits) {
    if (keyword == b[0]) {
      f |= 1u << b[1];
      return;
    }
  }
  if (keyword == 63 || keyword == 64 || keyword == 65) {
    // A two-bit choice in bits 17 and 18: 63 gives 1, 64 gives 2 and 65 gives 0. The old choice is
    // cleared first, because or-ing 2 onto an earlier 1 would leave 3, which no keyword stands
    // for.
    const u32 choice = keyword == 63 ? 1u : keyword == 64 ? 2u : 0u;
    f = (f & ~(3u << 17)) | (choice << 17);
    return;
  }
  // There is no return here: 209 sets its bit and then goes on to the -1.0 below, as unlisted
  // keywords do. Tag 143 fills the same word at +44, so the later of the two tokens decides its
  // value.
  if (keyword == 209) f |= 1u << 31;
  Payload<u32>(command, 44) = kMinusOne;
}

// The raw-value tags of CollisionSetupBits: (tag, offset, bit; 32 none).
constexpr u32 kSetupValues[][3] = {
    {130, 16, 19}, {131, 20, 19}, {132, 24, 19}, {104, 36, 10}, {63, 40, 13},  {143, 44, 24},
    {115, 48, 14}, {148, 48, 14}, {116, 52, 15}, {136, 52, 22}, {121, 56, 16}, {139, 60, 23},
    {144, 64, 32}, {206, 68, 32}, {239, 68, 29}, {240, 68, 30},
};

}  // namespace

void Cmd44_SetCollisions_ParseTokens(ScriptCommand* command, TokenListRef* tokens) {
  // One flag word gathers the whole walk: bits 0 to 3 and 4 to 7 hold the two modes, bits 17 and
  // 18 the keyword choice, and other bits tell which values arrived.
  u32& f = Payload<u32>(command, 32);
  ForEachToken(tokens, [&](const ScriptToken* t) {
    // Keyword tokens end here, so their value is never also taken as a raw value by the tag tests
    // below.
    if (IsKeywordToken(t)) {
      SetupKeyword(command, f, t->value);
      return;
    }
    // Several tags share a word and differ in the bit they set: 116 and 136 both write +52, with
    // bits 15 and 22. The last token gives the value, while the bits of earlier ones stay set.
    for (const auto& v : kSetupValues) {
      if (t->key != v[0]) continue;
      Payload<u32>(command, v[1]) = t->value;
      // The test keeps 32, the mark for no bit, out of the shift; shifting a 32-bit word by 32 is
      // undefined in C++.
      if (v[2] < 32) f |= 1u << v[2];
    }
    u32 mode = 0;
    // The old mode is cleared before the new one goes in, and bit 8 records that one was given.
    // From a zero word, keyword 49 under tag 102 gives 0x109; under tag 103 below it gives 0x290.
    if (t->key == 102 && ModeKeyword(t->value, true, &mode)) f = (f & ~0xFu) | mode | (1u << 8);
    if (t->key == 103 && ModeKeyword(t->value, false, &mode)) {
      f = (f & ~0xF0u) | (mode << 4) | (1u << 9);
    }
    // The angle is turned into its cosine once, at parse time, and stored in the word that tag 121
    // fills raw. Bit 21 marks the cosine form, bit 16 the raw one.
    if (t->key == 135) {
      s32 units = 0;
      AngleFrom(&units, 1, __builtin_bit_cast(f32, t->value));
      Payload<f32>(command, 56) = CosOfAngle(&units);
      f |= 1u << 21;
    }
    if (t->key == 106) {
      ParseTaggedValueRecord(t, &Payload<u32>(command, 72));
      f |= 1u << 11;
    }
  });
}
QR_RETAIL_PORT(0x243530, Cmd44_SetCollisions_ParseTokens);

void Cmd40_SetLogicalRadius_ParseTokens(ScriptCommand* command, TokenListRef* tokens) {
  ForEachToken(tokens, [&](const ScriptToken* t) {
    if (IsKeyword(t, 52)) Payload<u32>(command, 12) |= 1u;
    if (t->key == 104) Payload<u32>(command, 16) = t->value;
  });
}
QR_RETAIL_PORT(0x243C68, Cmd40_SetLogicalRadius_ParseTokens);

void Cmd198_SetCollisionBoxSize_ParseTokens(ScriptCommand* command, TokenListRef* tokens) {
  ForEachToken(tokens, [&](const ScriptToken* t) {
    // The three tags run in step with three words: 230 goes to +12, 231 to +16 and 232 to +20. The
    // range test must come first, since the offset is computed from the tag.
    if (t->key >= 230 && t->key <= 232) Payload<u32>(command, 12 + 4 * (t->key - 230u)) = t->value;
  });
}
QR_RETAIL_PORT(0x2217C8, Cmd198_SetCollisionBoxSize_ParseTokens);

void Cmd167_SetSurface_ParseTokens(ScriptCommand* command, TokenListRef* tokens) {
  // Three fields share this word: bits 0 to 15 from tag 69, bit 16 from keyword 62 and bits 17 to
  // 24 from tag 258. Values are masked to their width, so 0x12345 under tag 69 is kept as 0x2345
  // and cannot set bit 16.
  u32& w = Payload<u32>(command, 12);
  ForEachToken(tokens, [&](const ScriptToken* t) {
    if (t->key == 69) w = (w & ~0xFFFFu) | (t->value & 0xFFFFu);
    if (IsKeyword(t, 62)) w |= 1u << 16;
    if (t->key == 258) w = (w & ~(0xFFu << 17)) | ((t->value & 0xFFu) << 17);
  });
}
QR_RETAIL_PORT(0x243D28, Cmd167_SetSurface_ParseTokens);

void Cmd127_PhysicsSetGravity_ParseTokens(ScriptCommand* command, TokenListRef* tokens) {
  ForEachToken(tokens, [&](const ScriptToken* t) {
    if (t->key == 106) Payload<u32>(command, 12) = t->value;
  });
}
QR_RETAIL_PORT(0x2537C0, Cmd127_PhysicsSetGravity_ParseTokens);

void Cmd130_SetPhysicsSizes_ParseTokens(ScriptCommand* command, TokenListRef* tokens) {
  // Rows are keyword, offset and value to store. 169 and 170 choose the word at +20, 167 and 168
  // the one at +24; within a pair the later keyword wins.
  static constexpr u32 kKeywords[][3] = {{169, 20, 0}, {170, 20, 1}, {167, 24, 2}, {168, 24, 1}};
  ForEachToken(tokens, [&](const ScriptToken* t) {
    if (t->key == 205) Payload<u32>(command, 12) = t->value;
    if (t->key == 204) Payload<u32>(command, 16) = t->value;
    for (const auto& k : kKeywords) {
      if (IsKeyword(t, k[0])) Payload<u32>(command, k[1]) = k[2];
    }
  });
}
QR_RETAIL_PORT(0x2459A0, Cmd130_SetPhysicsSizes_ParseTokens);

// The motion record through the launch-parameter parser, then marked as a springy contact's.
void Cmd82_SetContactSpringy_ParseTokens(ScriptCommand* command, TokenListRef* tokens) {
  ParseLaunchParameters(&Payload<u32>(command, 12), tokens);
  // The mark is added after the parser has run, so nothing the parser writes to the flag word can
  // remove it.
  Payload<u32>(command, 12 + kMotionFlags) |= kSpringyRecord;
}
QR_RETAIL_PORT(0x253A70, Cmd82_SetContactSpringy_ParseTokens);

void Cmd158_AttachMotionBlock_ParseTokens(ScriptCommand* command, TokenListRef* tokens) {
  ForEachToken(tokens, [&](const ScriptToken* t) {
    if (t->key == 109) Payload<u32>(command, 12) = t->value;
  });
}
QR_RETAIL_PORT(0x253C60, Cmd158_AttachMotionBlock_ParseTokens);

void Cmd156_SetNode150Fields_ParseTokens(ScriptCommand* command, TokenListRef* tokens) {
  u32& w = Payload<u32>(command, 12);
  ForEachToken(tokens, [&](const ScriptToken* t) {
    if (t->key == 109) w = (w & ~0xFFFFu) | (t->value & 0xFFFFu);
    // The sense is inverted: keyword 1 clears bit 16 and keyword 0 sets it. With both present, the
    // later one holds.
    if (IsKeyword(t, 1)) w &= ~(1u << 16);
    if (IsKeyword(t, 0)) w |= 1u << 16;
  });
}
QR_RETAIL_PORT(0x2517C8, Cmd156_SetNode150Fields_ParseTokens);

void Cmd208_SetNodeByte8c_ParseTokens(ScriptCommand* command, TokenListRef* tokens) {
  u32* word = &Payload<u32>(command, 12);
  ForEachToken(tokens, [&](const ScriptToken* t) {
    if (t->key != 207) return;
    *word &= ~6u;
    ParseTaggedValueRecord(t, word);
  });
}
QR_RETAIL_PORT(0x220E00, Cmd208_SetNodeByte8c_ParseTokens);

namespace {

constexpr f32 kDegreesToRadians = 0.017453294f;
constexpr f32 kNear = 5e-5f;

// A dead zone around zero: a component of exactly 5e-5 in either direction does not count, and
// neither does a NaN, as both comparisons are false for it.
bool Above(f32 v) { return v > kNear || v < -kNear; }
// The mask is given unshifted and the value is cut to it, so an oversized value cannot spill into
// the next field: 0x1F with shift 12 and mask 0xF stores 0xF and leaves bit 16 alone.
void SetField(u32& word, u32 shift, u32 mask, u32 value) {
  word = (word & ~(mask << shift)) | ((value & mask) << shift);
}

// The walk shared by ids 72 and 193: designator code, space and vector components on every token,
// then the class's own tags; bit 21 (an offset) after the walk.
template <typename F>
void ParseLaunch(ScriptCommand* command, TokenListRef* tokens, F own) {
  // Shared layout of the word at +32: bits 0 to 3 space, 4 to 11 the value of tag 6, 12 to 19
  // designator, 20 and 21 the two vector forms. The classes' own flags start at bit 22.
  u32& b = Payload<u32>(command, 32);
  auto* v = &Payload<Vector4>(command, 16);
  ForEachToken(tokens, [&](const ScriptToken* t) {
    // This runs for every token, so the present code is handed in for the helper to give back when
    // the token names no designator. The space on the next line works the same way.
    SetField(b, 12, 0xFFu, TokenDesignator(t, (b >> 12) & 0xFFu));
    SetField(b, 0, 0xFu, TokenSpace(t, b & 0xFu));
    TokenVectorComponent(t, v);
    if (t->key == 6) SetField(b, 4, 0xFFu, t->value);
    // Raw components land in the same vector as the token components: 73 at +16, 74 at +20, 75 at
    // +24. Bit 20 marks this form and bit 21 is dropped, so the two forms exclude each other.
    if (t->key >= 73 && t->key <= 75) {
      Payload<u32>(command, 16 + 4 * (t->key - 73u)) = t->value;
      b = (b | (1u << 20)) & ~(1u << 21);
    }
    own(t, b);
  });
  // Decided after the walk, when the components are complete. Bit 20 from any token rules the
  // offset out, and w is not looked at.
  if ((b & (1u << 20)) == 0 && (Above(v->x) || Above(v->y) || Above(v->z))) b |= 1u << 21;
}

}  // namespace

void Cmd70_ContinueColliderMotion_ParseTokens(ScriptCommand* command, TokenListRef* tokens) {
  // Rows are tag, offset and bit. The components 73 to 75 share bit 0, so it tells that at least
  // one was given, not which.
  static constexpr u32 kValues[][3] = {{73, 16, 0}, {74, 20, 0},  {75, 24, 0},
                                       {63, 32, 1}, {115, 36, 2}, {116, 40, 3}};
  u32& bits = Payload<u32>(command, 12);
  ForEachToken(tokens, [&](const ScriptToken* t) {
    for (const auto& v : kValues) {
      if (t->key != v[0]) continue;
      Payload<u32>(command, v[1]) = t->value;
      bits |= 1u << v[2];
    }
    if (IsKeyword(t, 66)) bits |= 1u << 4;
  });
}
QR_RETAIL_PORT(0x244560, Cmd70_ContinueColliderMotion_ParseTokens);

void Cmd72_ColliderLaunchNow_ParseTokens(ScriptCommand* command, TokenListRef* tokens) {
  // Tags 12, 65 and 197 all write +68. Bit 28 marks 12 and bit 29 marks the other two; bit 3 of
  // the second flag word then sets 197 apart from 65.
  static constexpr u32 kValues[][3] = {{63, 40, 22}, {115, 44, 23}, {116, 48, 24},
                                       {12, 68, 28}, {65, 68, 29},  {197, 68, 29}};
  u32& extra = Payload<u32>(command, 36);
  ParseLaunch(command, tokens, [&](const ScriptToken* t, u32& b) {
    for (const auto& v : kValues) {
      if (t->key != v[0]) continue;
      Payload<u32>(command, v[1]) = t->value;
      b |= 1u << v[2];
    }
    if (t->key == 197) extra |= 1u << 3;
    if (t->key == 117) {
      // The token's bits are read as a float in degrees and stored in radians: 90 becomes about
      // 1.5708.
      Payload<f32>(command, 52) = __builtin_bit_cast(f32, t->value) * kDegreesToRadians;
      b |= 1u << 25;
    }
    if (t->key >= 170 && t->key <= 172) {
      // Word and bit advance together with the tag: 170 fills +56 and sets bit 0, while 172 fills
      // +64 and sets bit 2.
      Payload<u32>(command, 56 + 4 * (t->key - 170u)) = t->value;
      extra |= 1u << (t->key - 170u);
    }
    if (IsKeyword(t, 67)) b |= 1u << 26;
    if (IsKeyword(t, 66)) b |= 1u << 27;
    if (IsKeyword(t, 142)) extra |= 1u << 4;
  });
}
QR_RETAIL_PORT(0x244858, Cmd72_ColliderLaunchNow_ParseTokens);

void Cmd193_LaunchAtTarget_ParseTokens(ScriptCommand* command, TokenListRef* tokens) {
  // Here +36 holds a value, whereas for id 72 it is the second flag word. Tags 12, 65 and 197
  // share it, and bits 22 to 24 tell how it was given.
  ParseLaunch(command, tokens, [&](const ScriptToken* t, u32& b) {
    if (t->key == 12) {
      Payload<u32>(command, 36) = t->value;
      b |= 1u << 22;
    }
    if (t->key == 65 || t->key == 197) {
      Payload<u32>(command, 36) = t->value;
      b |= 1u << 23;
    }
    if (t->key == 197) b |= 1u << 24;
    if (t->key == 160) Payload<u32>(command, 40) = t->value;
    if (t->key == 159) Payload<u32>(command, 44) = t->value;
  });
}
QR_RETAIL_PORT(0x245008, Cmd193_LaunchAtTarget_ParseTokens);

void Cmd76_ApplyImpulse_ParseTokens(ScriptCommand* command, TokenListRef* tokens) {
  u32& bits = Payload<u32>(command, 12);
  auto* impulse = &Payload<Vector4>(command, 16);
  *impulse = *reinterpret_cast<const Vector4*>(qr::guest::DefaultBbox());
  // The default vector and this w must be in place before the walk; set afterwards, they would
  // wipe the components that tags 73 to 75 store. The flag word at +12 is not reset.
  impulse->w = 1.0f;
  ForEachToken(tokens, [&](const ScriptToken* t) {
    if (t->key == 6) SetField(bits, 0, 0xFFu, t->value);
    // Code 251 goes into the same eight bits as the value of tag 6, so whichever token comes later
    // decides.
    if (IsKeyword(t, 28)) SetField(bits, 0, 0xFFu, 251);
    if (IsKeyword(t, 69)) bits |= 1u << 8;
    if (IsKeyword(t, 68)) bits &= ~(1u << 8);
    if (IsKeyword(t, 70)) bits |= 1u << 9;
    if (IsKeyword(t, 133)) bits |= 1u << 10;
    if (t->key == 160 || t->key == 159) {
      // Tag 160 goes to +32 and 159 to +36, but both set bit 11, which therefore does not tell
      // which of the two words was filled.
      Payload<u32>(command, t->key == 160 ? 32 : 36) = t->value;
      bits |= 1u << 11;
    }
    if (t->key >= 73 && t->key <= 75) {
      Payload<u32>(command, 16 + 4 * (t->key - 73u)) = t->value;
      bits |= 1u << 12;
    }
  });
}
QR_RETAIL_PORT(0x2454F8, Cmd76_ApplyImpulse_ParseTokens);

void Cmd168_MoveInstancesInBox_ParseTokens(ScriptCommand* command, TokenListRef* tokens) {
  static constexpr u32 kValues[][2] = {{130, 16}, {131, 20}, {132, 24},
                                       {205, 28}, {148, 32}, {259, 36}};
  ForEachToken(tokens, [&](const ScriptToken* t) {
    for (const auto& v : kValues) {
      if (t->key == v[0]) Payload<u32>(command, v[1]) = t->value;
    }
    // The byte at +40 records that +36 was given, so a value of zero there can be told from none.
    if (t->key == 259) Payload<u8>(command, 40) = 1;
  });
}
QR_RETAIL_PORT(0x245E50, Cmd168_MoveInstancesInBox_ParseTokens);

void Cmd54_SendUserMessage_ParseTokens(ScriptCommand* command, TokenListRef* tokens) {
  // Rows are keyword and the bits to add. 62, 165 and 196 bring bit 16 along with their own bit;
  // 195, 212 and 211 do not.
  static constexpr u32 kSendKeywords[][2] = {{62, (1u << 17) | (1u << 16)},
                                             {165, (1u << 18) | (1u << 16)},
                                             {195, 1u << 19},
                                             {196, (1u << 20) | (1u << 16)},
                                             {212, 1u << 30},
                                             {211, 1u << 31}};
  u8& op = Payload<u8>(command, 14);
  u32& f = Payload<u32>(command, 16);
  ForEachToken(tokens, [&](const ScriptToken* t) {
    // The code is recomputed on each token from its present value; the keyword and tag tests below
    // then override it, so for one token they have the last word.
    op = static_cast<u8>(TokenDesignator(t, op));
    if (IsKeyword(t, 28)) op = 251;
    if (IsKeyword(t, 206)) op = 223;
    if (IsKeyword(t, 61)) {
      op = 0;
      f |= 1u << 16;
    }
    if (t->key == 114) {
      // The number is counted from 1 in the script and from 0 in the byte: 1 gives 0, the same as
      // keyword 61, and 0 wraps to 255.
      op = static_cast<u8>(t->value - 1u);
      f |= 1u << 16;
    }
    for (const auto& k : kSendKeywords) {
      if (IsKeyword(t, k[0])) f |= k[1];
    }
    if (t->key == 109) Payload<u16>(command, 12) = static_cast<u16>(t->value);
    if (t->key == 16) f = (f & ~0xFFFFu) | (t->value & 0xFFFFu);
    if (t->key == 252) {
      Payload<u32>(command, 20) &= ~6u;
      ParseTaggedValueRecord(t, &Payload<u32>(command, 20));
    }
    if (t->key == 250) ParseTaggedValueRecord(t, &Payload<u32>(command, 24));
    // Five bits, 25 to 29. The mask protects bits 30 and 31, which keywords 212 and 211 set: a
    // value of 33 is stored as 1.
    if (t->key == 251) SetField(f, 25, 31u, t->value);
    if (t->key >= 250 && t->key <= 252) f |= 1u << 24;
  });
}
QR_RETAIL_PORT(0x24FCE0, Cmd54_SendUserMessage_ParseTokens);

void Cmd55_BroadcastUserMessage_ParseTokens(ScriptCommand* command, TokenListRef* tokens) {
  // The whole word is packed: bits 0 to 10 from tag 109, 11 the offset flag, 12 to 15 space, 16 to
  // 23 from tag 6 and 24 to 31 designator.
  u32& w = Payload<u32>(command, 12);
  auto* offset = &Payload<Vector4>(command, 32);
  *offset = *reinterpret_cast<const Vector4*>(qr::guest::DefaultBbox());
  offset->w = 1.0f;
  ForEachToken(tokens, [&](const ScriptToken* t) {
    SetField(w, 12, 0xFu, TokenSpace(t, (w >> 12) & 0xFu));
    SetField(w, 24, 0xFFu, TokenDesignator(t, w >> 24));
    TokenVectorComponent(t, offset);
    // Eleven bits are kept, so 0x812 is stored as 0x012 and does not touch the offset flag at bit
    // 11.
    if (t->key == 109) SetField(w, 0, 0x7FFu, t->value);
    if (t->key == 6) SetField(w, 16, 0xFFu, t->value);
    if (IsKeyword(t, 28)) SetField(w, 16, 0xFFu, 251);
    if (t->key == 101) Payload<u32>(command, 16) = t->value;
    if (t->key == 16) Payload<u16>(command, 48) = static_cast<u16>(t->value);
  });
  // The offset flag waits for the end of the walk, because components may come from several
  // tokens. The w of 1.0 is left out of the test, as it would otherwise count as an offset every
  // time.
  if (Above(offset->x) || Above(offset->y) || Above(offset->z)) w |= 1u << 11;
}
QR_RETAIL_PORT(0x250AB8, Cmd55_BroadcastUserMessage_ParseTokens);

void Cmd210_TriggerInstancesInRange_ParseTokens(ScriptCommand* command, TokenListRef* tokens) {
  // The stored numbers do not follow keyword order: 290 gives 1, while 288 and 289 give 2 and 3.
  static constexpr u32 kTests[][2] = {{287, 0}, {290, 1}, {288, 2}, {289, 3}};
  ForEachToken(tokens, [&](const ScriptToken* t) {
    // Written as 16 bits on purpose of layout: a full word at +12 would overwrite the test number
    // in the byte at +14.
    if (t->key == 109) Payload<u16>(command, 12) = static_cast<u16>(t->value);
    for (const auto& k : kTests) {
      if (IsKeyword(t, k[0])) Payload<u8>(command, 14) = static_cast<u8>(k[1]);
    }
  });
}
QR_RETAIL_PORT(0x251118, Cmd210_TriggerInstancesInRange_ParseTokens);

void Cmd166_NotifyInstancesWithin_ParseTokens(ScriptCommand* command, TokenListRef* tokens) {
  ForEachToken(tokens, [&](const ScriptToken* t) {
    if (t->key == 101) ParseTaggedValueRecord(t, &Payload<u32>(command, 12));
  });
}
QR_RETAIL_PORT(0x253980, Cmd166_NotifyInstancesWithin_ParseTokens);
