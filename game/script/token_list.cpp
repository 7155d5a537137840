/*
 * Walks token lists held in disk data and turns tokens into command fields. A reader is set up
 * from a list reference, then stepped with the at-end, current and next calls, and the end is
 * worked out anew at each test. The single-token routines translate through small lookup tables
 * and return a fallback or leave the field alone when nothing matches. ParseLaunchParameters
 * combines the two, spreading one list over a block of words and flag bits.
 */
#include "game/script/token_list.h"

#include "game/agents/contact_response.h"
#include "game/core/class_table.h"
#include "game/core/disk_pool.h"
#include "game/guest_map.h"
#include "game/libc/string.h"
#include "game/platform/ports.h"

namespace {

// The node id of a list (the low 16 bits of its word) as the disk-data pool takes it.
s32 NodeId(const TokenListRef* ref) { return static_cast<s32>(ref->node & 0xFFFF); }

// Tokens the reader may visit: the list's count, cut to what the node's data holds.
u32 TokenLimit(const DiskDataReader* reader) {
  if (reader->base == 0) return 0;
  const TokenListRef* ref = GuestPointer<const TokenListRef>(reader->ref);
  const s32 id = NodeId(ref);
  // The id was masked to 16 bits, so it can't be negative, and this upper bound is enough to keep
  // the index inside the node table.
  if (id >= static_cast<s32>(kDiskNodeIds)) return 0;
  const u32 node = GetDiskManager_()->nodes[id];
  if (node == 0) return 0;
  // The division drops a partial token at the end: 20 bytes of data hold two tokens.
  const u32 room = GuestPointer<const DiskNode>(node)->size / sizeof(ScriptToken);
  return ref->count < room ? ref->count : room;
}

struct DesignatorCode {
  u16 code;
  u8 result;
};
// Pairs of a token value and the designator it stands for; a token with value 36 yields 254.
constexpr DesignatorCode kDesignatorCodes[] = {
    {28, 251},  {29, 252},  {32, 240},  {36, 254},  {37, 253},  {44, 250},
    {45, 249},  {116, 248}, {117, 247}, {122, 246}, {136, 242}, {137, 244},
    {143, 245}, {144, 241}, {145, 243}, {177, 239}, {206, 223},
};
// Keys under which a kind 4 token is looked up in the code table. Under other keys TokenDesignator
// gives the fallback, apart from keys 6 and 7.
constexpr u16 kDesignatorKeys[] = {
    199, 200, 236, 260, 261, 263, 264, 272, 273, 279, kTokenDesignatorKey};

struct SpaceKeyword {
  u16 keyword;
  u8 space;
};
constexpr SpaceKeyword kSpaceKeywords[] = {{2, 0},  {3, 1},   {4, 2},  {5, 3},
                                           {33, 7}, {124, 4}, {161, 5}};

// The target kind a token names, or -1.
s32 SpaceOf(const ScriptToken* token) {
  if (!IsDesignatorToken(token)) return -1;
  for (const SpaceKeyword& k : kSpaceKeywords) {
    if (k.keyword == token->value) return k.space;
  }
  // -1 marks no match because 0 is a real result: keyword 2 gives 0.
  return -1;
}

}  // namespace

DiskDataReader* DiskDataReader_Init(DiskDataReader* reader, TokenListRef* ref) {
  reader->table = qr::guest::kDiskDataReaderMethods;
  reader->ref = GuestAddress(ref);
  s32 id = NodeId(ref);
  reader->base = GuestAddress(GetReadDiskDataPosition_(GetDiskManager_(), &id));
  reader->index = 0;
  return reader;
}

void RewindTokens(DiskDataReader* reader) { reader->index = 0; }

u32 DiskDataReader_AtEnd(const DiskDataReader* reader) {
  return reader->index >= TokenLimit(reader) ? 1 : 0;
}

// Does no bounds check, so call it only after DiskDataReader_AtEnd has answered 0 for the current
// index. Index 3 is 24 bytes past the base.
ScriptToken* GetCurrentPosition(const DiskDataReader* reader) {
  return GuestPointer<ScriptToken>(reader->base + sizeof(ScriptToken) * reader->index);
}

void DiskDataReader_Next(DiskDataReader* reader) { reader->index += 1; }

