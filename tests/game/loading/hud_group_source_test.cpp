// The HUD group data source: a group's data file, as the load queue hands it on, clears the group's
// loading bit and is read by the group's items in order; a failed load leaves the bit set.
#include "game/core/heap.h"
#include "game/guest_map.h"
#include "game/hud/hud_groups.h"
#include "game/loading/hud_group_source.h"
#include "game/loading/section_reader.h"
#include "game/testkit/loading/hud_kit.h"
#include "game/testkit/qtest.h"

namespace {

constexpr u32 kSelectionBits = 0x1FFFEu;  // selections loaded and wanted, kept by the read

HudGroupDataSource* NewSource(u32 group, RendererRelatedInGameController* hud) {
  return InitHudGroupDataSource(static_cast<HudGroupDataSource*>(MemoryAllocate(sizeof(HudGroupDataSource))), group,
                                hud);
}

// One word per item: item n of the group reads word n.
u32* GroupFile(u32 items) {
  auto* words = static_cast<u32*>(MemoryAllocate(4 * items));
  for (u32 n = 0; n < items; ++n) words[n] = 0xA0 + n;
  return words;
}

}  // namespace

QT_TEST(HudGroupDataSource, EachGroupsItemsReadTheFileInOrder) {
  for (u32 group = 0; group < kHudGroups; ++group) {
    qt::ClearCalls();
    RendererRelatedInGameController* hud = qt::NewKitHud();
    qt::KitHud* kit = qt::KitHudOf(hud);
    for (u32& s : kit->state) s = kSelectionBits | kHudGroupLoading;
    const u32 items = kHudGroupItems[group];
    u32* file = GroupFile(items);
    HudGroupDataSource* source = NewSource(group, hud);
    SourceDataLoaded(&source->base, GuestAddress(file), 4 * items, nullptr);
    QT_ASSERT_EQ(qt::Calls("HudItemReadData"), items);
    for (u32 n = 0; n < items; ++n) {
      QT_EXPECT_EQ(qt::CallArg("HudItemReadData", n, 0), GuestAddress(&kit->items[qt::KitHudItemIndex(group, n)]));
      QT_EXPECT_EQ(qt::CallArg("HudItemReadData", n, 2), 0xA0u + n);
    }
    for (u32 g = 0; g < kHudGroups; ++g) {
      const u32 expected = g == group ? kSelectionBits : kSelectionBits | kHudGroupLoading;
      QT_EXPECT_EQ(kit->state[g], expected);
    }
  }
}

QT_TEST(HudGroupDataSource, AFailedLoadLeavesTheGroupLoading) {
  RendererRelatedInGameController* hud = qt::NewKitHud();
  qt::KitHudOf(hud)->state[1] = kHudGroupLoading;
  HudGroupDataSource* source = NewSource(1, hud);
  SourceDataFailed(&source->base, 0, 0, nullptr);
  QT_EXPECT_EQ(qt::KitHudOf(hud)->state[1], kHudGroupLoading);
  QT_EXPECT_EQ(qt::Calls("HudItemReadData"), 0u);
}

QT_TEST(HudGroupDataSource, AGroupTheHudDoesNotHaveIsRefused) {
  RendererRelatedInGameController* hud = qt::NewKitHud();
  u32* file = GroupFile(1);
  HudGroupDataSource* source = NewSource(3, hud);
  const u32 lines = qt::Calls("orve_system_kputs");
  SourceDataLoaded(&source->base, GuestAddress(file), 4, nullptr);
  QT_EXPECT_EQ(qt::Calls("HudItemReadData"), 0u);
  QT_EXPECT_EQ(qt::Calls("orve_system_kputs"), lines + 1);
}

QT_TEST(HudGroupDataSource, DestroyRestoresTheSourcesBaseTable) {
  RendererRelatedInGameController* hud = qt::NewKitHud();
  HudGroupDataSource source;
  InitHudGroupDataSource(&source, 2, hud);
  QT_EXPECT_EQ(source.base.table, qr::guest::kHudGroupDataSourceMethods);
  DestroySource(&source.base, 2);
  QT_EXPECT_EQ(source.base.table, qr::guest::kSectionReaderInterfaceMethods);
}
