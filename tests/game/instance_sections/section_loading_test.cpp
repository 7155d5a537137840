// A chunk's instance section read by the loading pass from the test disc (made by the
// instance-section writer, every record kind in its disc layout) into live contexts through the
// instance factory: templates on the factory, the route network in the route graph, positions and
// paths in the entry's lists, keys and sub-paths, links, trigger and camera targets, the sound zone
// and the surface (the world's two functions are the kit's recording fakes); then its release.
#include "game/agents/route_network.h"
#include "game/core/heap.h"
#include "game/guest_map.h"
#include "game/instances/instance_context.h"
#include "game/instances/instance_node.h"
#include "game/instances/layout_instance.h"
#include "game/instances/layout_trigger.h"
#include "game/instances/reference.h"
#include "game/loading/reader_storage.h"
#include "game/loading/stream_file.h"
#include "game/objects/attachment_node.h"
#include "game/objects/instance_factory.h"
#include "game/objects/instance_section.h"
#include "game/script/context_refs.h"
#include "game/script/key_path.h"
#include "game/script/trigger_node.h"
#include "game/testkit/instances/chunk_kit.h"
#include "game/testkit/instances/instances_kit.h"
#include "game/testkit/objects/resources_kit.h"
#include "game/testkit/qtest.h"
#include "game/world/collision_surface.h"
#include "tests/game/instance_sections/instance_sections.h"

namespace {

using namespace instance_sections_test;

InstanceContext* SlotContext(u8 slot) { return InstanceContextInSlot(slot); }

u32 ListCount(const GrowableList* list) { return list != nullptr ? list->count : 0; }

}  // namespace

