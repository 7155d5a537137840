// The token parsers of the focus, focus-position and key commands over token lists the kit makes:
// each case parses a few tokens into a zeroed record and reads back one payload word.
#include "game/core/heap.h"
#include "game/libc/string.h"
#include "game/script/commands/focus_commands.h"
#include "game/testkit/qtest.h"
#include "game/testkit/script/token_kit.h"

namespace {

// Keeps the bit pattern, since a token's value is a raw 32-bit word: 1.0f becomes 0x3F800000,
// where a numeric cast would give 1.
u32 Fw(f32 v) { return __builtin_bit_cast(u32, v); }

}  // namespace

QT_TEST(FocusTokens, Parsers) {
  using Parse = void (*)(ScriptCommand*, TokenListRef*);
  constexpr u16 kKey = kTokenDesignatorKey;
  // Goes in a token's second field; the last case puts 1 there instead, with a plain number as its
  // value.
  constexpr u8 kWord = 4;  // a keyword token
  struct Case {
    const char* label;
    Parse parse;
    ScriptToken tokens[3];
    u32 count;
    u32 offset, expected;
  };
  // Each token lists its tag first and its value last. Keys are counted from 1 in tokens and from
  // 0 in the record: key 5 with range start 1 gives 4 in the low byte and 0 in the next, and key 3
  // in 0x1102 is the low byte 2. Byte fields keep only the low eight bits, so 0x1FF is stored as
  // 0xFF and 0x107 as 7.
  const Case cases[] = {
      {"45 tag 6", &Cmd45_SetFocusToAgent_ParseTokens, {{6, 0, 0, 12}}, 1, 12, 12},
      {"45 keyword 117", &Cmd45_SetFocusToAgent_ParseTokens, {{kKey, kWord, 0, 117}}, 1, 12, 247},
      {"28 key 3, tag 88, focus object's path",
       &Cmd28_SetFocusToKey_ParseTokens,
       {{7, 0, 0, 3}, {88, 0, 0, 1}, {kKey, kWord, 0, 197}},
       3, 12, 0x1102},
      {"28 next key", &Cmd28_SetFocusToKey_ParseTokens, {{kKey, kWord, 0, 37}}, 1, 12, 253},
      {"146 link 0 and the last entry",
       &Cmd146_SetFocusToLinkedObject_ParseTokens,
       {{114, 0, 0, 0}, {kKey, kWord, 0, 196}},
       2, 12, 0x8100},
      {"146 link 3", &Cmd146_SetFocusToLinkedObject_ParseTokens, {{114, 0, 0, 3}}, 1, 12, 0x102},
      {"57 slot's low byte", &Cmd57_RequestAttachmentFocus_ParseTokens, {{18, 0, 0, 0x1FF}}, 1, 12,
       0xFF},
      {"162 amount", &Cmd162_AddToFocusObjectByte_ParseTokens, {{195, 0, 0, 6}}, 1, 16, 6u << 3},
      {"170 source byte", &Cmd170_SetFocusObjectByte_ParseTokens, {{178, 0, 0, 255}}, 1, 16, 255},
      {"60 offset, tag 88 and the X axis",
       &Cmd60_SetFocusPosition_ParseTokens,
       {{0, 0, 0, Fw(1.0f)}, {88, 0, 0, 1}, {kKey, kWord, 0, 184}},
       3, 32, 1u << 21 | 1u << 20 | 1u << 26 | 1u << 8},
      {"60 offset too small", &Cmd60_SetFocusPosition_ParseTokens, {{1, 0, 0, Fw(1e-5f)}}, 1, 32,
       0},
      {"60 straight ahead", &Cmd60_SetFocusPosition_ParseTokens, {{306, 0, 0, 5}}, 1, 36, 2},
      {"204 up offset", &Cmd204_SetFocusPositionOffset_ParseTokens, {{131, 0, 0, Fw(2.0f)}}, 1, 40,
       0x10},
      {"169 mode 2", &Cmd169_SetFocusPositionAlong_ParseTokens, {{kKey, kWord, 0, 205}}, 1, 12,
       2u << 24},
      {"4 key 5 from range start 1, nearest",
       &Cmd4_SetKey_ParseTokens,
       {{7, 0, 0, 5}, {90, 0, 0, 1}, {kKey, kWord, 0, 210}},
       3, 12, 4u | 1u << 26},
      {"173 path index", &Cmd173_SetKeyPathByte43_ParseTokens, {{kKey, 1, 0, 0x107}}, 1, 12, 7},
  };
  for (const Case& k : cases) {
    // The highest offset read back is 40, but the record must hold whatever a parser writes; Cmd60
    // alone has a field at byte 76.
    auto* record = static_cast<u8*>(MemoryAllocate(96));
    // Cases that expect 0 or a few set bits rely on this, as leftover heap bytes would show up in
    // the word.
    memset(record, 0, 96);
    k.parse(reinterpret_cast<ScriptCommand*>(record), qt::NewTokenList(k.tokens, k.count));
    // Compares the whole word, so a stray bit in a neighbouring field fails the case too.
    if (*reinterpret_cast<u32*>(record + k.offset) != k.expected) QT_FAIL(k.label);
  }
  auto* noise = static_cast<u32*>(MemoryAllocate(32));
  memset(noise, 0, 32);
  // With an empty list no token can supply the amplitude, so a non-zero word can only be the
  // parser's own default.
  Cmd62_AddNoiseToFocusPosition_ParseTokens(reinterpret_cast<ScriptCommand*>(noise),
                                            qt::NewTokenList(nullptr, 0));
  // Index 4 is byte 16 of the command.
  QT_EXPECT_NE(noise[4], 0u);  // the amplitude made the float 1.0 before the walk
}
