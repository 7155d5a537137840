/*
 * Builds code models on the game heap whose commands report to the test instead of doing game
 * work. A command carries a tag; run through its class table, it records the call and then looks
 * the tag up in a shared effect table. Effects belong to tags, not to commands, so a test can set
 * one before or after making the commands, and commands with equal tags share it.
 */
#include "game/testkit/objects/code_model_kit.h"

#include "game/core/heap.h"
#include "game/loading/chunk_strings.h"
#include "game/script/script_objects.h"
#include "game/testkit/builders.h"
#include "game/testkit/qtest.h"

namespace qt {
namespace {

struct CodeCommand {
  ScriptCommand head;
  u32 tag;
};

u32 g_table;  // made on first use, fresh in every test
CodeCommandEffect g_effects[kCodeCommandTags];

void RunCodeCommand(CodeCommand* c, GameNode* node) {
  NeighbourCall("CodeCommandRun", 0, c->tag, node);
  // The effect is looked up at run time. A tag of 16 or more is still recorded but has no effect.
  if (c->tag < kCodeCommandTags && g_effects[c->tag] != nullptr) g_effects[c->tag](c->tag, node);
}

// As a command list's destructor: the rest of the list goes too.
void DestroyCodeCommand(CodeCommand* c, u32 flags) {
  NeighbourCall("CodeCommandDestroyed", 0, c->tag, flags);
  // Flags 3 have bit 0 set, so the following commands free themselves even when the head was
  // destroyed without being freed. The link is read before the head's memory goes.
  if (c->head.next != 0)
    CallClassTableAt(GuestPointer<void>(c->head.next), ScriptCommand::kTableWord,
                     kCommandDestroySlot, 3u);
  if ((flags & 1u) != 0) MemoryDeallocate2_(c);
}

u32 CommandTable() {
  if (g_table == 0) {
    g_table = ClassTable::New(5)
                  .Entry(kCommandDestroySlot, &DestroyCodeCommand)
                  .Entry(kCommandExecuteOnSlot, &RunCodeCommand)
                  .address();
  }
  return g_table;
}

}  // namespace

u32 NewCodeCommand(u32 tag) {
  if (tag == 0) return 0;
  auto* c = static_cast<CodeCommand*>(MemoryAllocate(sizeof(CodeCommand)));
  c->head = {kCommandMade, 0, CommandTable()};
  c->tag = tag;
  return GuestAddress(c);
}

void SetCodeCommandEffect(u32 tag, CodeCommandEffect effect) {
  if (tag < kCodeCommandTags) g_effects[tag] = effect;
}

CodeModel* NewCodeModel(const CodeModelShape& shape, GameResourcesPrototype* set, u16 id) {
  auto* model = static_cast<CodeModel*>(MemoryAllocate2(sizeof(CodeModel)));
  model->resource = 0;
  model->id = -1;
  model->packs = model->commands = model->words = 0;
  // The shape's arrays hold 16 entries, so a larger count would read past them.
  const u32 modes = shape.modes < kCodeModelKitModes ? shape.modes : kCodeModelKitModes;
  // Kind 17, slot 3 and 8 modes give 0x11 + 0x300 + 0x80000 = 0x80311.
  model->word = (shape.kind & 0xFFu) | ((shape.slot & 0xFFu) << 8) | (modes << 16);
  if (modes != 0) {
    auto* block =
        static_cast<u32*>(MemoryAllocate2(modes * sizeof(ScriptPack) + kObjectArrayHeader));
    // The element count stands at the block's start and packs points past the header, so the
    // allocation begins kObjectArrayHeader bytes before packs.
    block[0] = modes;
    auto* packs = GuestPointer<ScriptPack>(GuestAddress(block) + kObjectArrayHeader);
    auto* ids = static_cast<u16*>(MemoryAllocate2(modes * 2));
    for (u32 i = 0; i < modes; ++i) {
      packs[i].commands = NewCodeCommand(shape.list_tags[i]);
      packs[i].word = packs[i].commands != 0 ? 1 : 0;
      ids[i] = shape.mode_ids[i];
    }
    model->packs = GuestAddress(packs);
    model->words = GuestAddress(ids);
  }
  model->commands = NewCodeCommand(shape.set_up_tag);
  // The id only picks the table slot; the model's own id stays -1. Without a slot the model is
  // still returned, unregistered.
  if (set != nullptr) {
    if (u32* slot = TableSlot(set->tables[kCodeModelResources], id); slot != nullptr)
      *slot = GuestAddress(model);
  }
  return model;
}

}  // namespace qt
