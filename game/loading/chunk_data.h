// ChunkData: the record of one loaded chunk (496 bytes), the counted references by which other
// records hold a chunk, the one ChunkList of loaded chunks, the start of every chunk's clocks, and
// the cursors over grouped id lists. The world fills and tears down most of a chunk; the chunk
// loaders make and destroy the records. The host's chunk-loader diagnostics read the drawing stamp
// (276), the flags (288) and the scenery pointer (324). Game fiber only.
#pragma once

#include <stddef.h>

#include "game/core/game_string.h"
#include "game/core/math/vector.h"
#include "game/loading/chunk_layout.h"
#include "game/platform/module.h"

struct ChunkList;
struct ChunkNodeLists;
struct ReferenceRecord;
struct TimeClock;

// Two of these lie in every chunk (world settings; only their start values are the chunk's).
struct ChunkSettingsGroup {
  u32 word;   // low 10 bits 255 at construction, the rest kept
  u32 a;
  u32 b;
  f32 scale;  // 1.0
};
static_assert(sizeof(ChunkSettingsGroup) == 16);

// The visibility state in bits 18 to 21 of the flags.
inline constexpr u32 kChunkStateShift = 18;
inline constexpr u32 kChunkStateMask = 0xFu << kChunkStateShift;
inline constexpr u32 kChunkHidden = 0, kChunkShown = 1, kChunkReleasing = 2, kChunkReleased = 3;
inline constexpr u32 kChunkLightMade = 1u << 17;
inline constexpr u32 kChunkDrawn = 1u << 23;

struct ChunkData {
  ReferenceRecord* reference;   // the chunk's record, 0 until the first reference
  u32 world_words[3];
  Matrix4x4 matrix;             // the placement matrix, identity at construction
  u8 world_data[192];
  s32 particle_view;                 // -1
  u32 drawing_stamp;            // the last drawing pass that reached the chunk
  u32 world_words_280[2];
  u32 flags;                    // kChunk* bits; bits 18 to 21 the visibility state
  u32 rm2_count;                // RM2 sub-loaders bound to the chunk
  ChunkList* list;              // the owning list
  GameString file_name;
  GameString name;              // what GetChunkData_ compares
  u32 scenery;                  // the scenery root
  ChunkData* next;              // in the owning list
  ChunkData* previous;
  u32 link_views;               // head of the chunk-link views registered with the chunk
  TimeClock* clocks;            // the chunk's clock set of 8, or 0 for the game clocks
  u32 update_mask;              // bit n: node class n is updated each frame (-1: all)
  ChunkNodeLists* node_lists;   // made on first use; 0 while the chunk has none
  u32 placement_grid;           // the world's, 0 until first needed
  u32 body_register;
  ChunkSettingsGroup settings_a;
  u32 world_words_376[2];
  ChunkSettingsGroup settings_b;
  u8 world_data_400[8];
  u8 sound_zones[32];
  u32 sound_zone_count;
  u32 collision_data;           // the chunk's static collision (CollisionData), 0 until first asked
  u32 light_controller;         // 1,280 bytes, made by the world on first use
  GameString third_name;
  u32 world_objects[4];         // destroyed by the world's teardown
  u32 particle_section;         // low byte: the chunk's particle section (255: none)
  u32 dynamic_scenery;          // +484 its GraphicsSetHolder, made on first use; 0 none
  u32 scenery_word;  // +488 a scenery header word (1 when made); the chunk change copies it
  u8 byte_492;                  // 0
  u8 pad_493[3];
};
static_assert(offsetof(ChunkData, matrix) == 16);
static_assert(offsetof(ChunkData, particle_view) == 272);
static_assert(offsetof(ChunkData, drawing_stamp) == chunk_layout::kChunkDrawingStamp);
static_assert(offsetof(ChunkData, flags) == chunk_layout::kChunkFlags);
static_assert(offsetof(ChunkData, rm2_count) == 292);
static_assert(offsetof(ChunkData, list) == 296);
static_assert(offsetof(ChunkData, file_name) == 300);
static_assert(offsetof(ChunkData, name) == 312);
static_assert(offsetof(ChunkData, scenery) == chunk_layout::kChunkScenery);
static_assert(offsetof(ChunkData, next) == 328);
static_assert(offsetof(ChunkData, clocks) == 340);
static_assert(offsetof(ChunkData, update_mask) == 344);
static_assert(offsetof(ChunkData, node_lists) == 348);
static_assert(offsetof(ChunkData, body_register) == 356);
static_assert(offsetof(ChunkData, settings_a) == 360);
static_assert(offsetof(ChunkData, settings_b) == 384);
static_assert(offsetof(ChunkData, sound_zones) == 408);
static_assert(offsetof(ChunkData, sound_zone_count) == 440);
static_assert(offsetof(ChunkData, collision_data) == 444);
static_assert(offsetof(ChunkData, third_name) == 452);
static_assert(offsetof(ChunkData, particle_section) == 480);
static_assert(sizeof(ChunkData) == 496);

