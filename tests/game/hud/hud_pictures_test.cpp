// The HUD's picture banks as the loading code feeds them: a bank's section, as the load queue hands
// it on, clears the bank's loading bit and is read by the bank's panels in order (bank 0 HUD sprite
// 1, bank 1 sprite 2, bank 2 the eight picture tiles), each taking the texture and material its ids
// name; a failed load leaves the bit set; a bank the HUD does not have is refused; a bank's load of
// the picture it wants queues the picture's file on reader storage 1.
#include "game/core/heap.h"
#include "game/guest_map.h"
#include "game/hud/hud_groups.h"
#include "game/hud/hud_record.h"
#include "game/loading/hud_group_source.h"
#include "game/loading/load_failures.h"
#include "game/libc/string.h"
#include "game/loading/reader_storage.h"
#include "game/loading/section_reader.h"
#include "game/loading/stream_file.h"
#include "game/testkit/builders.h"
#include "game/testkit/graphics/graphics_kit.h"
#include "game/testkit/hud/hud_kit.h"
#include "game/testkit/qtest.h"

namespace {

constexpr u32 kSelectionBits = 0x1FFFEu;  // pictures loaded and wanted, kept by the read
constexpr u32 kTextureBase = 0x40, kMaterialBase = 0x60;

HudGroupDataSource* NewSource(u32 group, RendererRelatedInGameController* hud) {
  return InitHudGroupDataSource(static_cast<HudGroupDataSource*>(MemoryAllocate(sizeof(HudGroupDataSource))), group,
                                hud);
}

// A HUD record whose panels are fresh sprites.
RendererRelatedInGameController* NewPanelsHud() {
  auto* hud = static_cast<RendererRelatedInGameController*>(qt::ZeroedBlock(sizeof(RendererRelatedInGameController)));
  for (Sprite2D& s : hud->sprites) Sprite_Construct(&s);
  for (Sprite2D& s : hud->tiles) Sprite_Construct(&s);
  return hud;
}

// The bank's file: panel n names texture 0x40 + n and material 0x60 + n, both already held.
u32* BankFile(u32 panels) {
  auto* words = static_cast<u32*>(MemoryAllocate(8 * panels));
  for (u32 n = 0; n < panels; ++n) {
    words[2 * n] = kTextureBase + n;
    words[2 * n + 1] = kMaterialBase + n;
  }
  return words;
}

const Sprite2D* Panel(const RendererRelatedInGameController* hud, u32 bank, u32 n) {
  return bank < 2 ? &hud->sprites[kHudBankPanelSprite[bank]] : &hud->tiles[n];
}

}  // namespace

QT_TEST(HudPictures, EachBanksPanelsReadTheFileInOrder) {
  for (u32 bank = 0; bank < kHudGroups; ++bank) {
    qt::EmptyGraphicsTables();
    const u32 panels = kHudGroupItems[bank];
    u32 materials[8];
    for (u32 n = 0; n < panels; ++n) {
      qt::GraphicsRecordIn(kTextureKind, kTextureBase + n, 1);
      materials[n] = qt::GraphicsRecordIn(kMaterialKind, kMaterialBase + n, 1);
    }
    RendererRelatedInGameController* hud = NewPanelsHud();
    for (u32& s : hud->pictures) s = kSelectionBits | kHudGroupLoading;
    u32* file = BankFile(panels);
    HudGroupDataSource* source = NewSource(bank, hud);
    SourceDataLoaded(&source->base, GuestAddress(file), 8 * panels, nullptr);
    for (u32 n = 0; n < panels; ++n) {
      QT_EXPECT_EQ(GuestAddress(Panel(hud, bank, n)->base.resource), materials[n]);
    }
    for (u32 b = 0; b < kHudGroups; ++b) {
      const u32 expected = b == bank ? kSelectionBits : kSelectionBits | kHudGroupLoading;
      QT_EXPECT_EQ(hud->pictures[b], expected);
    }
    QT_EXPECT_TRUE(hud->sprites[0].base.resource == nullptr);
  }
}

// A bank whose file is missing stops loading (nothing waits for it for ever), its panels empty, and
// the failure is kept with its state word for the screens that show it.
QT_TEST(HudPictures, AFailedLoadEndsTheBanksLoadingAsAFailure) {
  RendererRelatedInGameController* hud = NewPanelsHud();
  hud->pictures[1] = kHudGroupLoading;
  HudGroupDataSource* source = NewSource(1, hud);
  SourceDataFailed(&source->base, 0, 0, nullptr);
  QT_EXPECT_EQ(hud->pictures[1], 0u);
  QT_EXPECT_TRUE(hud->sprites[2].base.resource == nullptr);
  QT_EXPECT_TRUE(TakeLoadFailure(&hud->pictures[1]) == LoadFailure::kEnded);
  QT_EXPECT_TRUE(TakeLoadFailure(&hud->pictures[0]) == LoadFailure::kNone);
}

