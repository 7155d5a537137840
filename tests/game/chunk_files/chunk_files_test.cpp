// SM2 and RM2 chunk files and the RM2 side of the chunk loaders: the sub-section readers and what
// each kind reads, the RM2 record's instance sections, its teardown, the default resource set, and
// a chunk's RM2 life (start, commit, finish, unload) over the product's chunk table, resource set
// and code-section loading; the files themselves come from the test disc (chunk_files.h), read by
// the product's load queue and stream service. The world, graphics and particle services are the
// kit's recording fakes.
#include "game/agents/route_network.h"
#include "game/core/disk_pool.h"
#include "game/core/heap.h"
#include "game/guest_map.h"
#include "game/instances/game_node.h"
#include "game/instances/instance_context.h"
#include "game/libc/string.h"
#include "game/loading/binary_reader.h"
#include "game/loading/chunk_data.h"
#include "game/loading/chunk_files.h"
#include "game/loading/chunk_loader.h"
#include "game/loading/chunk_manager.h"
#include "game/loading/reader_storage.h"
#include "game/loading/resource_set.h"
#include "game/loading/stream_file.h"
#include "game/objects/instance_section.h"
#include "game/objects/rm2_loading.h"
#include "game/testkit/graphics/graphics_kit.h"
#include "game/testkit/heap_census.h"
#include "game/testkit/instances/chunk_kit.h"
#include "game/testkit/instances/instances_kit.h"
#include "game/testkit/objects/resources_kit.h"
#include "game/particles/decals.h"
#include "game/testkit/qtest.h"
#include "game/world/chunk_sm2.h"
#include "game/render/shadows.h"
#include "game/world/chunk_scenery.h"
#include "game/world/collision_data.h"
#include "game/world/collision_information.h"
#include "game/world/dynamic_scenery_node.h"
#include "tests/game/chunk_files/chunk_files.h"

namespace {

using namespace chunk_files_test;

GameObjectResourceTable* T(GameResourcesPrototype* set, ResourceKind k) { return set->tables[k]; }

// A chunk loader named `name` as the chunk loaders make one, its SM2 side holding `chunk` and its
// RM2 side made by InitChunkRm2Loader.
ChunkLoader* NewLoader(const char* name, ChunkData* chunk, u32 flags) {
  auto* loader = static_cast<ChunkLoader*>(MemoryAllocate(sizeof(ChunkLoader)));
  memset(loader, 0, sizeof(ChunkLoader));
  CopyToString(&loader->name, name);
  loader->flags = flags;
  loader->sm2 = static_cast<ChunkSm2Loader*>(MemoryAllocate(sizeof(ChunkSm2Loader)));
  memset(loader->sm2, 0, sizeof(ChunkSm2Loader));
  loader->sm2->base.loader = loader;
  if (chunk != nullptr) AssignChunkData(&loader->sm2->chunk_holder, chunk);
  loader->rm2 = InitChunkRm2Loader(static_cast<ChunkRm2Loader*>(MemoryAllocate(sizeof(ChunkRm2Loader))), loader);
  return loader;
}

// A level with one loaded chunk named after the room's files, its entry, the resource set the code
// sections read into, and the chunk's loader.
struct Room {
  ChunkManager* manager;
  ChunkEntry* entry;
  ChunkData* chunk;
  GameResourcesPrototype* set;
  ChunkLoader* loader;
};

Room NewRoom(u32 loader_flags) {
  Room r{};
  r.manager = qt::NewChunkManager();
  r.set = qt::NewResourceSet();
  r.manager->base.resources = GuestAddress(r.set);
  r.chunk = qt::NewLoadedChunk(kRoomStem, r.manager, &r.entry);
  r.loader = NewLoader(kRoomStem, r.chunk, loader_flags);
  return r;
}

void StartLoading() {
  InitStreamSystem(9);
  InitReadersStorage(0);
  InitReadersStorage(1);
  qr::guest::ResourceFileExtension() = GuestAddress(kRm2Extension);
}

RM2_Item* NewRm2(ChunkEntry* entry) {
  return CreateRM2(static_cast<RM2_Item*>(MemoryAllocate(sizeof(RM2_Item))), entry);
}

}  // namespace

