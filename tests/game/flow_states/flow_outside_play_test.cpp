// The flow's states outside play stepped frame by frame on the product's controller: the start-up
// with its one-time work and the HUD's particles, the pause's way back, the gallery's pictures,
// the game-over pictures, the credits' voice lines, the fade before a restart, the restart in place
// or by loading, and the controller's draw.
#include "game/animation/ogi_node.h"
#include "game/camera/follow_camera_rig.h"
#include "game/character/coop_link.h"
#include "game/cutscenes/cutscene_skip_state.h"
#include "game/flow/flow_states.h"
#include "game/flow/game_progress.h"
#include "game/flow/save_manager.h"
#include "game/flow/save_record.h"
#include "game/frontend/credits_roll.h"
#include "game/frontend/front_end_pages.h"
#include "game/frontend/global_resources.h"
#include "game/frontend/menu_page.h"
#include "game/graphics/materials.h"
#include "game/guest_map.h"
#include "game/hud/hud_groups.h"
#include "game/hud/hud_record.h"
#include "game/hud/hud_statics.h"
#include "game/hud/widget.h"
#include "game/hud/widget_controller.h"
#include "game/instances/context_lists.h"
#include "game/instances/creation_helper.h"
#include "game/instances/instance_context.h"
#include "game/instances/placement_store.h"
#include "game/instances/reference.h"
#include "game/libc/string.h"
#include "game/loading/binary_reader.h"
#include "game/loading/chunk_loader.h"
#include "game/loading/chunk_streaming.h"
#include "game/loading/load_failures.h"
#include "game/loading/music_bank.h"
#include "game/loading/reader_storage.h"
#include "game/loading/section_reader.h"
#include "game/loading/stream_file.h"
#include "game/objects/playable_character_context.h"
#include "game/render/renderer.h"
#include "game/sound/character_input.h"
#include "game/sound/music.h"
#include "game/sound/sound_groups.h"
#include "game/testkit/animation/animation_kit.h"
#include "game/testkit/builders.h"
#include "game/testkit/flow/controller_kit.h"
#include "game/testkit/heap_census.h"
#include "game/testkit/hud/hud_kit.h"
#include "game/testkit/instances/instances_kit.h"
#include "game/testkit/objects/character_kit.h"
#include "game/testkit/objects/object_kit.h"
#include "game/testkit/objects/resources_kit.h"
#include "game/testkit/qtest.h"
#include "game/testkit/script/title_kit.h"
#include "game/testkit/sound/sound_kit.h"
#include "game/testkit/streaming/streaming_kit.h"
#include "game/testkit/text2d/text_kit.h"
#include "game/text2d/text_queue.h"
#include "game/vehicles/vehicle_base.h"

namespace {

namespace gc = game_controller;
namespace gs = game_state;

constexpr s32 kSecond = 9000;
constexpr u32 kButton(u32 bit) { return 1u << bit; }

RendererRelatedInGameController* Hud(const qt::KitController& k) { return ControllerHud(k.controller); }
u32 Wanted(const qt::KitController& k) { return (ControllerField<u32>(k.controller, gc::kPictureSlot2) >> 9) & 0xFFu; }
u32 GroupState(const qt::KitController& k, u32 layout) {
  auto* widgets = &Hud(k)->controller;
  const s32 g = WidgetController::IndexOf(widgets, HudLayout(k.controller, layout));
  return g >= 0 && widgets->heads[g] != 0 ? WidgetState(GuestPointer<const Widget>(widgets->heads[g])) : widget_state::kNew;
}
bool Coming(const qt::KitController& k, u32 layout) {
  const u32 s = GroupState(k, layout);
  return s == widget_state::kAppearing || s == widget_state::kShown;
}
const char* PictureName(const qt::KitController& k) { return TextOf(&Hud(k)->picture_name); }
u32& Roll(const qt::KitController& k) { return ControllerField<u32>(k.controller, 20784); }

// The gallery of pictures `first` to `last` under the base name "Gal", as the pause menu asks.
void SetGallery(qt::KitController& k, u32 first, u32 last) {
  CopyToString(&ControllerField<GameString>(k.controller, 100), "Gal");
  ControllerField<u32>(k.controller, gc::kFlags) = (first << 5) | (last << 13) | (first << 21);
}

}  // namespace

// Starting: the start-up picture (0) first; its first fully shown frame does the one-time work
// (the save manager made, the front end's pages in the HUD's slots, picture bank 0 asked for) and
// requests nothing; WaitingForPad comes on the frame after, with the HUD's particles made on that
// frame.
QT_TEST(FlowOutsidePlay, StartingWorksOnceThenWaitsForThePad) {
  qt::KitController k = qt::NewController();
  qr::guest::SaveManager() = 0;
  InitStreamSystem(9);
  QT_ASSERT_TRUE(InitReadersStorage(1) != nullptr);
  qt::UsePictureTexts();
  RendererRelatedInGameController* hud = Hud(k);
  ControllerField<u32>(k.controller, gc::kPictureSlot2) |= 7u << 9;
  hud->pictures[0] |= 0xFFu << 9;  // a stale picture wanted in bank 0
  // A failure an earlier picture left is forgotten; the loading layout (42), next to the start-up
  // layout (41), gets a group of its own without the picture's.
  ReportLoadFailure(HudGroupStateWord(hud, 2), "Pics\\Old.psm", "missing", LoadFailure::kEnded);
  QT_ASSERT_TRUE(qt::OwnLayoutGroups(k, {42}, qt::PictureGroupMask(k)));
  qt::Enter(k, gs::kStarting);
  QT_EXPECT_EQ(Wanted(k), 0u);
  QT_EXPECT_EQ(hud->pages[page_slot_index::kMainMenu], 0u);
  qt::LoadWantedPicture(k);
  QT_ASSERT_TRUE(qt::RunToShownPicture(k, kSecond / 10, 40));
  QT_EXPECT_TRUE(Coming(k, 41));
  QT_EXPECT_FALSE(Coming(k, 42));
  QT_EXPECT_EQ(qt::Requested(k), gs::kNoState);
  QT_EXPECT_TRUE(qr::guest::SaveManager() != 0);
  QT_ASSERT_NE(hud->pages[page_slot_index::kMainMenu], 0u);
  QT_EXPECT_EQ(GuestPointer<const MenuPage>(hud->pages[page_slot_index::kMainMenu])->table,
               qr::guest::kMainMenuPageMethods);
  // Picture bank 0 asked for without waiting: picture 0 wanted and loading, its file queued.
  QT_EXPECT_EQ(hud->pictures[0] & 0x1FFFFu, kHudGroupLoading);
  const auto* storage = GuestPointer<const ReaderStorage>(qr::guest::GameReadersStorages()[1]);
  bool queued = false;
  for (u32 i = 0; i < storage->count; ++i) {
    const u32 at = GuestPointer<const u32>(storage->ring)[(storage->head + i) % storage->capacity];
    queued = queued || strcmp(TextOf(&GuestPointer<const SubSectionsReader>(at)->name), "Pics\\English\\Panel.psm") == 0;
  }
  QT_EXPECT_TRUE(queued);
  QT_EXPECT_TRUE(hud->emitters[0].sprite == nullptr);
  qt::Frame(k, kSecond / 10);
  QT_EXPECT_EQ(qt::Requested(k), gs::kWaitingForPad);
  // The particles: every emitter on the particle sprite with its counts and tracks.
  for (u32 e = 0; e < kHudEmitters; ++e) QT_EXPECT_TRUE(hud->emitters[e].sprite == &hud->particle_sprite);
  QT_EXPECT_EQ(hud->emitters[0].lifetime, 0.5f);
  QT_EXPECT_EQ(hud->emitters[7].origin_y, 0.04f);
  QT_EXPECT_TRUE(hud->emitters[0].rotation_track == reinterpret_cast<const KeyTrack2D*>(&hud->particle_tracks[2]));
  QT_EXPECT_TRUE(hud->emitters[3].rotation_track == reinterpret_cast<const KeyTrack2D*>(&hud->particle_tracks[3]));
  const RadialEmitter2D& sparkle = hud->sparkle.emitter;
  QT_EXPECT_TRUE(sparkle.base.sprite == &hud->particle_sprite);
  QT_EXPECT_EQ(sparkle.base.size_x, 0.052f);
  QT_EXPECT_EQ(sparkle.green, 1.0f);
  QT_EXPECT_EQ(hud->sparkle.base.duration, 1.6f);
  QT_ASSERT_TRUE(hud->particle_tracks[1].keys != 0);
  QT_EXPECT_EQ(GuestPointer<const f32>(hud->particle_tracks[1].keys)[6], 1.25f);  // size key 3
  QT_EXPECT_EQ(GuestPointer<const f32>(hud->particle_tracks[3].keys)[1], 6.2831855f);
  qt::Frame(k, 1);
  QT_EXPECT_EQ(qt::Current(k), gs::kWaitingForPad);
}

// The start-up work reads the music bank ("Zorbi6\Music") and the voice bank of the speech
// language's folder under "Zorbi6\" (German, language 1: not English, language 0). The disc (the
// test's host side) holds the banks' headers, whose second words (the interleave) are 0x1234,
// 0x5678 and, for English, 0x9ABC.
QT_TEST(FlowOutsidePlay, TheStartUpReadsItsSoundBanks) {
  qt::KitController k = qt::NewController();
  qr::guest::SaveManager() = 0;
  QT_ASSERT_EQ(InitStreamSystem(9), 0);
  QT_ASSERT_TRUE(InitReadersStorage(1) != nullptr);
  qt::UsePictureTexts();
  auto* folders = static_cast<u32*>(qt::ZeroedBlock(8));  // after the kit's one language, English
  folders[0] = qt::HeapText("English");
  folders[1] = qt::HeapText("German");
  qr::guest::LanguageFolders() = GuestAddress(folders);
  qr::guest::GlobalLanguagesAmount() = 2;
  qr::guest::CurrentLanguageIndex() = 1;
  qt::Enter(k, gs::kStarting);
  qt::LoadWantedPicture(k);
  QT_ASSERT_TRUE(qt::RunToShownPicture(k, kSecond / 10, 40));
  const auto* music = reinterpret_cast<const MusicBank*>(qr::guest::MusicBank());
  const auto* voice = reinterpret_cast<const MusicBank*>(qr::guest::VoiceBank());
  QT_ASSERT_TRUE(music->header != 0 && voice->header != 0);
  QT_EXPECT_EQ(GuestPointer<const u32>(music->header)[1], 0x1234u);
  QT_EXPECT_EQ(GuestPointer<const u32>(voice->header)[1], 0x5678u);
  qr::guest::LanguageFolders() = 0;
  qr::guest::GlobalLanguagesAmount() = 0;
  qr::guest::CurrentLanguageIndex() = 0;
}

