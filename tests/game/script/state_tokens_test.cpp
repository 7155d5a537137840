// The token parsers of the warp and turn, movement and perception commands over token lists the
// kit makes: each case parses a few tokens into a record whose word +12 starts as given (the rest
// zero) and reads back one payload word; the angles parsed from degrees are checked apart.
#include "game/core/heap.h"
#include "game/libc/string.h"
#include "game/script/commands/state_commands.h"
#include "game/script/tagged_value.h"
#include "game/testkit/qtest.h"
#include "game/testkit/script/token_kit.h"

namespace {

// Tokens with this tag carry their meaning in the fourth field: {kKey, kWord, 0, 116} is keyword
// 116. Rows with another tag either pass a plain value there, such as float bits, or, like tags
// 279 and 261, pair their own tag with a keyword.
constexpr u16 kKey = kTokenDesignatorKey;
constexpr u8 kWord = 4;  // a keyword token
// Both bytes start at 255, and a row changes only what its tokens name: keyword 116 puts 248 in
// the upper byte and leaves the lower, giving 0xF8FF.
constexpr u32 kDefaults = 0xFFFFu;  // receiver and designator bytes before a warp's walk

// Keeps the bit pattern, since a token's value field is an integer: a numeric conversion would
// turn 0.5 into 0.
u32 Fw(f32 v) { return __builtin_bit_cast(u32, v); }

using Parse = void (*)(ScriptCommand*, TokenListRef*);

// Runs one parser on raw storage with no factory involved, so the result is just what that parser
// wrote. Callers read it by byte offset from the start of the record and must stay within its 64
// bytes.
u8* ParseInto(Parse parse, u32 first, const ScriptToken* tokens, u32 count) {
  auto* record = static_cast<u8*>(MemoryAllocate(64));
  // Clearing has to come before the store at +12, which it would otherwise wipe. It also makes a
  // payload word the parser leaves alone read as 0.
  memset(record, 0, 64);
  *reinterpret_cast<u32*>(record + 12) = first;
  parse(reinterpret_cast<ScriptCommand*>(record), qt::NewTokenList(tokens, count));
  return record;
}

}  // namespace