// ---- readers ----

QT_TEST(ChunkFiles, SubSectionReadersAndTheBytesTheyRead) {
  struct Case {
    const char* label;
    bool rm2;
    u32 kind;
    u32 size;
    bool reader;
    u32 read;
  };
  const Case cases[] = {
      {"sm2 scenery", false, kSm2Scenery, 32, true, 32},
      {"sm2 empty scenery", false, kSm2Scenery, 0, false, 0},
      {"sm2 graphics: its header only", false, kSm2Graphics, 52, true, 12},
      {"sm2 empty graphics", false, kSm2Graphics, 0, false, 0},
      {"sm2 links", false, kSm2Links, 100, true, 100},
      {"sm2 unknown kind", false, 9, 8, true, 8},
      {"rm2 instance section", true, 3, 64, true, 64},
      {"rm2 particles", true, kRm2Particles, 24, true, 24},
      {"rm2 collision: 20 bytes", true, kRm2Collision, 40, true, 20},
      {"rm2 code: its header", true, kRm2Code, 300, true, 12},
      {"rm2 graphics: its header", true, kRm2Graphics, 12, true, 12},
      {"rm2 kind 12", true, 12, 16, true, 16},
      {"rm2 empty code", true, kRm2Code, 0, false, 0},
      {"rm2 collision shorter than its header: not read past its end", true, kRm2Collision, 8, true, 8},
      {"sm2 graphics shorter than its header", false, kSm2Graphics, 6, true, 6},
  };
  Room room = NewRoom(0);
  auto* sm2 = CreateSM2(static_cast<SM2Item*>(MemoryAllocate(sizeof(SM2Item))), room.loader->sm2);
  RM2_Item* rm2 = NewRm2(room.entry);
  for (const Case& c : cases) {
    ItemRecord record{0x340, c.size, c.kind};
    u32 size = c.size;
    SectionReaderInterface* made = c.rm2 ? GetRm2ItemSectionReader(rm2, 0, &record, &size)
                                         : GetSm2ItemSectionReader(sm2, 0, &record, &size);
    if ((made != nullptr) != c.reader || size != c.read) QT_FAIL(c.label);
    if (made == nullptr) continue;
    // {class table, kind, absolute offset, item}, whichever file.
    const u32* words = reinterpret_cast<const u32*>(made);
    if (words[1] != c.kind || words[2] != 0x340 || words[3] != (c.rm2 ? GuestAddress(rm2) : GuestAddress(sm2))) {
      QT_FAIL(c.label);
    }
    DestroySource(made, 3);
  }
  QT_EXPECT_EQ(GetSubSectionsAmount_SM2(sm2), 7u);
  QT_EXPECT_EQ(GetSubSectionsAmount_RM2(rm2), 12u);
  // The SM2 item is named after its loader and loading; the RM2 after its entry, still loading.
  QT_EXPECT_EQ(strcmp(TextOf(&sm2->name), kRoomStem), 0);
  QT_EXPECT_EQ(sm2->loading, 1u);
  QT_EXPECT_EQ(sm2->owner, room.loader->sm2);
  QT_EXPECT_EQ(strcmp(TextOf(&rm2->name), kRoomStem), 0);
  QT_EXPECT_EQ(rm2->flags, kRm2ChunkFlags);
  QT_EXPECT_EQ(rm2->resources, GuestAddress(room.set));
  QT_EXPECT_EQ(rm2->entry, room.entry);
}

// ---- the RM2 record's instance sections ----

