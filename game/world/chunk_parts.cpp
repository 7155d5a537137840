// The parts the world hangs on a chunk, each made on first use: its light set, its instance node
// lists, its shadow casters and its dynamic-scenery holder, with their destroyers; and its sound
// boxes.
#include "game/animation/dynamic_scenery.h"
#include "game/core/checked_alloc.h"
#include "game/core/heap.h"
#include "game/graphics/lights.h"
#include "game/instances/chunk_node_lists.h"
#include "game/loading/chunk_data.h"
#include "game/platform/ports.h"
#include "game/render/shadows.h"
#include "game/world/body_register.h"
#include "game/world/chunk_scenery.h"
#include "game/world/chunk_sm2.h"
#include "game/world/sound_zones.h"

// The flag bit, not the pointer, says whether the light set exists. It is set only after
// construction, so the pointer must not be read while the bit is clear.
ChunkLightController* ChunkDataLights(ChunkData* chunk) {
  if ((chunk->flags & kChunkLightMade) != 0)
    return GuestPointer<ChunkLightController>(chunk->light_controller);
  auto* block = QR_NEW(ChunkLightController, "ChunkDataLights");
  if (block == nullptr) return nullptr;  // asked again on the next use
  chunk->light_controller = GuestAddress(CreateChunkLightController(block, GuestAddress(chunk)));
  chunk->flags |= kChunkLightMade;
  return block;
}

// Can answer null when the heap refuses the block; the field then stays null and a later call
// tries again.
ChunkNodeLists* ChunkDataInstances(ChunkData* chunk) {
  if (chunk->node_lists == nullptr) {
    auto* block = QR_NEW(ChunkNodeLists, "ChunkDataInstances");
    if (block != nullptr) chunk->node_lists = InitChunkNodeLists(block);
  }
  return chunk->node_lists;
}

GraphicsSetHolder* ConstructDynamicScenery(GraphicsSetHolder* holder, ChunkData* chunk) {
  holder->chunk = chunk;
  holder->reserved = 0;
  InitDynamicSceneryBlock(&holder->dynamic);
  return holder;
}

void DestroyDynamicScenery(GraphicsSetHolder* holder, u32 flags) {
  // The dynamic block lies inside the holder, so it is destroyed with bit 0 clear; its memory goes
  // with the holder's.
  DestroyDynamicSceneryBlock(&holder->dynamic, 2);
  if ((flags & 1u) != 0) MemoryDeallocate2_(holder);
}

GraphicsSetHolder* ChunkDataDynamicScenery(ChunkData* chunk) {
  if (chunk->dynamic_scenery == 0) {
    auto* holder = QR_NEW(GraphicsSetHolder, "ChunkDataDynamicScenery");
    if (holder == nullptr) return nullptr;
    // The holder points back to its chunk, and the chunk's field is written only once construction
    // is done.
    chunk->dynamic_scenery = GuestAddress(ConstructDynamicScenery(holder, chunk));
  }
  return GuestPointer<GraphicsSetHolder>(chunk->dynamic_scenery);
}

// Flags 3 include bit 0, so the holder itself is freed too. Clearing the field afterwards keeps a
// second call harmless and lets ChunkDataDynamicScenery build a new holder.
void DestroyChunkDynamicScenery(ChunkData* chunk) {
  if (chunk->dynamic_scenery != 0)
    DestroyDynamicScenery(GuestPointer<GraphicsSetHolder>(chunk->dynamic_scenery), 3);
  chunk->dynamic_scenery = 0;
}

// The capacity counts only on the call that makes the block: asking with 8 and later with 16
// returns the same block, constructed with 8.
ChunkShadows* ChunkShadowsOf(ChunkData* chunk, u32 capacity) {
  if (chunk->world_objects[kChunkShadowsWord] == 0) {
    auto* block = QR_NEW(ChunkShadows, "ChunkShadowsOf");
    if (block == nullptr) return nullptr;  // asked again on the next use
    chunk->world_objects[kChunkShadowsWord] =
        GuestAddress(ChunkShadows::Construct(block, capacity));
  }
  return GuestPointer<ChunkShadows>(chunk->world_objects[kChunkShadowsWord]);
}

void DestroyChunkDataRigidBodies(ChunkData* chunk) {
  if (chunk->body_register != 0)
    DestroyChunkRigidBodies(GuestPointer<ChunkBodyRegister>(chunk->body_register), 3);
  // Cleared so that no freed register is reached again; ChunkRigidBodiesOf then makes a fresh one
  // on demand.
  chunk->body_register = 0;
}

// Appends the volume's address at the index given by the count: with 3 boxes and room left, it
// goes into slot 3 and the count becomes 4. A full chunk answers 0 and stays unchanged. Duplicates
// are not checked, so the same volume added twice takes two slots.
s32 ChunkData_AddSoundBox(ChunkData* chunk, TriggerVolume* volume) {
  if (chunk->sound_zone_count >= kMostChunkSoundZones) return 0;
  reinterpret_cast<u32*>(chunk->sound_zones)[chunk->sound_zone_count] = GuestAddress(volume);
  chunk->sound_zone_count += 1;
  return 1;
}

QR_RETAIL_PORT(0x001F1B60, ChunkDataLights);
QR_RETAIL_PORT(0x001F1CA8, ChunkDataInstances);
QR_RETAIL_PORT(0x001F1BC8, ChunkDataDynamicScenery);
QR_RETAIL_PORT(0x001F25C0, ChunkData_AddSoundBox);
QR_RETAIL_PORT(0x00201AA0, ConstructDynamicScenery);
QR_RETAIL_PORT(0x00201AD8, DestroyDynamicScenery);
QR_RETAIL_PORT(0x001F1C70, DestroyChunkDynamicScenery);
QR_RETAIL_PORT(0x001F1CF0, ChunkShadowsOf);
QR_RETAIL_PORT(0x001F24C8, DestroyChunkDataRigidBodies);
