// Registration of an instance section's records: positions and paths in the chunk entry's shared
// lists (the position base of sections with direct ids), keys and sub-paths, the route network made
// by the first point or link, object instances through the instance factory (the 0x2000 set mask,
// the context table and its growth), triggers (sound zones, trigger instances with their targets),
// cameras, the finishing step's links and templates on the factory's list.
#include "game/agents/route_network.h"
#include "game/core/heap.h"
#include "game/guest_map.h"
#include "game/instances/instance_context.h"
#include "game/instances/instance_template.h"
#include "game/instances/layout_instance.h"
#include "game/instances/layout_path.h"
#include "game/instances/layout_trigger.h"
#include "game/objects/attachment_node.h"
#include "game/objects/instance_factory.h"
#include "game/objects/instance_section.h"
#include "game/script/key_path.h"
#include "game/script/trigger_node.h"
#include "game/testkit/instances/agent_kit.h"
#include "game/testkit/instances/chunk_kit.h"
#include "game/testkit/instances/instances_kit.h"
#include "game/testkit/objects/resources_kit.h"
#include "game/libc/string.h"
#include "game/testkit/heap_census.h"
#include "game/testkit/qtest.h"

namespace {

constexpr u16 kAgentObject = 5;  // instance type 3: an agent object node
constexpr u16 kPlainObject = 6;  // instance type 2

// The pieces a section is registered against. A test that calls NewLevel again gets a new entry
// and factory, so nothing from an earlier case is shared.
struct Level {
  ChunkManager* manager;
  ChunkData* chunk;
  ChunkEntry* entry;
  GameResourcesPrototype* set;
  GameResourceManager* factory;
};

// The two object types are registered in the resource set before the factory is built over it, as
// the instances below are made from them.
Level NewLevel() {
  Level l{};
  l.manager = qt::NewChunkManager();
  l.chunk = qt::NewLoadedChunk("room", l.manager, &l.entry);
  l.set = qt::NewResourceSet();
  qt::GameObjectSpec(kAgentObject).Type(3).Register(l.set);
  qt::GameObjectSpec(kPlainObject).Type(2).Register(l.set);
  l.factory = ConstructGameFactory(static_cast<GameResourceManager*>(MemoryAllocate(sizeof(GameResourceManager))),
                                      l.set);
  // Registration finds the factory through this global; AddTemplateToFactory, for one, is not
  // passed any. It has to point at this level's factory before a record is registered.
  qr::guest::GameResourcesManager() = GuestAddress(l.factory);
  return l;
}

// Ties the data to the level's one chunk entry. Two calls on the same level therefore give two
// sections that share the entry's lists.
InstanceSectionData* NewData(const Level& l, u32 direct_ids) {
  return InitInstanceSectionData(static_cast<InstanceSectionData*>(MemoryAllocate(sizeof(InstanceSectionData))), 1,
                                 direct_ids, GuestAddress(l.set), l.entry);
}

// Only x differs between positions, which keeps them apart when looked at by hand; the tests
// compare addresses.
Vector4* NewPosition(f32 x) {
  auto* p = static_cast<Vector4*>(MemoryAllocate(sizeof(Vector4)));
  *p = Vector4{x, 0, 0, 1};
  return p;
}

// Puts a heap copy of the ids into the array, so the caller's array may be a local. It overwrites
// the address without freeing it, so the array must not own storage, and a count of 0 leaves it as
// it is.
void SetIds(IdArray* a, const u16* ids, u32 count) {
  if (count == 0) return;
  u16* storage = static_cast<u16*>(MemoryAllocate2(2 * count));
  for (u32 i = 0; i < count; ++i) storage[i] = ids[i];
  a->ids = GuestAddress(storage);
  a->count = static_cast<s32>(count);
  a->capacity = static_cast<s32>(count);
}

LayoutInstance* NewRecord(u16 object, const u16* links = nullptr, u32 link_count = 0) {
  auto* r = InitGameInstance_(static_cast<LayoutInstance*>(MemoryAllocate(sizeof(LayoutInstance))));
  r->object_id = object;
  SetIds(&r->link_ids, links, link_count);
  return r;
}

// Builds a trigger without a file. The table is passed in because triggers and cameras are the
// same structure and differ by it.
LayoutTrigger* NewTrigger(u32 word, const u16* targets, u32 count, u32 table) {
  auto* t = InitTrigger(static_cast<LayoutTrigger*>(MemoryAllocate(sizeof(LayoutTrigger))));
  t->table = table;
  t->word = word;
  t->rotation = Vector4{0, 0, 0, 1};
  t->half_extents = Vector4{1, 2, 2, 0};
  // Gives back the storage InitTrigger made before SetIds puts in its own. The address is then
  // cleared because SetIds does nothing for 0 targets and would leave the freed one in place.
  MemoryDeallocate2_(GuestPointer<void>(t->targets.ids));
  t->targets.ids = 0;
  SetIds(&t->targets, targets, count);
  return t;
}

// Reads the slot as a guest address; an empty slot comes back as null. The table must exist and
// `i` must lie below its size.
InstanceContext* TableAt(const InstanceSectionData* d, u32 i) {
  return GuestPointer<InstanceContext>(GuestPointer<u32>(d->contexts->entries)[i]);
}

}  // namespace