QT_TEST(ChunkFiles, InstanceSectionKindsAndTheirFlags) {
  Room room = NewRoom(0);
  RM2_Item* chunk_rm2 = NewRm2(room.entry);
  auto* items = static_cast<ObjectIdList*>(MemoryAllocate(4 + 2 * kMostChunkObjectIds));
  items->count = 0;
  GameString name{};
  CopyToString(&name, kDefaultStem);
  RM2_Item* default_rm2 =
      CreateDefaultRM2(static_cast<RM2_Item*>(MemoryAllocate(sizeof(RM2_Item))), &name, GuestAddress(room.set), items);
  QT_EXPECT_EQ(default_rm2->flags, kRm2DefaultFlags);
  QT_EXPECT_TRUE(default_rm2->collision == nullptr);
  QT_EXPECT_TRUE(default_rm2->entry == nullptr);
  QT_EXPECT_EQ(default_rm2->objects, items);

  // Kinds 0, 1, 2 and 7 take their ids directly (bit 1); the default set marks bit 0.
  for (u32 k = 0; k < kRm2InstanceSlots; ++k) {
    ReadRM2(chunk_rm2, k, 0x100 + k, nullptr, 0);
    ReadRM2(default_rm2, k, 0x100 + k, nullptr, 0);
    const u32 direct = k == 0 || k == 1 || k == 2 || k == 7 ? kSectionDirectIds : 0;
    QT_ASSERT_TRUE(chunk_rm2->data[k] != nullptr && chunk_rm2->items[k] != nullptr);
    QT_EXPECT_EQ(chunk_rm2->data[k]->flags, direct);
    QT_EXPECT_EQ(default_rm2->data[k]->flags, direct | kSectionDefaultSet);
    QT_EXPECT_EQ(chunk_rm2->data[k]->entry, room.entry);
    QT_EXPECT_EQ(chunk_rm2->data[k]->resources, GuestAddress(room.set));
    QT_EXPECT_EQ(chunk_rm2->items[k]->data, chunk_rm2->data[k]);
  }
  // A kind listed again keeps the section already there.
  InstanceSectionData* first = chunk_rm2->data[3];
  ReadRM2(chunk_rm2, 3, 0x900, nullptr, 0);
  QT_EXPECT_EQ(chunk_rm2->data[3], first);

  // Kinds above 11 reach no slot and no service.
  RM2_Item* fresh = NewRm2(room.entry);
  const u32 unknown[] = {12, 13, 0x100, 0xFFFFFFFFu};
  qt::ClearCalls();
  for (u32 kind : unknown) ReadRM2(fresh, kind, 0x200, nullptr, 0);
  for (u32 k = 0; k < kRm2InstanceSlots; ++k) QT_EXPECT_TRUE(fresh->data[k] == nullptr && fresh->items[k] == nullptr);
  QT_EXPECT_EQ(qr::guest::ParticleBinReader(), 0u);  // no particle section read
}

QT_TEST(ChunkFiles, DestroyingAnRm2GivesBackWhatItMade) {
  Room room = NewRoom(0);
  auto* block = static_cast<RM2_Item*>(MemoryAllocate(sizeof(RM2_Item)));
  struct Case {
    const char* label;
    u32 sections;  // instance sections read before the teardown
  };
  const Case cases[] = {{"never read", 0}, {"three sections", 3}, {"all eight", 8}};
  for (const Case& c : cases) {
    const u32 items = qt::HeapItemsInUse();
    qt::ClearCalls();
    CreateRM2(block, room.entry);
    for (u32 k = 0; k < c.sections; ++k) ReadRM2(block, k, 0x100, nullptr, 0);
    DestroyRM2(block, 2);
    // Code item, graphics item, name and collision holder, and every section made.
    if (qt::HeapItemsInUse() != items) QT_FAIL(c.label);
    if (block->graphics.base.table != qr::guest::kItemInterfaceMethods || block->collision != nullptr) {
      QT_FAIL(c.label);
    }
    if (block->base.table != qr::guest::kItemInterfaceMethods || block->code.base.table != qr::guest::kItemInterfaceMethods) {
      QT_FAIL(c.label);
    }
    for (u32 k = 0; k < kRm2InstanceSlots; ++k) {
      if (block->data[k] != nullptr || block->items[k] != nullptr) QT_FAIL(c.label);
    }
  }
}

QT_TEST(ChunkFiles, ReleasingAnRm2EmptiesTheGraphicsTables) {
  Room room = NewRoom(0);
  auto* block = static_cast<RM2_Item*>(MemoryAllocate(sizeof(RM2_Item)));
  CreateRM2(block, room.entry);
  qt::EmptyGraphicsTables();
  qt::GraphicsRecordIn(kTextureKind, 1, 3);
  qt::GraphicsRecordIn(kSkyKind, 2, 1);
  ReleaseRm2Resources(block);
  for (u32 k = 0; k < kGraphicsKinds; ++k) {
    QT_EXPECT_EQ(GraphicsTableOf(static_cast<GraphicsKind>(k))->count, 0u);
  }
}

