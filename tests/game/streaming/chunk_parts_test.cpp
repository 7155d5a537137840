// A chunk's parts made on first use (the light set, the node lists, the dynamic-scenery holder), its
// sound boxes and reverb settings, the SM2 item's file path; the chunk's life step and its part
// releases.
#include "game/core/clock.h"
#include "game/core/colour.h"
#include "game/core/game_string.h"
#include "game/core/heap.h"
#include "game/core/virtual_call.h"
#include "game/instances/instance_node.h"
#include "game/loading/section_reader.h"
#include "game/guest_map.h"
#include "game/instances/reference.h"
#include "game/loading/reader_storage.h"
#include "game/loading/stream_file.h"
#include "game/graphics/lights.h"
#include "game/instances/chunk_node_lists.h"
#include "game/libc/string.h"
#include "game/loading/chunk_data.h"
#include "game/loading/chunk_files.h"
#include "game/testkit/heap_census.h"
#include "game/testkit/qtest.h"
#include "game/world/body_register.h"
#include "game/world/chunk_reverb.h"
#include "game/world/chunk_scenery.h"
#include "game/world/chunk_sm2.h"
#include "game/world/sound_zones.h"
#include "game/physics/object_rigid_body.h"
#include "game/testkit/builders.h"
#include "game/testkit/instances/instances_kit.h"
#include "game/testkit/physics/physics_kit.h"

namespace {

ChunkData* NewChunk() {
  return CreateChunkData(static_cast<ChunkData*>(MemoryAllocate(sizeof(ChunkData))), GetChunkListData_(), "room");
}

}  // namespace

// Each part is made once: the second ask answers the same record and allocates nothing.
QT_TEST(ChunkParts, MadeOnceOnFirstUse) {
  ChunkData* chunk = NewChunk();
  ChunkLightController* lights = ChunkDataLights(chunk);
  QT_ASSERT_TRUE(lights != nullptr);
  QT_EXPECT_NE(chunk->flags & kChunkLightMade, 0u);
  QT_EXPECT_EQ(chunk->light_controller, GuestAddress(lights));
  QT_EXPECT_EQ(lights->chunk, GuestAddress(chunk));
  ChunkNodeLists* lists = ChunkDataInstances(chunk);
  QT_ASSERT_TRUE(lists != nullptr);
  QT_EXPECT_TRUE(chunk->node_lists == lists);
  GraphicsSetHolder* holder = ChunkDataDynamicScenery(chunk);
  QT_ASSERT_TRUE(holder != nullptr);
  QT_EXPECT_TRUE(holder->chunk == chunk);
  QT_EXPECT_EQ(holder->reserved, 0u);
  QT_EXPECT_EQ(chunk->dynamic_scenery, GuestAddress(holder));

  const u32 items = qt::HeapItemsInUse();
  QT_EXPECT_TRUE(ChunkDataLights(chunk) == lights);
  QT_EXPECT_TRUE(ChunkDataInstances(chunk) == lists);
  QT_EXPECT_TRUE(ChunkDataDynamicScenery(chunk) == holder);
  QT_EXPECT_EQ(qt::HeapItemsInUse(), items);
}

// Seven sound boxes are kept in order; the eighth is refused and nothing is stored.
QT_TEST(ChunkParts, SevenSoundBoxes) {
  ChunkData* chunk = NewChunk();
  auto* boxes = reinterpret_cast<const u32*>(chunk->sound_zones);
  for (u32 i = 0; i < kMostChunkSoundZones; ++i) {
    QT_EXPECT_EQ(ChunkData_AddSoundBox(chunk, GuestPointer<TriggerVolume>(0x1000u + 16 * i)), 1);
  }
  QT_EXPECT_EQ(ChunkData_AddSoundBox(chunk, GuestPointer<TriggerVolume>(0x2000u)), 0);
  QT_EXPECT_EQ(chunk->sound_zone_count, kMostChunkSoundZones);
  for (u32 i = 0; i < kMostChunkSoundZones; ++i) QT_EXPECT_EQ(boxes[i], 0x1000u + 16 * i);
  QT_EXPECT_EQ(chunk->collision_data, 0u);  // the word after the list is untouched
}