QT_TEST(InstanceSectionLoading, ASectionFromTheDiscBecomesLive) {
  InitStreamSystem(9);
  InitReadersStorage(0);
  InitReadersStorage(1);
  ChunkManager* manager = qt::NewChunkManager();
  ChunkEntry* entry = nullptr;
  ChunkData* chunk = qt::NewLoadedChunk("room", manager, &entry);
  GameResourcesPrototype* set = qt::NewResourceSet();
  qt::GameObjectSpec(kAgentObject).Type(3).Register(set);
  qt::GameObjectSpec(kPlainObject).Type(2).Register(set);
  auto* factory = ConstructGameFactory(
      static_cast<GameResourceManager*>(MemoryAllocate(sizeof(GameResourceManager))), set);
  qr::guest::GameResourcesManager() = GuestAddress(factory);
  qr::guest::StoredCollisionSurfaces() = 0;

  auto* data = InitInstanceSectionData(static_cast<InstanceSectionData*>(MemoryAllocate(sizeof(InstanceSectionData))),
                                       1, 0, GuestAddress(set), entry);
  auto* item = InitInstanceSectionItem(static_cast<InstanceSectionItem*>(MemoryAllocate(sizeof(InstanceSectionItem))),
                                       data);
  AddResourcePackageToLoadQueue(&item->base, kSectionName, 0);
  LoadQueuedSectionsIntoMemory_();

  // Every kind's records are listed; templates also on the factory.
  const u32 counts[kInstanceSectionKinds] = {1, 3, 3, 2, 2, 1, 2, 1, 1};
  for (u32 k = 0; k < kInstanceSectionKinds; ++k) QT_EXPECT_EQ(ListCount(data->lists[k]), counts[k]);
  QT_EXPECT_EQ(factory->template_count, 1u);
  QT_EXPECT_EQ(factory->set_mask, 0u);
  // The finishing step ran: the table is gone, the network is in the graph at the entry's index.
  QT_EXPECT_TRUE(data->contexts == nullptr);
  QT_EXPECT_EQ(SectionCounter(data), 3u);
  QT_ASSERT_NE(data->network, 0u);
  QT_EXPECT_EQ(manager->route.networks[entry->id], data->network);
  auto* network = GuestPointer<RouteNetwork>(data->network);
  QT_EXPECT_EQ(network->point_count, 3u);
  QT_EXPECT_EQ(network->link_count, 2u);
  // Positions and paths in the entry's lists.
  QT_EXPECT_EQ(ListCount(entry->records), 2u);
  QT_EXPECT_EQ(ListCount(entry->objects), 1u);
  QT_EXPECT_EQ(entry->record_base, 0u);

  // The three instances, by their reference slots, with the section's set mask.
  InstanceContext* agent = SlotContext(1);
  InstanceContext* second = SlotContext(2);
  InstanceContext* third = SlotContext(3);
  QT_ASSERT_TRUE(agent != nullptr && second != nullptr && third != nullptr);
  InstanceContext* const made[] = {agent, second, third};
  for (InstanceContext* c : made) QT_EXPECT_EQ(c->flags & kSectionContextFlag, kSectionContextFlag);
  AttachmentNode* links = AttachmentsOf(agent);
  QT_ASSERT_EQ(links->state & 0x1F, 2u);
  QT_EXPECT_EQ(links->linked[0], second);
  QT_EXPECT_EQ(links->linked[1], third);

  // The agent's key path: key 1 and sub-path 0 of the entry's lists.
  KeyPath* path = reinterpret_cast<Agent*>(GetGameNode_(&agent->nodes, 1))->key_path;
  QT_ASSERT_TRUE(path != nullptr);
  QT_ASSERT_EQ(path->key_total, 1u);
  QT_EXPECT_EQ(GuestPointer<u32>(path->keys)[0], GuestPointer<u32>(entry->records->array)[1]);
  QT_EXPECT_BITS(GuestPointer<Vector4>(GuestPointer<u32>(path->keys)[0])->x, 0x41A00000u);  // (20, 0, 0)
  QT_ASSERT_EQ(path->sub_path_total, 1u);
  QT_EXPECT_EQ(GuestPointer<u32>(path->sub_paths)[0], GuestPointer<u32>(entry->objects->array)[0]);

  // The three instances, then the kind-2 trigger and the camera entered the chunk, in that order.
  QT_ASSERT_EQ(qt::ChunkMemberCount(chunk), 5u);
  InstanceContext* trigger = qt::ChunkMemberWithNode(chunk, kTriggerNodeClass);
  InstanceContext* watcher = qt::ChunkMemberWithNode(chunk, 8);
  QT_ASSERT_TRUE(trigger != nullptr && watcher != nullptr);
  QT_EXPECT_EQ(trigger->flags & kSectionContextFlag, 0u);
  QT_EXPECT_EQ(watcher->flags & kSectionContextFlag, kSectionContextFlag);
  auto* told = reinterpret_cast<BaseTriggerNode*>(GetGameNode_(&trigger->nodes, kTriggerNodeClass));
  QT_ASSERT_TRUE(told != nullptr);
  QT_ASSERT_EQ(TriggerTargetCount(told->word), 2u);
  QT_EXPECT_EQ(told->targets[0], agent);
  QT_EXPECT_EQ(told->targets[1], third);
  auto* watching = reinterpret_cast<BaseTriggerNode*>(GetGameNode_(&watcher->nodes, 8));
  QT_ASSERT_TRUE(watching != nullptr);
  QT_ASSERT_EQ(TriggerTargetCount(watching->word), 1u);
  QT_EXPECT_EQ(watching->targets[0], second);

  // The sound zone is the chunk's.
  QT_EXPECT_EQ(chunk->sound_zone_count, 1u);
  // The surface was copied into the table.
  QT_EXPECT_EQ(qr::guest::StoredCollisionSurfaces(), 1);
  QT_EXPECT_EQ(reinterpret_cast<const CollisionSurface*>(qr::guest::CollisionSurfaces())->kind, 0x60u);
  // The camera's description was read.
  auto* camera = GuestPointer<LayoutTrigger>(GuestPointer<u32>(data->lists[kSectionCameras]->array)[0]);
  QT_EXPECT_EQ(GuestPointer<u8>(*CameraDescriptionWord(camera))[0], kCameraSeed);

  ReleaseInstanceSectionRecords(data);
  for (GrowableList* list : data->lists) QT_EXPECT_TRUE(list == nullptr);
  QT_EXPECT_EQ(ListCount(entry->records), 2u);  // the entry's, released with it
  QT_EXPECT_EQ(factory->template_count, 0u);
}