// ---- the RM2 side of a chunk loader ----

QT_TEST(ChunkFiles, Rm2LoaderStartRefusals) {
  Room room = NewRoom(0);
  ChunkRm2Loader* rm2 = room.loader->rm2;
  QT_EXPECT_EQ(rm2->base.state, 1u);
  QT_EXPECT_EQ(rm2->base.table, qr::guest::kChunkRm2LoaderMethods);
  QT_ASSERT_TRUE(rm2->base.util != nullptr);
  QT_EXPECT_EQ(rm2->base.util->table, qr::guest::kChunkLoadUtilRm2Methods);
  // A non-zero first word, and a loader whose SM2 side holds no chunk, start nothing.
  QT_EXPECT_EQ(StartRm2Load(rm2, 1, 0), 0);
  ChunkLoader* bare = NewLoader(kRoomStem, nullptr, 0);
  QT_EXPECT_EQ(StartRm2Load(bare->rm2, 0, 0), 0);
  QT_EXPECT_TRUE(rm2->entry == nullptr && rm2->item == nullptr && bare->rm2->entry == nullptr);
  QT_EXPECT_EQ(room.chunk->rm2_count, 0u);
  QT_EXPECT_EQ(FinishRm2Load(rm2), 0);  // nothing loading
}

QT_TEST(ChunkFiles, LinkByteFiveBitOneSkipsRouteNetworkAndObjects) {
  struct Case {
    const char* label;
    u32 flags;
    bool network;
    s32 users;
  };
  const Case cases[] = {{"objects loaded", 0, true, 1}, {"link byte 5 bit 1", kRm2SkipObjects, false, 0}};
  for (const Case& c : cases) {
    Room room = NewRoom(c.flags);
    qt::GameObjectSpec(3).Register(room.set);
    ChunkRm2Loader* rm2 = room.loader->rm2;
    qt::ClearCalls();
    QT_ASSERT_EQ(StartRm2Load(rm2, 0, 0), 1);
    QT_ASSERT_TRUE(rm2->item != nullptr && rm2->entry == room.entry);
    QT_EXPECT_EQ(room.chunk->rm2_count, 1u);
    QT_EXPECT_TRUE(room.chunk->node_lists != nullptr);
    // The chunk has its collision data before the record is made, and the record holds it.
    QT_ASSERT_NE(room.chunk->collision_data, 0u);
    QT_EXPECT_EQ(*rm2->item->collision, room.chunk->collision_data);
    const auto* shadows = GuestPointer<ChunkShadows>(room.chunk->world_objects[kChunkShadowsWord]);
    QT_ASSERT_TRUE(shadows != nullptr);
    QT_EXPECT_EQ(shadows->capacity, 100u);
    QT_ASSERT_TRUE(room.entry->object_ids != nullptr);
    QT_EXPECT_EQ(rm2->item->objects, room.entry->object_ids);
    room.entry->object_ids->ids[room.entry->object_ids->count++] = 3;  // as the code section lists it

    QT_EXPECT_NE(FinishRm2Load(rm2), 0);  // still loading
    qt::PendingTexture(77);
    CommitRm2Load(rm2->item, 0, 0, 0);
    // The reading is finished: its pending reference went, and the texture with it.
    QT_EXPECT_FALSE(qt::TextureHeld(77));
    QT_EXPECT_EQ(GraphicsTableOf(kTextureKind)->pending, 0u);
    QT_EXPECT_EQ(FinishRm2Load(rm2), 0);
    QT_EXPECT_TRUE(rm2->item == nullptr);
    if ((room.entry->route_network != 0) != c.network) QT_FAIL(c.label);
    if (c.network && room.manager->route.networks[room.entry->id] != room.entry->route_network) QT_FAIL(c.label);
    if (qt::ResourceUsers(T(room.set, kObjectResources), 3) != c.users) QT_FAIL(c.label);
  }
}