// The start-up work reads the text language's two text banks from the disc ("Lang\Code\English.txt"
// and "Lang\AgentLab\English.txt", the test's host side): each bank's reader stands in the
// controller's word of that bank, its text cut at the line ends.
QT_TEST(FlowOutsidePlay, TheStartUpReadsItsTexts) {
  qt::KitController k = qt::NewController();
  qr::guest::SaveManager() = 0;
  QT_ASSERT_EQ(InitStreamSystem(9), 0);
  QT_ASSERT_TRUE(InitReadersStorage(1) != nullptr);
  qt::UsePictureTexts();
  auto* banks = reinterpret_cast<u32*>(k.controller);
  banks[0] = 0;
  banks[1] = 0;
  qt::Enter(k, gs::kStarting);
  qt::LoadWantedPicture(k);
  QT_ASSERT_TRUE(qt::RunToShownPicture(k, kSecond / 10, 40));
  const char* const first[2] = {"Code line", "Agent line"};
  for (u32 bank = 0; bank < 2; ++bank) {
    QT_ASSERT_NE(banks[bank], 0u);
    const auto* reader = GuestPointer<const BinaryReader>(banks[bank]);
    QT_ASSERT_NE(reader->start, 0u);
    QT_EXPECT_EQ(strcmp(GuestPointer<const char>(reader->start), first[bank]), 0);
  }
}

// The start-up work reads the HUD's icon sprites, 6 to 45, from "StartUp\Icons.psm" (the test's
// host side: records of a texture and a material id, 100 on, all held in the emptied tables): sprite 6 takes the
// first record's material, 45 the 40th; sprite 5 and the picture tile after the sprites take none.
// What it read goes back to the heap: the block the icon file (72 KiB) was read into and the text
// of the voice bank's folder ("Zorbi6\" and the kit's one speech language, English); the reader
// itself, a record of the work's own, is not the heap's to free.
QT_TEST(FlowOutsidePlay, TheStartUpReadsItsIcons) {
  qt::KitController k = qt::NewController();
  qr::guest::SaveManager() = 0;
  QT_ASSERT_EQ(InitStreamSystem(9), 0);
  QT_ASSERT_TRUE(InitReadersStorage(1) != nullptr);
  qt::EmptyGraphicsTables();
  qt::UsePictureTexts();  // the picture names and the one language, English
  MaterialResource* held[41];
  for (u32 n = 0; n < 41; ++n) held[n] = qt::HeldPage(100 + n);
  RendererRelatedInGameController* hud = ControllerHud(k.controller);
  MaterialResource* const before5 = hud->sprites[5].base.resource;
  MaterialResource* const before_tile = hud->tiles[0].base.resource;
  static u32 file[72 * 1024 / 4];  // the icon file as the disc holds it, zeros after its records
  for (u32 n = 0; n < 82; ++n) file[n] = 100 + n / 2;
  static const char kFolder[] = "Zorbi6\\English";
  qt::Enter(k, gs::kStarting);
  qt::LoadWantedPicture(k);
  const u32 refused = qr_heap_refused_frees;
  QT_ASSERT_TRUE(qt::RunToShownPicture(k, kSecond / 10, 40));
  for (u32 n = 6; n < kHudSprites; ++n) QT_EXPECT_TRUE(hud->sprites[n].base.resource == held[n - 6]);
  QT_EXPECT_TRUE(hud->sprites[5].base.resource == before5);
  QT_EXPECT_TRUE(hud->tiles[0].base.resource == before_tile);
  QT_EXPECT_EQ(qt::HeapItemsHolding(file, sizeof(file)), 0u);
  QT_EXPECT_EQ(qt::HeapItemsHolding(kFolder, sizeof(kFolder)), 0u);
  QT_EXPECT_EQ(qr_heap_refused_frees, refused);
}

// Gallery: pictures below 10 get a leading "0"; the wanted id takes turns between 9 and 10;
// button 5 steps on, and on the last picture (or with button 4) goes back to the pause menu.
QT_TEST(FlowOutsidePlay, GalleryStepsThroughItsPictures) {
  qt::KitController k = qt::NewController();
  SetGallery(k, 9, 10);
  StateWord(k.controller) |= 9ull << state_word::kPausePageShift;
  qt::Enter(k, gs::kGallery);
  QT_EXPECT_EQ(strcmp(PictureName(k), "Gal09"), 0);
  QT_EXPECT_EQ(Wanted(k), 9u);
  qt::LoadWantedPicture(k);
  QT_ASSERT_TRUE(qt::RunToShownPicture(k, kSecond / 10, 40));
  qt::Frame(k, 10);
  QT_EXPECT_EQ(qt::Requested(k), gs::kNoState);
  qt::HoldButtons(k, kButton(5));
  qt::Frame(k, 10);
  QT_EXPECT_EQ(strcmp(PictureName(k), "Gal10"), 0);
  QT_EXPECT_EQ(Wanted(k), 10u);  // the loaded id was 9
  QT_EXPECT_EQ(qt::Requested(k), gs::kNoState);
  qt::HoldButtons(k, 0);
  // The old picture fades out and is released (the slot back at its empty picture, 12) before the
  // new one loads.
  auto loaded = [&k] { return (ControllerField<u32>(k.controller, gc::kPictureSlot2) >> 1) & 0xFFu; };
  for (u32 i = 0; i < 20 && loaded() != 12; ++i) qt::Frame(k, kSecond / 10);
  QT_EXPECT_EQ(loaded(), 12u);
  qt::LoadWantedPicture(k);
  QT_ASSERT_TRUE(qt::RunToShownPicture(k, kSecond / 10, 40));
  qt::HoldButtons(k, kButton(5));
  qt::Frame(k, 10);
  QT_EXPECT_EQ(qt::Requested(k), gs::kPaused);  // the last picture
  QT_EXPECT_TRUE(Coming(k, 21));                // pause page 9's layout

  // Button 4 leaves at once, before the last picture.
  qt::KitController b = qt::NewController();
  SetGallery(b, 1, 5);
  qt::Enter(b, gs::kGallery);
  QT_EXPECT_EQ(strcmp(PictureName(b), "Gal01"), 0);
  qt::LoadWantedPicture(b);
  QT_ASSERT_TRUE(qt::RunToShownPicture(b, kSecond / 10, 40));
  // The layout of every group but the first (43) goes as it leaves: given a group of its own.
  const u64 picture_groups = HudLayout(b.controller, 26) | HudLayout(b.controller, 40) | HudLayout(b.controller, 41);
  u32 own = 0;
  for (u32 g = 1; g < 64 && own == 0; ++g) {
    if (((picture_groups >> g) & 1u) == 0 && Hud(b)->controller.heads[g] != 0) own = g;
  }
  QT_ASSERT_NE(own, 0u);
  ControllerField<u64>(b.controller, gc::kLayouts + 8 * 43) = 1ull << own;
  ShowGroups(b.controller, 1ull << own, 0.0f);
  qt::Frame(b, 10);
  QT_EXPECT_TRUE(Coming(b, 43));
  qt::HoldButtons(b, kButton(4));
  qt::Frame(b, 10);
  QT_EXPECT_EQ(qt::Requested(b), gs::kPaused);
  QT_EXPECT_FALSE(Coming(b, 43));
}

// The picture states show their picture through their own layout (the gallery 26, game over 27,
// the credits 41) and not through a neighbouring one; game over and the credits pause the world on
// their first frame, the gallery (entered from the pause) leaves it as it is. The layouts get
// groups of their own (the kit's layout table shares groups between neighbours): 26 and 27 the
// picture's group and one more each, 25, 28 and 42 one each, the fade 40 and the layout of every
// group but the first (43) one each.
QT_TEST(FlowOutsidePlay, PictureStatesAndTheirLayouts) {
  struct Case {
    u32 state, layout, run_after;
  };
  static const Case cases[] = {{gs::kGallery, 26, 1}, {gs::kGameOver, 27, 2}, {gs::kCredits, 41, 2}};
  constexpr u32 kOwnLayouts[] = {25, 26, 27, 28, 40, 42, 43};
  for (const Case& c : cases) {
    qt::KitController k = qt::NewController();
    SetGallery(k, 1, 2);
    auto* widgets = &Hud(k)->controller;
    const s32 picture = WidgetController::IndexOf(widgets, HudLayout(k.controller, 41));
    QT_ASSERT_TRUE(picture >= 0);
    u32 own[64] = {};
    u32 n = 0;
    for (u32 g = 1; g < 64 && n < 7; ++g) {
      if (static_cast<s32>(g) != picture && widgets->heads[g] != 0) {
        const u32 layout = kOwnLayouts[n++];
        own[layout] = g;
        u64 mask = 1ull << g;
        if (layout == 26 || layout == 27) mask |= 1ull << picture;
        ControllerField<u64>(k.controller, gc::kLayouts + 8 * layout) = mask;
      }
    }
    QT_ASSERT_EQ(n, 7u);
    own[41] = static_cast<u32>(picture);
    auto coming = [&k, &own](u32 layout) {
      const u32 head = Hud(k)->controller.heads[own[layout]];
      const u32 s = WidgetState(GuestPointer<const Widget>(head));
      return s == widget_state::kAppearing || s == widget_state::kShown;
    };
    u32& mode = ControllerProgress(k.controller)->state;
    mode = (mode & ~0xFF00u) | (1u << 8) | (6u << 12);  // game over's picture 4
    qr::guest::GameState() = 1;
    qt::Enter(k, c.state);
    QT_EXPECT_EQ(qr::guest::GameState(), c.run_after);
    for (u32 i = 0; i < 40 && !coming(c.layout); ++i) {
      qt::LoadWantedPicture(k);  // as the picture loads finish
      qt::Frame(k, kSecond / 10);
    }
    const char* label = c.state == gs::kGallery ? "gallery" : c.state == gs::kGameOver ? "game over" : "credits";
    if (!coming(c.layout) || !coming(41) || !coming(40)) QT_FAIL(label);
    const u32 others[] = {c.layout - 1, c.layout + 1, 43};
    for (u32 other : others) {
      if (other != 40 && other != 41 && coming(other)) QT_FAIL(label);
    }
    if (c.state == gs::kCredits) Roll(k) = 0;  // the roll the credits made is not read here
  }
}