inline u32 ChunkState(const ChunkData* chunk) {
  return (chunk->flags & kChunkStateMask) >> kChunkStateShift;
}

// The loaded chunks, linked through their next and previous words, and the holder of the focus
// instance's chunk (game flow sets it every frame). The one list lies at a fixed guest address.
struct ChunkList {
  ChunkData* head;
  ReferenceRecord* focus;
};
static_assert(sizeof(ChunkList) == 8);

// Constructs a chunk on `block` (496 bytes): identity matrix, both names from `name` (null: empty),
// the owning list, the rest as a fresh chunk has it. Answers the block.
ChunkData* CreateChunkData(ChunkData* block, ChunkList* list, const char* name);

// The chunk's record (made on first use: target the chunk, not owning) with one more holder; the
// caller stores it in its holder.
ReferenceRecord* AddChunkDataReference(ChunkData* chunk);
// Points the holder at `chunk` (null: none), counted. A holder that already names this chunk
// changes nothing; so does a holder whose chunk was torn down when set to null.
// Also known as `SetChunkDataReference`.
ReferenceRecord** AssignChunkData(ReferenceRecord** holder, ChunkData* chunk);
// Drops the holder's reference (the holder must not be 0); the holder ends 0 when the record went.
void ReleaseChunkDataReference(ReferenceRecord** holder);
// The chunk a holder names, or null.
ChunkData* HolderChunk(ReferenceRecord* const* holder);

// The one chunk list (cleared on the first call).
ChunkList* GetChunkListData_();
ChunkList* InitChunkListData_(ChunkList* list);
// The list's end: every chunk still in it is unlinked (not destroyed), the focus reference dropped;
// bit 0 of `flags` frees the list.
void DestroyChunkList(ChunkList* list, u32 flags);
// The first chunk from the head whose name is the name's text; null when none.
ChunkData* GetChunkData_(ChunkList* list, const GameString* name);
ChunkData* FindChunkByName(ChunkList* list, const char* name);
// Unlinks the chunk from the list whose head word is given; its next and previous become 0.
void UnloadChunk_(ChunkData* chunk, ChunkData** head);

// Starts the clock set of every chunk of the list, then asks game flow to resume.
void StartChunks();

// A grouped id list: entries separated into groups by 0xFFFF markers.
struct GroupedIdList {
  u16 entry_count;
  u16 group_count;
  u32 entries;  // guest address of the u16 entries
};
static_assert(sizeof(GroupedIdList) == 8);

struct GroupedIdCursor {
  u32 reserved;  // not written or read
  u16 position;  // the index of the marker the cursor stands at
  u16 group;
  GroupedIdList* list;
};
static_assert(sizeof(GroupedIdCursor) == 12);

// To the first group's end; next group; copy of another cursor.
void GroupedIdCursorFirst(GroupedIdCursor* cursor);
void GroupedIdCursorNext(GroupedIdCursor* cursor);
void GroupedIdCursorCopy(GroupedIdCursor* cursor, const GroupedIdCursor* other);