// Both reverb settings start at value 255 with the switches off, parameters 0 and 1.0; a set takes
// bits 0-9 of the record's first word and keeps the stored bits 10-31.
QT_TEST(ChunkParts, ReverbSettings) {
  ChunkData* chunk = NewChunk();
  const ChunkSettingsGroup* groups[2] = {&chunk->settings_a, &chunk->settings_b};
  for (const ChunkSettingsGroup* g : groups) {
    QT_EXPECT_EQ(g->word & 0x3FFu, 0xFFu);
    QT_EXPECT_EQ(g->a, 0u);
    QT_EXPECT_EQ(g->b, 0u);
    QT_EXPECT_EQ(g->scale, 1.0f);
  }
  const struct {
    bool boxes;
    ChunkSettingsGroup ChunkData::*group;
  } cases[] = {{false, &ChunkData::settings_a}, {true, &ChunkData::settings_b}};
  for (const auto& c : cases) {
    ChunkSettingsGroup& g = chunk->*c.group;
    g.word = 0xABCDE000u | 0x0FFu;
    const ReverbBlock block{0xFFFFF000u | 0x312u, 2.5f, -1.0f, 0.75f};  // value 0x12, both switches on
    if (c.boxes) SetChunkBoxReverb(chunk, &block); else SetChunkReverb(chunk, &block);
    QT_EXPECT_EQ(g.word, 0xABCDE000u | 0x312u);
    QT_EXPECT_EQ(g.a, 0x40200000u);  // 2.5
    QT_EXPECT_EQ(g.b, 0xBF800000u);  // -1.0
    QT_EXPECT_EQ(g.scale, 0.75f);
  }
}

// The SM2 item's file path: its name, with the kind's suffix for kinds 0 and 2-5.
QT_TEST(ChunkParts, Sm2FilePathByKind) {
  const char* suffixes[5] = {".a", ".c", ".d", ".e", ".f"};  // at 0x30A018, 0x30A020, ... 0x30A038
  for (u32 i = 0; i < 5; ++i) memcpy(GuestPointer<char>(0x0030A018u + 8 * i), suffixes[i], 3);
  auto* item = static_cast<SM2Item*>(MemoryAllocate(sizeof(SM2Item)));
  CreateSM2(item, nullptr);
  CreateStringFromChar(&item->name, "room");
  const struct {
    u32 kind;
    const char* path;
  } cases[] = {{0, "room.a"}, {1, "room"}, {2, "room.c"}, {5, "room.f"}, {6, "room"}, {0xFFFFFFFFu, "room"}};
  for (const auto& c : cases) {
    GameString out{0, 0, 0};
    Sm2ItemFilePath(item, c.kind, &out);
    QT_EXPECT_EQ(strcmp(TextOf(&out), c.path), 0);
    StringDelete(&out);
  }
}

// A live chunk's step: the collider pass only on frames that are not paused, the wind (moved by the
// controller's first clock while it runs) only once the chunk was drawn with a tree; the step
// answers true.
QT_TEST(ChunkLife, LiveChunkStep) {
  const struct {
    u32 paused;
    bool drawn, clock_runs;
    bool collider, wind;
  } cases[] = {{1, true, true, false, true}, {0, true, true, true, true}, {0, false, true, true, false},
               {0, true, false, true, false}};
  qr::guest::TimeToTicks() = 0.001f;  // the retail data's seconds per clock unit, written here
  auto* controller = qt::NewRecord<GameClockController>();
  controller->clocks[0].delta = 1000;  // one second
  for (const auto& c : cases) {
    ChunkData* chunk = NewChunk();
    chunk->flags = kChunkShown << kChunkStateShift | (c.drawn ? 1u << 22 : 0u);
    ContactList* objects = qt::GiveChunkMovingObject(chunk);
    auto* wind = qt::NewRecord<ChunkWave>();
    chunk->world_objects[2] = GuestAddress(wind);
    chunk->update_mask = 0;
    controller->clocks[0].flags = c.clock_runs ? kClockRunning : 0;
    QT_EXPECT_EQ(StepChunkData(chunk, c.paused, GuestAddress(controller)), 1);
    QT_EXPECT_EQ(qt::TakeColliderPassMark(objects), c.collider);
    QT_EXPECT_EQ(wind->phase > 0.0f, c.wind);
    QT_EXPECT_EQ(wind->tilt_cos != 0.0f, c.wind);  // the samples are made from the tilt
  }
}

