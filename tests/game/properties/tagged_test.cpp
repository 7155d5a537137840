// Tagged values: immediates of each kind with their kind bits kept, kind mismatches, property
// references into the slots and the extra block, the angle word under rounding toward zero, and the
// token parser over token lists in disk-data nodes (loaded, not loaded, empty).
#include "game/core/math/vector.h"
#include "game/script/tagged_value.h"
#include "game/script/token_list.h"
#include "game/testkit/instances/props_kit.h"
#include "game/testkit/qtest.h"
#include "game/testkit/script/token_kit.h"

namespace {

const f32 kFloats[8] = {10.0f, 11.0f, 12.0f, 13.0f, 14.0f, 15.0f, 16.0f, 17.0f};
const s32 kInts[5] = {100, -101, 102, 103, 104};
const s32 kFlags[3] = {4096, 16384, 8};

// Type 3 (1 flag, 6 floats, 3 ints) over 2 flags, 8 floats and 5 ints: a block of one extra
// angle, two extra floats and two extra ints.
InstancePropsHolderBase* Holder() {
  return qt::NewHolder(3, qt::NewPropsList({kFlags, 2}, {kFloats, 8}, {kInts, 5}));
}

u32 Word(u32 kind) { return kind << 1; }

ScriptToken Token(u16 key, u32 value, u8 kind = 0) { return ScriptToken{key, kind, 0, value}; }
u32 F(f32 v) { return __builtin_bit_cast(u32, v); }

}  // namespace

QT_TEST(TaggedValue, ImmediateIntsKeepTheirSignAndKind) {
  struct Case {
    s32 value;
    u32 kind;
    u32 word;
  };
  const Case cases[] = {{-1, 0, 0xFFFFFFF8u}, {-3, 0, 0xFFFFFFE8u}, {5, 0, 0x28u}, {-1, 3, 0xFFFFFFFEu}};
  for (const Case& c : cases) {
    TaggedValue t = Word(c.kind) | kTaggedProperty;
    SetTaggedInt(&t, c.value);
    QT_EXPECT_EQ(t, c.word);
    QT_EXPECT_EQ(GetTaggedInt(&t, nullptr), c.kind == 0 ? c.value : 0);
  }
  TaggedValue t = 0xFFFFFFFFu;
  InitTaggedInt(&t, -3);
  QT_EXPECT_EQ(t, 0xFFFFFFE8u);
  InitTaggedFloat(&t, 1.0f);
  QT_EXPECT_EQ(t, 0x3F800004u);
  QT_EXPECT_EQ(GetTaggedFloat(&t, nullptr), 1.0f);
}

QT_TEST(TaggedValue, FloatsLoseTheirLowThreeBits) {
  struct Case {
    u32 bits;
    u32 back;
  };
  const Case cases[] = {{0x3F800000u, 0x3F800000u}, {0x3F800007u, 0x3F800000u}, {0xBF80000Fu, 0xBF800008u}};
  for (const Case& c : cases) {
    TaggedValue t = Word(kTaggedFloat) | kTaggedProperty;
    SetTaggedFloatBits(&t, gm::Bits(c.bits));
    QT_EXPECT_EQ(t & 7, 4u);  // immediate, kind float
    QT_EXPECT_BITS(GetTaggedFloat(&t, nullptr), c.back);
  }
}

QT_TEST(TaggedValue, KindMismatchesReadZero) {
  InstancePropsHolderBase* h = Holder();
  TaggedValue float_property = Word(kTaggedFloat);
  SetTaggedProperty(&float_property, 0);
  QT_EXPECT_EQ(GetTaggedInt(&float_property, h), 0);
  QT_EXPECT_EQ(GetTaggedFloat(&float_property, h), 10.0f);
  TaggedValue int_word = Word(kTaggedInt);
  SetTaggedInt(&int_word, 7);
  QT_EXPECT_EQ(GetTaggedFloat(&int_word, h), 0.0f);
  s32 angle = 99;
  GetTaggedAngle(&angle, &int_word, h);
  QT_EXPECT_EQ(angle, 0);
  TaggedValue none = Word(kTaggedNone) | 0x100;
  QT_EXPECT_EQ(GetTaggedInt(&none, h), 0);
  QT_EXPECT_EQ(GetTaggedFloat(&none, h), 0.0f);
}

