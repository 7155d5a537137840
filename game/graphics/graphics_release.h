// Dropping references to graphics records: one function per kind drops one reference and forgets
// the record in its table when that was the last (a record in no table, id 0xFFFFFFFF, is deleted
// at once; a null record is ignored), and the release of all nine tables. Game fiber only.
#pragma once

#include "game/graphics/graphics_records.h"

void ReleaseTexture(GameTexture* texture);         // FUN_001c11d0
void ReleaseMaterial(MaterialResource* material);  // FUN_001bc810
void ReleaseModel(RigidModelData* model);          // FUN_001bd1b0
void ReleaseRigidModel(RigidModel* model);         // FUN_001c14d8
void ReleaseSkin(Skin* skin);                      // FUN_001c1cb0
void ReleaseBlendSkin(BlendSkin* skin);            // FUN_001c1770
void ReleaseMesh(RigidModel* mesh);                // FUN_001c1ed0
void ReleaseLod(Lod* lod);                         // FUN_001bf8b0
void ReleaseSky(Sky* sky);                         // FUN_001c0680

// Every record of the nine tables and their rings deleted: skies first, textures last (users
// before what they use). FUN_001a2348.
void ReleaseGraphicsResources();