// ShowPictureScreen frame by frame (state 23 has no handler), over layouts of their own: the fade
// 40, every group but the first three 43 and the caller's layout 26, each one group, and 42 and 44
// one shown group each that nothing touches; the picture element is the first of layout 41's
// group. A loading slot waits; an empty one (loaded 12) asks
// for the wanted picture without waiting for it (the file queued, the slot loading); another
// picture wanted fades out a shown element and releases a hidden one; the wanted picture hidden
// fades in with 40 and 26 over 0.5 s; coming or going waits; fully shown answers true with the
// marker kept, or the step counter when it was 0. Any other answer leaves the marker 0.
QT_TEST(FlowOutsidePlay, PictureScreenFrameByFrame) {
  enum : u32 { kNothing, kLoads, kFadesOut, kReleases, kFadesIn };
  struct Case {
    const char* label;
    u32 loaded, wanted;
    bool loading;
    u32 element, marker;
    bool answer;
    u32 effect;
  };
  using namespace widget_state;
  static const Case cases[] = {
      {"loading", 5, 5, true, kShown, 99, false, kNothing},
      {"empty: the load starts", 12, 5, false, kHidden, 99, false, kLoads},
      {"another, shown: fade out", 5, 6, false, kShown, 0, false, kFadesOut},
      {"another, hidden: released", 5, 6, false, kHidden, 0, false, kReleases},
      {"another, new: released", 5, 6, false, kNew, 0, false, kReleases},
      {"another, appearing: wait", 5, 6, false, kAppearing, 0, false, kNothing},
      {"another, disappearing: wait", 5, 6, false, kDisappearing, 0, false, kNothing},
      {"this one, hidden: fade in", 5, 5, false, kHidden, 0, false, kFadesIn},
      {"this one, new: fade in", 5, 5, false, kNew, 0, false, kFadesIn},
      {"this one, appearing: wait", 5, 5, false, kAppearing, 99, false, kNothing},
      {"this one, disappearing: wait", 5, 5, false, kDisappearing, 99, false, kNothing},
      {"this one, shown first", 5, 5, false, kShown, 0, true, kNothing},
      {"this one, shown later", 5, 5, false, kShown, 99, true, kNothing},
      {"picture 13 is no empty slot", 13, 13, false, kShown, 0, true, kNothing},
  };
  InitStreamSystem(9);
  QT_ASSERT_TRUE(InitReadersStorage(1) != nullptr);
  const auto* storage = GuestPointer<const ReaderStorage>(qr::guest::GameReadersStorages()[1]);
  for (const Case& c : cases) {
    qt::KitController k = qt::NewController();
    qt::UsePictureTexts();
    auto* widgets = &Hud(k)->controller;
    const s32 picture = WidgetController::IndexOf(widgets, HudLayout(k.controller, 41));
    QT_ASSERT_TRUE(picture >= 0);
    Widget* own[5] = {};  // of layouts 40, 43, 26, 42 and 44
    const u32 layouts[5] = {40, 43, 26, 42, 44};
    for (u32 g = 1, n = 0; g < 64 && n < 5; ++g) {
      if (static_cast<s32>(g) == picture || widgets->heads[g] == 0) continue;
      own[n] = GuestPointer<Widget>(widgets->heads[g]);
      ControllerField<u64>(k.controller, gc::kLayouts + 8 * layouts[n++]) = 1ull << g;
    }
    QT_ASSERT_TRUE(own[4] != nullptr);
    auto set = [](Widget* w, u32 state) { w->state = (w->state & ~0x1FFu) | state; };
    qt::Enter(k, 23);
    qt::Frame(k, 10);
    set(own[0], kHidden);
    set(own[1], kShown);
    set(own[2], kHidden);
    set(own[3], kShown);
    set(own[4], kShown);
    set(GuestPointer<Widget>(widgets->heads[picture]), c.element);
    u32& slot = ControllerField<u32>(k.controller, gc::kPictureSlot2);
    slot = (slot & ~0x1FFFFu) | (c.wanted << 9) | (c.loaded << 1) | (c.loading ? 1u : 0u);
    ControllerField<u32>(k.controller, gc::kMarker) = c.marker;
    const u32 queued = storage->count;
    const u32 counter = ControllerField<u32>(k.controller, gc::kStepCounter);
    if (GameController_ShowPictureScreen(k.controller, 26) != c.answer) QT_FAIL(c.label);
    const u32 marker = c.answer ? (c.marker != 0 ? c.marker : counter) : 0;
    if (ControllerField<u32>(k.controller, gc::kMarker) != marker) QT_FAIL(c.label);
    const u32 loaded = c.effect == kLoads ? c.wanted : c.effect == kReleases ? 12 : c.loaded;
    if (((slot >> 1) & 0xFFu) != loaded || ((slot >> 9) & 0xFFu) != c.wanted) QT_FAIL(c.label);
    if ((slot & 1u) != (c.loading || c.effect == kLoads ? 1u : 0u)) QT_FAIL(c.label);
    if (storage->count != queued + (c.effect == kLoads ? 1u : 0u)) QT_FAIL(c.label);
    const bool fades = c.effect == kFadesOut || c.effect == kFadesIn;
    const u32 fade = WidgetState(own[0]), rest = WidgetState(own[1]), caller = WidgetState(own[2]);
    if (fade != (fades ? kAppearing : kHidden) || (fades && own[0]->duration != 4500)) QT_FAIL(c.label);
    if (rest != (fades ? kDisappearing : kShown) || (fades && own[1]->duration != 4500)) QT_FAIL(c.label);
    const bool shows = c.effect == kFadesIn;
    if (caller != (shows ? kAppearing : kHidden) || (shows && own[2]->duration != 4500)) QT_FAIL(c.label);
    if (WidgetState(own[3]) != kShown || WidgetState(own[4]) != kShown) QT_FAIL(c.label);
  }
}

// The gallery's picture names: a leading "0" up to 9, then two or three digits; the wanted id is
// 10 after a loaded 9, else 9.
QT_TEST(FlowOutsidePlay, GalleryPictureNames) {
  struct Case {
    u32 number;
    const char* name;
    u32 loaded, wanted;
  };
  static const Case cases[] = {{1, "Gal01", 9, 10},   {9, "Gal09", 12, 9},    {10, "Gal10", 10, 9},
                               {99, "Gal99", 8, 9},   {100, "Gal100", 9, 10}, {123, "Gal123", 0, 9}, {198, "Gal198", 12, 9},
                               {255, "Gal255", 9, 10}};
  for (const Case& c : cases) {
    qt::KitController k = qt::NewController();
    SetGallery(k, c.number, c.number);
    u32& slot = ControllerField<u32>(k.controller, gc::kPictureSlot2);
    slot = (slot & ~(0xFFu << 1)) | (c.loaded << 1);
    qt::Enter(k, gs::kGallery);
    if (strcmp(PictureName(k), c.name) != 0) QT_FAIL(c.name);
    if (Wanted(k) != c.wanted) QT_FAIL(c.name);
  }
}

// Button 5 steps the current picture (flags bits 21-28) on by one below the last: to an odd number
// as to an even one, and up to 255.
QT_TEST(FlowOutsidePlay, GalleryStepsToTheNextNumber) {
  struct Case {
    u32 current, last;
    const char* next;
  };
  static const Case cases[] = {{2, 3, "Gal03"}, {10, 200, "Gal11"}, {254, 255, "Gal255"}};
  for (const Case& c : cases) {
    qt::KitController k = qt::NewController();
    SetGallery(k, c.current, c.last);
    qt::Enter(k, gs::kGallery);
    qt::LoadWantedPicture(k);
    if (!qt::RunToShownPicture(k, kSecond / 10, 40)) QT_FAIL(c.next);
    qt::HoldButtons(k, kButton(5));
    qt::Frame(k, 10);
    if (qt::Requested(k) != gs::kNoState) QT_FAIL(c.next);
    if (((ControllerField<u32>(k.controller, gc::kFlags) >> 21) & 0xFFu) != c.current + 1) QT_FAIL(c.next);
    if (strcmp(PictureName(k), c.next) != 0) QT_FAIL(c.next);
  }
}

// GameOver wants its picture by the main character (type 0 by the second one too); types 2, 4
// and 6 keep the picture wanted before. It never leaves by itself.
QT_TEST(FlowOutsidePlay, GameOverPictureByCharacter) {
  struct Case {
    u32 main, second, picture;
  };
  static const Case cases[] = {{0, 1, 6}, {0, 2, 5}, {1, 6, 4}, {3, 6, 8}, {5, 6, 7}, {2, 6, 30}, {4, 6, 30}, {6, 6, 30}};
  for (const Case& c : cases) {
    qt::KitController k = qt::NewController();
    u32& state = ControllerProgress(k.controller)->state;
    state = (state & ~0xFF00u) | (c.main << 8) | (c.second << 12);
    u32& slot = ControllerField<u32>(k.controller, gc::kPictureSlot2);
    slot = (slot & ~(0xFFu << 9)) | (30u << 9);
    qt::Enter(k, gs::kGameOver);
    QT_EXPECT_EQ(Wanted(k), c.picture);
    for (u32 i = 0; i < 5; ++i) qt::Frame(k, kSecond);
    QT_EXPECT_EQ(qt::Requested(k), gs::kNoState);
  }
}

namespace {

// The credits' voice lines in their order: the request word of each (the line's number in the low
// half; 0x1A in the high half: group 2, played when ready, looped).
constexpr u32 kCreditsVoiceWords[] = {0x1A003Au, 0x1A001Cu, 0x1A0088u, 0x1A001Eu, 0x1A0023u, 0x1A0025u,
                                      0x1A0029u, 0x1A0036u, 0x1A003Cu, 0x1A003Du, 0x1A001Bu};

// Line n's request, as music slot 0 keeps it waiting (every player busy): its word, both levels 1
// and its delay, 0 s for the first line and 3 s for the others.
void ExpectVoiceLineWaits(u32 n) {
  QT_EXPECT_EQ(qr::guest::MusicSlotQueued()[0], 1u);
  const auto* waiting = reinterpret_cast<const MusicRequest*>(qr::guest::QueuedMusicRequests());
  QT_EXPECT_EQ(waiting->word, kCreditsVoiceWords[n]);
  QT_EXPECT_EQ(waiting->left, 1.0f);
  QT_EXPECT_EQ(waiting->right, 1.0f);
  QT_EXPECT_EQ(waiting->fade_time, n == 0 ? 0.0f : 3.0f);
}

// Line n plays on music slot 0 (started by the credits' own sound update once the slot's player
// before it had faded out): its number, group 2, looped, at levels 1.
void ExpectVoiceLinePlays(u32 n) {
  const MusicPlayer* p = GuestPointer<const MusicPlayer>(TheSoundSystem()->playing[0]);
  QT_ASSERT_TRUE(p != nullptr);
  QT_EXPECT_EQ(p->music_id, kCreditsVoiceWords[n] & 0xFFFFu);
  QT_EXPECT_EQ((p->flags >> 6) & 7u, 2u);
  QT_EXPECT_EQ(p->flags & (kMusicLoop | kMusicAutoStart), kMusicLoop | kMusicAutoStart);
  QT_EXPECT_EQ(p->target_left, 1.0f);
  QT_EXPECT_EQ(p->target_right, 1.0f);
}

}  // namespace