// A released chunk waits while busy; otherwise it queues its part releases, takes the released
// name and closes; the load queue runs the releases (the busy count back at 0, the parts gone) and
// the next step answers false.
QT_TEST(ChunkLife, ReleaseThroughTheLoadQueue) {
  memcpy(GuestPointer<char>(qr::guest::kReleasedChunkName), "gone", 5);
  InitStreamSystem(9);
  ReaderStorage* storage = InitReadersStorage(0);
  ChunkData* chunk = NewChunk();
  ChunkDataLights(chunk);
  chunk->flags = (chunk->flags & ~kChunkStateMask) | kChunkReleasing << kChunkStateShift | 1u << 24;
  chunk->rm2_count = 1;
  QT_EXPECT_EQ(StepChunkData(chunk, 1, 0), 1);
  QT_EXPECT_EQ(ChunkState(chunk), kChunkReleasing);
  QT_EXPECT_EQ(storage->count, 0u);
  chunk->rm2_count = 0;
  QT_EXPECT_EQ(StepChunkData(chunk, 1, 0), 1);
  QT_EXPECT_EQ(ChunkState(chunk), kChunkReleased);
  QT_EXPECT_EQ(strcmp(TextOf(&chunk->name), "gone"), 0);
  QT_EXPECT_EQ(StepChunkData(chunk, 1, 0), 1);  // the light set is still there
  LoadQueuedSectionsIntoMemory_();
  QT_EXPECT_EQ(chunk->rm2_count, 0u);
  QT_EXPECT_EQ(chunk->light_controller, 0u);
  QT_EXPECT_EQ(chunk->flags & kChunkLightMade, 0u);
  QT_EXPECT_EQ(StepChunkData(chunk, 1, 0), 0);
}

// A part release whose chunk was torn down before the queue reached it does nothing.
QT_TEST(ChunkLife, ReleaseOfAChunkAlreadyGone) {
  InitStreamSystem(9);
  InitReadersStorage(0);
  ChunkData* chunk = NewChunk();
  QueueChunkPartRelease(chunk, 0);
  QT_ASSERT_TRUE(chunk->reference != nullptr);
  chunk->reference->target = nullptr;  // torn down: holders see no chunk
  chunk->rm2_count = 5;
  LoadQueuedSectionsIntoMemory_();
  QT_EXPECT_EQ(chunk->rm2_count, 5u);
}

// The SM2 item's table answers the section framework: section type 1, and only sections of
// version 1 are read.
QT_TEST(ChunkParts, Sm2ItemReadsVersionOneOnly) {
  auto* item = static_cast<SM2Item*>(MemoryAllocate(sizeof(SM2Item)));
  CreateSM2(item, nullptr);
  QT_EXPECT_EQ(CallClassTable(&item->base, owner_slot::kAnswersOne), 1u);
  const struct {
    u32 version;
    s32 reads;
  } cases[] = {{0, 0}, {1, 1}, {2, 0}, {0xFFFF, 0}};
  for (const auto& c : cases) {
    QT_EXPECT_EQ(CallClassTable(&item->base, owner_slot::kAcceptsSectionKind, c.version), c.reads);
  }
}