QT_TEST(ChunkFiles, AChunkLoadedTwiceFindsItsEntryAgain) {
  StartLoading();
  Room room = NewRoom(0);
  ChunkRm2Loader* rm2 = room.loader->rm2;
  const u16 id = room.entry->id;
  ChunkFlagStore* saved = room.entry->saved;
  for (u32 round = 0; round < 2; ++round) {
    qt::ClearCalls();
    QT_ASSERT_EQ(StartRm2Load(rm2, 0, 0), 1);
    QT_ASSERT_EQ(rm2->entry, room.entry);  // the same entry, with its name, index and saved flags
    QT_EXPECT_EQ(strcmp(TextOf(&room.entry->name), kRoomStem), 0);
    QT_EXPECT_EQ(room.entry->id, id);
    QT_EXPECT_EQ(room.entry->saved, saved);
    QT_EXPECT_EQ(HolderChunk(&room.entry->data), room.chunk);
    QT_EXPECT_EQ(room.entry->object_ids->count, 0u);  // a new list
    QT_EXPECT_EQ(room.entry->route_network, 0u);      // none until the finish
    QT_EXPECT_EQ(room.chunk->rm2_count, 1u);
    room.entry->object_ids->ids[room.entry->object_ids->count++] = 0x7FFF;
    CommitRm2Load(rm2->item, 0, 0, 0);
    QT_EXPECT_EQ(FinishRm2Load(rm2), 0);
    QT_EXPECT_NE(room.entry->route_network, 0u);
    QT_EXPECT_EQ(ChunkRm2LoaderOwnsContext(rm2, qt::NewContext(room.chunk)), 1);
    QT_EXPECT_EQ(UnloadRm2Chunk(rm2), 1);
    QT_EXPECT_TRUE(rm2->entry == nullptr);
    QT_EXPECT_EQ(room.chunk->rm2_count, 0u);
    // The unload queued the chunk's reset: once the load queue ran it, the collision data and the
    // shadow casters are gone and the busy count is back.
    LoadQueuedSectionsIntoMemory_();
    QT_EXPECT_EQ(room.chunk->collision_data, 0u);
    QT_EXPECT_EQ(room.chunk->world_objects[kChunkShadowsWord], 0u);
    QT_EXPECT_EQ(room.chunk->rm2_count, 0u);
    QT_EXPECT_EQ(ChunkRm2LoaderOwnsContext(rm2, qt::NewContext(room.chunk)), 0);
  }
}

QT_TEST(ChunkFiles, Rm2DecisionsAndLinkKind) {
  struct Case {
    u32 flags;
    s32 load, unload, edge;
  };
  const Case cases[] = {{0x00, 1, 0, 0}, {0x1F, 1, 0, 0}, {0x20, 0, 1, 1}, {0x2F, 0, 1, 1}, {0x30, 0, 1, 0},
                        {0xFF, 0, 1, 0}, {0x120, 0, 1, 1}};
  Room room = NewRoom(0);
  ChunkLoadUtil* util = room.loader->rm2->base.util;
  for (const Case& c : cases) {
    room.loader->flags = c.flags;
    QT_EXPECT_EQ(Rm2UtilShouldLoad(util, room.loader), c.load);
    QT_EXPECT_EQ(Rm2UtilShouldUnload(util, room.loader), c.unload);
    QT_EXPECT_EQ(Rm2UtilAtEdge(util, room.loader), c.edge);
  }
  // A link to a loader whose RM2 side is loaded (state 4) is marked; any other state, or no target,
  // clears the mark and keeps the other view flags.
  ChunkLoader* far = NewLoader("far", nullptr, 0);
  LoaderReference reference{far, 1};
  u32 link[52] = {};
  link[chunk_layout::kLinkTarget / 4] = GuestAddress(&reference);
  link[chunk_layout::kLinkViewFlags / 4] = 0x80;
  const u32 states[] = {4, 3, 5, 4};
  for (u32 state : states) {
    far->rm2->base.state = state;
    MarkRm2LinkKind(room.loader->rm2, reinterpret_cast<ChunkLink*>(link));
    QT_EXPECT_EQ(link[chunk_layout::kLinkViewFlags / 4], state == 4 ? 0x80u | kLinkFarRm2Loaded : 0x80u);
  }
  link[chunk_layout::kLinkTarget / 4] = 0;
  MarkRm2LinkKind(room.loader->rm2, reinterpret_cast<ChunkLink*>(link));
  QT_EXPECT_EQ(link[chunk_layout::kLinkViewFlags / 4], 0x80u);
  // The loader's teardown destroys its util through the util's table.
  const u32 items = qt::HeapItemsInUse();
  DestroyChunkRm2Loader(far->rm2, 3);
  QT_EXPECT_EQ(qt::HeapItemsInUse(), items - 2);
}