// The sense is inverted: a value of 0 means on.
u32 TokenIsOn(const ScriptToken* token) { return token->value == 0 ? 1 : 0; }
u32 TokenIsOn2(const ScriptToken* token) { return token->value == 0 ? 1 : 0; }
u32 TokenSetting(const ScriptToken* token) { return token->value != 0 ? 2 : 1; }

u32 TokenDesignator(const ScriptToken* token, u32 fallback) {
  // Keys 6 and 7 carry the number directly and are taken whatever the token's kind; with key 7 a
  // value of 5 gives 4.
  if (token->key == 6) return token->value;
  if (token->key == 7) return token->value - 1;
  if (token->kind != kTokenDesignator) return fallback;
  bool keyed = false;
  for (u16 key : kDesignatorKeys) keyed = keyed || key == token->key;
  if (!keyed) return fallback;
  for (const DesignatorCode& d : kDesignatorCodes) {
    if (d.code == token->value) return d.result;
  }
  return fallback;
}

u32 TokenSpace(const ScriptToken* token, u32 fallback) {
  const s32 space = SpaceOf(token);
  return space >= 0 ? static_cast<u32>(space) : fallback;
}

void ParseSpaceToken(const ScriptToken* token, u32* field) {
  const s32 space = SpaceOf(token);
  if (space >= 0) *field = static_cast<u32>(space);
}

void TokenVectorComponent(const ScriptToken* token, Vector4* vector) {
  u32* words = reinterpret_cast<u32*>(vector);
  // The raw bits are copied without conversion, so the value must already be a float. Other keys
  // are ignored and w is never written.
  if (token->key <= 2) words[token->key] = token->value;
}

namespace {

constexpr u32 kFlagWord = 23;

void SetBits(u32* block, u32 word, u32 bits) { block[word] |= bits; }
// The mask is given unshifted. Shift 4, mask 3 and value 2 clear bits 4 and 5 and then set bit 5;
// excess bits of the value are cut off.
void SetField(u32* block, u32 word, u32 shift, u32 mask, u32 value) {
  block[word] = (block[word] & ~(mask << shift)) | ((value & mask) << shift);
}

// Words 19 to 22 from three of the unit axes, in the order given.
void AxesResponse(u32* block, u32 kind, u32 axis) {
  u32 words[4];
  memcpy(words, GuestPointer<const void>(qr::guest::kUnitAxes + 16 * axis), sizeof words);
  SetContactResponseKind(block, kind, words);
}

// Consecutive values form groups, and the offset within a group picks the kind, axis, selector or
// bit. Values not listed change nothing.
void ApplyDesignator(u32* block, u32 value) {
  switch (value) {
    case 80:
      // Applies kinds 4, 5 and 6 in turn; values 153 to 155 apply just one of them.
      for (u32 kind = 4; kind <= 6; ++kind) SetContactResponseKind(block, kind, nullptr);
      return;
    case 153: case 154: case 155:
      SetContactResponseKind(block, 4 + (value - 153), nullptr);
      return;
    case 146:
      SetContactResponseKind(block, 1, nullptr);
      return;
    case 147: case 148: case 149:
      AxesResponse(block, 2, value - 147);
      return;
    case 150: case 151: case 152:
      // The axis is rotated by one: 150 takes axis 1, 151 axis 2 and 152 axis 0.
      AxesResponse(block, 3, (value - 150 + 1) % 3);
      return;
    case 90: case 91: case 92:
      SetContactResponseSelector(block, value - 89);
      return;
    case 93: SetBits(block, 26, 1u << 14); return;
    case 127: case 128: case 129: SetBits(block, 27, 1u << (10 + value - 127)); return;
    case 162: SetBits(block, kFlagWord, 1u << 3); return;
    case 209: SetBits(block, kFlagWord, 1u << 14); return;
    case 267: SetBits(block, kFlagWord, 1u << 15); return;
    default: return;
  }
}

}  // namespace

