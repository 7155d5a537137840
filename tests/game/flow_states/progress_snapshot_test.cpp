// The progress snapshot a save starts from, on the product's controller: the summary's lives,
// crystals and percentage (kept to 7 bits), the areas, the chunk to continue in, the checkpoint's
// id and the level words in the progress buffer.
#include "game/core/heap.h"
#include "game/flow/flow_states.h"
#include "game/flow/game_progress.h"
#include "game/flow/save_files.h"
#include "game/flow/save_record.h"
#include "game/guest_map.h"
#include "game/loading/chunk_loader.h"
#include "game/libc/string.h"
#include "game/testkit/builders.h"
#include "game/testkit/flow/controller_kit.h"
#include "game/testkit/qtest.h"

namespace {
SaveController* Description(const qt::KitController& k) {
  return reinterpret_cast<SaveController*>(k.controller + kSaveControllerOffset);
}
}  // namespace

QT_TEST(ProgressSnapshot, SummaryAreasAndLevelWords) {
  struct Case {
    const char* label;
    u32 crystals;     // levels with the crystal
    u32 gem_bits;     // gem bits 0-5 set in every level word
    u8 area_percent;  // the area table's value for furthest area B 3
    u32 crystal_field, percent_field;
  };
  // Sixteen levels of six gems: 96 / 3 = 32; 32 + 100 = 132 wraps to 4.
  static const Case cases[] = {{"none", 0, 0, 0, 0, 0},
                               {"every crystal", 16, 0, 7, 16, 7},
                               {"every gem: 32 + 60", 3, 0x3F, 60, 3, 92},
                               {"the percentage wraps at 128", 0, 0x3F, 100, 0, 4}};
  for (const Case& c : cases) {
    qt::KitController k = qt::NewController();
    qr::guest::ChunkLoadingManager() = 0;
    GameProgress* p = ControllerProgress(k.controller);
    p->counters = 7u << 7;
    p->state = (4u << 26) | (3u << 21) | (2u << 16) | (5u << 12) | (1u << 8) | (3u << 4);
    p->time_played = 900;
    p->time_started = 0;
    for (u32 i = 0; i < kProgressLevels; ++i) p->level_words[i] = (i < c.crystals ? 1u << 8 : 0u) | c.gem_bits;
    qr::guest::AreaPercentTable()[3] = c.area_percent;
    CopyToString(&p->start_chunk, "start");
    SaveController* d = Description(k);
    d->options = 0xFFFFFFFFu;
    SaveController::Take(d, p, ControllerChunks(k.controller), nullptr);
    const u32 want = 7u | (c.crystal_field << 7) | (c.percent_field << 13) | (3u << 20) | (1u << 24) | (5u << 28);
    if (d->summary != want) QT_FAIL(c.label);
    if ((d->options & save_options::kAreas) != (2u | (3u << 5) | (4u << 10))) QT_FAIL(c.label);
    if (d->checkpoint_id != -1 || d->time_played != 900 || strcmp(TextOf(&d->chunk_name), "start") != 0)
      QT_FAIL(c.label);
    const u32* buffer = GuestPointer<const u32>(d->progress_buffer);
    for (u32 i = 0; i < kProgressLevels; ++i) {
      if (buffer[i] != p->level_words[i]) QT_FAIL(c.label);
    }
  }
}

// The checkpoint's instance id is kept; a description whose buffer the heap refused writes
// nothing and still takes the fields.
QT_TEST(ProgressSnapshot, CheckpointAndNoBuffer) {
  qt::KitController k = qt::NewController();
  qr::guest::ChunkLoadingManager() = 0;
  GameProgress* p = ControllerProgress(k.controller);
  p->counters = 3u << 7;
  Checkpoint* cp = p->entry_checkpoint;
  QT_ASSERT_TRUE(cp != nullptr);
  cp->mark.flag_id = 0x0123;
  SaveController* d = Description(k);
  d->progress_buffer = 0;
  SaveController::Take(d, p, nullptr, cp);
  QT_EXPECT_EQ(d->checkpoint_id, 0x0123);
  QT_EXPECT_EQ(d->summary & 0x7Fu, 3u);
}

// The chunk continued in is the one the chunk-loading manager has in focus; a manager without a
// focus loader leaves the progress's start chunk.
QT_TEST(ProgressSnapshot, TheChunkInFocusIsContinuedIn) {
  struct Case {
    const char* label;
    bool manager, focus;
    const char* chunk;
  };
  static const Case cases[] = {{"the chunk in focus", true, true, "played"},
                               {"a manager without a focus loader", true, false, "start"},
                               {"no manager", false, false, "start"}};
  for (const Case& c : cases) {
    qt::KitController k = qt::NewController();
    GameProgress* p = ControllerProgress(k.controller);
    CopyToString(&p->start_chunk, "start");
    auto* manager = qt::NewRecord<ChunkLoadingManager>();
    if (c.focus) {
      auto* loader = qt::NewRecord<ChunkLoader>();
      CopyToString(&loader->name, "played");
      manager->focus_loader = loader;
    }
    qr::guest::ChunkLoadingManager() = c.manager ? GuestAddress(manager) : 0;
    SaveController* d = Description(k);
    SaveController::Take(d, p, nullptr, nullptr);
    if (strcmp(TextOf(&d->chunk_name), c.chunk) != 0) QT_FAIL(c.label);
  }
  qr::guest::ChunkLoadingManager() = 0;
}

// Each field is taken whole from its own bits, with odd values and the bits around them set.
QT_TEST(ProgressSnapshot, EachFieldIsTakenWhole) {
  qt::KitController k = qt::NewController();
  qr::guest::ChunkLoadingManager() = 0;
  GameProgress* p = ControllerProgress(k.controller);
  p->counters = ~(0x7Fu << 7) | (0x55u << 7);
  p->state = 0x80000005u | (0x15u << 26) | (0x1Bu << 21) | (0x17u << 16) | (0xFu << 12) | (0x9u << 8) | (0xBu << 4);
  p->time_started = 0;
  CopyToString(&p->start_chunk, "start");
  SaveController* d = Description(k);
  d->options = 0;
  qr::guest::WidescreenOn() = 1;
  SaveController::Take(d, p, nullptr, nullptr);
  qr::guest::WidescreenOn() = 0;
  QT_EXPECT_EQ(d->options & save_options::kWidescreen, save_options::kWidescreen);  // the options taken too
  QT_EXPECT_EQ(d->summary & 0x7Fu, 0x55u);
  QT_EXPECT_EQ(d->summary >> 20, 0xF9Bu);
  QT_EXPECT_EQ(d->options & save_options::kAreas, 0x17u | (0x1Bu << 5) | (0x15u << 10));
}

// The snapshot writes into the description's buffer and leaves it held: the heap's use is the same
// after it when the chunk's name needs no new text.
QT_TEST(ProgressSnapshot, TheBufferStaysTheDescriptions) {
  qt::KitController k = qt::NewController();
  qr::guest::ChunkLoadingManager() = 0;
  GameProgress* p = ControllerProgress(k.controller);
  CopyToString(&p->start_chunk, "start");
  SaveController* d = Description(k);
  CopyToString(&d->chunk_name, "start");
  const u32 used = GetHeapManager_()->used_bytes;
  SaveController::Take(d, p, nullptr, nullptr);
  QT_EXPECT_EQ(GetHeapManager_()->used_bytes, used);
  QT_EXPECT_EQ(strcmp(TextOf(&d->chunk_name), "start"), 0);
}
