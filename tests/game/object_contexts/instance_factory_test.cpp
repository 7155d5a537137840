// The instance factory and instance creation: what each instance type is built of, the placement,
// property and configuration rules, the request word, refusals, spawns from a live instance, and
// trigger and camera instances, on the game's factory with the kit's game objects and chunks.
#include "game/objects/instance_factory.h"

#include "game/agents/instance_node_type0.h"
#include "game/agents/object_node_parts.h"
#include "game/core/game_string.h"
#include "game/core/heap.h"
#include "game/guest_map.h"
#include "game/instances/creation_helper.h"
#include "game/instances/context_lists.h"
#include "game/instances/instance_context.h"
#include "game/instances/layout_instance.h"
#include "game/instances/layout_trigger.h"
#include "game/instances/props_holder.h"
#include "game/instances/slot_table.h"
#include "game/libc/string.h"
#include "game/loading/chunk_data.h"
#include "game/objects/attachment_node.h"
#include "game/objects/chunk_table.h"
#include "game/objects/instance_nodes.h"
#include "game/objects/object_contexts.h"
#include "game/script/context_refs.h"
#include "game/script/trigger_node.h"
#include "game/testkit/builders.h"
#include "game/testkit/instances/chunk_kit.h"
#include "game/testkit/instances/instances_kit.h"
#include "game/testkit/instances/props_kit.h"
#include "game/testkit/objects/object_kit.h"
#include "game/testkit/objects/resources_kit.h"
#include "game/camera/camera_nodes.h"
#include "game/testkit/qtest.h"

namespace {

using World = qt::KitWorld;
World NewWorld() { return qt::NewKitWorld("zone"); }

// An object of instance type `type` with the kind word's bits 12-27 set to `kind` when non-zero.
GameObject* NewObject(GameResourcesPrototype* set, u16 id, u32 type, u32 kind = 0, bool properties = false) {
  qt::GameObjectSpec builder(id);
  builder.Type(type).Model(1);
  if (properties) builder.Properties();
  GameObject* o = builder.Register(set);
  if (kind != 0) o->flags = (o->flags & ~0x0FFFF000u) | kind;
  return o;
}

GameNode* NodeOf(InstanceContext* c, u32 node_class) { return GetGameNode_(&c->nodes, node_class); }

ObjectInstanceContextBase* ObjectContextOf(InstanceContext* c, u32 type) {
  auto* n = reinterpret_cast<InstanceNode*>(NodeOf(c, InstanceNodeClassOfType(type)));
  return n != nullptr ? n->context : nullptr;
}

InstancePropsList* IntList(s32 first, s32 second = 0, u32 instance_flags = 0) {
  static s32 values[2];
  values[0] = first;
  values[1] = second;
  return qt::NewPropsList({nullptr, 0}, {nullptr, 0}, {values, 2}, instance_flags);
}

}  // namespace

QT_TEST(InstanceFactory, ANewFactory) {
  World w = NewWorld();
  GameResourceManager* f = w.factory;
  QT_EXPECT_EQ(f->requests, 0x1FF0u);
  QT_EXPECT_EQ(SpawnValue(f), 255u);
  QT_EXPECT_EQ(f->set_mask, 0u);
  QT_EXPECT_EQ(f->clear_mask, 0u);
  QT_EXPECT_EQ(f->reserved, 0xFFFFu);
  QT_EXPECT_EQ(f->resources, w.set);
  QT_EXPECT_NE(f->templates, 0u);
  QT_EXPECT_EQ(f->template_count, 0u);
  QT_EXPECT_EQ(f->template_capacity, 10u);
  QT_EXPECT_EQ(f->template_step, 10u);
  QT_EXPECT_EQ(f->table, qr::guest::kGameResourceManagerMethods);
  QT_EXPECT_EQ(GameFactory(), f);
  DestroyGameResourceManagerPrototype(f, 2);
  QT_EXPECT_EQ(f->table, qr::guest::kGameResourceManagerPrototypeMethods);
  QT_EXPECT_EQ(f->templates, 0u);
}

