// The game progress: what the player has achieved in the current game (lives, fruit, areas, gems
// and crystals, time played, boss and mini-game counters, the player mode and its characters) and
// the three checkpoints that say where the characters come back. The record lies inside the game
// controller at +1280; its byte layout is seen by the retail data image, the host and savestates.
// Game fiber only.
#pragma once

#include <stddef.h>

#include "game/core/game_string.h"
#include "game/instances/instance_placement.h"
#include "game/instances/placement_store.h"
#include "game/platform/module.h"

struct ChunkTable;
struct InstanceContext;
struct ReferenceRecord;
struct Stream;

inline constexpr u32 kProgressLevels = 16;
inline constexpr u32 kCharacterTypes = 6;  // type 6: none
inline constexpr u32 kNoCharacter = 6;
inline constexpr u16 kNoCheckpointId = 0xFFFF;

// Bits of Checkpoint flags (the RespawnRecord word): 0 holds a place, 1 restored since set, 2-5 the
// player mode, 6-9 the main character's type, 10-13 the second character's.
inline constexpr u32 kCheckpointHolds = 1u << 0;
inline constexpr u32 kCheckpointRestored = 1u << 1;

// Where the characters come back: 128 bytes from the game heap, three per progress.
struct Checkpoint {
  RespawnRecord mark;               // +0 flags, +4 the marking instance's chunk, +16 its id
  u8 filler[12];
  CharacterPlacement main_place;    // +32
  CharacterPlacement second_place;  // +80

  // Empties the name, id 0xFFFF, both placements cleared, flags 0.
  // Also known as `FUN_0017a760`.
  static Checkpoint* Construct(Checkpoint* checkpoint);
  // Records `instance` (its marker node's id, its placement, the chunk being played) with `mode`
  // and the types of `main` and `second` (6 for none). With the instance already recorded nothing
  // changes and the answer is whether the checkpoint was not restored since; the instance recorded
  // before gets event 15 when `list` is given. No instance, or none with a marker node, records id
  // 0xFFFF and no placement. Also known as `FUN_00171ee0` and `CheckpointSet`.
  static u32 Set(Checkpoint* checkpoint, u32 mode, ChunkTable* list, InstanceContext* instance,
                 InstanceContext* main, InstanceContext* second);
  // Puts the recorded characters of `progress` at the checkpoint's placement and marks the
  // checkpoint's instance taken in its chunk; 0 when the checkpoint holds no place.
  // Also known as `FUN_00171d00`.
  static u32 Restore(Checkpoint* checkpoint, u8* progress, ChunkTable* list);
  // The recorded instance, when live and not `spare`, gets event 15 (answer 1). `forget` empties
  // the checkpoint, else only its restored bit is cleared. Also known as `FUN_0017a898` and
  // `CheckpointRelease`.
  static u32 Release(Checkpoint* checkpoint, u32 forget, ChunkTable* list, InstanceContext* spare);
};
static_assert(offsetof(Checkpoint, main_place) == 32);
static_assert(offsetof(Checkpoint, second_place) == 80);
static_assert(sizeof(Checkpoint) == 128);

// Bits of GameProgress counters: 0-6 fruit, 7-13 lives, 14-16 boss health limit, 17-19 boss
// health, 20-25 mini-game target, 26-31 mini-game count.
// Bits of GameProgress state: 0-3 special mode (1 boss, 2 mini-game), 4-7 player mode 1..6, 8-11
// main character, 12-15 second character, 16-20 area, 21-25 furthest area B, 26-30 furthest area,
// 31 kept by every reset.
struct GameProgress {
  u32 counters;
  u32 state;
  u32 time_played;            // clock units up to time_started
  u32 time_started;           // the game clock when this stretch of play began; 0 not counting
  GameString start_chunk;     // +16 the chunk a new game or a warp loads
  GameString second_chunk;
  GameString third_chunk;
  u32 level_words[kProgressLevels];  // +52 bits 0-5 gems, bit 8 crystal
  f32 boss_value;             // +116
  s32 mini_game_time;         // +120
  s32 mini_game_time_left;    // +124 counted down while the mini-game runs
  ReferenceRecord* character_refs[kCharacterTypes];  // +128 per type: its InstanceContext, or null
  Checkpoint* quick_checkpoint;   // +152 tried first on a restart
  Checkpoint* entry_checkpoint;   // +156 a new game's or level entry's place; the last fallback
  Checkpoint* marked_checkpoint;  // +160 set with an autosave; used when a saved game is entered

