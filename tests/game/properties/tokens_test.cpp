// Token lists and the token routines: the reader over a disk-data node (marked in use, not loaded,
// a count past the node's data), designator codes, target kinds, the small decoders, and the launch
// parameter block with the agents' two setters (the kit's fakes).
#include "game/core/disk_pool.h"
#include "game/core/virtual_call.h"
#include "game/guest_map.h"
#include "game/libc/string.h"
#include "game/script/token_list.h"
#include "game/testkit/qtest.h"
#include "game/testkit/script/token_kit.h"

namespace {

ScriptToken Token(u16 key, u32 value, u8 kind = 0) { return ScriptToken{key, kind, 0, value}; }
// A designator needs both this key and this kind; the token routines below ignore a code whose
// kind is plain.
ScriptToken Designator(u32 value) { return Token(kTokenDesignatorKey, value, kTokenDesignator); }

u32 Walk(TokenListRef* ref) {
  DiskDataReader r;
  DiskDataReader_Init(&r, ref);
  u32 n = 0;
  // The end is tested before the current token is fetched, so a list that cannot be read adds
  // nothing and gives 0. With tokens that all hold 1, the sum is the number of tokens visited.
  for (RewindTokens(&r); DiskDataReader_AtEnd(&r) == 0; DiskDataReader_Next(&r)) {
    n += GetCurrentPosition(&r)->value;
  }
  return n;
}

}  // namespace

QT_TEST(TokenList, TheReaderOverANode) {
  // The values differ by powers of ten, so one read tells which token the reader stands on.
  const ScriptToken tokens[3] = {Token(1, 1), Token(2, 10), Token(3, 100)};
  TokenListRef* ref = qt::NewTokenList(tokens, 3);
  DiskDataReader r;
  r.index = 5;  // a reader over stack words that held something starts at token 0
  DiskDataReader_Init(&r, ref);
  QT_EXPECT_EQ(r.index, 0u);
  QT_EXPECT_EQ(r.table, qr::guest::kDiskDataReaderMethods);
  QT_EXPECT_EQ(r.ref, GuestAddress(ref));
  s32 id = static_cast<s32>(ref->node);
  QT_EXPECT_EQ(r.base, GuestAddress(FUN_00205c70(GetDiskManager_(), &id)));
  const DiskNode* node = GuestPointer<DiskNode>(GetDiskManager_()->nodes[id]);
  QT_EXPECT_EQ(node->flags & kDiskRead, kDiskRead);  // marked in use
  QT_EXPECT_EQ(GetCurrentPosition(&r)->key, 1u);
  DiskDataReader_Next(&r);
  DiskDataReader_Next(&r);
  QT_EXPECT_EQ(GetCurrentPosition(&r)->value, 100u);
  QT_EXPECT_EQ(DiskDataReader_AtEnd(&r), 0u);
  DiskDataReader_Next(&r);
  // The end is reported once the index has stepped past the last token; on the third of three
  // tokens it was still 0.
  QT_EXPECT_EQ(DiskDataReader_AtEnd(&r), 1u);
  // The class table's operations are the same.
  r.index = 0x01000003u;
  // The index has a bit set in its top byte, so a rewind that cleared just the low bytes would
  // leave 0x01000000 and fail the next check.
  CallClassTable(&r, token_reader_slot::kRewind);
  QT_EXPECT_EQ(r.index, 0u);
  QT_EXPECT_EQ(CallClassTable(&r, token_reader_slot::kAtEnd), 0u);
  CallClassTable(&r, token_reader_slot::kNext);
  // One step from the start moves the address by 8 bytes, the size of one token.
  QT_EXPECT_EQ(GuestAddress(CallClassTable(&r, token_reader_slot::kCurrent)), r.base + 8);
}

QT_TEST(TokenList, ListsThatCannotBeRead) {
  // Eight tokens of 8 bytes fill 64 bytes of node data, and each holds 1 so that the expected sums
  // below are token counts.
  const ScriptToken tokens[8] = {Token(0, 1), Token(0, 1), Token(0, 1), Token(0, 1),
                                 Token(0, 1), Token(0, 1), Token(0, 1), Token(0, 1)};
  struct Case {
    const char* what;
    TokenListRef* ref;
    u32 sum;
  };
  TokenListRef* no_node = qt::NewTokenList(tokens, 1);
  no_node->node = 0xFFFF;
  TokenListRef* high_bits = qt::NewTokenList(tokens, 2);
  high_bits->node |= 0x12340000u;  // only the low 16 bits name the node
  // The smaller of the listed count and what the data holds ends the walk: 100000 listed over 64
  // bytes stops at 8, and 3 listed over the same data stops at 3.
  const Case cases[] = {
      {"count 0", qt::NewTokenList(tokens, 0), 0},
      {"not loaded", qt::NewTokenList(tokens, 8, {.loaded = false}), 0},
      {"no node", no_node, 0},
      {"a count past the node's 64 bytes", qt::NewTokenList(tokens, 8, {.listed = 100000}), 8},
      {"a count below the data", qt::NewTokenList(tokens, 8, {.listed = 3}), 3},
      {"high bits", high_bits, 2},
  };
  for (const Case& c : cases) QT_EXPECT_EQ(Walk(c.ref), c.sum);
}