QT_TEST(InstanceFactory, RequestSetters) {
  World w = NewWorld();
  GameResourceManager* f = w.factory;
  struct Case {
    const char* label;
    void (*set)(GameResourceManager*);
    u32 expected;
  } cases[] = {
      {"spawned slot", &RequestSpawnedSlot, 0x1FF1u},     {"cancel slot", &CancelSpawnedSlot, 0x1FF0u},
      {"record properties", &UseRecordProperties, 0x1FF4u}, {"persistent", &RequestPersistentFlagSlots, 0x1FFCu},
      {"cancel persistent", &CancelPersistentFlagSlots, 0x1FF4u}, {"clear bit 4", &ClearRequestBit4, 0x1FE4u},
      {"set bit 4", &SetRequestBit4, 0x1FF4u},             {"clear bit 1", &ClearRequestBit1, 0x1FF4u},
  };
  for (const Case& c : cases) {
    c.set(f);
    if (f->requests != c.expected) QT_FAIL(c.label);
  }
}

// The spawn value reaches int property 0, or extra int 0, or nothing.
QT_TEST(InstanceFactory, ApplySpawnValue) {
  World w = NewWorld();
  GameResourceManager* f = w.factory;
  InstancePropsHolderBase* declared = qt::NewHolder(6, IntList(3, 4));
  ApplySpawnValue(f, w.entry, declared);
  QT_EXPECT_EQ(GetInstanceIntProp(declared, 0), 3);
  SetSpawnValue(f, 7);
  QT_EXPECT_EQ(f->requests, 0x00F0u);
  ApplySpawnValue(f, w.entry, declared);
  QT_EXPECT_EQ(GetInstanceIntProp(declared, 0), 7);
  QT_EXPECT_EQ(GetInstanceIntProp(declared, 1), 4);

  auto* bare = InitPropsHolderBase(static_cast<InstancePropsHolderBase*>(MemoryAllocate(12)));
  ApplySpawnValue(f, w.entry, bare);
  QT_EXPECT_EQ(bare->extra, 0u);
  auto* block = qt::NewRecord<ExtraPropertyBlock>();
  block->ints = 1;
  bare->extra = GuestAddress(block);
  ApplySpawnValue(f, w.entry, bare);
  QT_EXPECT_EQ(block->values[0], 7u);
}

