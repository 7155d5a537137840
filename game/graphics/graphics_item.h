// The graphics section item that a chunk file embeds (112 bytes): the owner of the file's graphics
// section, whose nine kind items read meshes, models, textures and the rest into the graphics
// tables; and the graphics tables' pending references, settled once a file is read. The graphics
// front builds them. Game fiber only.
#pragma once

#include <stddef.h>

#include "game/loading/section_reader.h"

struct GraphicsSectionItem {
  ItemInterface base;
  u32 words[27];  // the nine kind items and their pending lists (the graphics front's)
};
static_assert(sizeof(GraphicsSectionItem) == 112);

// An empty item: its class tables and table addresses, pending lists 0.
GraphicsSectionItem* InitGraphicsItem(GraphicsSectionItem* item);
// Releases every resource the item read from the graphics tables; frees it on bit 0.
void UnloadGraphics(GraphicsSectionItem* item, u32 flags);
// The pending references of the nine graphics tables released, or their pending-release lists
// cleared (the default set's commit).
void ReleasePendingGraphicsReferences();
void ClearPendingGraphicsReleases();
// Every resource of the mesh, LOD, sky, skin, blend-skin, rigid-model, model and material tables.
void ReleaseAllGraphicsResources();
// Starts the shadow pass on the host and loads the default shadow resources (0: the default set
// comes from its file, 1: it does not).
void StartShadowPass(u32 mode);