QT_TEST(TokenRoutines, DesignatorCodes) {
  struct Case {
    ScriptToken token;
    u32 result;
  };
  // Keys 6 and 7 work on plain tokens: 6 returns its value unchanged, while 7 turns 1 into 0 and 0
  // into 0xFFFFFFFF. A code is translated when both the kind and the key fit, so 144 under key 199
  // gives 241 as a designator but the default 77 as a plain token.
  const Case cases[] = {
      {Token(7, 1), 0},          {Token(7, 0), 0xFFFFFFFFu}, {Token(6, 9), 9},
      {Designator(36), 254},     {Designator(35), 77},       {Designator(28), 251},
      {Designator(206), 223},    {Designator(177), 239},     {Token(199, 144, kTokenDesignator), 241},
      {Token(279, 32, kTokenDesignator), 240}, {Token(199, 144), 77}, {Token(198, 144, kTokenDesignator), 77},
      {Token(5, 36), 77},
  };
  for (const Case& c : cases) QT_EXPECT_EQ(TokenDesignator(&c.token, 77), c.result);
}

// Every code of the designator table under every designator key, and the codes beside them that
// the table does not list.
QT_TEST(TokenRoutines, EveryDesignatorCodeUnderEveryKey) {
  struct Code {
    u32 code, result;
  };
  const Code codes[] = {{28, 251},  {29, 252},  {32, 240},  {36, 254},  {37, 253},  {44, 250},
                        {45, 249},  {116, 248}, {117, 247}, {122, 246}, {136, 242}, {137, 244},
                        {143, 245}, {144, 241}, {145, 243}, {177, 239}, {206, 223}};
  const u16 keys[] = {199, 200, 236, 260, 261, 263, 264, 272, 273, 279, kTokenDesignatorKey};
  for (u16 key : keys) {
    for (const Code& c : codes) {
      const ScriptToken t = Token(key, c.code, kTokenDesignator);
      QT_EXPECT_EQ(TokenDesignator(&t, 77), c.result);
    }
  }
  // Keys beside the listed ones leave the default.
  const u16 beside_keys[] = {198, 201, 235, 237, 259, 262, 265, 271, 274, 278, 280, 0xFFFE};
  // The code 36 is a listed one and the kind is right, so the key alone causes the default here.
  for (u16 key : beside_keys) {
    const ScriptToken t = Token(key, 36, kTokenDesignator);
    QT_EXPECT_EQ(TokenDesignator(&t, 77), 77u);
  }
  for (const Code& c : codes) {
    const u32 beside_codes[] = {c.code - 1, c.code + 1};
    for (u32 beside : beside_codes) {
      bool listed = false;
      // Some codes are adjacent, so a neighbour may be a real entry and must be skipped: 28 + 1 is
      // the listed 29, and both neighbours of 144 are listed, leaving nothing to check for it.
      for (const Code& other : codes) listed = listed || other.code == beside;
      if (listed) continue;
      const ScriptToken t = Designator(beside);
      QT_EXPECT_EQ(TokenDesignator(&t, 77), 77u);
    }
  }
}

