// The RM2 side of a chunk loader: the ChunkRm2Loader that binds a chunk to its ChunkEntry, builds
// and queues the chunk's RM2 record, waits for it to be read, loads the resources of the objects
// that arrived and frees the record again, and on unload releases the entry; its decision object
// ChunkLoadUtil_Rm2; the RM2 record's own operations (version check, commit, resource release,
// instance-section teardown); the teardown of an instance section's data; and the object resources
// of a chunk. The sub-loader state machine (game/loading) calls these through the class tables
// installed with the chunk loaders. Game fiber only.
#pragma once

#include "game/platform/module.h"

struct ChunkLink;
struct ChunkLoader;
struct ChunkLoadUtil;
struct ChunkRm2Loader;
struct InstanceContext;
struct InstanceSectionData;
struct RM2_Item;

// Bit 1 of the loader's flags' byte 5 (flags bit 9): no route network and no object-resource load.
inline constexpr u32 kRm2SkipObjects = 1u << 9;
// The chunk's load count in its ChunkData (ChunkData +292).
inline constexpr u32 kChunkLoadCountOffset = 292;
// Bit 18 of a link's view flags: the far chunk's RM2 side is loaded (MarkRm2LinkKind).
inline constexpr u32 kLinkFarRm2Loaded = 1u << 18;

// ---- ChunkRm2Loader (class table 0x303F58, base 0x3069F0) ----

// Stores the loader link, zeroes the util, item and entry words, state 1 and the class table, then
// makes its ChunkLoadUtil_Rm2 (null when the heap refuses).
ChunkRm2Loader* InitChunkRm2Loader(ChunkRm2Loader* loader, ChunkLoader* link);
// Class table, util destroyed (slot 1, 3), base class table; freed on bit 0.
void DestroyChunkRm2Loader(ChunkRm2Loader* loader, u32 flags);
// The one RM2 start: 0 when `first` is non-zero or the chunk has no data; otherwise entry bound,
// load count + 1, per-chunk objects made, a new 512-id ObjectIdList, the RM2 record built and
// queued (load at once = `second`, queue switch = loader flags bit 8); 1.
s32 StartRm2Load(ChunkRm2Loader* loader, u32 first, u32 second);
// Non-zero while the record is still loading; else route network and object resources (unless
// kRm2SkipObjects), the record destroyed; 0.
s32 FinishRm2Load(ChunkRm2Loader* loader);
// Entry released through the chunk manager's slot 2, load count - 1, chunk resources released; 1.
s32 UnloadRm2Chunk(ChunkRm2Loader* loader);
// Whether the context stands in this loader's chunk (0 without an entry).
s32 ChunkRm2LoaderOwnsContext(ChunkRm2Loader* loader, InstanceContext* context);
// Sets kLinkFarRm2Loaded in the link's view flags exactly when its target loader's RM2 sub-loader
// is in state 4 (loaded); clears it otherwise.
void MarkRm2LinkKind(ChunkRm2Loader* loader, ChunkLink* link);
// The two remaining operations of the class: one answers 0, one does nothing.
s32 Rm2LoaderAnswersNone(ChunkRm2Loader* loader);
void Rm2LoaderIgnores(ChunkRm2Loader* loader, ChunkLink* link);

// ---- ChunkLoadUtil_Rm2 (class table 0x303FB0, base 0x2FC2E0) ----

// The util on `block` (class table only).
ChunkLoadUtil* InitChunkLoadUtilRm2(ChunkLoadUtil* util);
// On the loader the state machine passes: flags byte 0 below 32; at least 32; keep depth exactly 2.
s32 Rm2UtilShouldLoad(ChunkLoadUtil* util, ChunkLoader* loader);
s32 Rm2UtilShouldUnload(ChunkLoadUtil* util, ChunkLoader* loader);
s32 Rm2UtilAtEdge(ChunkLoadUtil* util, ChunkLoader* loader);
// Base class table; freed on bit 0.
void DestroyChunkLoadUtilRm2(ChunkLoadUtil* util, u32 flags);

// ---- RM2 record operations (class table 0x304258) ----

// 1 for version 1 only.
s32 Rm2AcceptsVersion(RM2_Item* item, u32 version);
// The end of the record's file: resource set slot 2 with 0; the graphics item's reading forgotten
// (default set) or finished; the loading bit (flags bit 1) cleared.
void CommitRm2Load(RM2_Item* item, u32 handed_out, u32 count, u32 end_offset);
// Chunk resources (1, 1, 0), the code resources of the set and every graphics resource released.
void ReleaseRm2Resources(RM2_Item* item);
// For each of the eight slots: data released and destroyed, item destroyed (slot 1, 3), both 0.
void DestroyRm2InstanceSections(RM2_Item* item);

// ---- instance-section data teardown ----

// Frees the plain holders (templates' list array, route points, route links, positions, paths,
// surfaces), releases the instances with 3, destroys the trigger and camera objects; the lists 0.
void ReleaseInstanceSectionData(InstanceSectionData* data);
// The instance-section teardown, then whatever lists are left freed; the block on bit 0.
void DestroyInstanceSectionHolder(InstanceSectionData* data, u32 flags);