QT_TEST(TaggedValue, PropertyReferencesBelowAndAboveTheCounts) {
  InstancePropsHolderBase* with_block = Holder();
  InstancePropsHolderBase* without = qt::NewHolder(3, qt::NewPropsList({kFlags, 1}, {kFloats, 6}, {kInts, 3}));
  struct Case {
    u32 kind, index;
    u32 with_block, without;  // ints as words, floats as bits, angles in units
  };
  const Case cases[] = {
      {kTaggedFloat, 2, F(12.0f), F(12.0f)},
      {kTaggedFloat, 7, F(17.0f), 0},  // the second extra float, after the extra angle
      {kTaggedFloat, 8, 103, 0},       // past the extra floats: the next entry of the block (an int)
      {kTaggedInt, 1, static_cast<u32>(-101), static_cast<u32>(-101)},
      {kTaggedInt, 4, 104, 0},
      {kTaggedInt, 0x1FFFFFFF, 0, 0},
      {kTaggedAngle, 0, 4096, 4096},   // a slot: the units as stored
      {kTaggedAngle, 1, 16383, 0},     // the extra block: radians back to units
  };
  for (const Case& c : cases) {
    TaggedValue t = Word(c.kind);
    SetTaggedProperty(&t, c.index);
    QT_EXPECT_EQ(t & 7, Word(c.kind) | 1);
    InstancePropsHolderBase* holders[2] = {with_block, without};
    const u32 expected[2] = {c.with_block, c.without};
    for (u32 k = 0; k < 2; ++k) {
      u32 got = 0;
      if (c.kind == kTaggedFloat) got = F(GetTaggedFloat(&t, holders[k]));
      if (c.kind == kTaggedInt) got = static_cast<u32>(GetTaggedInt(&t, holders[k]));
      if (c.kind == kTaggedAngle) {
        s32 units = -1;
        GetTaggedAngle(&units, &t, holders[k]);
        got = static_cast<u32>(units);
      }
      QT_EXPECT_EQ(got, expected[k]);
    }
  }
}

QT_TEST(TaggedValue, AQuarterTurnWord) {
  TaggedValue t = Word(kTaggedAngle) | kTaggedProperty;
  const s32 units = 16384;
  SetTaggedAngle(&t, &units);
  QT_EXPECT_EQ(t, 0x3FC90FD8u | Word(kTaggedAngle));
  s32 back = 0;
  GetTaggedAngle(&back, &t, nullptr);
  QT_EXPECT_EQ(back, 16383);  // the dropped bits and the truncations, toward zero
}

QT_TEST(TaggedValue, ParsingTokens) {
  struct Case {
    const char* what;
    ScriptToken tokens[3];
    u32 count;
    u32 start;
    u32 word;
  };
  const Case cases[] = {
      {"key 56: degrees", {Token(56, F(90.0f))}, 1, 0, 0x3FC90FD8u | Word(kTaggedAngle)},
      {"key 57: a float", {Token(57, 0x3FC00007u)}, 1, 0, 0x3FC00000u | Word(kTaggedFloat)},
      {"a property", {Token(57, 6, kTokenProperty)}, 1, 0, (6u << 3) | Word(kTaggedFloat) | 1},
      {"other keys skipped", {Token(12, 5), Token(3, 7)}, 2, 0xABCDu, 0xABCDu},
      {"the last wins", {Token(56, F(90.0f)), Token(57, F(2.0f))}, 2, 0, 0x40000000u | Word(kTaggedFloat)},
      {"no tokens", {}, 0, 0x1234u, 0x1234u},
  };
  for (const Case& c : cases) {
    TaggedValue t = c.start;
    ParseTaggedValueTokens(qt::NewTokenList(c.tokens, c.count), &t);
    QT_EXPECT_EQ(t, c.word);
  }
}

QT_TEST(TaggedValue, AListNotLoadedParsesAsEmpty) {
  const ScriptToken tokens[1] = {Token(57, F(2.0f))};
  TaggedValue t = 0x77;
  ParseTaggedValueTokens(qt::NewTokenList(tokens, 1, {.loaded = false}), &t);
  QT_EXPECT_EQ(t, 0x77u);
}

QT_TEST(TaggedValue, RecordsByTheWordsKind) {
  struct Case {
    u32 start;
    ScriptToken token;
    u32 word;
  };
  const Case cases[] = {
      {Word(kTaggedInt), Token(1, static_cast<u32>(-2)), 0xFFFFFFF0u},
      {Word(kTaggedFloat), Token(1, F(-1.5f)), F(-1.5f) | Word(kTaggedFloat)},
      {Word(kTaggedAngle) | 1, Token(1, F(-90.0f)), 0xBFC90FD8u | Word(kTaggedAngle)},
      {Word(kTaggedNone) | 0x40, Token(1, 5), Word(kTaggedNone) | 0x40},
      {Word(kTaggedNone), Token(1, 5, kTokenProperty), (5u << 3) | Word(kTaggedNone) | 1},
  };
  for (const Case& c : cases) {
    TaggedValue t = c.start;
    ParseTaggedValueRecord(&c.token, &t);
    QT_EXPECT_EQ(t, c.word);
  }
}