QT_TEST(StateTokens, Parsers) {
  struct Case {
    const char* label;
    Parse parse;
    // A nonzero start shows which bits a parser keeps: command 113 turns 0xF7 into 0xF4, replacing
    // the low three bits and preserving the rest.
    u32 first;  // word +12 before the walk
    ScriptToken tokens[3];
    // How many of the three tokens are passed on; 0 tests what a parser writes with no tokens at
    // all.
    u32 count;
    // The offset is in bytes from the start of the record, so 12 is the word that `first` fills.
    // The expected value covers the whole word, including bits that must stay unchanged.
    u32 offset, expected;
  };
  // In the row for space 2, 0xF03F0000 becomes 0xF182FFFF: the top four bits stay, the old 0x3F at
  // bit 16 gives way to 2, bits 23 and 24 are set, and the low bytes take their defaults. The rows
  // with 4e-5 and 1e-4 lie on either side of the size at which an offset counts and sets bit 21.
  // Tagged floats give up their low three bits to the tag, which costs 2.0 nothing because those
  // bits are zero.
  const Case cases[] = {
      {"3 an offset of 4e-5 is none", &Cmd3_PositionWarp_ParseTokens, 0, {{2, 0, 0, Fw(4e-5f)}}, 1,
       12, kDefaults},
      {"3 an offset", &Cmd3_PositionWarp_ParseTokens, 0, {{2, 0, 0, Fw(1e-4f)}}, 1, 12,
       kDefaults | 1u << 21},
      {"3 the float after the offset", &Cmd3_PositionWarp_ParseTokens, 0, {}, 0, 28, Fw(1.0f)},
      {"3 tag 6 sets both bytes", &Cmd3_PositionWarp_ParseTokens, 0, {{6, 0, 0, 5}}, 1, 12, 0x0505},
      {"3 tag 7, tag 88 adds one", &Cmd3_PositionWarp_ParseTokens, 0,
       {{7, 0, 0, 5}, {88, 0, 0, 9}}, 2, 12, 0x0509u | 1u << 20},
      {"3 tag 88 on 255", &Cmd3_PositionWarp_ParseTokens, 0, {{88, 0, 0, 9}}, 1, 12,
       0xFF09u | 1u << 20},
      {"3 space 2, pitch, stored point; bits 22-31 kept, 16-21 cleared",
       &Cmd3_PositionWarp_ParseTokens, 0xF03F0000u,
       {{kKey, kWord, 0, 4}, {kKey, kWord, 0, 27}, {kKey, kWord, 0, 275}}, 3, 12,
       0xF0000000u | 1u << 23 | 1u << 24 | 2u << 16 | kDefaults},
      {"3 keyword 116 names agent reference 1", &Cmd3_PositionWarp_ParseTokens, 0,
       {{kKey, kWord, 0, 116}}, 1, 12, 0xF8FFu},
      {"177 keeps bit 24 for the agent to move", &Cmd177_WarpAgent_ParseTokens, 0,
       {{kKey, kWord, 0, 275}}, 1, 12, kDefaults},
      {"177 tag 279 names the agent to move", &Cmd177_WarpAgent_ParseTokens, 0,
       {{279, kWord, 0, 116}}, 1, 12, 0xF8u << 24 | 0xF8FFu},
      {"177 tag 261 the reference agent", &Cmd177_WarpAgent_ParseTokens, 0,
       {{261, kWord, 0, 28}}, 1, 16, 251},
      {"177 the float after its offset", &Cmd177_WarpAgent_ParseTokens, 0, {}, 0, 44, Fw(1.0f)},
      {"29 roll removal, space 7, next key", &Cmd29_RotationWarp_ParseTokens, 0xFF7F0000u,
       {{kKey, kWord, 0, 224}, {kKey, kWord, 0, 33}, {kKey, kWord, 0, 37}}, 3, 12,
       0xFF000000u | 1u << 22 | 7u << 16 | 0xFDFFu},
      {"29 an angle", &Cmd29_RotationWarp_ParseTokens, 0, {{4, 0, 0, Fw(90.0f)}}, 1, 12,
       kDefaults | 1u << 21},
      {"29 no angle: the identity", &Cmd29_RotationWarp_ParseTokens, 0, {}, 0, 28, Fw(1.0f)},
      {"178 tag 279 the agent to turn", &Cmd178_RotateAgent_ParseTokens, 0,
       {{279, kWord, 0, 117}}, 1, 16, 247},
      {"113 the mask", &Cmd113_SetRotationComponents_ParseTokens, 0xF7u,
       {{5, 0, 0, Fw(1.0f)}}, 1, 12, 0xF4u},
      {"150 speed", &Cmd150_StrafeTowardsTarget_ParseTokens, 0, {{57, 0, 0, Fw(3.0f)}}, 1, 16,
       Fw(3.0f)},
      {"150 own X axis, face, focus point", &Cmd150_StrafeTowardsTarget_ParseTokens, 0x100u,
       {{kKey, kWord, 0, 4}, {kKey, kWord, 0, 23}, {kKey, kWord, 0, 29}}, 3, 12,
       2u << 8 | 1u << 12 | 252},
      {"150 limit", &Cmd150_StrafeTowardsTarget_ParseTokens, 0, {{32, 0, 0, Fw(2.0f)}}, 1, 20,
       Fw(2.0f)},
      {"153 speed and reference 1", &Cmd153_MoveTowardsDesignator_ParseTokens, 0,
       {{234, 0, 0, Fw(4.0f)}, {kKey, kWord, 0, 116}}, 2, 20, Fw(4.0f)},
      {"153 designator", &Cmd153_MoveTowardsDesignator_ParseTokens, 0, {{kKey, kWord, 0, 116}}, 1,
       12, 248},
      {"139 value", &Cmd139_SetCharacterAnalog_ParseTokens, 0, {{213, 0, 0, Fw(0.5f)}}, 1, 12,
       Fw(0.5f)},
      {"148 Y amplitude as a float word", &Cmd148_SetMotionFloats_ParseTokens, 0,
       {{221, 0, 0, Fw(2.0f)}}, 1, 16, (Fw(2.0f) & ~7u) | kTaggedFloat << 1},
      {"148 mask", &Cmd148_SetMotionFloats_ParseTokens, 0,
       {{221, 0, 0, Fw(2.0f)}, {222, 0, 0, Fw(1.0f)}}, 2, 24, 6},
      {"152 Z phase", &Cmd152_AddMotionAngles_ParseTokens, 0, {{40, 0, 0, Fw(90.0f)}}, 1, 24, 4},
      {"136 kind and weight", &Cmd136_SetPerceptionWeight_ParseTokens, 0,
       {{kKey, kWord, 0, 175}, {213, 0, 0, Fw(0.5f)}}, 2, 12, 2},
      {"136 kind 176 is ignored", &Cmd136_SetPerceptionWeight_ParseTokens, 7,
       {{kKey, kWord, 0, 176}}, 1, 12, 7},
      {"138 strength by tag 214", &Cmd138_PushFromPerception_ParseTokens, 0,
       {{213, 0, 0, Fw(1.0f)}, {214, 0, 0, Fw(3.0f)}}, 2, 16, Fw(3.0f)},
      {"141 kind 3", &Cmd141_PerceptionOp141_ParseTokens, 0, {{kKey, kWord, 0, 179}}, 1, 12, 3},
      {"117 radius", &Cmd117_MakeNoise_ParseTokens, 0, {{101, 0, 0, Fw(5.0f)}}, 1, 12, Fw(5.0f)},
      {"118 receiver, player, second target", &Cmd118_SetHeadTrackingTarget_ParseTokens, 0,
       {{6, 0, 0, 0x103}, {kKey, kWord, 0, 136}, {kKey, kWord, 0, 47}}, 3, 12,
       3u | 1u << 8 | 1u << 11},
      {"118 rate", &Cmd118_SetHeadTrackingTarget_ParseTokens, 0, {{194, 0, 0, Fw(2.0f)}}, 1, 16,
       Fw(2.0f)},
  };
  for (const Case& k : cases) {
    // A fresh record for each row keeps one parser's output from reaching the next.
    const u8* record = ParseInto(k.parse, k.first, k.tokens, k.count);
    // Floats are compared as bits too, so these rows allow no rounding; angles that need a
    // tolerance are in the test below.
    if (*reinterpret_cast<const u32*>(record + k.offset) != k.expected) QT_FAIL(k.label);
  }
}