// Credits: the first voice line as soon as the timer (starting at 19 s) has passed 19 s, then one
// every 19 s, at most eleven, each a request on music slot 0 (the game's sound system on the test's
// music bank, its three players busy with the level's music on slot 0 and two more on slots 1 and
// 2, so that each line waits for slot 0's player); once the roll ends (and the chunk is there)
// StartingPlay, the roll freed.
QT_TEST(FlowOutsidePlay, CreditsVoiceLinesAndEnd) {
  qt::KitController k = qt::NewController();
  QT_ASSERT_TRUE(qt::NewSoundSystem("cdrom0:\\MUSIC\\CREDITS") != nullptr);
  for (u32 slot = 0; slot < 3; ++slot) {
    const MusicRequest music{(slot + 1) | kRequestPlayWhenReady | kRequestLoop, 1.0f, 1.0f, 0.0f};
    QT_ASSERT_EQ(PlayMusicRequest(static_cast<s32>(slot), &music), 1);
  }
  CopyToString(&ControllerField<GameString>(k.controller, gc::kBottomText), "left");
  reinterpret_cast<u8*>(Hud(k))[785] = 250;  // more than the roll-up adds before the roll
  for (u32 n = 3; n < 6; ++n) Hud(k)->sprites[n].base.material = nullptr;
  qr::guest::CreditsVoiceLines() = 7;  // as a credits roll before may leave it
  qt::Enter(k, gs::kCredits);
  QT_EXPECT_EQ(qr::guest::CreditsVoiceLines(), 0);
  QT_EXPECT_EQ(Wanted(k), 11u);
  QT_EXPECT_EQ(qr::guest::CreditsVoiceTimer(), 19.0f);
  qt::LoadWantedPicture(k);
  QT_ASSERT_TRUE(qt::RunToShownPicture(k, kSecond / 10, 40));
  auto* roll = GuestPointer<CreditsRoll>(ControllerField<u32>(k.controller, 20784));
  QT_ASSERT_TRUE(roll != nullptr);
  QT_EXPECT_EQ(Hud(k)->pulse_countdown, kSecond * 15 / 100);
  // The play HUD's leftovers: the bottom text, the fruit still to add, the three icons.
  QT_EXPECT_EQ(ControllerField<GameString>(k.controller, gc::kBottomText).length, 0);
  QT_EXPECT_EQ(reinterpret_cast<const u8*>(Hud(k))[785], 0u);
  for (u32 n = 3; n < 6; ++n) {
    QT_EXPECT_TRUE(Hud(k)->sprites[n].base.material == Platform::Graphics::FlatMaterial());
  }
  // A roll of 600 lines runs for minutes.
  const u32 bytes = 600 * 2 + 1;
  char* text = reinterpret_cast<char*>(qt::NewBlock(bytes));
  for (u32 i = 0; i < 600; ++i) {
    text[2 * i] = 'x';
    text[2 * i + 1] = '\n';
  }
  roll->table = GuestAddress(CreditsRoll::SplitLines(roll, text));
  qt::Frame(k, kSecond / 10);
  QT_EXPECT_EQ(qr::guest::CreditsVoiceLines(), 0);
  qt::Frame(k, kSecond / 10);
  QT_EXPECT_EQ(qr::guest::CreditsVoiceLines(), 1);
  QT_EXPECT_EQ(qr::guest::CreditsVoiceTimer(), 0.0f);
  ExpectVoiceLineWaits(0);
  // The timer counts while at most 19 s: the next line on the frame after it passed 19 s.
  for (u32 n = 1; n < 11; ++n) {
    for (u32 s = 0; s < 20; ++s) qt::Frame(k, kSecond);
    QT_EXPECT_EQ(qr::guest::CreditsVoiceLines(), static_cast<s32>(n));
    ExpectVoiceLinePlays(n - 1);
    qt::Frame(k, kSecond);
    QT_EXPECT_EQ(qr::guest::CreditsVoiceLines(), static_cast<s32>(n + 1));
    ExpectVoiceLineWaits(n);
  }
  for (u32 s = 0; s < 40; ++s) qt::Frame(k, kSecond);
  QT_EXPECT_EQ(qr::guest::CreditsVoiceLines(), 11);
  ExpectVoiceLinePlays(10);
  QT_EXPECT_EQ(qt::Requested(k), gs::kNoState);
  // Ended: no chunk was asked for (no post-credits name), so StartingPlay at once.
  roll->lines &= ~kCreditsCountMask;
  const u32 items = qt::HeapItemsInUse();  // the roll and its line table among them
  for (u32 i = 0; i < 20 && qt::Requested(k) == gs::kNoState; ++i) qt::Frame(k, kSecond);
  QT_EXPECT_EQ(qt::Requested(k), gs::kStartingPlay);
  QT_EXPECT_EQ(ControllerField<u32>(k.controller, 20784), 0u);
  QT_EXPECT_EQ(qt::HeapItemsInUse(), items - 2);  // both freed
}

// The credits roll the file "Language\\Credits\\" + the speech language's folder + ".txt" of the
// disc: German's three lines (the test's host side puts the file there) and not English's one; the
// path is not kept.
QT_TEST(FlowOutsidePlay, TheCreditsRollTheSpeechLanguagesFile) {
  QT_ASSERT_EQ(InitStreamSystem(9), 0);
  QT_ASSERT_TRUE(InitReadersStorage(1) != nullptr);
  auto* folders = static_cast<u32*>(qt::ZeroedBlock(8));
  const char* names[] = {"English", "German"};
  for (u32 i = 0; i < 2; ++i) {
    char* text = static_cast<char*>(qt::ZeroedBlock(8));
    memcpy(text, names[i], strlen(names[i]));
    folders[i] = GuestAddress(text);
  }
  qr::guest::LanguageFolders() = GuestAddress(folders);
  qr::guest::GlobalLanguagesAmount() = 2;
  qr::guest::CurrentLanguageIndex() = 1;
  qt::KitController k = qt::NewController();
  // A bottom text left from play: emptying it needs no new text.
  CopyToString(&ControllerField<GameString>(k.controller, gc::kBottomText), "left");
  qt::Enter(k, gs::kCredits);
  qt::LoadWantedPicture(k);
  const u32 items = qt::HeapItemsInUse();
  QT_ASSERT_TRUE(qt::RunToShownPicture(k, kSecond / 10, 40));
  auto* roll = GuestPointer<CreditsRoll>(Roll(k));
  QT_ASSERT_TRUE(roll != nullptr);
  QT_EXPECT_EQ(CreditsLineCount(roll), 3u);
  QT_ASSERT_TRUE(roll->table != 0);
  QT_EXPECT_EQ(strcmp(GuestPointer<const char>(GuestPointer<const u32>(roll->table)[2]), "Dritte"), 0);
  // The roll (with its file and line table) is all the start keeps: the path it was read by is freed.
  CreditsRoll::Destroy(roll, 3);
  Roll(k) = 0;
  QT_EXPECT_EQ(qt::HeapItemsInUse(), items);
  qr::guest::LanguageFolders() = 0;
  qr::guest::GlobalLanguagesAmount() = 0;
  qr::guest::CurrentLanguageIndex() = 0;
}

// The credits' first shown frame names the chunk after them (the post-credits path) as the start
// chunk, unloads every chunk and queues that one as the focus; once the roll has ended they wait for
// it, with its links only under flag bit 1. Without a chunk after them nothing is unloaded, and
// once the roll has ended play goes on at once (with a chunk manager there is no chunk to wait for).
QT_TEST(FlowOutsidePlay, TheCreditsQueueTheChunkAfterThem) {
  struct Case {
    const char* label;
    const char* after;
    u32 flags;
    bool link;
    u32 request;
  };
  static const Case cases[] = {{"no chunk after", "", 0, false, gs::kStartingPlay},
                               {"a chunk after", "post", 0, false, gs::kStartingPlay},
                               {"its links wait under flag bit 1", "post", 2, true, gs::kNoState},
                               {"flag bit 0 alone leaves the links", "post", 1, true, gs::kStartingPlay}};
  for (const Case& c : cases) {
    qt::KitController k = qt::NewController();
    qt::UseKitSubLoaderOps();
    ChunkLoadingManager* manager = qt::NewStreamingManager(c.link ? 1 : 0);
    qt::NewLoader(manager, "old", 0);
    CopyToString(PostCreditsChunkPath(), c.after);
    qt::Enter(k, gs::kCredits);
    ControllerField<u32>(k.controller, gc::kFlags) = c.flags;
    qt::LoadWantedPicture(k);
    if (!qt::RunToShownPicture(k, kSecond / 10, 40)) QT_FAIL(c.label);
    GameProgress* progress = ControllerProgress(k.controller);
    const bool named = c.after[0] != 0;
    const char* start = progress->start_chunk.length != 0 ? TextOf(&progress->start_chunk) : "";
    if (strcmp(start, c.after) != 0) QT_FAIL(c.label);
    GameString old = qt::KitName("old");
    if ((FindChunkLoader(manager, &old) == nullptr) != named) QT_FAIL(c.label);
    ChunkLoader* loader = named ? FindChunkLoader(manager, &progress->start_chunk) : nullptr;
    if (named && (loader == nullptr || manager->focus_loader != loader)) QT_FAIL(c.label);
    if (loader != nullptr && (loader->flags & 0xFFu) != 0) QT_FAIL(c.label);  // queued at depth 0
    if (loader != nullptr) {
      loader->rm2->base.state = chunk_layout::kLoaded;
      loader->sm2->base.state = chunk_layout::kLoaded;
      if (c.link) qt::Link(loader, "beyond", 0);
    }
    for (u32 i = 0; i < 4 && qt::Requested(k) == gs::kNoState; ++i) qt::Frame(k, 20 * kSecond);
    if (qt::Requested(k) != c.request) QT_FAIL(c.label);
    if (c.request == gs::kNoState) Roll(k) = 0;
  }
  CopyToString(PostCreditsChunkPath(), "");
}

// FadingOut: the world paused, every group hidden, the fade colours 0 and 8, the fade layout over
// 0.5 s and the sound's fade of 0.5 s; Restarting once the fade stands shown.
QT_TEST(FlowOutsidePlay, FadeThenRestart) {
  qt::KitController k = qt::NewController();
  qr::guest::Colors()[0] = 0x80102030u;
  qr::guest::Colors()[8] = 0x80405060u;
  qr::guest::GameState() = 1;
  qr::guest::GroupFadeTime() = 0.0f;
  ShowLayout(k.controller, 35, 0.0f);
  qt::Enter(k, gs::kFadingOut);
  QT_EXPECT_TRUE(Coming(k, 40));
  QT_EXPECT_FALSE(Coming(k, 35));
  QT_EXPECT_EQ(qr::guest::GameState(), 2u);
  QT_EXPECT_EQ(qr::guest::GroupFadeTime(), 0.5f);
  QT_EXPECT_EQ(ControllerField<u32>(k.controller, gc::kSecondFadeColour), 0x80102030u);
  QT_EXPECT_EQ(ControllerField<u32>(k.controller, gc::kFadeColour), 0x80405060u);
  QT_EXPECT_EQ(qt::Requested(k), gs::kNoState);
  u32 frames = 0;
  while (qt::Requested(k) == gs::kNoState && frames < 20) {
    qt::Frame(k, kSecond / 10);
    ++frames;
  }
  QT_EXPECT_EQ(qt::Requested(k), gs::kRestarting);
  QT_EXPECT_GE(frames, 5u);
}

// Restarting: kind 2 always loads (the description's chunk, lives 5, the options taken afresh);
// kind 3 restarts in place with no chunk named or with its chunk loaded, else loads; a checkpoint
// the restart restores names the chunk to start in.
QT_TEST(FlowOutsidePlay, RestartInPlaceOnlyWhenLoaded) {
  struct Case {
    const char* label;
    u32 kind;
    const char* chunk;
    const char* checkpoint;  // the chunk a quick checkpoint that holds a place names; null: none holds
    u32 next;
    const char* start;  // the start chunk after
  };
  static const Case cases[] = {{"a saved level", 2, "Old", nullptr, gs::kLoadingLevel, "Desc"},
                               {"no chunk named", 3, "", nullptr, gs::kStartingPlay, ""},
                               {"a chunk not loaded", 3, "Lost", nullptr, gs::kLoadingLevel, "Lost"},
                               {"the checkpoint's chunk", 3, "Lost", "Cp", gs::kLoadingLevel, "Cp"}};
  for (const Case& c : cases) {
    qt::KitController k = qt::NewController();
    auto* d = reinterpret_cast<SaveController*>(k.controller + kSaveControllerOffset);
    CopyToString(&d->chunk_name, "Desc");
    d->summary = ~0u;
    d->options = 0x7FFFu;  // the areas, kept
    qr::guest::WidescreenOn() = 1;
    qr::guest::SoundOutputMode() = 2;
    GameProgress* progress = ControllerProgress(k.controller);
    CopyToString(&progress->start_chunk, c.chunk);
    if (c.checkpoint != nullptr) {
      Checkpoint* cp = progress->quick_checkpoint;
      QT_ASSERT_TRUE(cp != nullptr);
      cp->mark.word = kCheckpointHolds | (6u << 6) | (6u << 10);  // no characters to place
      CopyToString(&cp->mark.chunk_name, c.checkpoint);
    }
    SetStateField(k.controller, state_word::kEntryKindShift, 0xFu, c.kind);
    qt::Enter(k, gs::kRestarting);
    if (qt::Requested(k) != c.next) QT_FAIL(c.label);
    const char* start = progress->start_chunk.length != 0 ? TextOf(&progress->start_chunk) : "";
    if (strcmp(start, c.start) != 0) QT_FAIL(c.label);
    if (c.kind == 2) {
      QT_EXPECT_EQ(d->summary, ~0x7Au);  // the lives 5, the rest kept
      QT_EXPECT_EQ(d->options, 0x57FFFu);  // widescreen (bit 16), output mode 2 (bits 17-20)
    }
  }
}

