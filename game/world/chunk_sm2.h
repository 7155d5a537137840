// The world's side of a chunk's SM2 file (its scenery): the SM2 sub-loader's own operations, its
// decision object, the queueing of the file, and the chunk's life steps the loader drives. The
// chunk loaders (game/loading/chunk_loader.h) put these into the SM2 sub-loader's class tables and
// call them. Game fiber only.
#pragma once

#include "game/platform/module.h"

struct ChunkData;
struct ChunkLightController;
struct ChunkShadows;
struct GameClockController;
struct GraphicsSetHolder;
struct ChunkNodeLists;
struct ChunkList;
struct ChunkLink;
struct ChunkLoadUtil;
struct ChunkLoader;
struct ChunkSm2Loader;
struct InstanceContext;
struct SM2Item;

// Builds the SM2 sub-loader of `owner`: no item, no chunk, state 1 (queued), its class table and
// a new want policy (ChunkLoadUtil_Sm2); without room for the policy the loader has none (the
// chunk loaders build theirs with the same values, CreateChunkLoader).
ChunkSm2Loader* Sm2Loader_Construct(ChunkSm2Loader* loader, ChunkLoader* owner);
// Step override: the chunk's update mask from the loader's depth (-1 for 0 or 1, 8 for 2, else 0),
// then the base step. Nonzero while busy.
s32 Sm2Loader_Step(ChunkSm2Loader* loader, u32 blocking);
// Nonzero while the SM2 item is still being read; once it is not, the item is destroyed and 0.
s32 Sm2Loader_ContinueLoading(ChunkSm2Loader* loader, u32 argument, u32 blocking);
// Starts the release when the chunk's RM2 count is 0 (visibility state 2 and bit 24); 1 when
// started.
s32 Sm2Loader_StartUnloading(ChunkSm2Loader* loader, u32 argument, u32 blocking);
// Nonzero while the chunk's release step is busy; then the chunk leaves the chunk list, is torn
// down, the holder is cleared and the loader's links are removed (UnlinkAll), and 0.
s32 Sm2Loader_ContinueUnloading(ChunkSm2Loader* loader, u32 argument, u32 blocking);
// Whether the loader's chunk exists and is the chunk the context stands in.
s32 Sm2Loader_Holds(ChunkSm2Loader* loader, InstanceContext* context);
// Registers the link's view with the loader's chunk (when not yet) and, when `far` is given, makes
// the far chunk the view's chunk (bit 17: it is not null).
void Sm2Loader_UpdateLink(ChunkSm2Loader* loader, ChunkLink* link, ChunkSm2Loader* far);
// Takes the link's view out of the loader's chunk (nothing without a chunk).
void Sm2Loader_Unlink(ChunkSm2Loader* loader, ChunkLink* link);

// ChunkLoadUtil_Sm2, on the loader's depth: should load (0 or 1), should unload (2 or more), at the
// edge (exactly 2); its destructor is the base's, `WantPolicy_BaseDestroy` (retail 0x001F5800).
s32 Sm2UtilShouldLoad(ChunkLoadUtil* util, ChunkLoader* loader);
s32 Sm2UtilShouldUnload(ChunkLoadUtil* util, ChunkLoader* loader);
s32 Sm2UtilAtEdge(ChunkLoadUtil* util, ChunkLoader* loader);
void Sm2WantPolicy_Destroy(ChunkLoadUtil* util, u32 flags);

// Queues the item's file (its name with the SM2 extension) as a resource package when `queue` is
// set; loads the queue at once when `blocking` is set.
void Sm2Reader_Queue(SM2Item* item, u32 blocking, u32 queue);

// The end of a chunk's scenery reading: the tree (when there is one) learns its chunk (SetChunk).
void ChunkSceneryRead(ChunkData* chunk);
// The words of a chunk's world_objects (+464): the sky (+468), the wind (+472), the shadow casters
// (+476). Flags bit 16: the sky is held.
inline constexpr u32 kChunkSkyWord = 1, kChunkWindWord = 2, kChunkShadowsWord = 3;
inline constexpr u32 kChunkSkyHeld = 1u << 16;

// The chunk's light set (+448, flags bit 17) and its instance node lists (+348), each made only
// when missing; null when the heap refuses it (asked again on the next use).
ChunkLightController* ChunkDataLights(ChunkData* chunk);
ChunkNodeLists* ChunkDataInstances(ChunkData* chunk);
// The chunk's step by its life state: a live chunk (1) advances its clocks, updates the node kinds
// of its mask, runs its collider pass unless paused and its wind once drawn with a tree; a released
// one (2) waits for its busy count, queues its part releases (flags bit 24), releases its dormant
// contexts and closes (3); a closing one waits for its parts, then its node lists and bodies go.
// False only when a closing chunk may be destroyed. `controller` is the GameClockController.
s32 StepChunkData(ChunkData* chunk, u32 paused, u32 controller);
// Queues the release of one part (kind 0: busy count + 1, 1: - 1, 3 collision, 4 lights, 5 shadow
// casters, 6 particle section, 8 scenery released, 9 released and dropped, 10 clocks) at the front
// of load queue 0; not queued when the heap refuses the item.
void QueueChunkPartRelease(ChunkData* chunk, s32 kind);
// The part destroyers (each clears its field; the lights only with flags bit 17).
void DestroyChunkCollision(ChunkData* chunk);
void DestroyChunkLights(ChunkData* chunk);
void DestroyChunkShadows(ChunkData* chunk);
void DestroyChunkParticles(ChunkData* chunk);
void DestroyChunkClocks(ChunkData* chunk);
void DestroyChunkDynamicScenery(ChunkData* chunk);
void DestroyChunkDataRigidBodies(ChunkData* chunk);

// The chunk's shadow casters (+476) with room for `capacity` casters, made when missing; null when
// the heap refuses it (asked again on the next use).
ChunkShadows* ChunkShadowsOf(ChunkData* chunk, u32 capacity);
// The dynamic-scenery holder's construction (the chunk, word 0, an empty record) and destruction
// (the record destroyed; freed on bit 0).
GraphicsSetHolder* ConstructDynamicScenery(GraphicsSetHolder* holder, ChunkData* chunk);
void DestroyDynamicScenery(GraphicsSetHolder* holder, u32 flags);

// Releases the chunk's parts. With `unload`: `deferred` starts a queued release (refused, 0, while
// the busy count is not 0: state 2 with flags bit 24), otherwise the parts go now (shadow casters,
// particle section, light set, dynamic scenery, scenery tree, clocks, collision; state 2). Without
// `unload` (and with `act`): `deferred` queues a reset (the part releases without the light set,
// the scenery tree released but kept), otherwise the reset is done now (shadow casters, particle
// section, the tree's instances and the chunk's dormant contexts released, clocks, collision). The
// busy count ends where it started. 0 for a null chunk and for neither `unload` nor `act`.
s32 ReleaseChunkData(ChunkData* chunk, u32 act, u32 unload, u32 deferred);
// The scenery tree's release: through the tree (its Release; dropped with `drop`), destroyed now
// (`drop`), or its instances and the chunk's dormant contexts released now (`now`).
void ReleaseChunkScenery(ChunkData* chunk, u32 now, u32 drop, u32 through_tree);