  // Resets by kind (0, 1 new game; 2 enter from a saved game; 3 restart from a checkpoint; others
  // only the boss and mini-game fields) and answers the checkpoint restored, or null.
  // Also known as `FUN_00167a18`.
  static Checkpoint* Reset(GameProgress* progress, u32 kind, ChunkTable* list);
  // time_played := time, time_started := now. Also known as `FUN_00179798`.
  static void SetTimePlayed(GameProgress* progress, u32 time);
  // Boss health += delta within 0..limit; 1 when the sum reached the limit or fell below 0.
  // Also known as `FUN_001797d0`.
  static u32 AddHealth(u32* counters, s32 delta);
  // Mini-game count += delta within 0..target; 1 when the sum reached the target or fell below 0.
  // Also known as `FUN_00179860`.
  static u32 AddToCount(u32* counters, s32 delta);
  // Level words whose low byte has bit `gem` set. Also known as `FUN_001796c0`.
  static u32 GemsFound(const GameProgress* progress, u32 gem);
  // The completion percentage: the gems found over all levels / 3 plus the area table's value.
  // Also known as `FUN_00179700`.
  static u32 Done(const GameProgress* progress);
  // Play time so far: time_played plus the stretch since time_started.
  static u32 PlayTime(const GameProgress* progress);

  // Kinds other than 2: Reset, then Restore of the checkpoint it answered. Kind 2: the entry
  // checkpoint at the main character, the marked one at the instance `*name`/`*id` names, the
  // marked one restored when it took, else the entry one. Also known as `FUN_00167840`.
  static Checkpoint* Enter(GameProgress* progress, u32 kind, const u32* name, const u16* id,
                           u8* restore_progress, ChunkTable* list);
  // Whether the start chunk (kind 1), it with its linked chunks (kind 2) or every queued chunk
  // (kind 0) is loaded; with `wait` the chunk loading is stepped until it is. Other kinds: 1.
  // Also known as `FUN_00167ed8`.
  static u32 ChunkLoaded(GameProgress* progress, u32 kind, u32 wait);
  // 0 without a start chunk; else everything is unloaded and the start chunk queued.
  // Also known as `FUN_001799a8`.
  static u32 LoadStartChunk(GameProgress* progress, u32 unload_flag);
  // The three chunk names emptied. Also known as `FUN_00179938`.
  static void ForgetChunks(GameProgress* progress);

  // Fields zero, three checkpoints from the game heap (none where it is full), a reset of kind 0
  // (retail 0x00167720).
  static GameProgress* Construct(GameProgress* progress);
};
// Whether a file of the start chunk's loader could not be read since it started loading (the
// loading line said which file and why; the chunk then counts as loaded with nothing of that
// file). The flow's loading states ask it before ChunkLoaded and take their failure branch.
bool StartChunkFailed(GameProgress* progress);

static_assert(offsetof(GameProgress, start_chunk) == 16);
static_assert(offsetof(GameProgress, level_words) == 52);
static_assert(offsetof(GameProgress, boss_value) == 116);
static_assert(offsetof(GameProgress, character_refs) == 128);
static_assert(offsetof(GameProgress, quick_checkpoint) == 152);
static_assert(offsetof(GameProgress, marked_checkpoint) == 160);
static_assert(sizeof(GameProgress) == 164);

// Sets bit 8 of a level word; 1 when it was clear. Also known as `FUN_0017a2c0`.
u32 MarkCrystal(u32* level_word);
// Sets gem bit `gem` (0..5) of a level word's low byte; 1 when it was clear (a gem outside 0..7
// marks nothing). Also known as `FUN_0017a2e8`.
u32 MarkGem(u32* level_word, s32 gem);
// Level word as a stream record. Also known as `FUN_0017a220`, `FUN_0017a250`, `FUN_0017a288`.
void ConstructLevelWord(u32* level_word);
void ReadLevelWord(u32* level_word, Stream* stream);
void WriteLevelWord(u32* level_word, Stream* stream);

// The gem of a gem token (648..653 → 0..5), else -1. Also known as `FUN_0017a318`. (The area
// token's `TokenArea` is game/title/commands/approach_area_commands.h's, the player mode token's
// `TokenPlayerMode` game/title/commands/character_slots.h's.)
s32 TokenGem(u32 token);

// The character of type `type` in the progress (its reference's context), null for 6, an empty
// reference or a type above 5.
InstanceContext* ProgressCharacter(const GameProgress* progress, u32 type);

// The game controller's progress (at +1280).
inline constexpr u32 kControllerProgress = 1280;
inline GameProgress* ControllerProgress(u8* controller) {
  return reinterpret_cast<GameProgress*>(controller + kControllerProgress);
}