// Restarting (its handler called alone, so that the kit's loader stays for it) restarts in place,
// the game reset with the world paused, only when the named chunk is loaded (a chunk waiting to
// be unloaded still counts); a name of one character is a name.
QT_TEST(FlowOutsidePlay, RestartingInPlaceNeedsItsChunkLoaded) {
  struct Case {
    const char* label;
    const char* chunk;
    u32 state;  // of both sides
    u32 next, run_state;
  };
  static const Case cases[] = {{"loaded", "lvl", chunk_layout::kLoaded, gs::kStartingPlay, 2},
                               {"waiting to unload", "lvl", chunk_layout::kWaitingToUnload, gs::kStartingPlay, 2},
                               {"a one-character name, loading", "l", 0, gs::kLoadingLevel, 1}};
  for (const Case& c : cases) {
    qt::KitController k = qt::NewController();
    qt::UseKitSubLoaderOps();
    ChunkLoadingManager* manager = qt::NewStreamingManager(0);
    ChunkLoader* loader = qt::NewLoader(manager, c.chunk, 0);
    if (c.state != 0) {
      loader->rm2->base.state = c.state;
      loader->sm2->base.state = c.state;
    }
    CopyToString(&ControllerProgress(k.controller)->start_chunk, c.chunk);
    SetStateField(k.controller, state_word::kEntryKindShift, 0xFu, 3);
    qr::guest::GameState() = 1;
    if (GameController_Restarting(k.controller) != c.next) QT_FAIL(c.label);
    if (qr::guest::GameState() != c.run_state) QT_FAIL(c.label);
  }
}

// The controller's draw: the title's hint only after 50 steps in the title, nothing of the states
// while a movie plays; the HUD's text line in every case.
QT_TEST(FlowOutsidePlay, DrawShowsTheTitleHintAfterFiftySteps) {
  qt::KitController k = qt::NewController();
  Renderer* r = qt::NewRecord<Renderer>();
  TextQueueConstruct(&r->texts);
  ControllerField<u32>(k.controller, gc::kRendererObject) = GuestAddress(r);
  u32* table = reinterpret_cast<u32*>(qt::NewBlock(4 * 71));
  char* hint = reinterpret_cast<char*>(qt::NewBlock(8));
  memcpy(hint, "Start", 6);
  table[70] = GuestAddress(hint);
  qr::guest::CurrentTextTable() = GuestAddress(table);
  qr::guest::TextLineCount() = 71;
  qr::guest::GameMovieController() = 0;
  qt::Enter(k, gs::kTitle);
  const u32 font = GuestAddress(k.controller + gc::kFont);
  for (u32 i = 0; i < 50; ++i) qt::Frame(k, 10);
  GameController_Draw(k.controller, 0);
  QT_EXPECT_TRUE(TextQueueFind(&r->texts, static_cast<s32>(font)) == nullptr);
  qt::Frame(k, 10);
  GameController_Draw(k.controller, 1);
  QT_EXPECT_TRUE(TextQueueFind(&r->texts, static_cast<s32>(font)) == nullptr);
  GameController_Draw(k.controller, 0);
  TextGroup* g = TextQueueFind(&r->texts, static_cast<s32>(font));
  QT_ASSERT_TRUE(g != nullptr);
  QT_EXPECT_EQ(g->count, 1);
  QT_EXPECT_EQ(r->text_flags, 34u);
  // Past the game's texts nothing is queued (and nothing is read past the table).
  qr::guest::TextLineCount() = 70;
  TextQueueConstruct(&r->texts);
  GameController_Draw(k.controller, 0);
  QT_EXPECT_TRUE(TextQueueFind(&r->texts, static_cast<s32>(font)) == nullptr);
  // Each character present runs its ride's per-frame step, except while a movie plays.
  qt::KitCharacter hero = qt::NewKitCharacter(1);
  qt::PutCharacterInSlot(k.controller, 1, hero.instance);
  u8* ride = qt::NewKitRide(5);
  *reinterpret_cast<u32*>(hero.agent + 184) = GuestAddress(ride);
  qt::ClearCalls();
  GameController_Draw(k.controller, 1);
  QT_EXPECT_EQ(qt::Calls("RideStep"), 0u);
  GameController_Draw(k.controller, 0);
  QT_ASSERT_EQ(qt::Calls("RideStep"), 1u);
  QT_EXPECT_EQ(qt::CallArg("RideStep", 0, 0), u64{GuestAddress(ride)});
  // Without a renderer the draw does nothing.
  ControllerField<u32>(k.controller, gc::kRendererObject) = 0;
  GameController_Draw(k.controller, 0);
  QT_EXPECT_EQ(qt::Calls("RideStep"), 1u);
}

namespace {
u32 g_part_ended = 0;
// The part's end (class slot 2) leaves its word +20 changed, as a part that ends may.
void EndPart(void* part, u32 how) {
  g_part_ended = how;
  *reinterpret_cast<u32*>(static_cast<u8*>(part) + 20) = 0xFFFF0000u;
}
}  // namespace

// A cutscene holds the main character (its agent's and controls' hold bits, its part reset unless
// the part's word +28 has bit 21, the kept bits carried over) in Playing; its end in Watching
// releases it with the part ended and reset (again unless bit 21) and asks for StartingPlay; an end
// in any other state still releases it, without the reset, and reports 0. Bits 6-13 of the part's
// word +20 read before the end come back after it (0xABCD's are 0x2BC0); the word +28 is left as
// it was. A character without a part record (its agent's +16 0) is held and released with no
// reset.
QT_TEST(FlowOutsidePlay, CutscenesHoldAndReleaseThePlayer) {
  struct Case {
    const char* label;
    u32 end_in, part_flags;
    u32 answer, request;
    bool hold_resets, release_resets;
    u32 ended, word20;
    bool no_part = false;
  };
  static const Case cases[] = {
      {"ended in Watching", gs::kWatching, 0, 1, gs::kStartingPlay, true, true, 3, 0xFFFF2BC0u},
      {"ended in play", gs::kPlaying, 0, 0, gs::kWatching, true, false, 0, 0xABCDu},
      {"bit 21: no reset", gs::kWatching, 1u << 21, 1, gs::kStartingPlay, false, false, 0, 0xABCDu},
      {"bit 22 resets", gs::kWatching, 1u << 22, 1, gs::kStartingPlay, true, true, 3, 0xFFFF2BC0u},
      {"bits 20 and 23 reset", gs::kWatching, (1u << 20) | (1u << 23), 1, gs::kStartingPlay, true, true, 3,
       0xFFFF2BC0u},
      {"no part record: no reset", gs::kWatching, 0, 1, gs::kStartingPlay, false, false, 0, 0xABCDu,
       true},
  };
  for (const Case& c : cases) {
    qt::KitController k = qt::NewController();
    ControllerField<u32>(k.controller, gc::kModeWord) = (6u << 12) | (1u << 8);  // main type 1, no partner
    qt::KitCharacter hero = qt::NewKitCharacter(1);
    ModelNode* model = qt::GiveSlotAnimation(GetGameNode_(&hero.instance->nodes, 1), 8);
    qt::PutCharacterInSlot(k.controller, 1, hero.instance);
    u8* part = qt::NewBlock(32);
    *reinterpret_cast<u32*>(part + 12) = qt::ClassTable::New(3).Entry(16, &EndPart).address();
    *reinterpret_cast<u32*>(part + 20) = 0xABCDu;
    *reinterpret_cast<u32*>(part + 28) = c.part_flags;
    *reinterpret_cast<u32*>(hero.agent + 16) = c.no_part ? 0u : GuestAddress(part);
    *reinterpret_cast<f32*>(hero.agent + 224) = 5.0f;
    // A hold that took address 0 for a part record would read its flags from guest word 28, whose
    // bit 21 the kit's pattern of the lowest page sets: the word is cleared for the case (any
    // record's flags without bit 21 reset) and set back after it.
    u32& low_flags = *GuestPointer<u32>(28);
    const u32 low_before = low_flags;
    if (c.no_part) low_flags = 0;
    g_part_ended = 0;
    qt::ClearCalls();
    qt::Enter(k, gs::kPlaying);
    QT_EXPECT_EQ(GameController_StartCutscene(k.controller, 900), 1u);
    QT_EXPECT_EQ(qt::Requested(k), gs::kWatching);
    QT_EXPECT_EQ(*reinterpret_cast<u32*>(hero.agent + 28) & 1u, 1u);
    QT_EXPECT_EQ(*reinterpret_cast<u32*>(reinterpret_cast<u8*>(hero.controls) + 48) & 1u, 1u);
    QT_EXPECT_EQ(*reinterpret_cast<f32*>(hero.agent + 224), 0.0f);
    QT_EXPECT_EQ(*reinterpret_cast<f32*>(hero.agent + 236), 1.0f);
    // Each full reset on foot starts slot 8's animation.
    if ((model->animator != 0) != c.hold_resets) QT_FAIL(c.label);
    if (*reinterpret_cast<u32*>(part + 28) != c.part_flags) QT_FAIL(c.label);
    model->model = 0;  // so that a second reset gives the model and an animator again
    model->animator = 0;
    if (c.end_in == gs::kWatching) qt::Frame(k, 10);
    QT_EXPECT_EQ(qt::Current(k), c.end_in);
    QT_EXPECT_EQ(GameController_EndCutscene(k.controller, 900), c.answer);
    QT_EXPECT_EQ(qt::Requested(k), c.request);
    QT_EXPECT_EQ(*reinterpret_cast<u32*>(hero.agent + 28) & 1u, 0u);
    QT_EXPECT_EQ(*reinterpret_cast<u32*>(reinterpret_cast<u8*>(hero.controls) + 48) & 1u, 0u);
    if ((model->animator != 0) != c.release_resets) QT_FAIL(c.label);
    if (g_part_ended != c.ended) QT_FAIL(c.label);
    if (*reinterpret_cast<u32*>(part + 20) != c.word20) QT_FAIL(c.label);
    if (*reinterpret_cast<u32*>(part + 28) != c.part_flags) QT_FAIL(c.label);
    low_flags = low_before;
  }
  // On the title only the framing flag and layout.
  qt::KitController t = qt::NewController();
  qt::Enter(t, gs::kTitle);
  QT_EXPECT_EQ(GameController_StartCutscene(t.controller, 900), 1u);
  QT_EXPECT_EQ(qt::Requested(t), gs::kNoState);
  QT_EXPECT_EQ(ControllerField<u32>(t.controller, gc::kFlags) & 1u, 1u);
  QT_EXPECT_EQ(GameController_EndCutscene(t.controller, 900), 1u);
  QT_EXPECT_EQ(ControllerField<u32>(t.controller, gc::kFlags) & 1u, 0u);
  // With no main character (type 6) nothing is held: not the low guest words an agent of 0 would
  // give (the kit checks the lowest page), nor a character whose reference sits in the word after
  // the six slots.
  qt::KitController n = qt::NewController();
  ControllerField<u32>(n.controller, gc::kModeWord) = (6u << 12) | (6u << 8);
  qt::Enter(n, gs::kPlaying);
  const qt::KitCharacter past = qt::NewKitCharacter(1);
  qt::PutCharacterInSlot(n.controller, 6, past.instance);
  QT_EXPECT_EQ(GameController_StartCutscene(n.controller, 900), 1u);
  QT_EXPECT_EQ(*reinterpret_cast<u32*>(past.agent + 28) & 1u, 0u);
  QT_EXPECT_EQ(*reinterpret_cast<u32*>(reinterpret_cast<u8*>(past.controls) + 48) & 1u, 0u);
}

