// The scenery render walk and the frame's instance draw list. The walk draws each visited cell's
// meshes at once and lists the cell's instances in one 1,024-slot list (guest 0x3D6F30): the early
// part, filled up from slot 0, holds the instances wholly in view; the late part, filled down from
// slot 1023, those crossing the view or asking to be drawn late. When the two parts meet, further
// instances are still marked in view but not listed (one line a frame). The list is drawn early
// part first, then the late part from slot 1023 down, reloading a chunk's matrix and lights only
// when the chunk changes. Game fiber only.
#pragma once

#include "game/core/math/vector.h"
#include "game/platform/module.h"

struct ChunkData;
struct ChunkView;
struct InstanceContext;
struct PoolSet;
struct SceneryCell;
struct SceneryTreeCell;

inline constexpr u32 kDrawListSlots = 1024;
inline constexpr u32 kDeferredCellSlots = 256;
inline constexpr u32 kDrawLate = 1u << 3;  // render node byte +27: the late part of the list

// The fields of an instance's render node (node kind 3) the walk uses.
struct RenderNodeDraw {
  u8 node[27];
  u8 draw_flags;  // kDrawLate
  u32 words_28;
  u32 model;  // the OGI to draw this frame, 0 none (cleared once drawn)
  u32 joints;
  u32 animator;  // the OGI animator to pose it with, or 0 (cleared once drawn)
  u32 light_parameter;
};
static_assert(sizeof(RenderNodeDraw) == 48);

// Empties the draw list as a frame's scenery drawing starts (the late part at 1023, everything
// else 0).
void ResetInstanceDrawList();

// The tree node's walk: mode 1 = the node is known to be wholly in view, else it is tested first;
// returns the number of items drawn (0 for a node outside the view, whose children are not
// visited). Also RenderScenery_.
u32 SceneryTreeRender(SceneryTreeCell* node, s32 mode, ChunkView* view, u32 chunk);
// A cell without children: DrawContents when wholly in view, DrawContentsCulled when crossing.
u32 SceneryBaseRender(SceneryCell* cell, s32 mode, ChunkView* view, u32 extra);
// The cell's instances listed, its meshes and its items' meshes drawn; the count.
u32 SceneryBaseDrawContents(SceneryCell* cell, ChunkView* view, u32 extra);
u32 SceneryBaseDrawContentsCulled(SceneryCell* cell, ChunkView* view, u32 extra);

// Lists a cell's instances (`head`: the address of its instance-list head) without and with a box
// test each; returns the number listed (the culled walk counts visible instances without a model
// this frame too).
u32 DrawCellInstances(InstanceContext** head, ChunkView* view);
u32 DrawCellInstancesCulled(InstanceContext** head, ChunkView* view);
void DrawDeferredInstances(ChunkView* view);
// Draws the list: nothing (not even the helper programs) when no instance was listed.
void DrawQueuedInstances();
// Adds the instances of both cell lists whose node kinds share a bit with `kinds` to the
// collector's instance pool 0 (`collector`: an InstanceCollector, whose first word is its instance
// pools; AddToPool is the adder AddInstanceToPool).
void CollectCellInstancesAll(SceneryCell* cell, PoolSet* collector, u32 kinds);
// The same with a box test each under the view: wholly in view to pool 0, crossing to pool 1.
void CollectCellInstancesInView(SceneryCell* cell, PoolSet* collector, u32 kinds, ChunkView* view);
// Draws the instance's model under its chunk's matrix with the chunk's light set; flag 1 for the
// early part, 2 for the late part.
void DrawInstanceModel(InstanceContext* instance, const Matrix4x4* chunk_matrix, u32 light_set,
                       u32 flag);
