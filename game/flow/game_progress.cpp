#include "game/flow/game_progress.h"

#include "game/agents/second_placement.h"
#include "game/core/checked_alloc.h"
#include "game/core/clock.h"
#include "game/guest_map.h"
#include "game/instances/game_node.h"
#include "game/instances/instance_context.h"
#include "game/instances/reference.h"
#include "game/libc/string.h"
#include "game/loading/stream.h"
#include "game/platform/ports.h"

namespace {

constexpr u32 kNewGameState = 0x6610u;  // player mode 1, both characters none, areas 0
constexpr u32 kNewGameLives = 5;

u32 Now() {
  const auto* clock = GuestPointer<GameClockController>(qr::guest::GameClockController());
  return clock != nullptr ? static_cast<u32>(FUN_001922f8(clock)) : 0;
}

// The `mask`-wide field at `shift` += delta within 0..the field at `limit_shift`; 1 when the sum
// reached the limit or fell below 0.
u32 AddWithin(u32* word, u32 shift, u32 limit_shift, u32 mask, s32 delta) {
  const s32 limit = static_cast<s32>((*word >> limit_shift) & mask);
  const s32 n = static_cast<s32>((*word >> shift) & mask) + delta;
  const s32 kept = n < 0 ? 0 : (n < limit ? n : limit);
  *word = (*word & ~(mask << shift)) | (static_cast<u32>(kept) << shift);
  return n >= limit || n < 0 ? 1 : 0;
}

void ClearBossAndMiniGame(GameProgress* p) {
  p->mini_game_time = 0;
  p->mini_game_time_left = 0;
  p->counters &= ~(0x3Fu << 14);
  p->state &= ~0xFu;
  for (u32 type = 0; type < kCharacterTypes; ++type) {
    InstanceContext* c = ProgressCharacter(p, type);
    GameNode* main = c != nullptr ? GetGameNode_(&c->nodes, 1) : nullptr;
    if (main != nullptr) ClearComebackPlacement(reinterpret_cast<InstanceNodePrototype*>(main));
  }
}

void Clear(Checkpoint* checkpoint, ChunkTable* list) {
  if (checkpoint != nullptr) ClearInstancePersistentFlag(&checkpoint->mark, list);
}

// The first of the checkpoints that restores, or null.
Checkpoint* RestoreFirst(GameProgress* p, ChunkTable* list, Checkpoint* a, Checkpoint* b,
                         Checkpoint* c) {
  Checkpoint* const order[] = {a, b, c};
  for (Checkpoint* cp : order) {
    if (cp != nullptr && Checkpoint::Restore(cp, reinterpret_cast<u8*>(p), list) != 0) return cp;
  }
  return nullptr;
}

Checkpoint* NewGame(GameProgress* p, u32 kind, ChunkTable* list) {
  p->counters = (p->counters & ~0x3FFFu) | (kNewGameLives << 7);
  p->time_played = 0;
  p->state = (p->state & 0x8000000Fu) | kNewGameState;
  p->time_started = Now();
  Checkpoint* result = nullptr;
  if (kind == 1) {
    result = RestoreFirst(p, list, p->entry_checkpoint, nullptr, nullptr);
  } else if (list == nullptr) {
    if (Checkpoint* e = p->entry_checkpoint) {
      e->mark.word = 0;
      e->mark.flag_id = kNoCheckpointId;
    }
  } else if (p->entry_checkpoint != nullptr &&
             Checkpoint::Set(p->entry_checkpoint, 1, list, nullptr, nullptr, nullptr) != 0) {
    result = p->entry_checkpoint;
  }
  Clear(p->quick_checkpoint, list);
  Clear(p->marked_checkpoint, list);
  for (u32& word : p->level_words) word = 0;
  return result;
}

}  // namespace

InstanceContext* ProgressCharacter(const GameProgress* progress, u32 type) {
  if (type >= kCharacterTypes) return nullptr;
  ReferenceRecord* const* holder = &progress->character_refs[type];
  return static_cast<InstanceContext*>(HolderTarget(holder));
}

Checkpoint* GameProgress::Reset(GameProgress* p, u32 kind, ChunkTable* list) {
  ClearBossAndMiniGame(p);
  Checkpoint* result = nullptr;
  if (kind == 0 || kind == 1) {
    result = NewGame(p, kind, list);
  } else if (kind == 2) {
    p->counters &= ~0x7Fu;
    result = RestoreFirst(p, list, p->marked_checkpoint, nullptr, nullptr);
    if (result != nullptr) {
      Clear(p->quick_checkpoint, list);
    } else {
      result = RestoreFirst(p, list, p->entry_checkpoint, nullptr, nullptr);
    }
  } else if (kind == 3) {
    result = RestoreFirst(p, list, p->quick_checkpoint, p->marked_checkpoint, p->entry_checkpoint);
  }
  if (result != nullptr) {
    const u32 f = result->mark.word;
    p->state = (p->state & ~0xFFF0u) | (((f >> 2) & 0xFu) << 4) | (((f >> 6) & 0xFu) << 8) |
               (((f >> 10) & 0xFu) << 12);
  }
  return result;
}

