// The source that feeds a HUD group's data file, as the load queue delivers it, to the HUD's items.
// Game fiber only.
#pragma once

#include <stddef.h>

#include "game/loading/section_reader.h"
#include "game/loading/stream.h"
#include "game/platform/module.h"

struct RendererRelatedInGameController;

// The source of a HUD group's data file (12 bytes, class table HudGroupDataSourceMethods). The
// HUD's group loader makes it with a named-file reader on reader storage 1.
struct HudGroupDataSource {
  SectionReaderInterface base;
  u32 group;                             // 0, 1 or 2
  RendererRelatedInGameController* hud;  // the controller that owns the group's items
};
static_assert(offsetof(HudGroupDataSource, group) == 4);
static_assert(offsetof(HudGroupDataSource, hud) == 8);
static_assert(sizeof(HudGroupDataSource) == 12);

HudGroupDataSource* InitHudGroupDataSource(HudGroupDataSource* source, u32 group,
                                           RendererRelatedInGameController* hud);
// Restores the sources' base table; bit 0 of `flags` frees the source.
void DestroyHudGroupDataSource(HudGroupDataSource* source, u32 flags);
// The file's bytes arrived: read through a reader over them (not owning; the bytes belong to the
// reader that loaded them). A failed load leaves the group's loading bit set.
void HudGroupDataLoaded(HudGroupDataSource* source, u32 data, u32 size, u32* insert_list);

// Clears the group's loading bit, then lets each item of the group (one for groups 0 and 1, eight
// for group 2, in the HUD's order) read its data from the stream. A group above 2 is refused with
// one line and nothing read.
void ReadHudGroupData(RendererRelatedInGameController* hud, u32 group, Stream* stream);