// Releasing the player (here by a cutscene's end outside Watching) clears bit 19 of the instance
// word +4 of every character present but type 4's.
QT_TEST(FlowOutsidePlay, ReleasingThePlayerClearsBit19ButForType4) {
  qt::KitController k = qt::NewController();
  ControllerField<u32>(k.controller, gc::kModeWord) = (6u << 12) | (1u << 8);
  InstanceContext* characters[6] = {};
  for (u32 type = 0; type < 6; ++type) {
    characters[type] = qt::NewKitCharacter(type).instance;
    qt::PutCharacterInSlot(k.controller, type, characters[type]);
    characters[type]->flags |= 1u << 19;
  }
  qt::Enter(k, gs::kPlaying);
  QT_EXPECT_EQ(GameController_EndCutscene(k.controller, 900), 0u);
  for (u32 type = 0; type < 6; ++type) {
    if (((characters[type]->flags >> 19) & 1u) != (type == 4 ? 1u : 0u)) QT_FAIL("bit 19");
  }
}

// The title's first frame stills every character present (no pad input, movement at rest), resets
// the progress (no main character) and gives the title character (type 4) the pad and the player's
// name; without one, the first character from type 0 in the played chunk's focus (here no chunk:
// type 0) takes them. Types 1, 3 and 5 stand by in both; the follow camera of one standing by
// (type 5, neither main nor second before) is let go: its camera instance put to sleep.
QT_TEST(FlowOutsidePlay, TheTitleTakesItsCharacter) {
  struct Case {
    const char* label;
    bool title_character;
    u32 player;  // the type with the pad after
  };
  static const Case cases[] = {{"the title character", true, 4}, {"none: the first in focus", false, 0}};
  for (const Case& c : cases) {
    qt::KitController k = qt::NewController();
    ControllerField<u32>(k.controller, gc::kModeWord) = (6u << 12) | (1u << 8);  // main type 1
    const u32 types[] = {0, 1, 3, 4, 5};
    qt::KitCharacter characters[6] = {};
    for (u32 type : types) {
      if (type == 4 && !c.title_character) continue;
      characters[type] = qt::NewKitCharacter(type);
      qt::PutCharacterInSlot(k.controller, type, characters[type].instance);
      qt::FieldAt<u32>(characters[type].controls, 24) = 0x5A5Au;  // a pad input read
      *reinterpret_cast<f32*>(characters[type].agent + 224) = 5.0f;
      *reinterpret_cast<f32*>(characters[type].agent + 236) = 0.0f;
    }
    const qt::KitCameras cameras = qt::AddKitCameras(k.controller, characters[5].instance);
    QT_ASSERT_EQ(cameras.camera->flags & kContextDormant, 0u);
    qr::guest::PlayerContextRef() = 0;
    qt::Enter(k, gs::kTitle);
    const u32 pad = ControllerField<u32>(k.controller, gc::kPad);
    QT_ASSERT_TRUE(pad != 0);
    if ((cameras.camera->flags & kContextDormant) == 0) QT_FAIL(c.label);
    for (u32 type : types) {
      if (characters[type].instance == nullptr) continue;
      const u32 input = qt::FieldAt<u32>(characters[type].controls, 24);
      if (input != (type == c.player ? pad : 0u)) QT_FAIL(c.label);
      if (*reinterpret_cast<f32*>(characters[type].agent + 224) != 0.0f) QT_FAIL(c.label);
      if (*reinterpret_cast<f32*>(characters[type].agent + 236) != 1.0f) QT_FAIL(c.label);
    }
    const auto* player = GuestPointer<ReferenceRecord*>(qr::guest::kPlayerContextRef);
    if (HolderTarget(player) != characters[c.player].instance) QT_FAIL(c.label);
    if (((ControllerProgress(k.controller)->state >> 8) & 15u) != c.player) QT_FAIL(c.label);
  }
}

namespace {

// Layout 0 (the cutscene framing) and layout 40 (the skip's fade) get a HUD group with widgets each,
// the fade coming, as does a third group in neither (layout 1's, the framing's neighbour), and the
// framing too when `framing`; answers the three groups.
struct FramingGroups {
  u32 framing, fade, other;
};
FramingGroups ShowFramingAndFade(qt::KitController& k, bool framing) {
  u32 own[3] = {};
  u32 n = 0;
  for (u32 g = 1; g < 64 && n < 3; ++g) {
    if (Hud(k)->controller.heads[g] != 0) own[n++] = g;
  }
  QT_EXPECT_EQ(n, 3u);  // the kit's HUD has far more
  ControllerField<u64>(k.controller, gc::kLayouts) = 1ull << own[0];
  ControllerField<u64>(k.controller, gc::kLayouts + 8 * 40) = 1ull << own[1];
  ControllerField<u64>(k.controller, gc::kLayouts + 8 * 1) = 1ull << own[2];
  ShowGroups(k.controller, (framing ? 1ull << own[0] : 0) | (1ull << own[1]) | (1ull << own[2]), 0.0f);
  return FramingGroups{own[0], own[1], own[2]};
}
bool GroupComing(const qt::KitController& k, u32 g) {
  const u32 s = WidgetState(GuestPointer<const Widget>(Hud(k)->controller.heads[g]));
  return s == widget_state::kAppearing || s == widget_state::kShown;
}
// A group comes or goes for good: no stay after which it would leave (or come back) by itself.
bool ForGood(const qt::KitController& k, u32 g) {
  return GuestPointer<const Widget>(Hud(k)->controller.heads[g])->stay == 0;
}

// A character of `type` in its slot, its controls' word +24 0x77777777 (no byte of it 0), its
// motion (5, 5, 5, 5) and the word after it 0x77.
qt::KitCharacter MovingCharacter(u8* controller, u32 type) {
  qt::KitCharacter c = qt::NewKitCharacter(type);
  qt::PutCharacterInSlot(controller, type, c.instance);
  *reinterpret_cast<u32*>(reinterpret_cast<u8*>(c.controls) + 24) = 0x77777777u;
  for (u32 i = 0; i < 4; ++i) *reinterpret_cast<f32*>(c.agent + 224 + 4 * i) = 5.0f;
  CharacterInputOf(GuestAddress(c.agent))->mask = 0x77u;
  return c;
}
// Whether the character stands held still (controls' word +24 0, motion (0, 0, 0, 1)), else as
// MovingCharacter left it.
bool Stilled(const qt::KitCharacter& c, bool still) {
  const f32* motion = reinterpret_cast<const f32*>(c.agent + 224);
  const u32 controls = *reinterpret_cast<const u32*>(reinterpret_cast<const u8*>(c.controls) + 24);
  if (!still) return controls == 0x77777777u && motion[0] == 5.0f && motion[1] == 5.0f && motion[2] == 5.0f && motion[3] == 5.0f;
  return controls == 0 && motion[0] == 0.0f && motion[1] == 0.0f && motion[2] == 0.0f && motion[3] == 1.0f;
}

}  // namespace

// A cutscene starts on the title with its framing only (flag bit 0 set, bit 3 cleared, layout 0
// shown for good); in play with all of it: Watching asked for, the main (type 1) and the second character
// (type 5) held still but no other (type 2), the bottom text emptied, every other group hidden and
// the sounds lowered to the cutscene volumes. In any other state nothing, answering 0.
QT_TEST(FlowOutsidePlay, CutsceneStartsByState) {
  struct Case {
    const char* label;
    u32 state, answer, request, flags;
    bool framing, in_play;
  };
  static const Case cases[] = {
      {"title", gs::kTitle, 1, gs::kNoState, 0x101u, true, false},
      {"play", gs::kPlaying, 1, gs::kWatching, 0x101u, true, true},
      {"watching", gs::kWatching, 0, gs::kNoState, 0x108u, false, false},
  };
  for (const Case& c : cases) {
    qt::KitController k = qt::NewController();
    ControllerField<u32>(k.controller, gc::kModeWord) = (5u << 12) | (1u << 8);
    qt::Enter(k, c.state);
    // Placed after the state's first frame, which runs the characters' own steps.
    const qt::KitCharacter hero = MovingCharacter(k.controller, 1);
    const qt::KitCharacter mate = MovingCharacter(k.controller, 5);
    const qt::KitCharacter other = MovingCharacter(k.controller, 2);
    const FramingGroups g = ShowFramingAndFade(k, false);
    CopyToString(&ControllerField<GameString>(k.controller, gc::kBottomText), "Hi");
    ControllerField<u32>(k.controller, gc::kFlags) = 0x108u;
    qr::guest::CutsceneVolumeMode() = 0;
    const u32 before = qt::Requested(k);
    QT_EXPECT_EQ(before, gs::kNoState);
    if (GameController_StartCutscene(k.controller, 900) != c.answer) QT_FAIL(c.label);
    if (qt::Requested(k) != c.request) QT_FAIL(c.label);
    if (ControllerField<u32>(k.controller, gc::kFlags) != c.flags) QT_FAIL(c.label);
    if (GroupComing(k, g.framing) != c.framing || GroupComing(k, g.other) == c.in_play) QT_FAIL(c.label);
    if (!ForGood(k, g.framing) || !ForGood(k, g.other)) QT_FAIL(c.label);
    if (strcmp(TextOf(&ControllerField<GameString>(k.controller, gc::kBottomText)), c.in_play ? "" : "Hi") != 0)
      QT_FAIL(c.label);
    if (qr::guest::CutsceneVolumeMode() != (c.in_play ? 1 : 0)) QT_FAIL(c.label);
    if (!Stilled(hero, c.in_play) || !Stilled(mate, c.in_play) || !Stilled(other, false)) QT_FAIL(c.label);
    // The word after the motion is the second's own (the main one's part reset clears the hero's).
    if (CharacterInputOf(GuestAddress(mate.agent))->mask != 0x77u) QT_FAIL(c.label);
  }
}