// Every instance type end to end: holder, helper, object context and nodes in their slots, the
// clock number and the type's further effects.
QT_TEST(InstanceFactory, EveryTypeEndToEnd) {
  struct Case {
    u32 type;
    u32 holder_table, helper_table, context_table;
    u8 clock;
    u32 object_node_table;  // the class-1 node; 0: the kit's projectile node
    u32 motion_flag;
  } cases[] = {
      {0, qr::guest::kPropsHolderType0Methods, qr::guest::kCreationHelperPlayableCharacterMethods,
       qr::guest::kPlayableCharacterContextMethods, 2, qr::guest::kInstanceNodeType0Methods, 1},
      {1, qr::guest::kPropsHolderType1Methods, qr::guest::kCreationHelperType1Methods,
       qr::guest::kObjectInstanceContextType1Methods, 1, qr::guest::kInstanceNodeType0Methods, 0},
      {2, qr::guest::kPropsHolderType2Methods, qr::guest::kCreationHelperType2Methods,
       qr::guest::kObjectInstanceContextType2Methods, 1, qr::guest::kInstanceNodeType0Methods, 0},
      {3, qr::guest::kPropsHolderType3Methods, qr::guest::kCreationHelperType3Methods,
       qr::guest::kObjectInstanceContextType3Methods, 1, qr::guest::kInstanceNodeType0Methods, 1},
      {4, qr::guest::kPropsHolderType4Methods, qr::guest::kCreationHelperType4Methods,
       qr::guest::kObjectInstanceContextType4Methods, 1, qr::guest::kInstanceNodeType0Methods, 1},
      {5, qr::guest::kPropsHolderType5Methods, qr::guest::kCreationHelperType5Methods,
       qr::guest::kObjectInstanceContextType5Methods, 1, qr::guest::kInstanceNodeType0Methods, 1},
      {6, qr::guest::kPropsHolderType6Methods, qr::guest::kCreationHelperType6Methods,
       qr::guest::kObjectInstanceContextType6Methods, 1, qr::guest::kInstanceNodeType0Methods, 0},
      {7, qr::guest::kPropsHolderType7Methods, qr::guest::kCreationHelperType7Methods,
       qr::guest::kObjectInstanceContextType7Methods, 2, qr::guest::kInstanceNodeType0Methods, 0},
      {8, qr::guest::kPropsHolderType8Methods, qr::guest::kCreationHelperType8SubclassMethods,
       qr::guest::kObjectInstanceContextType8Methods, 1, 0, 0},
  };
  for (const Case& k : cases) {
    World w = NewWorld();
    qt::ClearCalls();
    GameObject* o = NewObject(w.set, 0x2, k.type);
    InstanceContext* c = qt::SpawnKitInstance(o, w.entry);
    QT_ASSERT_NE(c, nullptr);
    QT_EXPECT_EQ(c->chunk, w.chunk);
    QT_EXPECT_EQ(ContextClockNumber(c), k.clock);
    QT_EXPECT_NE(c->flags & kContextFlag200, 0u);
    QT_EXPECT_EQ((c->flags & 0x8000u) != 0, k.type == 2);
    GameNode* n = NodeOf(c, InstanceNodeClassOfType(k.type));
    QT_ASSERT_NE(n, nullptr);
    QT_EXPECT_EQ(n->owner, c);
    ObjectInstanceContextBase* x = ObjectContextOf(c, k.type);
    QT_ASSERT_NE(x, nullptr);
    QT_EXPECT_EQ(x->table, k.context_table);
    QT_EXPECT_EQ(x->holder->table, k.holder_table);
    QT_EXPECT_EQ(x->helper->table, k.helper_table);
    QT_EXPECT_EQ(x->owner, c);
    QT_EXPECT_EQ(x->object, o);
    QT_EXPECT_EQ(x->chunk_id, w.entry->id);
    QT_EXPECT_NE(NodeOf(c, 3), nullptr);
    // The model node's bounds went to the collision record (no model: the animation's is a fake).
    QT_EXPECT_EQ(c->collision.model_record, 0u);
    QT_EXPECT_EQ(GetGameNode_(&c->nodes, 3)->owner, c);
    GameNode* m = NodeOf(c, kObjectNodeClass);
    QT_ASSERT_NE(m, nullptr);
    if (k.object_node_table != 0) {
      auto* p = reinterpret_cast<InstanceNodePrototype*>(m);
      QT_EXPECT_EQ(m->table, k.object_node_table);
      QT_EXPECT_EQ(p->linked_record, GuestAddress(x));
      QT_EXPECT_EQ(p->property_block, GuestAddress(x->holder));
      QT_EXPECT_EQ((p->flags & (1u << 23)) != 0, k.type == 0);
      // Every object node gets its mover; the route-carrying types their route record.
      auto* n = reinterpret_cast<InstanceNodeType0*>(m);
      QT_EXPECT_NE(n->mover, nullptr);
      QT_EXPECT_EQ(n->key_path != nullptr, k.motion_flag != 0);
      QT_EXPECT_EQ(n->radius, 2.0f);
    } else {
      QT_EXPECT_EQ(m->table, qr::guest::kProjectileNodeMethods);
      QT_EXPECT_EQ(reinterpret_cast<InstanceNodePrototype*>(m)->linked_record, GuestAddress(x));
    }
  }
}

// Type 1 objects of sub-kind 8 get the pickup node; others of type 1 the generic object node.
QT_TEST(InstanceFactory, PickupKinds) {
  struct Case {
    u32 kind;
    u32 pickups;
  } cases[] = {{0x00110000u, 1}, {0x00100000u, 0}, {0x00111000u, 1}, {0x00112000u, 0}};
  for (const Case& k : cases) {
    World w = NewWorld();
    qt::ClearCalls();
    InstanceContext* c = qt::SpawnKitInstance(NewObject(w.set, 0x3, 1, k.kind), w.entry);
    QT_ASSERT_NE(c, nullptr);
    GameNode* m = NodeOf(c, kObjectNodeClass);
    QT_ASSERT_NE(m, nullptr);
    QT_EXPECT_EQ(m->table == qr::guest::kPickupNodeMethods, k.pickups == 1);
    QT_EXPECT_EQ(m->table == qr::guest::kInstanceNodeType0Methods, (k.pickups == 0));
  }
}