// Two sections fill one pair of lists. The first has direct ids and sets the base, and the keys
// registered afterwards show how the base changes what an id means.
QT_TEST(SectionRegistration, SectionsShareTheEntrysPositionAndPathLists) {
  Level l = NewLevel();
  const struct {
    const char* label;
    u32 direct_ids;
    u32 count;
    u32 base_after;
    u32 list_count_after;
  } sections[] = {
      {"a section with direct ids sets the base to its count", 1, 3, 3, 3},
      {"a section without: appended after, base kept", 0, 2, 3, 5},
  };
  Vector4* positions[5];
  // Runs on across both sections, so the index in `positions` is also the index in the shared
  // list.
  u32 n = 0;
  for (const auto& c : sections) {
    InstanceSectionData* d = NewData(l, c.direct_ids);
    for (u32 i = 0; i < c.count; ++i) {
      positions[n] = NewPosition(static_cast<f32>(n));
      // The section's whole count goes with each position, since the first call may have to make
      // the list and takes its size from it.
      QT_ASSERT_TRUE(AddSectionPosition(d, c.count, positions[n]));
      ++n;
    }
    QT_EXPECT_EQ(d->positions, l.entry->records);
    QT_EXPECT_EQ(l.entry->record_base, c.base_after);
    QT_EXPECT_EQ(l.entry->records->count, c.list_count_after);
    QT_EXPECT_EQ(l.entry->records->capacity >= c.list_count_after, true);
    auto* path = InitLayoutPath(static_cast<LayoutPath*>(MemoryAllocate(sizeof(LayoutPath))));
    QT_ASSERT_TRUE(AddSectionPath(d, 1, path));
    QT_EXPECT_EQ(d->paths, l.entry->objects);
  }
  // The first section fills the 3 places, the fourth position grows the list by its step to 6, and
  // the fifth still fits.
  QT_EXPECT_EQ(l.entry->records->capacity, 3u + 3u);  // made with capacity and step 3, grown once
  QT_EXPECT_EQ(GuestPointer<u32>(l.entry->records->array)[4], GuestAddress(positions[4]));
  QT_EXPECT_EQ(l.entry->objects->count, 2u);

  // Keys: direct ids address the list itself, the others behind the base; past the list: 0.
  const struct {
    const char* label;
    u32 offset_ids;
    u16 id;
    u32 key;
  } keys[] = {
      {"direct id 1", 0, 1, GuestAddress(positions[1])},
      {"offset id 1 is entry 4", 1, 1, GuestAddress(positions[4])},
      {"offset id 2 is past the list", 1, 2, 0},
      {"direct id 9 is past the list", 0, 9, 0},
  };
  for (const auto& k : keys) {
    // The case says whether ids are offset, while the data wants to know whether they are direct,
    // so the value is turned round.
    InstanceSectionData* d = NewData(l, k.offset_ids != 0 ? 0 : 1);
    LayoutInstance* record = NewRecord(kAgentObject);
    SetIds(&record->key_ids, &k.id, 1);
    // The entry holds two paths, so sub-path 1 is found and 5 is past the list.
    const u16 sub_paths[] = {1, 5};
    SetIds(&record->sub_path_ids, sub_paths, 2);
    RegisterLayoutInstance(d, 1, record);
    InstanceContext* context = TableAt(d, 0);
    QT_ASSERT_TRUE(context != nullptr);
    // kAgentObject is used for these records because the key path hangs on the agent node.
    KeyPath* path = reinterpret_cast<Agent*>(GetGameNode_(&context->nodes, 1))->key_path;
    QT_ASSERT_TRUE(path != nullptr);
    QT_ASSERT_EQ(path->key_total, 1u);
    // For a section without direct ids the base of 3 is added: id 1 becomes entry 4, and id 2
    // becomes entry 5, one past the five positions, which gives 0.
    QT_EXPECT_EQ(GuestPointer<u32>(path->keys)[0], k.key);
    QT_ASSERT_EQ(path->sub_path_total, 2u);
    QT_EXPECT_EQ(GuestPointer<u32>(path->sub_paths)[0], GuestPointer<u32>(l.entry->objects->array)[1]);
    // An id that cannot be resolved keeps its place as 0, so the total still matches the record
    // and later entries do not move up.
    QT_EXPECT_EQ(GuestPointer<u32>(path->sub_paths)[1], 0u);
  }
}