// A cutscene ends on the title with its framing (flag bit 0 cleared, layout 0 hidden); in Watching
// with flag bit 3 cleared, StartingPlay asked for, the framing hidden, the sounds restored and a
// running skip ended with its fade (layout 40) hidden; in any other state only the sounds, answering
// 0. A skip outside Watching runs on.
QT_TEST(FlowOutsidePlay, CutsceneEndsByState) {
  struct Case {
    const char* label;
    u32 state;
    u8 skipping;
    u32 answer, request, flags;
    bool framing, fade;
    s32 volumes;
    u8 skipping_after;
  };
  static const Case cases[] = {
      {"title", gs::kTitle, 1, 1, gs::kNoState, 0x108u, false, true, 0, 1},
      {"watching", gs::kWatching, 0, 1, gs::kStartingPlay, 0x101u, false, true, 3, 0},
      {"watching, skipping", gs::kWatching, 1, 1, gs::kStartingPlay, 0x101u, false, false, 3, 0},
      {"play, skipping", gs::kPlaying, 1, 0, gs::kNoState, 0x109u, true, true, 3, 1},
  };
  for (const Case& c : cases) {
    qt::KitController k = qt::NewController();
    qr::guest::VideoController() = 0;
    qt::Enter(k, c.state);
    const FramingGroups g = ShowFramingAndFade(k, true);
    ControllerField<u32>(k.controller, gc::kFlags) = 0x109u;
    qr::guest::CutsceneVolumeMode() = 0;
    ResetSkipRecord();
    SkipState().skipping = c.skipping;
    QT_EXPECT_EQ(qt::Requested(k), gs::kNoState);
    if (GameController_EndCutscene(k.controller, 900) != c.answer) QT_FAIL(c.label);
    if (qt::Requested(k) != c.request) QT_FAIL(c.label);
    if (ControllerField<u32>(k.controller, gc::kFlags) != c.flags) QT_FAIL(c.label);
    if (GroupComing(k, g.framing) != c.framing || GroupComing(k, g.fade) != c.fade || !GroupComing(k, g.other)) QT_FAIL(c.label);
    if (!ForGood(k, g.framing)) QT_FAIL(c.label);
    if (qr::guest::CutsceneVolumeMode() != c.volumes) QT_FAIL(c.label);
    if (SkipState().skipping != c.skipping_after) QT_FAIL(c.label);
    ResetSkipRecord();
    SkipState().skipping = 0;
  }
}

// StartingPlay's first frame turns every character off (types 0 to 5 stilled, here 0, 1 and 5,
// their follow cameras let go: the camera put to sleep); after a load or a cutscene it turns them
// on again: the main character takes the pad, the player's name and its camera, awake. After a load
// the progress is entered first by the level-entry kind (state word bits 23-26): a saved level (2)
// and a restart (3) keep the main character (type 1) and the fruit (counters bits 0-6); a new
// level (0) clears the fruit and leaves no main character, so the first in focus takes it (type 0).
// Only then is the main character's follow camera restarted (its target's offset mix back at the
// middle, 0.5). A checkpoint that holds (its word: bit 0, the mode in bits 2-5, the main type in
// 6-9, the second's in 10-13) gives the characters: a new game at its entry checkpoint (kind 1,
// fruit cleared) takes the entry's main type, a restart (3) the quick checkpoint's.
QT_TEST(FlowOutsidePlay, StartingPlayTurnsTheCharactersOffAndOn) {
  struct Case {
    const char* label;
    u32 from, kind;
    u32 main;  // the type with the pad after, 6 none
    bool restarted;
    u32 counters;  // the counters' low seven bits after
    u32 entry_word, quick_word;  // the entry and quick checkpoints' first words, 0 not holding
  };
  constexpr u32 kOff = 6, kLoad = gs::kLoadingLevel;
  constexpr u32 kEntryMain1 = 1u | (1u << 2) | (1u << 6) | (5u << 10);  // mode 1, main 1, second 5
  constexpr u32 kQuickMain0 = 1u | (1u << 2) | (0u << 6) | (6u << 10);  // mode 1, main 0, none
  static const Case cases[] = {
      {"after the title", gs::kTitle, 2, kOff, false, 0x55, 0, 0},
      {"a saved level", kLoad, 2, 1, true, 0x55, 0, 0},
      {"a restart", kLoad, 3, 1, true, 0x55, 0, 0},
      {"a new level", kLoad, 0, 0, true, 0, 0, 0},
      {"after a cutscene", gs::kWatching, 2, 1, false, 0x55, 0, 0},
      {"a new game at its entry checkpoint", kLoad, 1, 1, true, 0, kEntryMain1, 0},
      {"a restart at the quick checkpoint", kLoad, 3, 0, true, 0x55, 0, kQuickMain0},
  };
  constexpr u32 kTypes[] = {0, 1, 5};
  for (const Case& c : cases) {
    qt::KitController k = qt::NewController();
    SetStateField(k.controller, state_word::kCurrentShift, 0x3Fu, c.from);
    SetStateField(k.controller, state_word::kEntryKindShift, 0xFu, c.kind);
    GameProgress* progress = ControllerProgress(k.controller);
    progress->state = (5u << 12) | (1u << 8);
    progress->counters = (progress->counters & ~0x7Fu) | 0x55u;
    QT_ASSERT_TRUE(progress->entry_checkpoint != nullptr && progress->quick_checkpoint != nullptr);
    // Their placements name no chunk and keep the character where it stands.
    progress->entry_checkpoint->main_place.flags = progress->quick_checkpoint->main_place.flags = kPlacementKeep;
    progress->entry_checkpoint->mark.word = c.entry_word;
    progress->quick_checkpoint->mark.word = c.quick_word;
    qt::KitCharacter characters[6];
    for (u32 type : kTypes) characters[type] = MovingCharacter(k.controller, type);
    const qt::KitCameras cameras = qt::AddKitCameras(k.controller, characters[c.main == 0 ? 0 : 1].instance);
    auto* rig = GuestPointer<FollowCameraRig>(GuestAddress(cameras.follow) + 80);
    rig->target.offset_mix = 0.75f;
    qr::guest::PlayerContextRef() = 0;
    qt::Enter(k, gs::kStartingPlay);
    QT_ASSERT_EQ(qt::Previous(k), c.from);
    const u32 pad = ControllerField<u32>(k.controller, gc::kPad);
    QT_ASSERT_TRUE(pad != 0);
    for (u32 type : kTypes) {
      const u32 input = *reinterpret_cast<const u32*>(reinterpret_cast<const u8*>(characters[type].controls) + 24);
      const f32* motion = reinterpret_cast<const f32*>(characters[type].agent + 224);
      if (input != (type == c.main ? pad : 0u)) QT_FAIL(c.label);
      if (motion[0] != 0.0f || motion[1] != 0.0f || motion[2] != 0.0f || motion[3] != 1.0f) QT_FAIL(c.label);
    }
    const auto* player = GuestPointer<ReferenceRecord*>(qr::guest::kPlayerContextRef);
    const InstanceContext* named = c.main != kOff ? characters[c.main].instance : nullptr;
    if (HolderTarget(player) != named) QT_FAIL(c.label);
    if (((cameras.camera->flags & kContextDormant) != 0) != (c.main == kOff)) QT_FAIL(c.label);
    if ((rig->target.offset_mix == 0.5f) != c.restarted) QT_FAIL(c.label);
    if ((progress->counters & 0x7Fu) != c.counters) QT_FAIL(c.label);
  }
}

// After a load whose entry leaves no main character (type 6: no character in a slot), no follow
// camera is restarted: type 6 reads no seventh slot. The word after the six slots leads to the quick
// checkpoint, whose first word is made the address of a character with the kit's cameras; a
// restart (kind 3) that finds no checkpoint holding (bit 0: an address has it clear) leaves the
// checkpoints' words as they are.
QT_TEST(FlowOutsidePlay, AnEntryWithoutAMainCharacterRestartsNoCamera) {
  qt::KitController k = qt::NewController();
  SetStateField(k.controller, state_word::kCurrentShift, 0x3Fu, gs::kLoadingLevel);
  SetStateField(k.controller, state_word::kEntryKindShift, 0xFu, 3);
  GameProgress* progress = ControllerProgress(k.controller);
  progress->state = (6u << 12) | (6u << 8) | (1u << 4);
  const qt::KitCharacter outside = qt::NewKitCharacter(1);
  const qt::KitCameras cameras = qt::AddKitCameras(k.controller, outside.instance);
  auto* rig = GuestPointer<FollowCameraRig>(GuestAddress(cameras.follow) + 80);
  rig->target.offset_mix = 0.75f;
  QT_ASSERT_TRUE(progress->quick_checkpoint != nullptr);
  progress->quick_checkpoint->mark.word = GuestAddress(outside.instance);
  qt::Enter(k, gs::kStartingPlay);
  QT_ASSERT_EQ(qt::Previous(k), gs::kLoadingLevel);
  QT_EXPECT_EQ((progress->state >> 8) & 15u, 6u);
  QT_EXPECT_EQ(rig->target.offset_mix, 0.75f);
  QT_EXPECT_EQ(progress->quick_checkpoint->mark.word, GuestAddress(outside.instance));
}

// Every frame of Playing puts the title character (type 4) to sleep, and no other character.
QT_TEST(FlowOutsidePlay, PlayingKeepsTheTitleCharacterAsleep) {
  qt::KitController k = qt::NewController();
  ControllerField<u32>(k.controller, gc::kModeWord) = (5u << 12) | (1u << 8);
  InstanceContext* characters[6] = {};
  for (u32 type = 3; type < 6; ++type) {
    characters[type] = qt::NewKitCharacter(type).instance;
    qt::PutCharacterInSlot(k.controller, type, characters[type]);
  }
  qt::Enter(k, gs::kPlaying);
  for (u32 frame = 0; frame < 2; ++frame) {
    for (u32 type = 3; type < 6; ++type) {
      if (((characters[type]->flags & kContextDormant) != 0) != (type == 4)) QT_FAIL("asleep");
      characters[type]->flags &= ~kContextDormant;
    }
    qt::Frame(k, 10);
  }
}