QT_TEST(InstanceFactory, TypeAboveEightIsPlacedWithoutNodes) {
  World w = NewWorld();
  InstanceContext* c = qt::SpawnKitInstance(NewObject(w.set, 0x4, 9), w.entry, Vector4{1.0f, 2.0f, 3.0f, 1.0f});
  QT_ASSERT_NE(c, nullptr);
  QT_EXPECT_EQ(c->chunk, w.chunk);
  QT_EXPECT_EQ(c->place->position.y, 2.0f);
  QT_EXPECT_EQ(c->nodes.classes, 1u << 3);
  QT_EXPECT_EQ(qt::ChunkMemberCount(w.chunk), 1u);
}

// An equal position and zero angles leave the context off the moved list; any change puts it on.
QT_TEST(InstanceFactory, PlacementMarksMovedOnlyOnChange) {
  struct Case {
    const char* label;
    Vector4 position;
    s32 angle_y;
    bool moved;
  } cases[] = {
      {"origin unturned", {0.0f, 0.0f, 0.0f, 1.0f}, 0, false},
      {"origin, another w", {0.0f, 0.0f, 0.0f, 5.0f}, 0, false},
      {"moved", {0.0f, 0.0f, 2.0f, 1.0f}, 0, true},
      {"turned", {0.0f, 0.0f, 0.0f, 1.0f}, 0x4000, true},
  };
  for (const Case& k : cases) {
    World w = NewWorld();
    const s32 angles[3] = {0, k.angle_y, 0};
    InstanceContext* c = CreateInstance(w.factory, w.entry, 0xFFFF, &k.position, angles);
    QT_ASSERT_NE(c, nullptr);
    if (((c->flags & kContextOnMovedList) != 0) != k.moved) QT_FAIL(k.label);
  }
}

// Request bit 2 hands the record's own list to the holder; without it the object's default list.
QT_TEST(InstanceFactory, RecordPropertiesOption) {
  for (u32 pass = 0; pass < 2; ++pass) {
    const bool own = pass == 1;
    World w = NewWorld();
    GameObject* o = NewObject(w.set, 0x5, 6);
    o->properties = IntList(11, 12);
    if (own) UseRecordProperties(w.factory);
    LayoutInstance r;
    InitGameInstance_(&r);
    r.object_id = 0x5;
    r.properties = IntList(21, 22);
    InstanceContext* c = CreateInstanceContext(w.factory, w.entry, &r);
    QT_ASSERT_NE(c, nullptr);
    QT_EXPECT_EQ(GetInstanceIntProp(ObjectContextOf(c, 6)->holder, 1), own ? 22 : 12);
  }
}

// CreateInstance borrows the object's default list: the object keeps it after the spawn.
QT_TEST(InstanceFactory, SpawnSharesTheObjectsList) {
  World w = NewWorld();
  GameObject* o = NewObject(w.set, 0x6, 6);
  InstancePropsList* defaults = IntList(31, 32);
  o->properties = defaults;
  UseRecordProperties(w.factory);
  InstanceContext* c = qt::SpawnKitInstance(o, w.entry);
  QT_ASSERT_NE(c, nullptr);
  QT_EXPECT_EQ(GetInstanceIntProp(ObjectContextOf(c, 6)->holder, 0), 31);
  QT_EXPECT_EQ(o->properties, defaults);
  QT_EXPECT_EQ(GetIntegerPropAtIndex(defaults, 1), 32);
}

