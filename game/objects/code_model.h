// Code models: a code section's packs of script commands with a word each, and one command list
// (the records a resource set's code-model table holds). Items come from discs and mods: the pack
// count is cut to what the item's bytes can hold. Game fiber only.
#pragma once

#include <stddef.h>

#include "game/loading/stream.h"
#include "game/objects/game_object.h"
#include "game/platform/module.h"

struct CodeModel {
  u32 resource;  // bits 0-15 users, bit 17 asked for again
  s32 id;        // the item's id word, -1 when made
  u32 word;      // from disc: byte 10 the pack count; 0x0000FFFF in a default code model
  u32 packs;     // ScriptPack array (array header), 0 when none
  u32 commands;  // command list, 0 when none
  u32 words;     // u16 per pack (plain block), 0 when none
};
static_assert(offsetof(CodeModel, word) == 8);
static_assert(offsetof(CodeModel, packs) == 12);
static_assert(offsetof(CodeModel, commands) == 16);
static_assert(offsetof(CodeModel, words) == 20);
static_assert(sizeof(CodeModel) == 24);

inline u32 CodeModelPackCount(const CodeModel* m) { return (m->word >> 16) & 0xFFu; }
// The disc word's low bytes: the model's kind (17 a pickup, 18 a projectile) and its slot in the
// table of its kind. The packs are the mode command lists, the command list the slot's set-up
// command, the words the modes' starter ids.
inline constexpr u32 kPickupCodeModel = 17;
inline constexpr u32 kProjectileCodeModel = 18;
inline u32 CodeModelKind(const CodeModel* m) { return m->word & 0xFFu; }
inline u32 CodeModelSlot(const CodeModel* m) { return (m->word >> 8) & 0xFFu; }

void ReadCodeModel(CodeModel* model, Stream* stream);
void InitDefaultCodeModel(CodeModel* model);
// The code model's deleting destructor (bit 0 of `flags` frees it).
void DestroyCodeModel(CodeModel* model, u32 flags);