// The block is not cleared first. Words that no token names keep their contents, so the caller has
// to provide an initialised block. When two tokens set the same word, the later one wins.
void ParseLaunchParameters(u32* block, TokenListRef* ref) {
  DiskDataReader reader;
  DiskDataReader_Init(&reader, ref);
  RewindTokens(&reader);
  u32 offsets[3] = {0, 0, 0};
  bool offset_given = false;
  for (; DiskDataReader_AtEnd(&reader) == 0; DiskDataReader_Next(&reader)) {
    const ScriptToken* t = GetCurrentPosition(&reader);
    const u32 v = t->value;
    if (IsDesignatorToken(t)) {
      ApplyDesignator(block, v);
      continue;
    }
    switch (t->key) {
      case 63: block[0] = v; break;
      // The three keys share word 1, and bits 4 and 5 of the flag word record which one was used:
      // 208 stores 1, 209 stores 2 and 210 stores 3.
      case 208: case 209: case 210:
        block[1] = v;
        SetField(block, kFlagWord, 4, 3, t->key - 207u);
        break;
      case 121: block[2] = v; break;
      case 106: block[3] = v; break;
      case 115: block[4] = v; break;
      case 139: block[5] = v; break;
      case 116: block[6] = v; break;
      case 143: block[7] = v; break;
      case 141: block[8] = v; break;
      case 62: case 140: case 165: block[9] = v; break;
      // Shares word 9 with keys 62, 140 and 165, and flag bit 19 tells this key apart from them.
      case 300:
        block[9] = v;
        SetBits(block, kFlagWord, 1u << 19);
        break;
      case 144: block[10] = v; break;
      case 161: block[15] = v; break;
      case 164: block[16] = v; break;
      case 206: block[17] = v; break;
      case 243:
        block[18] = v;
        SetBits(block, kFlagWord, 1u << 10);
        break;
      case 253: block[24] = v; break;
      case 28:
        block[25] = v;
        SetBits(block, kFlagWord, 1u << 18);
        break;
      case 249: SetField(block, kFlagWord, 11, 7, v); break;
      // A value of 0 sets the bit and anything else clears it, the same sense as TokenIsOn. Key
      // 289 works alike.
      case 288: SetField(block, kFlagWord, 16, 1, v == 0 ? 1 : 0); break;
      case 289: SetField(block, kFlagWord, 17, 1, v == 0 ? 1 : 0); break;
      case 130: case 131: case 132:
        offsets[t->key - 130] = v;
        offset_given = true;
        break;
      default: break;
    }
  }
  // The three components are written together after the walk, so one that was not given becomes 0
  // instead of keeping the block's old word. Key 131 alone gives (0, v, 0). Bit 8 of word 27 marks
  // the offset as present.
  if (offset_given) {
    block[12] = offsets[0];
    block[13] = offsets[1];
    block[14] = offsets[2];
    SetBits(block, 27, 1u << 8);
  }
}

namespace {
// These two wrappers take a non-const reader, as the method table's entries do, and forward to the
// const functions.
u32 AtEndMethod(DiskDataReader* r) { return DiskDataReader_AtEnd(r); }
ScriptToken* CurrentMethod(DiskDataReader* r) { return GetCurrentPosition(r); }
const ClassTableSlot kDiskDataReaderSlots[] = {
    QR_SLOT_METHOD(token_reader_slot::kRewind, 0, &RewindTokens),
    QR_SLOT_METHOD(token_reader_slot::kAtEnd, 0, &AtEndMethod),
    QR_SLOT_METHOD(token_reader_slot::kCurrent, 0, &CurrentMethod),
    QR_SLOT_METHOD(token_reader_slot::kNext, 0, &DiskDataReader_Next),
};
}  // namespace
QR_CLASS_TABLE(DiskDataReader, qr::guest::kDiskDataReaderMethods, kDiskDataReaderSlots);

QR_RETAIL_PORT(0x002084F0, TokenIsOn);
QR_RETAIL_PORT(0x00208500, TokenIsOn2);
QR_RETAIL_PORT(0x00208510, TokenSetting);
QR_RETAIL_PORT(0x00208528, TokenDesignator);
QR_RETAIL_PORT(0x00208550, TokenSpace);
QR_RETAIL_PORT(0x00208578, TokenVectorComponent);
QR_RETAIL_PORT(0x002085C0, ParseSpaceToken);
QR_RETAIL_PORT(0x002087F8, RewindTokens);