// The record's slot id puts the context into the reference table; its starter override and a
// persistent-flag slot (request bit 3 and holder flag bit 6) reach the object context.
QT_TEST(InstanceFactory, SlotStarterAndPersistentFlag) {
  World w = NewWorld();
  NewObject(w.set, 0x7, 4);
  RequestPersistentFlagSlots(w.factory);
  UseRecordProperties(w.factory);
  w.entry->next_flag_slot = 40;
  LayoutInstance r;
  InitGameInstance_(&r);
  r.object_id = 0x7;
  r.slot_id = 0x0107;
  r.starter_override = 0x0033;
  r.properties = IntList(1, 2, 1u << 6);
  InstanceContext* c = CreateInstanceContext(w.factory, w.entry, &r);
  QT_ASSERT_NE(c, nullptr);
  QT_EXPECT_EQ(InstanceContextInSlot(7), c);
  ObjectInstanceContextBase* x = ObjectContextOf(c, 4);
  QT_EXPECT_EQ(x->starter_override, 0x0033u);
  QT_EXPECT_EQ(x->flag_slot, 40u);
  CancelPersistentFlagSlots(w.factory);
  InstanceContext* d = CreateInstanceContext(w.factory, w.entry, &r);
  QT_EXPECT_EQ(ObjectContextOf(d, 4)->flag_slot, 0xFFFFu);
}

// Bit 5 of the record list's instance flags adds a movement node.
QT_TEST(InstanceFactory, MovementNodeOnRequest) {
  for (u32 pass = 0; pass < 2; ++pass) {
    const u32 flags = pass == 0 ? 0u : 1u << 5;
    World w = NewWorld();
    NewObject(w.set, 0x8, 4);
    LayoutInstance r;
    InitGameInstance_(&r);
    r.object_id = 0x8;
    r.properties = IntList(0, 0, flags);
    InstanceContext* c = CreateInstanceContext(w.factory, w.entry, &r);
    QT_ASSERT_NE(c, nullptr);
    QT_EXPECT_EQ(NodeOf(c, 0) != nullptr, flags != 0);
  }
}

// ConfigureContext: 0x200 whatever the masks unless the clear mask holds it, the record list's
// bit 4 giving 0x4000, a spawned-instance slot on request bit 0.
QT_TEST(InstanceFactory, ConfigureContextFlags) {
  struct Case {
    const char* label;
    u32 set_mask, clear_mask, list_flags;
    bool spawned_slot;
    u32 expected;
  } cases[] = {
      {"plain", 0, 0, 0, false, 0x200u},
      {"set mask", 0x2000u, 0, 0, false, 0x2200u},
      {"clear mask removes 0x200", 0, 0x200u, 0, false, 0},
      {"record flag", 0, 0, 1u << 4, false, 0x4200u},
      {"spawned slot", 0, 0, 0, true, 0x200u},
  };
  for (const Case& k : cases) {
    World w = NewWorld();
    w.factory->set_mask = k.set_mask;
    w.factory->clear_mask = k.clear_mask;
    if (k.spawned_slot) RequestSpawnedSlot(w.factory);
    LayoutInstance r;
    InitGameInstance_(&r);
    r.properties = IntList(0, 0, k.list_flags);
    InstanceContext* c = qt::NewContext(nullptr);
    c->flags = 0;
    QT_EXPECT_EQ(ConfigureContext(w.factory, w.entry, nullptr, &r, c), 0u);
    if (c->flags != k.expected || c->slot != (k.spawned_slot ? 0 : -1)) QT_FAIL(k.label);
  }
}

namespace {
s32 Refuse(GameResourceManager*, ChunkEntry*, const LayoutInstance*) { return 0; }
// A finishing operation that folds every new instance into one living context.
InstanceContext* g_living = nullptr;
InstanceContext* FoldIntoLiving(GameResourceManager*, ChunkEntry*, GameObject*, LayoutInstance*, InstanceContext*) {
  return g_living;
}
// A factory class of the test's own: the game class's slots with one replaced.
void UseFactoryWith(GameResourceManager* f, u32 slot, void (*method)()) {
  const u32 table = qt::ClassTable::New(9).address();
  for (u32 offset = 8; offset <= 64; offset += 8) {
    *GuestPointer<u64>(table + offset) = *GuestPointer<const u64>(qr::guest::kGameResourceManagerMethods + offset);
  }
  qt::ClassTable(table).Entry(slot, method);
  f->table = table;
}
}  // namespace