QT_TEST(ChunkFiles, DynamicSceneryWithoutItsNodeMakesNoInstance) {
  Room room = NewRoom(0);
  GraphicsSetHolder* holder = ChunkDataDynamicScenery(room.chunk);
  struct Case {
    const char* label;
    u16 count;      // the record's piece count
    u32 pieces;     // pieces that follow it
    bool full;      // a heap with no room for the pieces or their nodes
    u32 instances;
  };
  const Case cases[] = {
      {"two pieces", 2, 2, false, 2},
      {"a count past the bytes", 5, 1, false, 0},
      {"no pieces", 0, 0, false, 0},
      {"no room", 2, 2, true, 0},  // last: the heap stays full
  };
  for (const Case& c : cases) {
    u8 bytes[256] = {};
    const u32 size = BuildDynamicScenery(bytes, c.pieces);
    bytes[4] = static_cast<u8>(c.count);
    BinaryReader reader;
    CreateBinReader(&reader, bytes, size, 0, 64);
    const u32 before = qt::ChunkMemberCount(holder->chunk);
    if (c.full) qt::FillHeap();
    if (LoadDynamicScenery(holder, &reader) != 1 || qt::ChunkMemberCount(holder->chunk) != before + c.instances) {
      QT_FAIL(c.label);
    }
    DeleteBinaryReader(&reader, 2);
  }
}

// ---- the files from the disc ----

QT_TEST(ChunkFileLoading, AnRm2FromTheDiscFillsItsRecord) {
  StartLoading();
  Room room = NewRoom(kLoaderQueueFiles);
  ChunkRm2Loader* rm2 = room.loader->rm2;
  qt::EmptyGraphicsTables();
  qt::ClearCalls();
  QT_ASSERT_EQ(StartRm2Load(rm2, 0, 1), 1);  // queued and read at once
  RM2_Item* item = rm2->item;
  QT_ASSERT_TRUE(item != nullptr);
  QT_EXPECT_EQ(item->flags & kRm2Loading, 0u);  // the commit ran at the file's end
  for (u32 k = 0; k < kRm2InstanceSlots; ++k) {
    QT_ASSERT_TRUE(item->data[k] != nullptr && item->items[k] != nullptr);
    QT_EXPECT_EQ(item->data[k]->flags, k < 3 || k == 7 ? kSectionDirectIds : 0u);
  }
  // Particles once (the empty entry is skipped), the collision reader at its sub-section, the
  // graphics section queued whole for the graphics item, the code section's object listed.
  QT_EXPECT_EQ(qr::guest::ParticleLevelSlotUsed()[2], 1);
  QT_EXPECT_EQ(qr::guest::ParticleLevelSlotUsed()[3], 0);
  auto* collision = GuestPointer<CollisionData>(room.chunk->collision_data);
  QT_ASSERT_TRUE(collision != nullptr && *item->collision == GuestAddress(collision));
  QT_EXPECT_EQ(collision->loaded, 1u);
  QT_EXPECT_EQ(collision->node_count, 1u);
  const BoundingBox far{{50, 50, 50, 1}, {51, 51, 51, 1}};
  QueryCollisionBox(collision, &far);
  QT_EXPECT_EQ(qr::guest::CollisionLeafCount(), 1);  // the root leaf answers every box
  // The graphics section's texture was read; the finished reading forgot it (nothing holds it).
  QT_ASSERT_EQ(qt::Calls("orve_gfx2_texture_loaded"), 1u);
  QT_EXPECT_EQ(qt::CallArg("orve_gfx2_texture_loaded", 0, 3), kRm2TextureTexels);
  QT_EXPECT_EQ(qt::Calls("orve_gfx2_texture_released"), 1u);
  QT_EXPECT_EQ(qt::CallArg("orve_gfx2_texture_released", 0, 0), qt::CallArg("orve_gfx2_texture_loaded", 0, 0));
  QT_ASSERT_EQ(room.entry->object_ids->count, 1u);
  QT_EXPECT_EQ(room.entry->object_ids->ids[0], kRoomObject);
  QT_EXPECT_NE(TableRecord(T(room.set, kObjectResources), kRoomObject), 0u);

  const u32 items = qt::HeapItemsInUse();
  QT_EXPECT_EQ(FinishRm2Load(rm2), 0);
  QT_EXPECT_TRUE(rm2->item == nullptr);
  QT_EXPECT_EQ(qt::ResourceUsers(T(room.set, kObjectResources), kRoomObject), 1);
  QT_EXPECT_LT(qt::HeapItemsInUse(), items);  // the record and its sections went
}

