// How instances belong to chunks: joining, leaving, moving between, sleeping and waking in a chunk,
// kept in step over the instance's chunk word, the chunk's ChunkNodeLists (its sleeping list and
// node lists) and, while awake, the chunk's scenery cell and placement-grid cell; becoming global
// when a chunk lets its instances go; and the chunk teardown. An instance of a chunk without a
// scenery root goes into no cell (there is no cell to hold it); a chunk without ChunkNodeLists
// keeps no lists of it. Game fiber only.
#pragma once

#include "game/platform/module.h"

struct ChunkBodyRegister;
struct ChunkData;
struct ChunkList;
struct ContextFilter;
struct InstanceCollector;
struct InstanceContext;

// 0 when the instance already has a chunk; else it joins the chunk (its cells when awake, the
// chunk's lists) and 1. Also known as `RegisterWithChunk`.
s32 ChunkData_AddInstance(ChunkData* chunk, InstanceContext* instance);
// 0 when the instance has no chunk; else it leaves its cells, its chunk word and the chunk's lists,
// and 1.
s32 ChunkRemoveInstance(ChunkData* chunk, InstanceContext* instance);
// Takes the instance out of its old chunk and into `chunk`; while it leaves the old chunk the byte
// G_InstanceChangingChunk (the guest map's ChunkTransferFlag) is 1, so node handlers can tell a
// change of chunk from a real removal. A chunk
// without ChunkNodeLists takes nothing: the instance's Remove (slot 4) runs instead and its answer
// is passed on. Also known as `ChunkMoveContext`.
s32 MoveToChunk(ChunkData* chunk, InstanceContext* instance);
// Before an instance sleeps: out of its cells, onto the chunk's sleeping list, its nodes off the
// node lists; 0 when it has no chunk.
s32 ChunkSleepInstance(ChunkData* chunk, InstanceContext* instance);
// Before an instance wakes: off the sleeping list, its nodes listed again and, while it is still
// marked asleep, sorted into the chunk's cells; 0 when it has no chunk.
s32 ChunkWakeInstance(ChunkData* chunk, InstanceContext* instance);
// Takes the instance out of its chunk (when it has one) and hands it to the global instance list;
// 1 when it was in a chunk, else 0.
s32 ChunkReleaseInstance(ChunkData* chunk, InstanceContext* instance);
// With `respect` set an unloading chunk (states 2 and 3) answers 0; else an awake instance is put
// to sleep (slot 3) and, with the chunk's lists, taken off the sleeping list and sent homeless with
// `argument`; 1. Also known as `ChunkDismissContext`.
s32 ChunkMakeGlobal(ChunkData* chunk, s32 respect, s32 argument, InstanceContext* instance);
// The same refusal; else the chunk's rigid bodies are released, its scenery's instances put to
// sleep (SleepInstances(filter)) and its sleeping instances that pass the filter sent homeless with
// `argument`; 1.
s32 ChunkMakeGlobalWhere(ChunkData* chunk, s32 respect, s32 argument, const ContextFilter* filter);
// ChunkMakeGlobalWhere's steps on the current chunk first, then on every other chunk of the list;
// unloading chunks are skipped.
void ChunkListMakeGlobalWhere(ChunkList* list, s32 argument, const ContextFilter* filter);
// Collects the instances of the kinds from every chunk from `first` on (each scenery root's
// Collect); whether the collector found any.
bool CollectChunksInstances(ChunkData* first, u32 kinds, InstanceCollector* collector);
// Whether the collector's first or second instance pool holds anything.
bool InstanceCollectorFound(InstanceCollector* collector);
// The chunk's rigid body register, made (2,048 bytes, its count word 0) on first request; null
// when the heap has no room.
ChunkBodyRegister* ChunkRigidBodiesOf(ChunkData* chunk);

// The chunk teardown: every part left (sky, sound boxes, scenery, clocks, node lists, grid, bodies,
// collision, lights, wind, shadow casters, particle section, dynamic scenery, names) destroyed; the
// reference record's target cleared, so holders see no chunk; the record freed on bit 0 of
// `flags`. The chunk must already be out of the chunk list.
void DestroyChunkData(ChunkData* chunk, u32 flags);