// A refused admission makes nothing; a new instance folded into a living one enters its chunk, is
// removed at once, and the living context answers.
QT_TEST(InstanceFactory, RefusalMakesNothingAndAFoldAnswersTheLivingContext) {
  World w = NewWorld();
  NewObject(w.set, 0x9, 4);
  LayoutInstance r;
  InitGameInstance_(&r);
  r.object_id = 0x9;
  UseFactoryWith(w.factory, factory_slot::kAdmit, reinterpret_cast<void (*)()>(&Refuse));
  qt::ClearCalls();
  InstanceContext* const queued = ContextDeletionQueue();
  QT_EXPECT_EQ(CreateInstanceContext(w.factory, w.entry, &r), nullptr);
  QT_EXPECT_EQ(ContextDeletionQueue(), queued);  // nothing was made
  g_living = qt::NewContext(nullptr);
  UseFactoryWith(w.factory, factory_slot::kConfigure, reinterpret_cast<void (*)()>(&FoldIntoLiving));
  QT_EXPECT_EQ(CreateInstanceContext(w.factory, w.entry, &r), g_living);
  InstanceContext* made = ContextDeletionQueue();  // it entered the chunk, then was removed from it
  QT_ASSERT_TRUE(made != nullptr && made != queued);
  QT_EXPECT_NE(made->flags & kContextRemoved, 0u);
  QT_EXPECT_EQ(made->chunk, nullptr);
  QT_EXPECT_EQ(qt::ChunkMemberCount(w.chunk), 0u);
}

// A spawn from a live instance copies its holder's values, declared and extra; with the object's
// defaults asked for it takes those instead.
QT_TEST(InstanceFactory, SpawnFromTemplateContext) {
  World w = NewWorld();
  UseRecordProperties(w.factory);
  GameObject* o = NewObject(w.set, 0xA, 6);
  static const s32 ints[5] = {5, 6, 7, 8, 9};  // type 6 declares 3: two extra
  o->properties = qt::NewPropsList({nullptr, 0}, {nullptr, 0}, {ints, 5}, 0x11);
  InstanceContext* source = qt::SpawnKitInstance(o, w.entry);
  QT_ASSERT_NE(source, nullptr);
  InstancePropsHolderBase* from = ObjectContextOf(source, 6)->holder;
  QT_ASSERT_NE(from->extra, 0u);
  from->instance_flags = 0x10;  // the spawn keeps the source's flags, not the object's
  const Vector4 at{4.0f, 0.0f, 0.0f, 1.0f};
  const s32 angles[3] = {0, 0, 0};
  InstanceContext* copy = SpawnFromTemplateContext(w.factory, w.entry, source, 0xA, &at, angles, 0);
  QT_ASSERT_NE(copy, nullptr);
  InstancePropsHolderBase* to = ObjectContextOf(copy, 6)->holder;
  for (u32 k = 0; k < 5; ++k) QT_EXPECT_EQ(GetInstanceIntProp(to, k), ints[k]);
  QT_EXPECT_EQ(to->instance_flags, 0x10u);
  QT_EXPECT_EQ(copy->place->position.x, 4.0f);

  static const s32 other[3] = {1, 2, 3};
  o->properties = qt::NewPropsList({nullptr, 0}, {nullptr, 0}, {other, 3}, 0);
  InstanceContext* defaults = SpawnFromTemplateContext(w.factory, w.entry, source, 0xA, &at, angles, 1);
  QT_ASSERT_NE(defaults, nullptr);
  QT_EXPECT_EQ(GetInstanceIntProp(ObjectContextOf(defaults, 6)->holder, 2), 3);
  QT_EXPECT_EQ(ObjectContextOf(defaults, 6)->holder->extra, 0u);
}

QT_TEST(InstanceFactory, PropsListWithCounts) {
  InstancePropsList list;
  InitPropsListWithCounts(&list, 2, 0, 1);
  QT_EXPECT_EQ(list.header, 0x00010002u);
  QT_EXPECT_EQ(list.instance_flags, 0u);
  QT_EXPECT_EQ(list.floats, 0u);
  QT_EXPECT_EQ(list.flag_count, 2u);
  QT_EXPECT_EQ(list.table, qr::guest::kInstancePropsListMethods);
  const s32 units = 16384;
  SetPropsListAngle(&list, 1, &units);
  SetPropsListInt(&list, 0, -4);
  SetPropsListFloat(&list, 0, 1.0f);  // no float table: nothing written
  SetPropsListInt(&list, 1, 99);      // past the table: nothing written
  QT_EXPECT_EQ(GetListFlagPropAtIndex(&list, 1), 16384u);
  QT_EXPECT_EQ(GetIntegerPropAtIndex(&list, 0), -4);
  FreeInstancePropsList_(&list, 2);
}