QT_TEST(TokenRoutines, TargetKindsAndDecoders) {
  struct Case {
    u32 keyword;
    u32 kind;  // 99: the default
  };
  // Kind 0 is a real answer, for keyword 2, so the default has to be a number outside the kinds;
  // with 0 as default, an unknown keyword would look the same.
  const Case cases[] = {{2, 0}, {3, 1}, {4, 2}, {5, 3}, {33, 7}, {124, 4}, {161, 5}, {6, 99}, {0, 99}};
  for (const Case& c : cases) {
    const ScriptToken t = Designator(c.keyword);
    QT_EXPECT_EQ(TokenSpace(&t, 99), c.kind);
    u32 field = 99;
    // The field's earlier content acts as the default: an unknown keyword leaves the 99 in place.
    ParseSpaceToken(&t, &field);
    QT_EXPECT_EQ(field, c.kind);
  }
  const ScriptToken plain = Token(2, 2);  // not a designator
  QT_EXPECT_EQ(TokenSpace(&plain, 99), 99u);
  const ScriptToken zero = Token(1, 0), one = Token(1, 1);
  // The sense is inverted: a value of 0 counts as on and 1 as off. The setting decoder instead
  // adds one, giving 1 and 2.
  QT_EXPECT_EQ(TokenIsOn(&zero), 1u);
  QT_EXPECT_EQ(TokenIsOn(&one), 0u);
  QT_EXPECT_EQ(TokenIsOn2(&zero), 1u);
  QT_EXPECT_EQ(TokenIsOn2(&one), 0u);
  QT_EXPECT_EQ(TokenSetting(&zero), 1u);
  QT_EXPECT_EQ(TokenSetting(&one), 2u);
  Vector4 v = {0, 0, 0, 1};
  // Keys 0 to 2 pick x, y and z, and key 3 writes nothing, so w keeps its 1. The values differ in
  // their lowest bits, which shows swapped components and any conversion of the word.
  for (u16 key = 0; key < 4; ++key) {
    const ScriptToken t = Token(key, 0x40000000u + key);
    TokenVectorComponent(&t, &v);
  }
  QT_EXPECT_BITS(v.x, 0x40000000u);
  QT_EXPECT_BITS(v.y, 0x40000001u);
  QT_EXPECT_BITS(v.z, 0x40000002u);
  QT_EXPECT_EQ(v.w, 1.0f);
}

QT_TEST(LaunchParameters, KeysFillWordsAndFlags) {
  struct Case {
    ScriptToken token;
    u32 word, value;
    u32 flags;  // word 23 afterwards
  };
  // Several keys can share a word and differ in the flags: 208, 209 and 210 fill word 1 and put 1,
  // 2 or 3 at bit 4 of word 23. Key 249 keeps the low three bits of its value, so 13 becomes 5 and
  // 8 becomes 0, placed at bit 11. Keys 288 and 289 set their bits for a value of 0. For these
  // last three keys word 23 is the target itself, so both expected columns agree.
  const Case cases[] = {
      {Token(63, 5), 0, 5, 0},      {Token(208, 7), 1, 7, 1u << 4}, {Token(210, 7), 1, 7, 3u << 4},
      {Token(121, 2), 2, 2, 0},     {Token(106, 3), 3, 3, 0},       {Token(115, 4), 4, 4, 0},
      {Token(139, 5), 5, 5, 0},     {Token(116, 6), 6, 6, 0},       {Token(143, 7), 7, 7, 0},
      {Token(141, 8), 8, 8, 0},     {Token(165, 9), 9, 9, 0},       {Token(300, 9), 9, 9, 1u << 19},
      {Token(144, 1), 10, 1, 0},    {Token(161, 1), 15, 1, 0},      {Token(164, 1), 16, 1, 0},
      {Token(206, 1), 17, 1, 0},    {Token(243, 1), 18, 1, 1u << 10}, {Token(253, 1), 24, 1, 0},
      {Token(28, 1), 25, 1, 1u << 18}, {Token(249, 13), 23, 5u << 11, 5u << 11},
      {Token(288, 0), 23, 1u << 16, 1u << 16}, {Token(289, 4), 23, 0, 0},
      {Token(62, 9), 9, 9, 0},      {Token(140, 9), 9, 9, 0},       {Token(209, 7), 1, 7, 2u << 4},
      {Token(289, 0), 23, 1u << 17, 1u << 17}, {Token(288, 4), 23, 0, 0},
      {Token(249, 7), 23, 7u << 11, 7u << 11}, {Token(249, 8), 23, 0, 0},
  };
  for (const Case& c : cases) {
    u32 block[kLaunchBlockWords] = {};
    ParseLaunchParameters(block, qt::NewTokenList(&c.token, 1));
    QT_EXPECT_EQ(block[c.word], c.value);
    QT_EXPECT_EQ(block[23], c.flags);
    // Word 27 takes a bit when an offset key, 130 to 132, is present; no key in this table may
    // touch it.
    QT_EXPECT_EQ(block[27], 0u);
  }
  // Key 289 clears its bit for a non-zero value.
  u32 block[kLaunchBlockWords] = {};
  // The bit starts set because the table's zeroed blocks cannot tell clearing a bit from leaving
  // it alone.
  block[23] = 1u << 17;
  const ScriptToken t = Token(289, 1);
  ParseLaunchParameters(block, qt::NewTokenList(&t, 1));
  QT_EXPECT_EQ(block[23], 0u);
}