// The same 90 degrees is stored in three forms: a quaternion, radians and tagged angle units.
// Tolerances absorb the rounding of the conversions.
QT_TEST(StateTokens, AnglesFromDegrees) {
  const ScriptToken tokens[] = {{4, 0, 0, Fw(90.0f)}};
  const u8* record = ParseInto(&Cmd29_RotationWarp_ParseTokens, 0, tokens, 1);
  // The quaternion holds the sine and cosine of half the angle, so 90 degrees gives sin 45 = cos
  // 45 = 0.7071 in y and w. Its w lies at +28, the word that is 1 in the table's identity row.
  const auto* q = reinterpret_cast<const Vector4*>(record + 16);
  QT_EXPECT_NEAR(q->y, 0.70710678f, 1e-4f);  // a quarter turn about Y
  QT_EXPECT_NEAR(q->w, 0.70710678f, 1e-4f);
  const u8* turned = ParseInto(&Cmd178_RotateAgent_ParseTokens, 0, tokens, 1);
  QT_EXPECT_NEAR(reinterpret_cast<const Vector4*>(turned + 32)->y, 0.70710678f, 1e-4f);
  // Tag 4 ends up here as plain radians, not halved: 90 * pi / 180 = 1.5708.
  const u8* snap = ParseInto(&Cmd113_SetRotationComponents_ParseTokens, 0, tokens, 1);
  QT_EXPECT_NEAR(*reinterpret_cast<const f32*>(snap + 20), 1.5707964f, 1e-6f);
  const ScriptToken angle[] = {{56, 0, 0, Fw(90.0f)}};
  const u8* turn = ParseInto(&Cmd18_NowTurnLeft_ParseTokens, 0, angle, 1);
  // The word packs a kind with its value, so the kind is checked first and the angle is then read
  // through the accessor.
  const TaggedValue word = *reinterpret_cast<const u32*>(turn + 12);
  QT_EXPECT_EQ(TaggedKindOf(word), kTaggedAngle);
  s32 units = 0;
  GetTaggedAngle(&units, &word, nullptr);
  // A full turn is 65536 units, so 90 degrees is 65536 / 4 = 16384; one unit of slack allows for
  // rounding.
  QT_EXPECT_NEAR(units, 16384, 1);
}
