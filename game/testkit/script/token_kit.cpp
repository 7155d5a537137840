/*
 * Puts script tokens into a disk-data node, as loading leaves a command's parameters, and runs a
 * parser over such a list to read back one word of its record.
 */
#include "game/testkit/script/token_kit.h"

#include "game/core/disk_pool.h"
#include "game/core/heap.h"
#include "game/libc/string.h"

namespace qt {

TokenListRef* NewTokenList(const ScriptToken* tokens, u32 count, TokenListOptions options) {
  DiskManager* m = GetDiskManager_();
  // An empty list still gets a 64-byte node, and other sizes round up to a multiple of 64, so 65
  // bytes would become 128.
  const u32 bytes = count == 0 ? 64 : (count * sizeof(ScriptToken) + 63) & ~63u;
  s32 handle = -1;
  GetDiskNodeIndex(&handle, m, bytes, 1, 0);
  void* data = FUN_00205c70(m, &handle);
  memset(data, 0, bytes);
  if (count != 0) memcpy(data, tokens, count * sizeof(ScriptToken));
  if (options.loaded) FUN_00205c88(m, &handle);
  TokenListRef* ref = static_cast<TokenListRef*>(MemoryAllocate(sizeof(TokenListRef)));
  ref->node = static_cast<u32>(handle);
  // The listed count may differ from the tokens stored; 0xFFFFFFFF means they agree.
  ref->count = options.listed == 0xFFFFFFFFu ? count : options.listed;
  return ref;
}

u32 ParsedWord(TokenParse parse, const ScriptToken* tokens, u32 count, u32 bytes, u32 offset) {
  auto* record = static_cast<u8*>(MemoryAllocate(bytes));
  memset(record, 0, bytes);
  parse(reinterpret_cast<ScriptCommand*>(record), NewTokenList(tokens, count));
  return *reinterpret_cast<u32*>(record + offset);
}

}  // namespace qt