// Trigger and camera instances: the slot's node with the layout's time, placement and box, and
// the factory's masks.
QT_TEST(InstanceFactory, TriggerAndCameraInstances) {
  World w = NewWorld();
  w.factory->set_mask = 0x2000u;
  w.factory->clear_mask = 0x1u;
  auto* layout = qt::NewRecord<LayoutTrigger>();
  layout->word = 1;
  layout->seconds = 0.5f;
  layout->rotation = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
  layout->position = Vector4{1.0f, 2.0f, 3.0f, 1.0f};
  layout->half_extents = Vector4{1.0f, 2.0f, 2.0f, 0.0f};
  qt::ClearCalls();
  InstanceContext* t = MakeTriggerInstance(w.factory, w.entry, layout);
  QT_ASSERT_NE(t, nullptr);
  GameNode* node = NodeOf(t, 7);
  QT_ASSERT_NE(node, nullptr);
  QT_EXPECT_EQ(node->stamp, 4500u);
  QT_EXPECT_EQ(t->chunk, w.chunk);
  QT_EXPECT_EQ(t->place->position.z, 3.0f);
  QT_EXPECT_EQ(t->flags & 0x2001u, 0x2000u);
  // The box hull is built from the corners, and the box is both the local and the world box.
  QT_EXPECT_NE(t->collision.box_hull, 0u);
  QT_EXPECT_EQ(GetHullCount(&t->collision), 1);
  const f32* box = reinterpret_cast<const f32*>(t->collision.local_box);
  const f32* world = reinterpret_cast<const f32*>(t->collision.world_box);
  const f32 expected[8] = {-1.0f, -2.0f, -2.0f, 1.0f, 1.0f, 2.0f, 2.0f, 0.0f};
  for (u32 i = 0; i < 8; ++i) QT_EXPECT_EQ(box[i], expected[i]);
  for (u32 i = 0; i < 8; ++i) QT_EXPECT_EQ(world[i], expected[i]);

  InstanceContext* camera = MakeCameraInstance(w.factory, w.entry, layout);
  QT_ASSERT_NE(camera, nullptr);
  auto* camera_node = reinterpret_cast<CameraNode*>(NodeOf(camera, 8));
  QT_ASSERT_NE(camera_node, nullptr);
  QT_EXPECT_EQ(camera_node->trigger.chunk, w.chunk);
  QT_EXPECT_EQ(camera_node->trigger.base.table, qr::guest::kCameraNodeMethods);
  QT_EXPECT_EQ(MakeTriggerContext(w.factory, w.entry, layout, 3), nullptr);
  // The game class's cameras tell the instance types of the layout's value word, bit 0 of which
  // makes them always tell; their contexts run on clock 1.
  struct Case {
    u32 value;
    u32 always;
  } cases[] = {{0, 0}, {1, kTriggerAlways}, {6, 0}, {7, kTriggerAlways}};
  for (const Case& k : cases) {
    layout->value = k.value;
    InstanceContext* c = MakeCameraInstance(w.factory, w.entry, layout);
    QT_ASSERT_NE(c, nullptr);
    auto* n = reinterpret_cast<CameraNode*>(NodeOf(c, 8));
    QT_ASSERT_NE(n, nullptr);
    QT_EXPECT_EQ(n->trigger.word & kTriggerAlways, k.always);
    QT_EXPECT_EQ(n->trigger.node_classes, k.value);
    QT_EXPECT_EQ(static_cast<u32>(ContextClockNumber(c)), 1u);
  }
}