QT_TEST(HudPictures, ABankTheHudDoesNotHaveIsRefused) {
  RendererRelatedInGameController* hud = NewPanelsHud();
  u32* file = BankFile(1);
  HudGroupDataSource* source = NewSource(3, hud);
  const u32 lines = qt::Calls("orve_system_kputs");
  SourceDataLoaded(&source->base, GuestAddress(file), 8, nullptr);
  QT_EXPECT_EQ(qt::Calls("orve_system_kputs"), lines + 1);
  QT_EXPECT_TRUE(HudGroupStateWord(hud, 3) == nullptr);
  QT_EXPECT_TRUE(HudGroupItem(hud, 2, 8) == nullptr);
  QT_EXPECT_TRUE(HudGroupItem(hud, 0, 1) == nullptr);
}

QT_TEST(HudPictures, DestroyRestoresTheSourcesBaseTable) {
  RendererRelatedInGameController* hud = NewPanelsHud();
  HudGroupDataSource source;
  InitHudGroupDataSource(&source, 2, hud);
  QT_EXPECT_EQ(source.base.table, qr::guest::kHudGroupDataSourceMethods);
  DestroySource(&source.base, 2);
  QT_EXPECT_EQ(source.base.table, qr::guest::kSectionReaderInterfaceMethods);
}

// The picture wanted is loaded by its path (the data image's texts, the language folder, the
// HUD's picture name for gallery pictures 9 and 10); the one loaded is not loaded again; a picture
// past its bank's names stands loaded with nothing queued, one whose name the data image lacks
// fails as a missing file does (nothing queued, not loading, its failure kept with the bank's word
// for the screens that ask); without a storage the bank stays empty and the next load tries again.
QT_TEST(HudPictures, LoadQueuesTheWantedPicturesFile) {
  struct Case {
    const char* label;
    u32 bank, loaded, wanted;
    const char* path;  // null: nothing queued
    bool loading;
  };
  const Case cases[] = {{"bank 0", 0, 1, 0, "Pics\\English\\Panel.psm", true},
                        {"bank 1 by area", 1, 25, 3, "Pics\\English\\Area3.psm", true},
                        {"bank 2 by id", 2, 12, 11, "Lang\\Pic11.psm", true},
                        {"bank 2 picture 0 in the language's folder", 2, 12, 0, "Lang\\Pic0\\English.psm", true},
                        {"bank 2 gallery picture", 2, 12, 10, "Gal09.psm", true},
                        {"the picture loaded", 2, 5, 5, nullptr, false},
                        {"past bank 2's names", 2, 12, 40, nullptr, false},
                        {"past bank 1's names", 1, 25, 26, nullptr, false},
                        {"a name the data image lacks", 2, 12, 4, nullptr, false}};
  InitStreamSystem(9);
  ReaderStorage* storage = InitReadersStorage(1);
  QT_ASSERT_TRUE(storage != nullptr);
  qt::UsePictureTexts();
  qr::guest::PictureNames()[4] = 0;
  for (const Case& c : cases) {
    RendererRelatedInGameController* hud = NewPanelsHud();
    CopyToString(&hud->picture_name, "Gal09");
    hud->pictures[c.bank] = (c.wanted << 9) | (c.loaded << 1);
    const u32 before = storage->count;
    RendererRelatedInGameController::LoadPicture(hud, c.bank, 0);
    const bool queued = storage->count == before + 1;
    if (queued != (c.path != nullptr)) QT_FAIL(c.label);
    // Queued or not, the bank names the picture wanted as loaded.
    const u32 expected = (c.wanted << 9) | (c.wanted << 1) | (c.loading ? kHudGroupLoading : 0u);
    if (hud->pictures[c.bank] != expected) QT_FAIL(c.label);
    const bool unnamed = c.bank == 2 && c.wanted == 4;
    const LoadFailure kept = TakeLoadFailure(&hud->pictures[c.bank]);
    if ((kept == LoadFailure::kEnded) != unnamed) QT_FAIL(c.label);
    if (!queued) continue;
    const u32 last = (storage->head + storage->count - 1) % storage->capacity;
    const auto* reader = GuestPointer<const SubSectionsReader>(GuestPointer<const u32>(storage->ring)[last]);
    if (strcmp(TextOf(&reader->name), c.path) != 0) QT_FAIL(c.label);
    const auto* source = reinterpret_cast<const HudGroupDataSource*>(reader->base.source);
    QT_EXPECT_TRUE(source->group == c.bank && source->hud == hud);
  }
  RendererRelatedInGameController* hud = NewPanelsHud();
  qr::guest::GameReadersStorages()[1] = 0;
  hud->pictures[2] = (5u << 9) | (12u << 1);
  RendererRelatedInGameController::LoadPicture(hud, 2, 0);
  QT_EXPECT_EQ(hud->pictures[2], (5u << 9) | (12u << 1));
}
