// The graphics front's deletions of released graphics records, as the resource set's per-frame
// step reaches them: one step of a graphics table's deletion ring per kind, and the two records
// the step deletes itself. The graphics front builds them. Game fiber only.
#pragma once

#include "game/objects/deletion_queue.h"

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

namespace Platform::Graphics {
// Deletes one rigid model or mesh: its materials and models released, the record freed, the host
// told.
void DeleteRigidModel(RigidModel* model);
void DeleteMesh(RigidModel* mesh);
}  // namespace Platform::Graphics