QT_TEST(SectionRegistration, TheFirstPointOrLinkMakesTheNetwork) {
  const struct {
    const char* label;
    bool points;
    bool links;
    // The expected sizes come from the counts passed at registration. A kind of which nothing was
    // registered gets an array of 0.
    u16 point_array;
    u16 link_array;
  } cases[] = {
      {"points and links", true, true, 3, 2},
      {"links only size the link array", false, true, 0, 2},
      {"points only", true, false, 3, 0},
  };
  for (const auto& c : cases) {
    Level l = NewLevel();
    InstanceSectionData* d = NewData(l, 0);
    if (c.points) {
      for (u32 n = 0; n < 3; ++n) {
        QT_EXPECT_TRUE(RegisterRoutePoint(d, n, 3, static_cast<RoutePoint*>(MemoryAllocate(sizeof(RoutePoint)))));
      }
    }
    if (c.links) {
      for (u32 n = 0; n < 2; ++n) {
        QT_EXPECT_TRUE(RegisterRouteLink(d, n, 2, static_cast<RouteLink*>(MemoryAllocate(sizeof(RouteLink)))));
      }
    }
    auto* network = GuestPointer<RouteNetwork>(d->network);
    QT_ASSERT_TRUE(network != nullptr);
    // Section and chunk entry hold the same address, so the network is found from either side.
    QT_EXPECT_EQ(l.entry->route_network, d->network);
    QT_EXPECT_EQ(network->owner, GuestAddress(&l.manager->route));
    QT_EXPECT_EQ(network->point_count, c.point_array);
    QT_EXPECT_EQ(network->link_count, c.link_array);
    // An index at or past the array is freed, not stored.
    if (!c.points) continue;
    // The refused point is allocated after this count, so an unchanged number later means that the
    // registration freed it. The caller must not use or free a point after a false return.
    const u32 in_use = qt::HeapItemsInUse();
    QT_EXPECT_FALSE(RegisterRoutePoint(d, 3, 3, static_cast<RoutePoint*>(MemoryAllocate(sizeof(RoutePoint)))));
    QT_EXPECT_EQ(qt::HeapItemsInUse(), in_use);
  }
}

QT_TEST(SectionRegistration, ASecondSectionsNetworkReplacesTheFirst) {
  Level l = NewLevel();
  InstanceSectionData* first = NewData(l, 1);
  RegisterRoutePoint(first, 0, 1, static_cast<RoutePoint*>(MemoryAllocate(sizeof(RoutePoint))));
  // Registering points only builds the network; this step enters it into the manager's graph under
  // the entry's id.
  LinkSectionInstances(first);
  QT_EXPECT_EQ(l.manager->route.networks[l.entry->id], first->network);
  InstanceSectionData* second = NewData(l, 0);
  RegisterRoutePoint(second, 0, 2, static_cast<RoutePoint*>(MemoryAllocate(sizeof(RoutePoint))));
  // The second network is already in the entry but not in the graph, which has no network for this
  // chunk until the second section is linked.
  QT_EXPECT_NE(second->network, first->network);
  QT_EXPECT_EQ(l.entry->route_network, second->network);
  QT_EXPECT_EQ(l.manager->route.networks[l.entry->id], 0u);  // the first left the graph
  LinkSectionInstances(second);
  QT_EXPECT_EQ(l.manager->route.networks[l.entry->id], second->network);
}