QT_TEST(ChunkFileLoading, AnSm2FromTheDiscReadsEachKind) {
  StartLoading();
  Room room = NewRoom(0);
  const u32 disk_ids = GetDiskManager_()->ids_in_use;
  auto* sm2 = CreateSM2(static_cast<SM2Item*>(MemoryAllocate(sizeof(SM2Item))), room.loader->sm2);
  qt::ClearCalls();
  qr::guest::DynamicSceneryClockIndex() = 0x105;  // the clock number is its low byte
  const u32 before = room.chunk->flags;
  AddResourcePackageToLoadQueue(&sm2->base, kSm2Name, 0);
  LoadQueuedSectionsIntoMemory_();

  // Scenery once (the empty entry skipped), from a copy released when the queue reached it: the
  // world's reader took the section's first word as the chunk's flags (but the chunk's life state
  // and light-set bit); the fixture's name count runs past the section, so nothing more was read
  // and no tree was made.
  const u32 first = kScenerySeed | ((13u + kScenerySeed) & 0xFF) << 8 | ((26u + kScenerySeed) & 0xFF) << 16 |
                    ((39u + kScenerySeed) & 0xFF) << 24;
  const u32 own = kChunkStateMask | kChunkLightMade;
  QT_EXPECT_EQ(room.chunk->flags, (first & ~own) | (before & own));
  QT_EXPECT_EQ(room.chunk->scenery, 0u);
  QT_EXPECT_EQ(GetDiskManager_()->ids_in_use, disk_ids);
  // Dynamic scenery into the chunk's graphics-set holder.
  GraphicsSetHolder* holder = GuestPointer<GraphicsSetHolder>(room.chunk->dynamic_scenery);
  QT_ASSERT_TRUE(holder != nullptr);
  QT_ASSERT_EQ(holder->dynamic.part_count, kDynamicEntries);
  // One instance per piece, on the dynamic-scenery clock, registered with the chunk, its node
  // holding its piece and its collision the piece's hulls.
  QT_ASSERT_TRUE(room.chunk->node_lists != nullptr);
  u32 seen = 0;
  for (GameNode* n = room.chunk->node_lists->classes[4]; n != nullptr; n = n->next) {
    auto* node = reinterpret_cast<DynamicSceneryNode*>(n);
    InstanceContext* context = n->owner;
    const u32 i = (GuestAddress(node->piece) - holder->dynamic.parts) / 80;
    QT_ASSERT_LT(i, kDynamicEntries);
    seen |= 1u << i;
    QT_EXPECT_EQ(context->chunk, room.chunk);
    QT_EXPECT_EQ(context->flags & 0x44418u, 0x44418u);
    QT_EXPECT_EQ(ContextClockNumber(context), 5u);
    QT_EXPECT_EQ(context->collision.flags & 1u, 1u);
    QT_EXPECT_TRUE(GetGameNode_(&context->nodes, 0) != nullptr);
    QT_EXPECT_EQ(GetHullCount(&context->collision), i == 1 ? s32{kSecondEntryHulls} : 0);
    QT_EXPECT_EQ(node->time, 0.0f);
  }
  QT_EXPECT_EQ(seen, 3u);
  // The graphics sub-section, read for its 12 header bytes, was queued whole as a section of its own;
  // the file's end finished its reading (the item's pending lists freed, the tables' cleared) and
  // left the chunk at the head of the chunk list, listed once.
  QT_EXPECT_EQ(sm2->graphics.pending[kTextureKind], 0u);
  QT_EXPECT_EQ(GraphicsTableOf(kTextureKind)->pending, 0u);
  QT_EXPECT_TRUE(GetChunkListData_()->head == room.chunk);
  QT_EXPECT_TRUE(room.chunk->next != room.chunk && room.chunk->previous == nullptr);
  QT_EXPECT_EQ(sm2->loading, 0u);
}