QT_TEST(LaunchParameters, OffsetsComeTogether) {
  // The key, not the position in the list, picks the word: 130 goes to word 12, 131 to word 13 and
  // 132 to word 14, though 132 comes first here.
  const ScriptToken tokens[2] = {Token(132, 30), Token(130, 10)};
  u32 block[kLaunchBlockWords] = {};
  block[13] = 0xDEAD;
  ParseLaunchParameters(block, qt::NewTokenList(tokens, 2));
  QT_EXPECT_EQ(block[12], 10u);
  QT_EXPECT_EQ(block[13], 0u);  // key 131 did not come
  QT_EXPECT_EQ(block[14], 30u);
  // Bit 8 of word 27 records that offsets were given, so offsets of 0 can be told from none at
  // all.
  QT_EXPECT_EQ(block[27], 1u << 8);
  // Key 131 alone: the other two offsets are written 0.
  u32 middle[kLaunchBlockWords] = {};
  middle[12] = middle[14] = 0xDEAD;
  const ScriptToken y = Token(131, 20);
  ParseLaunchParameters(middle, qt::NewTokenList(&y, 1));
  QT_EXPECT_EQ(middle[12], 0u);
  QT_EXPECT_EQ(middle[13], 20u);
  QT_EXPECT_EQ(middle[14], 0u);
  QT_EXPECT_EQ(middle[27], 1u << 8);
  u32 untouched[kLaunchBlockWords] = {};
  // Without an offset key the three words are not cleared: the 4 survives and the bit stays off.
  untouched[12] = 4;
  const ScriptToken other = Token(63, 1);
  ParseLaunchParameters(untouched, qt::NewTokenList(&other, 1));
  QT_EXPECT_EQ(untouched[12], 4u);
  QT_EXPECT_EQ(untouched[27], 0u);
}

QT_TEST(LaunchParameters, DesignatorsThroughTheMotionSetters) {
  // The unit axes the responses copy.
  const f32 axes[12] = {1, 0, 0, 1, 0, 1, 0, 1, 0, 0, 1, 1};
  // This has to come before the loop, since both the parser's results and the expected words are
  // taken from this table. It holds three rows of four floats, x, y and z, each with w at 1.
  memcpy(GuestPointer<void>(qr::guest::kUnitAxes), axes, sizeof axes);
  struct Case {
    u32 value;
    u32 flags;  // word 23
    u32 axis;   // words 19-22 from this axis (3: none)
    u32 word26, word27;
  };
  // The axis order differs between the two groups: 147, 148 and 149 give axes 0, 1 and 2, but 150,
  // 151 and 152 give 1, 2 and 0. Code 80 sets all three low bits that 153, 154 and 155 set singly.
  // Values just outside the runs, such as 79, 81, 145 and 156, must change nothing.
  const Case cases[] = {
      {80, 7, 3, 0, 0},         {153, 1, 3, 0, 0},         {155, 4, 3, 0, 0},
      {146, 1u << 6, 3, 0, 0},  {147, 2u << 6, 0, 0, 0},   {149, 2u << 6, 2, 0, 0},
      {150, 3u << 6, 1, 0, 0},  {152, 3u << 6, 0, 0, 0},   {91, 0, 3, 2u << 28, 0},
      {93, 0, 3, 1u << 14, 0},  {128, 0, 3, 0, 1u << 11},  {162, 1u << 3, 3, 0, 0},
      {209, 1u << 14, 3, 0, 0}, {267, 1u << 15, 3, 0, 0},  {300, 0, 3, 0, 0},
      {154, 2, 3, 0, 0},        {148, 2u << 6, 1, 0, 0},   {151, 3u << 6, 2, 0, 0},
      {90, 0, 3, 1u << 28, 0},  {92, 0, 3, 3u << 28, 0},   {127, 0, 3, 0, 1u << 10},
      {129, 0, 3, 0, 1u << 12}, {79, 0, 3, 0, 0},          {81, 0, 3, 0, 0},
      {145, 0, 3, 0, 0},        {156, 0, 3, 0, 0},         {89, 0, 3, 0, 0},
      {94, 0, 3, 0, 0},         {126, 0, 3, 0, 0},         {130, 0, 3, 0, 0},
  };
  for (const Case& c : cases) {
    u32 block[kLaunchBlockWords] = {};
    const ScriptToken t = Designator(c.value);
    ParseLaunchParameters(block, qt::NewTokenList(&t, 1));
    QT_EXPECT_EQ(block[23], c.flags);
    QT_EXPECT_EQ(block[26], c.word26);
    QT_EXPECT_EQ(block[27], c.word27);
    // Rows are 16 bytes apart, so axis 2 starts at byte 32. Axis 3 stands for no copy, and words
    // 19 to 22 must then still be 0.
    const u32* expected = c.axis < 3 ? GuestPointer<const u32>(qr::guest::kUnitAxes + 16 * c.axis) : nullptr;
    for (u32 i = 0; i < 4; ++i) QT_EXPECT_EQ(block[19 + i], expected != nullptr ? expected[i] : 0u);
  }
}
