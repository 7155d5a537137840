/*
 * Reads a code model from a stream, builds an empty default one and destroys either. Reading takes
 * the head word, then each pack with its u16, then the command list, and the destructor frees
 * these in the same order.
 */
#include "game/objects/code_model.h"

#include "game/core/checked_alloc.h"
#include "game/core/heap.h"
#include "game/core/virtual_call.h"
#include "game/loading/resource_set.h"
#include "game/script/script_records.h"

namespace {

// Each pack takes at least its word and its u16 on disc.
constexpr u32 kLeastPackBytes = 6;

}  // namespace

void ReadCodeModel(CodeModel* model, Stream* stream) {
  model->word = 0;
  StreamReadUInt(stream, &model->word);
  u32 packs = CodeModelPackCount(model);
  // A pack count the item's bytes cannot hold is cut to what they can.
  const u32 room = StreamBytesLeft(stream) / kLeastPackBytes;
  // With 20 bytes left there is room for 3 packs, so a count of 10 becomes 3.
  if (packs > room) packs = room;
  model->packs = 0;
  model->words = 0;
  model->commands = 0;
  if (packs != 0) {
    auto* block = static_cast<u32*>(
        QR_ALLOCATE2(packs * sizeof(ScriptPack) + kObjectArrayHeader, "ReadCodeModel"));
    auto* words = static_cast<u16*>(QR_ALLOCATE2(packs * 2, "ReadCodeModel"));
    if (block == nullptr || words == nullptr) {
      if (block != nullptr) MemoryDeallocate_(block);
      if (words != nullptr) MemoryDeallocate_(words);
      packs = 0;
    } else {
      // The header keeps the count for DestroyCodeModel; model->packs points past it.
      block[0] = packs;
      auto* list = GuestPointer<ScriptPack>(GuestAddress(block) + kObjectArrayHeader);
      for (u32 i = 0; i < packs; ++i) list[i] = ScriptPack{};
      model->packs = GuestAddress(list);
      model->words = GuestAddress(words);
    }
  }
  // Writes the count really held back into the word: 0x000A0111 cut to 3 packs becomes 0x00030111.
  model->word = (model->word & ~0x00FF0000u) | (packs << 16);
  auto* list = GuestPointer<ScriptPack>(model->packs);
  auto* words = GuestPointer<u16>(model->words);
  for (u32 i = 0; i < packs; ++i) {
    LoadScriptPack(&list[i], stream);
    words[i] = 0;
    StreamReadBytes(stream, &words[i], 2, 1);
  }
  model->commands = ReadScriptCommand(stream);
}

void InitDefaultCodeModel(CodeModel* model) {
  model->resource &= ~kResourceMadeClear;
  model->id = -1;
  // The pack count in bits 16-23 is 0, matching the null arrays.
  model->word = 0x0000FFFFu;
  model->packs = 0;
  model->commands = 0;
  model->words = 0;
}

void DestroyCodeModel(CodeModel* model, u32 flags) {
  if (model->packs != 0) {
    auto* list = GuestPointer<ScriptPack>(model->packs);
    // The array's own count (its header) says how many packs it holds.
    const u32 packs = GuestPointer<u32>(model->packs - kObjectArrayHeader)[0];
    // Packs are destroyed last to first, before their block is freed.
    for (u32 i = packs; i > 0; --i) DestroyScriptPack(&list[i - 1]);
    MemoryDeallocate_(GuestPointer<void>(model->packs - kObjectArrayHeader));
    model->packs = 0;
  }
  if (model->words != 0) MemoryDeallocate_(GuestPointer<void>(model->words));
  model->words = 0;
  DestroyScriptCommands(model->commands);
  model->commands = 0;
  if ((flags & 1) != 0) MemoryDeallocate2_(model);
}
