// Token lists for module tests (named in an area's GAME list with the disk-data pool): the tokens
// in a disk-data node, as a command's parameters are after loading.
#pragma once

#include "game/script/token_list.h"

struct ScriptCommand;

namespace qt {

struct TokenListOptions {
  u32 listed = 0xFFFFFFFFu;  // the count the ref gives; the default: the tokens given
  bool loaded = true;        // false: the node is still waiting for its data
};

// A ref on the game heap over a new node holding `count` tokens (the node's data is rounded up to
// 64 bytes, the rest zero).
TokenListRef* NewTokenList(const ScriptToken* tokens, u32 count, TokenListOptions options = {});

// The u32 at `offset` of a zeroed record of `bytes` on the game heap after `parse` (a command's
// token parser) walked the tokens over it.
using TokenParse = void (*)(ScriptCommand*, TokenListRef*);
u32 ParsedWord(TokenParse parse, const ScriptToken* tokens, u32 count, u32 bytes, u32 offset);
// A row of a parser table: up to three tokens through `parse`, the word expected at `offset`.
struct ParsedWordCase {
  const char* label;
  TokenParse parse;
  ScriptToken tokens[3];
  u32 count;
  u32 offset, expected;
};

}  // namespace qt