void GameProgress::SetTimePlayed(GameProgress* p, u32 time) {
  p->time_played = time;
  p->time_started = Now();
}

u32 GameProgress::AddHealth(u32* counters, s32 delta) {
  return AddWithin(counters, 17, 14, 7u, delta);
}

u32 GameProgress::AddToCount(u32* counters, s32 delta) {
  return AddWithin(counters, 26, 20, 63u, delta);
}

u32 GameProgress::GemsFound(const GameProgress* p, u32 gem) {
  u32 n = 0;
  for (u32 word : p->level_words) n += (word >> (gem & 7u)) & 1u;
  return n;
}

u32 GameProgress::Done(const GameProgress* p) {
  u32 gems = 0;
  for (u32 gem = 0; gem < 6; ++gem) gems += GemsFound(p, gem);
  return gems / 3 + qr::guest::AreaPercentTable()[(p->state >> 21) & 0x1Fu];
}

u32 GameProgress::PlayTime(const GameProgress* p) {
  return p->time_started != 0 ? p->time_played + (Now() - p->time_started) : p->time_played;
}

void GameProgress::ForgetChunks(GameProgress* p) {
  FUN_00204b60(&p->start_chunk, nullptr);
  FUN_00204b60(&p->second_chunk, nullptr);
  FUN_00204b60(&p->third_chunk, nullptr);
}

u32 MarkCrystal(u32* level_word) {
  if ((*level_word & 0x100u) != 0) return 0;
  *level_word |= 0x100u;
  return 1;
}

u32 MarkGem(u32* level_word, s32 gem) {
  // The shift takes the count's low five bits and the byte the result's low eight: a gem past 7
  // or below 0 (an unknown token's -1) marks nothing.
  const u8 bit = static_cast<u8>(1u << (static_cast<u32>(gem) & 31u));
  u8* low = reinterpret_cast<u8*>(level_word);
  if ((*low & bit) != 0) return 0;
  *low |= bit;
  return 1;
}

void ConstructLevelWord(u32* level_word) { *level_word = 0; }
void ReadLevelWord(u32* level_word, Stream* stream) { StreamReadBytes(stream, level_word, 4, 1); }
void WriteLevelWord(u32* level_word, Stream* stream) { StreamWriteBlock(stream, level_word, 4); }

s32 TokenGem(u32 token) { return token - 648u < 6u ? static_cast<s32>(token - 648u) : -1; }

GameProgress* GameProgress::Construct(GameProgress* progress) {
  memset(progress->character_refs, 0, sizeof progress->character_refs);
  memset(progress, 0, 116);
  Checkpoint** checkpoints[] = {&progress->quick_checkpoint, &progress->entry_checkpoint,
                                &progress->marked_checkpoint};
  for (Checkpoint** cp : checkpoints) {
    auto* block =
        static_cast<Checkpoint*>(QR_ALLOCATE(sizeof(Checkpoint), "GameProgress::Construct"));
    *cp = block != nullptr ? Checkpoint::Construct(block) : nullptr;
  }
  GameProgress::Reset(progress, 0, nullptr);
  return progress;
}

QR_RETAIL_PORT(0x00167A18, GameProgress::Reset);
QR_RETAIL_PORT(0x00179798, GameProgress::SetTimePlayed);
QR_RETAIL_PORT(0x001797D0, GameProgress::AddHealth);
QR_RETAIL_PORT(0x00179860, GameProgress::AddToCount);
QR_RETAIL_PORT(0x001796C0, GameProgress::GemsFound);
QR_RETAIL_PORT(0x00179700, GameProgress::Done);
QR_RETAIL_PORT(0x00179938, GameProgress::ForgetChunks);
QR_RETAIL_PORT(0x0017A2C0, MarkCrystal);
QR_RETAIL_PORT(0x0017A2E8, MarkGem);
QR_RETAIL_PORT(0x0017A318, TokenGem);
QR_RETAIL_PORT(0x0017A220, ConstructLevelWord);
QR_RETAIL_PORT(0x0017A250, ReadLevelWord);
QR_RETAIL_PORT(0x0017A288, WriteLevelWord);
QR_RETAIL_PORT(0x00167720, GameProgress::Construct);
