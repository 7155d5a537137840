// The save controller: the game controller's description of one saved game (at controller +1444),
// its bytes in a slot file, and how a loaded one is put back into the progress and the settings.
// Game fiber only.
#pragma once

#include <stddef.h>

#include "game/core/game_string.h"
#include "game/platform/module.h"

struct Checkpoint;
struct ChunkTable;
struct GameProgress;
struct Stream;

// The progress record's fields a save takes and gives back (offsets in the GameProgress, which
// lies at game controller +1280).
namespace game_progress {
inline constexpr u32 kCounters = 0;     // bits 7-13 lives
inline constexpr u32 kState = 4;        // bits 4-15 mode and characters, 16-30 areas
inline constexpr u32 kTimePlayed = 8;   // clock units
inline constexpr u32 kTimeStarted = 12;
inline constexpr u32 kLevelWords = 52;  // sixteen u32
inline constexpr u32 kLevels = 16;
}  // namespace game_progress

inline constexpr u32 kProgressBufferBytes = 61440;
// The fixed part of a save record; the chunk name's characters come on top.
inline constexpr u32 kSaveRecordBytes = 61474;
// The longest chunk name a slot file (62,464 bytes less its date and trailer) has room for.
inline constexpr u32 kLongestSavedChunkName = 974;

struct SaveController {
  u32 summary;  // 0-6 lives, 7-12 crystals, 13-19 percentage, 20-23 mode, 24-27, 28-31 characters
  u32 options;         // 0-14 areas, 15 vibration, 16 widescreen, 17-20 stereo
  u32 time_played;     // clock units
  GameString chunk_name;
  s16 checkpoint_id;   // -1: none
  u16 filler;
  f32 screen_x;
  f32 screen_y;
  f32 volume_a;        // sound groups 0, 1 and 3
  f32 volume_b;        // sound group 2
  u32 progress_buffer;  // 61,440 bytes: the level words and the chunk states
  u32 progress;         // the GameProgress

  // Fills the record from the progress (lives, mode, characters, areas, time, the level words and
  // the chunk states of `list`) and the chunk to continue in, at `checkpoint` when given
  // (FUN_001684f0).
  static void Take(SaveController* record, GameProgress* progress, ChunkTable* list,
                   Checkpoint* checkpoint);
  // Refreshes vibration, the volumes, widescreen, the stereo setting and the screen position from
  // the live settings; other bits are kept (FUN_00179a10).
  static void TakeOptions(SaveController* record);
  // Writes the record's bytes (61,474 + the chunk name's length) (FUN_001681b0).
  static void Write(SaveController* record, Stream* stream);
  // Reads a record written by Write. The bytes come from a memory card: the record is left as it
  // was and the answer is 0 when the chunk name is longer than a slot holds or the stream has fewer
  // bytes left than the record needs; else it is filled and the answer is 1 (FUN_001680b8).
  static u32 Read(SaveController* record, Stream* stream);
  // Read, and when it refuses the record, the card's damaged-save line naming the slot's file
  // (SayDamagedSave) with why.
  static u32 ReadFromFile(SaveController* record, Stream* stream, const GameString* file);
  // Gives a record back to the game: lives, mode, characters, areas, time and every option; with
  // `with_levels` also the level words and the chunk states (read from the progress buffer into
  // the chunk table, which is emptied first) (FUN_001682a0).
  static void Restore(SaveController* record, u32 with_levels, u8* progress, ChunkTable* chunks);
};
static_assert(offsetof(SaveController, chunk_name) == 12);
static_assert(offsetof(SaveController, checkpoint_id) == 24);
static_assert(offsetof(SaveController, screen_x) == 28);
static_assert(offsetof(SaveController, volume_a) == 36);
static_assert(offsetof(SaveController, progress_buffer) == 44);
static_assert(sizeof(SaveController) == 52);

// "[quillrun] saves: "<file>": <why>[<number><after>]; the save is damaged and not loaded": the one
// line a save file refused by its checks gets (`why` and `after` literals).
void SayDamagedSave(const GameString* file, const char* why);
void SayDamagedSave(const GameString* file, const char* why, u32 number, const char* after = "");

namespace save_options {
inline constexpr u32 kAreas = 0x7FFFu;
inline constexpr u32 kVibration = 1u << 15;
inline constexpr u32 kWidescreen = 1u << 16;
inline constexpr u32 kStereoShift = 17;
}  // namespace save_options


// A string as a save writes it: a u32 length and the characters, no terminator (read back with
// GetGameResourceName_).
void WriteStreamString(Stream* stream, const GameString* s);

// The first summary word a slot's summary keeps for the record (bits 30-31 come from `previous`).
u32 PackBankSummary(const SaveController* record, u32 previous);