QT_TEST(SectionRegistration, InstancesOfSectionsWithoutDirectIdsGetTheSetMask) {
  const struct {
    const char* label;
    u32 direct_ids;
    u32 flag;
  } cases[] = {{"without direct ids", 0, kSectionContextFlag}, {"with direct ids", 1, 0}};
  for (const auto& c : cases) {
    Level l = NewLevel();
    InstanceSectionData* d = NewData(l, c.direct_ids);
    // Sets two request bits beforehand, so that the check below shows registration clearing them
    // and not just finding them clear.
    l.factory->requests |= kRequestSpawnedSlot | kRequestBit1;
    RegisterLayoutInstance(d, 2, NewRecord(kPlainObject));
    RegisterLayoutInstance(d, 2, NewRecord(kAgentObject));
    QT_EXPECT_EQ(SectionCounter(d), 2u);
    QT_ASSERT_TRUE(d->contexts != nullptr);
    // The size comes from the count of 2 passed with the first instance; the second call with the
    // same count does not grow the table.
    QT_EXPECT_EQ(d->contexts->size, 2u);
    for (u32 i = 0; i < 2; ++i) {
      InstanceContext* context = TableAt(d, i);
      QT_ASSERT_TRUE(context != nullptr);
      QT_EXPECT_EQ(context->flags & kSectionContextFlag, c.flag);
    }
    // The mask is in force only while an instance is made. If it stayed set, the next instance
    // from the factory would be marked as well.
    QT_EXPECT_EQ(l.factory->set_mask, 0u);
    QT_EXPECT_EQ(l.factory->requests & (kRequestRecordProperties | kRequestPersistentSlots),
                 kRequestRecordProperties | kRequestPersistentSlots);
    QT_EXPECT_EQ(l.factory->requests & (kRequestSpawnedSlot | kRequestBit1), 0u);
    // A second object sub-section grows the table by its count.
    RegisterLayoutInstance(d, 3, NewRecord(kPlainObject));
    // 2 places from the first sub-section plus 3 from this one. The new instance takes index 2,
    // and the contexts already in the table are kept.
    QT_EXPECT_EQ(d->contexts->size, 5u);
    QT_EXPECT_TRUE(TableAt(d, 2) != nullptr);
    QT_EXPECT_TRUE(TableAt(d, 0) != nullptr);
    // The 14-bit counter stops at 16,383: the instance is made but cannot be named.
    d->flags |= kSectionCounterMask << kSectionCounterShift;
    // With the counter full, the table cannot show whether an instance was made, so the chunk's
    // members are counted.
    const u32 entered = qt::ChunkMemberCount(l.chunk);
    RegisterLayoutInstance(d, 1, NewRecord(kPlainObject));
    QT_EXPECT_EQ(SectionCounter(d), kSectionCounterMask);
    QT_EXPECT_EQ(qt::ChunkMemberCount(l.chunk), entered + 1);
    // The counter shares its word with other flags. The low two bits must come out as 1 without
    // direct ids and 3 with them, so a full counter has not carried into them.
    QT_EXPECT_EQ(d->flags & 3u, 1u | (c.direct_ids << 1));
  }
}

QT_TEST(SectionRegistration, KindZeroTriggersAreSoundZonesAndTheEighthIsDropped) {
  Level l = NewLevel();
  InstanceSectionData* d = NewData(l, 0);
  for (u32 i = 0; i < 8; ++i) RegisterLayoutTrigger(d, NewTrigger(0x100, nullptr, 0, qr::guest::kGameTriggerMethods));
  // Eight were registered, and the chunk holds 7.
  QT_EXPECT_EQ(l.chunk->sound_zone_count, 7u);
  // The eighth volume was refused (and freed by the registration).
  QT_EXPECT_EQ(d->contexts, nullptr);
  // No instance at all: nothing entered the chunk.
  QT_EXPECT_EQ(qt::ChunkMemberCount(l.chunk), 0u);
  // Without a bound chunk the volume is freed.
  AssignChunkData(&l.entry->data, nullptr);
  LayoutTrigger* loose = NewTrigger(0x100, nullptr, 0, qr::guest::kGameTriggerMethods);
  // Taken after the trigger record was made, so an equal number later means that the volume is
  // gone and the record is not freed by the call.
  const u32 with_record = qt::HeapItemsInUse() + qt::HeapBlocksInUse();
  QT_EXPECT_TRUE(RegisterLayoutTrigger(d, loose) == nullptr);
  QT_EXPECT_EQ(qt::HeapItemsInUse() + qt::HeapBlocksInUse(), with_record);
}

