// Token lists: a command's parameters as read from disc, a disk-data node of 8-byte tokens that a
// DiskDataReader walks, and the small routines that turn a token into a command field. Game fiber
// only.
#pragma once

#include <stddef.h>

#include "game/core/math/vector.h"
#include "game/core/virtual_call.h"
#include "game/platform/module.h"

struct ScriptToken {
  u16 key;   // the parameter the token sets; kTokenDesignatorKey for a designator
  u8 kind;   // kTokenDesignator, kTokenProperty, anything else a plain value
  u8 unused;
  u32 value;  // an int or float bits
};
static_assert(offsetof(ScriptToken, kind) == 2);
static_assert(offsetof(ScriptToken, value) == 4);
static_assert(sizeof(ScriptToken) == 8);

inline constexpr u16 kTokenDesignatorKey = 0xFFFF;
inline constexpr u8 kTokenDesignator = 4;
inline constexpr u8 kTokenProperty = 10;
inline bool IsDesignatorToken(const ScriptToken* t) {
  return t->key == kTokenDesignatorKey && t->kind == kTokenDesignator;
}

struct TokenListRef {
  u32 node;   // disk-data node id of the tokens
  u32 count;  // tokens
};
static_assert(sizeof(TokenListRef) == 8);

struct DiskDataReader {
  u32 table;  // class table
  u32 ref;    // its TokenListRef
  u32 base;   // token 0 (the node's data), 0 when the node is not loaded
  u32 index;
};
static_assert(offsetof(DiskDataReader, base) == 8);
static_assert(sizeof(DiskDataReader) == 16);

// The reader over a list: the node's data (marked in use), index 0. A node that is not loaded
// gives a list that is at its end at once; a count beyond the node's data ends where the data ends.
DiskDataReader* DiskDataReader_Init(DiskDataReader* reader, TokenListRef* ref);
// Also known as `FUN_002087f8` (the DiskDataReader rewind).
void RewindTokens(DiskDataReader* reader);
u32 DiskDataReader_AtEnd(const DiskDataReader* reader);
ScriptToken* GetCurrentPosition(const DiskDataReader* reader);
void DiskDataReader_Next(DiskDataReader* reader);
// The reader's class table: the same operations.
namespace token_reader_slot {
inline constexpr ClassSlot<8, void()> kRewind{};
inline constexpr ClassSlot<16, u32()> kAtEnd{};
inline constexpr ClassSlot<24, ScriptToken*()> kCurrent{};
inline constexpr ClassSlot<32, void()> kNext{};
}  // namespace token_reader_slot

// Walks a token list from its first token, calling `each` with every token in order (the loop of
// the commands' token parsers).
template <typename F>
void ForEachToken(TokenListRef* ref, F each) {
  DiskDataReader reader;
  DiskDataReader_Init(&reader, ref);
  RewindTokens(&reader);
  for (; DiskDataReader_AtEnd(&reader) == 0; DiskDataReader_Next(&reader)) {
    each(GetCurrentPosition(&reader));
  }
}
// A keyword token (kind byte 4) of the plain keyword tag, or of `tag`, naming keyword `keyword`.
inline bool IsKeyword(const ScriptToken* t, u32 keyword, u16 tag = kTokenDesignatorKey) {
  return t->kind == kTokenDesignator && (t->key == kTokenDesignatorKey || t->key == tag) &&
         t->value == keyword;
}

// A token's value word as a float.
inline f32 TokenFloat(const ScriptToken* t) { return __builtin_bit_cast(f32, t->value); }
// Bits shift to shift + width of `word` (`mask` = the field's low bits) become `value`'s low bits.
inline void SetBitField(u32& word, u32 shift, u32 mask, u32 value) {
  word = (word & ~(mask << shift)) | ((value & mask) << shift);
}

// Token routines (each takes the current token).
u32 TokenIsOn(const ScriptToken* token);     // 1 when the value is 0 (retail 0x002084F0)
u32 TokenIsOn2(const ScriptToken* token);    // the second copy (retail 0x00208500)
u32 TokenSetting(const ScriptToken* token);  // 2 set (value non-zero), 1 clear (retail 0x00208510)
// Keys 6 (the value) and 7 (the value - 1), and the designator keys with a designator code of the
// table; anything else gives `fallback` (retail 0x00208528).
u32 TokenDesignator(const ScriptToken* token, u32 fallback);
// A designator token naming a target kind gives that kind; anything else `fallback` (retail
// 0x00208550).
u32 TokenSpace(const ScriptToken* token, u32 fallback);
// The same written to `field` only when the token names a kind (retail 0x002085C0).
void ParseSpaceToken(const ScriptToken* token, u32* field);
// Keys 0, 1 and 2 store the raw value into x, y or z (retail 0x00208578).
void TokenVectorComponent(const ScriptToken* token, Vector4* vector);

// The 28-word parameter block of the launch and springy-contact commands, filled from a token list.
inline constexpr u32 kLaunchBlockWords = 28;
void ParseLaunchParameters(u32* block, TokenListRef* ref);