// StartingPlay's second frame sets the characters up by the player mode (mode word bits 4-7; the
// main character's type in bits 8-11, the second's in 12-15): mode 4 links the main character,
// leading, to the second and sends the second event 57 (delivered to its nodes of class 1); mode 3
// puts the main character on ride 1 and mode 2 on ride 3, the second seated beside it (kind 8);
// other modes nothing. Nothing after a cutscene or a movie, nor without a main character (6 and up).
// Type 6 names no second character: the word after the six slots leads to the quick checkpoint,
// whose first word is made the second character's address here, so that a seventh slot read would
// find it. A slot instance without an agent node (12) gets no link, but the event all the same.
QT_TEST(FlowOutsidePlay, StartingPlaySetsUpThePlayerMode) {
  struct Case {
    const char* label;
    u32 from, mode, main;
    bool linked;
    u32 ride;  // the main character's ride kind, 0 none
    u32 second;
    bool joins;  // the second's slot instance gets event 57
    u32 bare;    // the slot (1 or 5) holding an instance without an agent node, 0 none
  };
  static const Case cases[] = {
      {"linked", gs::kTitle, 4, 1, true, 0, 5, true, 0},
      {"ride 1", gs::kTitle, 3, 1, false, 1, 5, false, 0},
      {"ride 3", gs::kTitle, 2, 1, false, 3, 5, false, 0},
      {"mode 1", gs::kTitle, 1, 1, false, 0, 5, false, 0},
      {"mode 5", gs::kTitle, 5, 1, false, 0, 5, false, 0},
      {"after a cutscene", gs::kWatching, 4, 1, false, 0, 5, false, 0},
      {"after a movie", gs::kMovie, 3, 1, false, 0, 5, false, 0},
      {"no main character", gs::kTitle, 4, 6, false, 0, 5, false, 0},
      {"main type 8, none", gs::kTitle, 4, 8, false, 0, 5, false, 0},
      {"no second character", gs::kTitle, 4, 1, false, 0, 6, false, 0},
      {"a main without an agent node", gs::kTitle, 4, 1, false, 0, 5, true, 1},
      {"a second without an agent node", gs::kTitle, 4, 1, false, 0, 5, true, 5},
  };
  qr::guest::TimeToTicks() = 1.0f / 9000.0f;
  for (const Case& c : cases) {
    qt::KitController k = qt::NewController();
    qr::guest::VideoController() = 0;
    qt::Enter(k, c.from);
    ControllerField<u32>(k.controller, gc::kModeWord) = (c.second << 12) | (c.main << 8) | (c.mode << 4);
    qt::ObjectInstance main = qt::NewCharacter(0);
    qt::ObjectInstance second = qt::NewCharacter(0);
    InstanceContext* in_main = c.bare == 1 ? qt::NewContext(nullptr) : main.context;
    InstanceContext* in_second = c.bare == 5 ? qt::NewContext(nullptr) : second.context;
    qt::PutCharacterInSlot(k.controller, 1, in_main);
    qt::PutCharacterInSlot(k.controller, 5, in_second);
    Checkpoint* quick = ControllerProgress(k.controller)->quick_checkpoint;
    QT_ASSERT_TRUE(quick != nullptr);
    quick->mark.word = GuestAddress(second.context);
    qt::Enter(k, gs::kStartingPlay);
    QT_ASSERT_EQ(qt::Requested(k), gs::kNoState);
    qt::Frame(k, 10);
    QT_ASSERT_EQ(qt::Requested(k), gs::kPlaying);
    auto* leader = reinterpret_cast<PlayableCharacterContext*>(main.agent);
    auto* follower = reinterpret_cast<PlayableCharacterContext*>(second.agent);
    if ((leader->coop_link != nullptr) != c.linked || (follower->coop_link != nullptr) != c.linked) QT_FAIL(c.label);
    if (c.linked && (CharacterBody(follower)->requests & kPoseFollower) == 0) QT_FAIL(c.label);
    const EventCaller* joins = nullptr;  // the second's message 57 (a seat sends messages of its own)
    const InstanceContext* receivers[] = {second.context, in_second};
    for (const InstanceContext* to : receivers) {
      for (const MessageLink* m = to->pending_messages; m != nullptr; m = m->next) {
        const auto* event = static_cast<const EventCaller*>(HolderTarget(&m->event));
        if (event->message_id == 57) joins = event;
      }
    }
    if ((joins != nullptr) != c.joins) QT_FAIL(c.label);
    if (joins != nullptr && (joins->node_classes != 2u || HolderTarget(&joins->sender) != in_second))
      QT_FAIL(c.label);
    const u32 ride = *reinterpret_cast<const u32*>(reinterpret_cast<const u8*>(main.agent) + 184);
    const u32 seat = *reinterpret_cast<const u32*>(reinterpret_cast<const u8*>(second.agent) + 184);
    auto kind = [](u32 r) {
      return r != 0 ? CallClassTableAt(GuestPointer<VehicleBase>(r), VehicleBase::kTableWord,
                                       ride_slot::kGetRideKind)
                    : 0u;
    };
    if (kind(ride) != c.ride || kind(seat) != (c.ride != 0 ? 8u : 0u)) QT_FAIL(c.label);
  }
}

// Unlinking a character breaks its pair link from the leading side: given the leader, or a
// follower (its part word +28 with bit 22, a follower's pose), the whole link goes; a follower
// without that bit drops only its own side. An unlinked character, or an instance without an agent
// node, is left alone.
QT_TEST(FlowOutsidePlay, UnlinkingACharacterFromTheLeadingSide) {
  struct Case {
    const char* label;
    bool given_follower, without_bit22;
    bool leader_keeps, follower_keeps;
  };
  static const Case cases[] = {
      {"the leader", false, false, false, false},
      {"the follower", true, false, false, false},
      {"a follower without bit 22", true, true, true, false},
  };
  qr::guest::TimeToTicks() = 1.0f / 9000.0f;
  for (const Case& c : cases) {
    qt::KitController k = qt::NewController();
    qt::ObjectInstance a = qt::NewCharacter(0);
    qt::ObjectInstance b = qt::NewCharacter(0);
    auto* leader = reinterpret_cast<PlayableCharacterContext*>(a.agent);
    auto* follower = reinterpret_cast<PlayableCharacterContext*>(b.agent);
    QT_ASSERT_EQ(CharacterAgent_Link(leader, follower), 1);
    QT_ASSERT_EQ(CharacterBody(follower)->requests & (kPoseLeader | kPoseFollower), kPoseFollower);
    if (c.without_bit22) CharacterBody(follower)->requests &= ~kPoseFollower;
    GameController_UnlinkCharacter(k.controller, c.given_follower ? b.context : a.context);
    if ((leader->coop_link != nullptr) != c.leader_keeps) QT_FAIL(c.label);
    if ((follower->coop_link != nullptr) != c.follower_keeps) QT_FAIL(c.label);
  }
  qt::KitController k = qt::NewController();
  qt::ObjectInstance alone = qt::NewCharacter(0);
  GameController_UnlinkCharacter(k.controller, alone.context);
  QT_EXPECT_TRUE(reinterpret_cast<PlayableCharacterContext*>(alone.agent)->coop_link == nullptr);
  GameController_UnlinkCharacter(k.controller, qt::NewContext(nullptr));
}

// Paused leaves through Waiting once its menu stands on the exit page: the layout of every group
// but the first (43) hidden, then back to a cutscene with its framing, to the bottom text with its
// layout, else to play with Playing's HUD delay. Layouts 42, 43 and 44 get groups of their own,
// outside the pause pages' layouts and the two shown at the exit.
QT_TEST(FlowOutsidePlay, PausedReturnsThroughWaiting) {
  struct Case {
    u32 back_to, flags;
    u32 layout;  // 64: none
    s32 delay;
  };
  static const Case cases[] = {{gs::kWatching, 0, 0, 0}, {gs::kPlaying, 1, 2, 0}, {gs::kPlaying, 0, 64, 2250}};
  constexpr u32 kTouched[] = {0, 2, 12, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25};
  for (const Case& c : cases) {
    qt::KitController k = qt::NewController();
    LoadGlobalResources(k.controller);  // the pause menu with its page and input
    MenuPage::Construct(MenuExitPage(), "", 0);
    u64 touched = 0;
    for (u32 layout : kTouched) touched |= HudLayout(k.controller, layout);
    u32 own[3] = {};
    u32 n = 0;
    for (u32 g = 1; g < 64 && n < 3; ++g) {
      if (((touched >> g) & 1u) == 0 && Hud(k)->controller.heads[g] != 0) own[n++] = g;
    }
    QT_ASSERT_EQ(n, 3u);
    for (u32 i = 0; i < 3; ++i) ControllerField<u64>(k.controller, gc::kLayouts + 8 * (42 + i)) = 1ull << own[i];
    qt::Enter(k, gs::kPaused);
    qt::Frame(k, 10);
    QT_EXPECT_EQ(qt::Requested(k), gs::kNoState);  // no menu at its exit page yet
    ShowGroups(k.controller, (1ull << own[0]) | (1ull << own[1]) | (1ull << own[2]), 0.0f);
    SetStateField(k.controller, state_word::kWaitingShift, 0x3Fu, c.back_to);
    ControllerField<u32>(k.controller, gc::kFlags) = c.flags;
    ControllerField<s32>(k.controller, gc::kPlayingHudDelay) = 0;
    qt::MenuAtExitPage(k, 7804);
    qt::Frame(k, 10);
    QT_EXPECT_EQ(qt::Requested(k), gs::kWaiting);
    if (c.layout < 64) QT_EXPECT_TRUE(Coming(k, c.layout));
    QT_EXPECT_EQ(ControllerField<s32>(k.controller, gc::kPlayingHudDelay), c.delay);
    QT_EXPECT_TRUE(Coming(k, 42));
    QT_EXPECT_FALSE(Coming(k, 43));
    QT_EXPECT_TRUE(Coming(k, 44));
  }
}

// The HUD icons: an OGI's first model's first material; the flat material (no material word) for
// 0xFFFF and for an OGI whose model has no material; an id naming no OGI, or an icon past the
// three, changes nothing.
QT_TEST(FlowOutsidePlay, HudIconsFromTheirModels) {
  struct Case {
    u32 slot;
    u16 id;
    bool changes, flat;
  };
  static const Case cases[] = {{0, 0x41, true, false}, {2, 0x43, true, true}, {1, 0xFFFF, true, true},
                               {1, 0x50, false, false}, {3, 0x41, false, false}};
  for (const Case& c : cases) {
    qt::KitController k = qt::NewController();
    qt::ResourceSetShape shape;
    shape.capacity[kOgiResources] = 0x80;
    GameResourcesPrototype* set = qt::NewResourceSet(shape);
    const u32 with = qt::PutOgiWithMaterial(set, 0x41, 0x00410000u);
    qt::PutOgiWithMaterial(set, 0x43, 0x00430000u, 0);
    RendererRelatedInGameController* hud = Hud(k);
    for (u32& m : hud->icon_materials) m = 0xDEAD;
    const Material* beyond = hud->sprites[6].base.material;  // the sprite after the icons'
    RendererRelatedInGameController_SetHudIcon(hud, c.slot, &c.id);
    QT_EXPECT_TRUE(hud->sprites[6].base.material == beyond);
    for (u32 i = 0; i < 3; ++i) {
      const Sprite2D& sprite = hud->sprites[3 + i];
      if (i != c.slot || !c.changes) {
        QT_EXPECT_EQ(hud->icon_materials[i], 0xDEADu);
      } else if (c.flat) {
        QT_EXPECT_EQ(hud->icon_materials[i], 0u);
        QT_EXPECT_TRUE(sprite.base.material == Platform::Graphics::FlatMaterial());
      } else {
        QT_EXPECT_EQ(hud->icon_materials[i], with);
        QT_EXPECT_EQ(GuestAddress(sprite.base.material), 0x00410000u);
      }
    }
  }
}

// The HUD's reset: the time text emptied, the fruit waiting forgotten (the pickup's other bytes
// kept), the pulse's countdown back at 0.15 s, and the three icon panels (sprites 3 to 5, not their
// neighbours) flat.
QT_TEST(FlowOutsidePlay, HudResetClearsTheTimeFruitAndIcons) {
  qt::KitController k = qt::NewController();
  RendererRelatedInGameController* hud = Hud(k);
  CreateStringFromChar(&hud->text_line.text, "12:34");
  hud->pickup = 0x44332211u;
  hud->pulse_countdown = 0;
  const u32 other = 0x00510000u;
  for (u32 n = 2; n < 7; ++n) hud->sprites[n].base.material = GuestPointer<Material>(other);
  RendererRelatedInGameController::Reset(hud);
  QT_EXPECT_EQ(hud->text_line.text.length, 0u);
  QT_EXPECT_EQ(hud->pickup, 0x44330011u);
  QT_EXPECT_EQ(hud->pulse_countdown, FlowTicks(0.15f));
  QT_EXPECT_NE(hud->pulse_countdown, 0);
  for (u32 n = 2; n < 7; ++n) {
    const bool icon = n >= 3 && n <= 5;
    QT_EXPECT_EQ(hud->sprites[n].base.material == Platform::Graphics::FlatMaterial(), icon);
    if (!icon) QT_EXPECT_EQ(GuestAddress(hud->sprites[n].base.material), other);
  }
}