QT_TEST(SectionRegistration, TriggersAndCamerasTellTheInstancesTheirTargetsName) {
  Level l = NewLevel();
  InstanceSectionData* d = NewData(l, 0);
  // Fills table places 0 to 2, the instances that the target ids below can name.
  for (u32 i = 0; i < 3; ++i) RegisterLayoutInstance(d, 3, NewRecord(kPlainObject));
  const u16 targets[] = {2, 0, 7};  // 7 lies past the table
  const struct {
    const char* label;
    bool camera;
    const u16* targets;
    u32 count;
    u32 flag;
    u32 node_class;
  } cases[] = {
      {"a trigger: no set mask", false, targets, 3, 0, 7},
      {"a camera: the section's set mask", true, targets, 3, kSectionContextFlag, 8},
      {"a camera without targets still gets its context", true, nullptr, 0, kSectionContextFlag, 8},
  };
  for (const auto& c : cases) {
    LayoutTrigger* t = NewTrigger(2, c.targets, c.count, c.camera ? qr::guest::kGameCameraMethods
                                                                : qr::guest::kGameTriggerMethods);
    // Camera and trigger go through separate registrations, which give different node classes and
    // differ in whether the set mask applies.
    InstanceContext* made = c.camera ? RegisterLayoutCamera(d, t) : RegisterLayoutTrigger(d, t);
    QT_ASSERT_TRUE(made != nullptr);
    QT_EXPECT_EQ(made->flags & kSectionContextFlag, c.flag);
    QT_EXPECT_EQ(l.factory->set_mask, 0u);
    GameNode* node = GetGameNode_(&made->nodes, c.node_class);
    QT_ASSERT_TRUE(node != nullptr);
    auto* trigger_node = reinterpret_cast<BaseTriggerNode*>(node);
    // Id 7 is passed over, so three written targets leave two. In contrast to the keys, no empty
    // place is kept for it.
    QT_ASSERT_EQ(TriggerTargetCount(trigger_node->word), c.count != 0 ? 2u : 0u);
    if (c.count != 0) {
      // The order of the ids is kept: target 2 comes first, then 0.
      QT_EXPECT_EQ(trigger_node->targets[0], TableAt(d, 2));
      QT_EXPECT_EQ(trigger_node->targets[1], TableAt(d, 0));
    }
  }
}

QT_TEST(SectionRegistration, LinkingAddsEachLinkedInstanceOnceAndAtMostSixteen) {
  Level l = NewLevel();
  InstanceSectionData* d = NewData(l, 1);
  u16 links[20];
  // Gives the first instance links to 1 through 17, one more than a node takes, followed by a
  // repeat and an id with no instance.
  for (u16 i = 0; i < 17; ++i) links[i] = static_cast<u16>(i + 1);
  links[17] = 1;    // again
  links[18] = 400;  // past the table
  for (u32 i = 0; i < 18; ++i) {
    LayoutInstance* r = i == 0 ? NewRecord(kPlainObject, links, 19) : NewRecord(kPlainObject);
    RegisterLayoutInstance(d, 18, r);
    // Registration does not put the record on the section's list, so the test does; the linking
    // step needs the records to read their link ids.
    AppendSectionRecord(&d->lists[kSectionInstances], GuestAddress(r));
  }
  // Has to be fetched now, because linking drops the context table.
  InstanceContext* first = TableAt(d, 0);
  LinkSectionInstances(d);
  QT_EXPECT_TRUE(d->contexts == nullptr);
  AttachmentNode* node = AttachmentsOf(first);
  QT_ASSERT_TRUE(node != nullptr);
  // The low five bits hold the number of links: 17 different instances were asked for and 16 were
  // taken.
  QT_EXPECT_EQ(node->state & 0x1F, 16u);
  for (u32 i = 0; i < 16; ++i) QT_EXPECT_EQ(node->linked_flags[i] & 1u, 1u);  // kept
}

QT_TEST(SectionRegistration, TemplatesLeaveTheFactoryWithTheirSection) {
  Level l = NewLevel();
  GrowableList* list = nullptr;
  InstanceTemplate* t[3];
  for (u32 i = 0; i < 3; ++i) {
    t[i] = static_cast<InstanceTemplate*>(MemoryAllocate(sizeof(InstanceTemplate)));
    // The template is not read from a file, so it is cleared and then given just the properties
    // table that its release goes through.
    memset(t[i], 0, sizeof(InstanceTemplate));
    t[i]->properties.table = qr::guest::kInstancePropsListMethods;
    AddTemplateToFactory(t[i]);
    // Template 1 is in the factory but not on this section's list, as if another section had
    // brought it.
    if (i != 1) AppendSectionRecord(&list, GuestAddress(t[i]));
  }
  QT_EXPECT_EQ(l.factory->template_count, 3u);
  ReleaseTemplateList(&list, 1);
  QT_EXPECT_TRUE(list == nullptr);
  QT_ASSERT_EQ(l.factory->template_count, 1u);
  // The template that stays has moved from index 1 to 0, so an index into the factory's templates
  // is not stable across a release.
  QT_EXPECT_EQ(GuestPointer<u32>(l.factory->templates)[0], GuestAddress(t[1]));
}
