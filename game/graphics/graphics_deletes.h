// The graphics front's deletions of released graphics records, as the resource set's per-frame
// step reaches them: one step of a graphics table's deletion ring per kind, and the two records
// the step deletes itself (DeleteRigidModel and DeleteMesh, graphics_kinds.h). Game fiber only.
#pragma once

#include "game/graphics/graphics_kinds.h"
#include "game/loading/deletion_queue.h"

struct MaterialResource;
struct GameTexture;
struct RigidModelData;
struct Skin;
struct BlendSkin;
struct Sky;
struct Lod;
struct RigidModel;

// Deletes the oldest record of the kind's ring (when it has one) and pops it; 1 when the ring had
// an entry.
template <typename Kind>
s32 DeleteOldestGraphics(DeletionQueue* ring);
template <> s32 DeleteOldestGraphics<MaterialResource>(DeletionQueue* ring);
template <> s32 DeleteOldestGraphics<GameTexture>(DeletionQueue* ring);
template <> s32 DeleteOldestGraphics<RigidModelData>(DeletionQueue* ring);
template <> s32 DeleteOldestGraphics<Skin>(DeletionQueue* ring);
template <> s32 DeleteOldestGraphics<BlendSkin>(DeletionQueue* ring);
template <> s32 DeleteOldestGraphics<Sky>(DeletionQueue* ring);
template <> s32 DeleteOldestGraphics<Lod>(DeletionQueue* ring);

// Empties the static material ring, then the static texture ring, oldest first.
void FlushGraphicsQueues();