QT_TEST(DefaultResourceSet, BothBranchesOfTheDefaultLoad) {
  struct Case {
    const char* label;
    u16 flags;          // bit 0 from its file, bit 1 skip the default objects
    bool loads_meshes;  // the shadow meshes loaded (else looked up in the mesh table)
    bool from_file;
    s32 users;          // of the default object, after the load
  };
  const Case cases[] = {
      {"from its file", kManagerDefaultFromFile, false, true, 1},
      {"from its file, objects skipped", kManagerDefaultFromFile | kManagerSkipDefaultObjects, false, true, 0},
      {"not from its file", 0, true, false, 0},
  };
  StartLoading();
  // A mesh under id 0: the lookup finds it; the loading (no mesh names) leaves kind 0 without one.
  qt::EmptyGraphicsTable(kMeshKind);
  const u32 mesh = qt::GraphicsRecordIn(kMeshKind, 0, 1);
  QT_ASSERT_NE(mesh, 0u);
  for (const Case& c : cases) {
    ChunkManager* manager = qt::NewChunkManager();
    GameResourcesPrototype* set = qt::NewResourceSet();
    manager->base.resources = GuestAddress(set);
    manager->base.flags = c.flags;
    manager->base.counters[5] = 7;
    GameString name{};
    CopyToString(&name, kDefaultStem);
    qt::PendingTexture(77);
    qt::ClearCalls();
    LoadDefault(manager, &name);

    if (manager->base.counters[5] != 0) QT_FAIL(c.label);
    auto* table = GuestPointer<ObjectIdList>(manager->base.owned_block);
    auto* rm2 = GuestPointer<RM2_Item>(manager->base.owned_object);
    QT_ASSERT_TRUE(table != nullptr && rm2 != nullptr);
    if (rm2->objects != table || rm2->flags != (c.from_file ? kRm2DefaultSet : kRm2DefaultFlags)) QT_FAIL(c.label);
    if (strcmp(TextOf(&rm2->name), kDefaultStem) != 0) QT_FAIL(c.label);
    if (qt::Calls("orve_graphics_set_up_shadow_pass") != 1) QT_FAIL(c.label);
    if (qr::guest::DefaultMeshIDs()[0] != (c.loads_meshes ? 0u : mesh)) QT_FAIL(c.label);
    // The default effects only with the file; the default particle library only without it.
    if (qr::guest::ParticleSystemsReady() != 1) QT_FAIL(c.label);
    // Either way the decal pool ends with the default UV packet, made once: by the default effects
    // with the file, by the start-up decal page without it.
    if (qt::Calls("orve_graphics_init_decal_uv_packet") != 1u) QT_FAIL(c.label);
    if (LevelDecals()->uv_set_count != 2u) QT_FAIL(c.label);
    // The default object came with the file and went into the table.
    if ((table->count == 1 && table->ids[0] == kDefaultObject) != c.from_file) QT_FAIL(c.label);
    if (c.from_file && qt::ResourceUsers(T(set, kObjectResources), kDefaultObject) != c.users) QT_FAIL(c.label);
    // The default set's reading is forgotten, not finished: the pending reference stays.
    const bool kept = qt::TextureHeld(77) && GraphicsTableOf(kTextureKind)->pending == 0;
    if (c.from_file && !kept) QT_FAIL(c.label);
  }
}
