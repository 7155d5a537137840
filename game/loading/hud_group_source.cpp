#include "game/loading/hud_group_source.h"

#include "game/core/class_table.h"
#include "game/guest_map.h"
#include "game/hud/hud_groups.h"
#include "game/loading/binary_reader.h"
#include "game/loading/load_failures.h"
#include "game/platform/imports.h"

namespace {
constexpr u32 kDataAlignment = 64;
}  // namespace

HudGroupDataSource* InitHudGroupDataSource(HudGroupDataSource* source, u32 group,
                                           RendererRelatedInGameController* hud) {
  source->base.table = qr::guest::kHudGroupDataSourceMethods;
  source->group = group;
  source->hud = hud;
  return source;
}

void DestroyHudGroupDataSource(HudGroupDataSource* source, u32 flags) {
  SectionReaderInterface_dtor(&source->base, flags);
}

void HudGroupDataLoaded(HudGroupDataSource* source, u32 data, u32 size, u32*) {
  BinaryReader reader;
  CreateBinReader(&reader, GuestPointer<void>(data), size, 0, kDataAlignment);
  ReadHudGroupData(source->hud, source->group, AsStream(&reader));
  DeleteBinaryReader(&reader, 2);
}

void ReadHudGroupData(RendererRelatedInGameController* hud, u32 group, Stream* stream) {
  if (group >= kHudGroups) {
    orve_system_kputs(
        GuestAddress("[quillrun] HUD: a data file for a group the HUD does not have\n"));
    return;
  }
  if (u32* state = HudGroupStateWord(hud, group); state != nullptr) *state &= ~kHudGroupLoading;
  // Every item reads what the stream holds, as the game's reader does; a file that does not hold
  // each item's records whole is said once, and the panels that did read are shown.
  u32 damaged = 0;
  for (u32 n = 0; n < kHudGroupItems[group]; ++n) {
    HudItem* item = HudGroupItem(hud, group, n);
    if (item != nullptr && !HudItemReadData(item, stream)) ++damaged;
  }
  if (damaged != 0) {
    ReportLoadFailure(nullptr, FileBeingRead(1),
                      "the picture's file is damaged or cut short: some of its panels are not read",
                      LoadFailure::kNone);
  }
}

namespace {
// The group's file is missing: the group stops loading (its items keep what they had), and the
// failure is kept with its state word for the screens that wait for it.
void HudGroupDataFailed(HudGroupDataSource* source, u32, u32, u32*) {
  u32* state = HudGroupStateWord(source->hud, source->group);
  ReportLoadFailure(state, FileBeingRead(1),
                    "the picture's file is not on the disc or cannot be read", LoadFailure::kEnded);
  if (state != nullptr) *state &= ~kHudGroupLoading;
}
const ClassTableSlot kHudGroupDataSourceSlots[] = {
    QR_SLOT_METHOD(source_slot::kDestroy, 0, &DestroyHudGroupDataSource),
    QR_SLOT_METHOD(source_slot::kDataLoaded, 0, &HudGroupDataLoaded),
    QR_SLOT_METHOD(source_slot::kDataFailed, 0, &HudGroupDataFailed),
};
}  // namespace
QR_CLASS_TABLE(HudGroupDataSource, qr::guest::kHudGroupDataSourceMethods, kHudGroupDataSourceSlots);