// The object node of an unloaded chunk has an empty name in its target placement, which is the
// placement in force; a loaded chunk names it.
QT_TEST(InstanceFactory, ObjectNodePlacementName) {
  World w = NewWorld();
  auto* node = static_cast<InstanceNodeType0*>(MemoryAllocate(kInstanceNodeType0Bytes));
  InitInstanceNodeType0(node, w.entry, 1);
  QT_EXPECT_EQ(node->prototype.current_placement, &node->prototype.placement);
  QT_EXPECT_EQ(strcmp(TextOf(&node->prototype.placement.chunk), "zone"), 0);
  QT_EXPECT_EQ(node->prototype.resource_index, 0xFFFFu);
  QT_EXPECT_EQ(node->prototype.user_message, -1);
  QT_EXPECT_EQ(node->prototype.linked_record, 0u);

  auto* unloaded = qt::NewRecord<ChunkEntry>();
  InitInstanceNodeType0(node, unloaded, 0);
  QT_EXPECT_EQ(node->prototype.current_placement, &node->prototype.placement);
  const char* name = TextOf(&node->prototype.placement.chunk);
  QT_EXPECT_TRUE(name == nullptr || name[0] == 0);
  QT_EXPECT_EQ(node->prototype.second_placement, nullptr);
}

// PickBestAlignedLink over the instances the context's attachment node links.
QT_TEST(InstanceFactory, PickBestAlignedLink) {
  struct Case {
    const char* label;
    s32 n;
    u32 links;
    Vector4 positions[3];
    s32 expected;  // index of the link, -1 none
  } cases[] = {
      {"n 0 takes one candidate", 0, 2, {{0, 0, -5, 1}, {0, 0, 5, 1}}, 0},
      {"n 2 takes the better", 2, 2, {{0, 0, -5, 1}, {0, 0, 5, 1}}, 1},
      {"fewer links than n", 3, 2, {{0, 0, 5, 1}, {0, 0, 5, 1}}, -1},
      {"n 1 none", 1, 3, {{0, 0, 5, 1}, {0, 0, 5, 1}, {0, 0, 5, 1}}, -1},
      {"equal scores keep the earlier", 3, 3, {{3, 0, 4, 1}, {-3, 0, 4, 1}, {0, 0, -1, 1}}, 0},
  };
  for (const Case& k : cases) {
    qt::ObjectInstance o = qt::NewObjectInstance(6, nullptr, IntList(k.n));
    AttachmentNode* attachments = AttachmentsOf(o.context);
    InstanceContext* linked[3] = {};
    for (u32 i = 0; i < k.links; ++i) {
      linked[i] = qt::NewContext(nullptr);
      linked[i]->place->position = k.positions[i];
      AddLinkedInstance(attachments, linked[i], 1);
    }
    Matrix4x4 m{};
    m.m[0] = m.m[5] = m.m[10] = m.m[15] = 1.0f;  // row 2 looks along +z from the origin
    InstanceContext* best = PickBestAlignedLink(reinterpret_cast<InstanceNode*>(o.node), &m);
    if (best != (k.expected < 0 ? nullptr : linked[k.expected])) QT_FAIL(k.label);
  }
}

// The object node, attached to its new context through an attach entry that binds it (the
// synthetic disc's choice for that entry: the retail table's is not given), records where the
// instance was placed (its position and its chunk's name, kept): the put-back after a level reset
// applies that placement.
QT_TEST(InstanceFactory, TheObjectNodeRecordsWhereItWasPlaced) {
  qt::ClassTable(qr::guest::kInstanceNodeType0Methods).Entry(8 * 3, &BindObjectNode);
  World w = NewWorld();
  const Vector4 at{1.0f, 2.0f, 3.0f, 1.0f};
  InstanceContext* c = qt::SpawnKitInstance(NewObject(w.set, 0x5, 5), w.entry, at);
  QT_ASSERT_NE(c, nullptr);
  auto* node = reinterpret_cast<InstanceNodeType0*>(NodeOf(c, kObjectNodeClass));
  QT_ASSERT_NE(node, nullptr);
  const CharacterPlacement& p = node->prototype.placement;
  QT_EXPECT_BITS(p.position.x, 1.0f);
  QT_EXPECT_BITS(p.position.y, 2.0f);
  QT_EXPECT_BITS(p.position.z, 3.0f);
  QT_EXPECT_EQ(p.flags & 1u, 1u);  // kept when the chunk is not loaded
  QT_ASSERT_NE(p.chunk.text, 0u);
  QT_EXPECT_EQ(strcmp(TextOf(&p.chunk), "zone"), 0);
  QT_EXPECT_TRUE(node->prototype.current_placement == &node->prototype.placement);
}
