// Warps to a named chunk and the game reset in place.
#include "game/core/game_string.h"
#include "game/cutscenes/video_controller.h"
#include "game/flow/game_controller.h"
#include "game/flow/game_progress.h"
#include "game/flow/save_files.h"
#include "game/flow/save_record.h"
#include "game/flow/warps.h"
#include "game/graphics/materials.h"
#include "game/guest_map.h"
#include "game/hud/hud_record.h"
#include "game/objects/chunk_table.h"
#include "game/instances/context_lists.h"
#include "game/libc/string.h"
#include "game/loading/chunk_flags.h"
#include "game/loading/chunk_loader.h"
#include "game/loading/deletion_queue.h"
#include "game/loading/resource_set.h"
#include "game/platform/float.h"
#include "game/script/script_records.h"
#include "game/testkit/builders.h"
#include "game/testkit/flow/progress_kit.h"
#include "game/testkit/instances/chunk_kit.h"
#include "game/testkit/instances/instances_kit.h"
#include "game/testkit/qtest.h"
#include "game/text2d/sprites.h"

namespace {

namespace gc = game_controller;

constexpr u32 kControllerBytes = 6656;

u8* NewControllerIn(u32 state) {
  u8* controller = qt::NewBlock(kControllerBytes);
  qr::guest::GameContext() = GuestAddress(controller);
  qt::BuildProgress(ControllerProgress(controller));
  *reinterpret_cast<u64*>(controller + gc::kStateWord) = u64{state} << 44;
  // The HUD's three icon sprites, which its reset gives the flat material.
  auto* hud = reinterpret_cast<RendererRelatedInGameController*>(controller + gc::kHud);
  for (u32 n = 3; n < 6; ++n) Sprite_Construct(&hud->sprites[n]);
  return controller;
}
u64 StateWord(u8* controller) { return *reinterpret_cast<u64*>(controller + gc::kStateWord); }
SaveController* Record(u8* controller) {
  return reinterpret_cast<SaveController*>(controller + kSaveControllerOffset);
}
// A progress well into a game: lives 9, mode 3, areas, a gem.
void MidGame(GameProgress* p) {
  p->counters = 9u << 7;
  p->state = (3u << 26) | (2u << 16) | (2u << 8) | (3u << 4);
  p->level_words[4] = 0x101u;
}

u32 g_scripts_destroyed;
void CountedScriptDestroyed(void*, u32) { ++g_scripts_destroyed; }

// A resource set whose script deletion ring holds two released scripts, each counted when the
// teardown destroys it.
GameResourcesPrototype* SetWithTwoScriptsToDelete() {
  auto* set = qt::NewRecord<GameResourcesPrototype>();
  auto* ring = qt::NewRecord<DeletionQueue>();
  const u32 table = qt::ClassTable::New(4).Entry(kScriptDestroySlot, &CountedScriptDestroyed).address();
  for (u32 i = 0; i < 2; ++i) {
    u8* script = qt::NewBlock(32);
    *reinterpret_cast<u32*>(script + 24) = table;
    ring->entries[i] = GuestAddress(script);
  }
  ring->count = 2;
  set->rings[kScriptResources] = ring;
  g_scripts_destroyed = 0;
  return set;
}

// A name of `length` letters (at most 975).
const char* NameOfLength(u32 length) {
  static char names[2][976];
  char* name = names[length & 1u];
  memset(name, 'y', length);
  name[length] = 0;
  return name;
}

}  // namespace

// An empty or unusable name, or a level loading, refuses the warp and changes nothing.
QT_TEST(Warps, RefusedWarps) {
  struct Case {
    const char* label;
    const char* name;
    u32 state;
  };
  const Case cases[] = {{"no name", nullptr, 12}, {"empty name", "", 12}, {"loading", "yard", 9},
                        {"a folder", "..\\yard", 12}, {"a path", "a/yard", 12},
                        {"a drive", "c:yard", 12},
                        {"longer than a save holds", NameOfLength(kLongestSavedChunkName + 1), 12}};
  for (const Case& c : cases) {
    u8* controller = NewControllerIn(c.state);
    GameProgress* p = ControllerProgress(controller);
    MidGame(p);
    Record(controller)->summary = 0xFFFFFFFFu;  // no snapshot taken
    qt::ClearCalls();
    if (WarpToChunk(controller, c.name, 2) != 0) QT_FAIL(c.label);
    if (StateWord(controller) != u64{c.state} << 44 || p->counters != 9u << 7 || p->start_chunk.text != 0 ||
        Record(controller)->summary != 0xFFFFFFFFu)
      QT_FAIL(c.label);
  }
}

// From the title a warp starts a new game; from play it keeps the progress. Either way the save
// controller names the chunk with no checkpoint, mode 1 and the character, and LoadingLevel is
// requested with enter kind 2.
QT_TEST(Warps, WarpRequestsTheLevel) {
  struct Case {
    u32 state;
    bool new_game;
    const char* name;
  };
  const Case cases[] = {{gc::kTitle, true, "yard"},
                        {8, true, "yard"},
                        {gc::kPlaying, false, "yard"},
                        {gc::kPlaying, false, NameOfLength(kLongestSavedChunkName)}};
  for (const Case& c : cases) {
    u8* controller = NewControllerIn(c.state);
    GameProgress* p = ControllerProgress(controller);
    MidGame(p);
    *reinterpret_cast<u64*>(controller + gc::kStateWord) |=
        (0xFull << 23) | (0x3FFull << 50) | (1ull << 60) | 1u;
    Record(controller)->summary = 0xFFFFFFFFu;
    Record(controller)->checkpoint_id = 7;
    // An entry checkpoint holding a place: a new game forgets it, play keeps it.
    const u32 entry_word = kCheckpointHolds | (2u << 2) | (6u << 6) | (6u << 10);
    p->entry_checkpoint->mark.word = entry_word;
    qt::ClearCalls();
    QT_EXPECT_EQ(WarpToChunk(controller, c.name, 0x13), 1u);
    QT_EXPECT_EQ((p->counters >> 7) & 0x7Fu, c.new_game ? 5u : 9u);
    QT_EXPECT_EQ(p->level_words[4], c.new_game ? 0u : 0x101u);
    QT_EXPECT_EQ((p->state >> 16) & 0x7FFFu, c.new_game ? 0u : (3u << 10) | 2u);
    QT_EXPECT_EQ(strcmp(TextOf(&p->start_chunk), c.name), 0);
    SaveController* r = Record(controller);
    QT_EXPECT_EQ(strcmp(TextOf(&r->chunk_name), c.name), 0);
    QT_EXPECT_EQ(r->checkpoint_id, -1);
    // The snapshot's lives, crystals and percentage, then mode 1, the character and no second one.
    const u32 taken = (c.new_game ? 5u : 9u | (1u << 7)) | ((qr::guest::AreaPercentTable()[0] & 0x7Fu) << 13);
    QT_EXPECT_EQ(r->summary, 0x63100000u | taken);
    const u64 word = StateWord(controller);
    QT_EXPECT_EQ((word >> 23) & 0xFu, 2u);
    QT_EXPECT_EQ((word >> 50) & 0x3FFu, 9u);
    QT_EXPECT_EQ((word >> 44) & 0x3Fu, u64{c.state});
    QT_EXPECT_EQ(word & 1u, 1u);
    QT_EXPECT_EQ((word >> 60) & 1u, 1u);
    QT_EXPECT_EQ(p->entry_checkpoint->mark.word, c.new_game ? 0u : entry_word);
  }
}

// A reset in place requests a pause (running becomes pause-requested), resets the progress by kind,
// the HUD and the cutscene player, and refreshes the global instances last: a homeless context is
// restarted and leaves the homeless list within the reset, not at the next upkeep.
QT_TEST(Warps, ResetInPlace) {
  const u32 states[][2] = {{1, 2}, {4, 3}, {3, 3}};
  for (const auto& s : states) {
    u8* controller = NewControllerIn(gc::kPlaying);
    GameProgress* p = ControllerProgress(controller);
    MidGame(p);
    qr::guest::GameState() = s[0];
    auto* player = ConstructVideoController(qt::NewRecord<VideoController>(), 0, 1);
    player->state = kVideoEnded;
    qr::guest::VideoController() = GuestAddress(player);
    qt::RecordingNode* node = qt::NewRecordingNode(4);
    SendHomeless(1, qt::NewContext(nullptr, node));
    qr::guest::ClockSpeedScales()[7] = 0.5f;
    qr::guest::GroupFadeFactors()[2] = 0.25f;
    qr::guest::GameResourcesObjectPointer() = GuestAddress(SetWithTwoScriptsToDelete());
    qt::ClearCalls();
    GameController_ResetGame(controller, 1);
    qr::guest::GameResourcesObjectPointer() = 0;
    // Every clock at full speed, the sound stopped (the groups' cutscene fades back at 1), and
    // one unbudgeted step of the background work: one released script destroyed.
    QT_EXPECT_EQ(qr::guest::ClockSpeedScales()[7], 1.0f);
    QT_EXPECT_EQ(qr::guest::GroupFadeFactors()[2], 1.0f);
    QT_EXPECT_EQ(g_scripts_destroyed, 1u);
    QT_EXPECT_EQ(qr::guest::GameState(), s[1]);
    QT_EXPECT_EQ((p->counters >> 7) & 0x7Fu, 5u);
    QT_EXPECT_EQ(p->level_words[4], 0u);
    // The HUD reset: the fruit interval back at 0.15 s, the icons flat.
    auto* hud = reinterpret_cast<RendererRelatedInGameController*>(controller + gc::kHud);
    QT_EXPECT_EQ(hud->pulse_countdown, FloatToInt(0.15f * qr::guest::TicksToTime()));
    QT_EXPECT_TRUE(hud->sprites[4].base.material == Platform::Graphics::FlatMaterial());
    QT_EXPECT_EQ(player->state, kVideoIdle);  // the cutscene player stopped
    QT_EXPECT_EQ(player->playing_number, -1);
    QT_EXPECT_TRUE(HomelessContexts() == nullptr);
    QT_EXPECT_EQ(node->restarts, 1u);
  }
}

// A reset in place clears the chunks' unsaved flags, and their saved flags too for a new game
// (kinds 0 and 1).
QT_TEST(Warps, ResetClearsTheChunksFlags) {
  struct Case {
    u32 kind;
    s32 saved;
  };
  const Case cases[] = {{0, 0}, {1, 0}, {2, 1}, {3, 1}};
  for (const Case& c : cases) {
    u8* controller = NewControllerIn(gc::kPlaying);
    ChunkManager* manager = qt::NewChunkManager();
    ChunkEntry* entry = nullptr;
    qt::NewLoadedChunk("yard", manager, &entry);
    *reinterpret_cast<u32*>(controller + gc::kChunkInfoTable) = GuestAddress(&manager->base);
    SetPersistentFlag(entry->saved, 3, 1);
    SetPersistentFlag(entry->unsaved, 4, 1);
    GameController_ResetGame(controller, c.kind);
    QT_EXPECT_EQ(GetPersistentFlag(entry->saved, 3), c.saved);
    QT_EXPECT_EQ(GetPersistentFlag(entry->unsaved, 4), 0);
  }
}
