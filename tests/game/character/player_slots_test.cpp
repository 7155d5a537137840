// The resource manager's finishing operation: player slots by character type, player starts folded
// into the living player's placement store, the bindings and camera nodes, the throttle bias.
#include "game/character/player_slots.h"
#include "game/core/clock.h"
#include "game/core/heap.h"
#include "game/core/math/matrix.h"
#include "game/guest_map.h"
#include "game/instances/context_lists.h"
#include "game/instances/game_node.h"
#include "game/instances/instance_context.h"
#include "game/instances/layout_instance.h"
#include "game/instances/layout_trigger.h"
#include "game/instances/placement_store.h"
#include "game/instances/instance_props.h"
#include "game/core/object_place.h"
#include "game/script/trigger_node.h"
#include "game/instances/reference.h"
#include "game/objects/game_object.h"
#include "game/objects/instance_factory.h"
#include "game/testkit/instances/agent_kit.h"
#include "game/testkit/instances/chunk_kit.h"
#include "game/testkit/instances/instances_kit.h"
#include "game/testkit/instances/props_kit.h"
#include "game/testkit/objects/character_kit.h"
#include "game/testkit/objects/object_kit.h"
#include "game/testkit/qtest.h"
#include "game/testkit/heap_census.h"
#include "game/testkit/script/title_kit.h"
#include "game/world/collision_information.h"
#include "game/loading/chunk_data.h"

namespace {

struct Rig {
  GameResourceManager* manager;
  ChunkEntry* entry;
  ChunkData* chunk;
  u8* controller;
};
Rig NewRig() {
  Rig r{};
  r.manager = qt::NewKitFactory();
  r.chunk = qt::NewLoadedChunk("slots", nullptr, &r.entry);
  r.controller = static_cast<u8*>(MemoryAllocate(1440));
  for (u32 i = 0; i < 1440; ++i) r.controller[i] = 0;
  qr::guest::GameControllerCopy3() = GuestAddress(r.controller);
  return r;
}
InstanceContext* Slot(const Rig& r, u32 type) {
  return static_cast<InstanceContext*>(HolderTarget(reinterpret_cast<ReferenceRecord**>(r.controller + 1408 + 4 * type)));
}
LayoutInstance* Record(s32 bias_property) {
  auto* record = GuestPointer<LayoutInstance>(qt::NewLayoutRecord(0xFFFF));
  const s32 ints[2] = {0, bias_property};
  record->properties = qt::NewPropsList({nullptr, 0}, {nullptr, 0}, {ints, 2});
  return record;
}
// A character of `type` standing in the rig's chunk.
InstanceContext* Start(const Rig& r, s32 type) {
  qt::ObjectInstance o = qt::NewCharacter(type);
  o.context->chunk = r.chunk;
  return o.context;
}

}  // namespace

QT_TEST(PlayerSlots, TwoStartsOfOneTypeAndTypeSix) {
  Rig r = NewRig();
  InstanceContext* first = Start(r, 0);
  QT_EXPECT_EQ(FUN_0012dee0(r.manager, r.entry, nullptr, Record(0), first), static_cast<InstanceContext*>(nullptr));
  QT_EXPECT_EQ(Slot(r, 0), first);
  QT_EXPECT_NE(first->placement_store, static_cast<PlacementStore*>(nullptr));
  QT_EXPECT_NE(GetGameNode_(&first->nodes, 11), static_cast<GameNode*>(nullptr));  // bindings
  QT_EXPECT_NE(GetGameNode_(&first->nodes, 22), static_cast<GameNode*>(nullptr));  // follow camera
  // A second start of the type, while the first lives in a chunk: folded into its store.
  InstanceContext* second = Start(r, 0);
  QT_EXPECT_EQ(FUN_0012dee0(r.manager, r.entry, nullptr, Record(0), second), first);
  QT_EXPECT_EQ(Slot(r, 0), first);
  QT_EXPECT_EQ(GetGameNode_(&second->nodes, 11), static_cast<GameNode*>(nullptr));
  // Type 6 always takes its slot over.
  InstanceContext* six = Start(r, 6);
  FUN_0012dee0(r.manager, r.entry, nullptr, Record(0), six);
  InstanceContext* newer = Start(r, 6);
  QT_EXPECT_EQ(FUN_0012dee0(r.manager, r.entry, nullptr, Record(0), newer), static_cast<InstanceContext*>(nullptr));
  QT_EXPECT_EQ(Slot(r, 6), newer);
  // A type outside 0..6 takes no slot.
  InstanceContext* odd = Start(r, 9);
  QT_EXPECT_EQ(FUN_0012dee0(r.manager, r.entry, nullptr, Record(0), odd), static_cast<InstanceContext*>(nullptr));
  for (u32 t = 1; t < 6; ++t) QT_EXPECT_EQ(Slot(r, t), static_cast<InstanceContext*>(nullptr));
  qr::guest::GameControllerCopy3() = 0;
}

QT_TEST(PlayerSlots, ThrottleBiasFromIntegerPropertyOne) {
  struct Case {
    const char* label;
    s32 property;
    u16 bias;
  } cases[] = {{"255: never throttled", 255, 0xFFFF}, {"10", 10, 100}, {"0", 0, 0}, {"low 8 bits", 0x10A, 100}};
  Rig r = NewRig();
  for (const Case& c : cases) {
    InstanceContext* context = qt::NewAgentContext(r.chunk, qt::NewTestAgent());
    FUN_0012dee0(r.manager, r.entry, nullptr, Record(c.property), context);
    if (GetGameNode_(&context->nodes, 1)->activity_allowance != c.bias) QT_FAIL(c.label);
    if ((context->flags & kContextFlag200) == 0) QT_FAIL(c.label);  // the common end ran
  }
  qr::guest::GameControllerCopy3() = 0;
}

// Through the game factory: the first player start of a type becomes the player; a later one
// answers the player's context, its own context entering the chunk and being removed at once.
QT_TEST(PlayerSlots, TheGameFactoryAnswersThePlayerForALaterStart) {
  Rig r = NewRig();
  qt::KitWorld w = qt::NewKitWorld("starts");
  qr::guest::GameControllerCopy3() = GuestAddress(r.controller);  // a new chunk manager clears it
  const u16 id = static_cast<u16>(qt::NewObjectWithStarters(w.set, 0x7, 0, 0)->id);
  const Vector4 at{1.0f, 2.0f, 3.0f, 1.0f};
  const s32 angles[3] = {0, 0, 0};
  InstanceContext* first = CreateInstance(w.factory, w.entry, id, &at, angles);
  QT_ASSERT_NE(first, static_cast<InstanceContext*>(nullptr));
  QT_EXPECT_EQ(Slot(r, 0), first);
  QT_EXPECT_EQ(first->chunk, w.chunk);
  QT_EXPECT_NE(GetGameNode_(&first->nodes, 22), static_cast<GameNode*>(nullptr));  // its follow camera
  InstanceContext* const queued = ContextDeletionQueue();
  QT_EXPECT_EQ(CreateInstance(w.factory, w.entry, id, &at, angles), first);
  InstanceContext* later = ContextDeletionQueue();
  QT_ASSERT_TRUE(later != nullptr && later != queued && later != first);
  QT_EXPECT_NE(later->flags & kContextRemoved, 0u);
  QT_EXPECT_EQ(Slot(r, 0), first);
  QT_EXPECT_EQ(first->flags & kContextRemoved, 0u);
  qr::guest::GameControllerCopy3() = 0;
}

// A type just outside 0..6 (-1, 7) takes no slot: the words beside the slots stay 0. Without a
// game controller a character plays itself: it gets its nodes, and nothing is answered.
QT_TEST(PlayerSlots, TypesOutsideTheSlotsAndNoController) {
  Rig r = NewRig();
  const s32 types[] = {-1, 7};
  for (s32 type : types) {
    InstanceContext* c = Start(r, type);
    QT_EXPECT_EQ(FUN_0012dee0(r.manager, r.entry, nullptr, Record(0), c), static_cast<InstanceContext*>(nullptr));
    QT_EXPECT_NE(GetGameNode_(&c->nodes, 11), static_cast<GameNode*>(nullptr));
  }
  const u32* words = reinterpret_cast<const u32*>(r.controller);
  QT_EXPECT_EQ(words[1404 / 4], 0u);
  QT_EXPECT_EQ(words[1436 / 4], 0u);
  qr::guest::GameControllerCopy3() = 0;
  InstanceContext* alone = Start(r, 0);
  QT_EXPECT_EQ(FUN_0012dee0(r.manager, r.entry, nullptr, Record(0), alone), static_cast<InstanceContext*>(nullptr));
  QT_EXPECT_NE(alone->placement_store, static_cast<PlacementStore*>(nullptr));
  QT_EXPECT_NE(GetGameNode_(&alone->nodes, 22), static_cast<GameNode*>(nullptr));
  QT_EXPECT_EQ(Slot(r, 0), static_cast<InstanceContext*>(nullptr));
}

// A slot whose character no longer stands in a chunk is taken over by the next start of the type,
// which lets go of the slot's reference to the old one.
QT_TEST(PlayerSlots, ASlotWhoseCharacterLeftItsChunkIsTakenOver) {
  Rig r = NewRig();
  InstanceContext* first = Start(r, 2);
  FUN_0012dee0(r.manager, r.entry, nullptr, Record(0), first);
  QT_ASSERT_EQ(Slot(r, 2), first);
  ReferenceRecord* kept = AddReference(first);
  const u32 held = kept->count_flags & kReferenceCountMask;
  first->chunk = nullptr;
  InstanceContext* second = Start(r, 2);
  QT_EXPECT_EQ(FUN_0012dee0(r.manager, r.entry, nullptr, Record(0), second), static_cast<InstanceContext*>(nullptr));
  QT_EXPECT_EQ(Slot(r, 2), second);
  QT_EXPECT_EQ(kept->count_flags & kReferenceCountMask, held - 1);  // the slot's reference let go
  QT_EXPECT_NE(second->placement_store, static_cast<PlacementStore*>(nullptr));
  qr::guest::GameControllerCopy3() = 0;
}

// A character that has its bindings or follow-camera node already keeps it and is given no other:
// the finishing takes fewer heap items than for one without them, and fewer still with both. The
// nodes made take items of 52 and 1,904 bytes' classes.
QT_TEST(PlayerSlots, NodesAlreadyThereAreNotMadeAgain) {
  Rig r = NewRig();
  const auto in_use = [] { return qt::HeapItemsInUse() + qt::HeapBlocksInUse(); };
  // The first finishing also makes what the heap keeps for later ones: the second is the measure.
  FUN_0012dee0(r.manager, r.entry, nullptr, Record(0), Start(r, 0));
  InstanceContext* bare = Start(r, 1);
  u32 before = in_use();
  FUN_0012dee0(r.manager, r.entry, nullptr, Record(0), bare);
  const u32 bare_items = in_use() - before;
  GameNode* bindings = GetGameNode_(&bare->nodes, 11);
  GameNode* camera = GetGameNode_(&bare->nodes, 22);
  void* sized = MemoryAllocate(1904);
  QT_EXPECT_EQ(qt::HeapItemBytes(bindings), 52u);
  QT_EXPECT_EQ(qt::HeapItemBytes(camera), qt::HeapItemBytes(sized));
  MemoryDeallocate2_(sized);
  struct Case {
    const char* label;
    s32 type;
    bool bindings, camera;
  };
  static const Case cases[] = {
      {"bindings there", 2, true, false}, {"camera there", 3, false, true}, {"both there", 4, true, true}};
  u32 single_most = 0;
  for (const Case& k : cases) {
    InstanceContext* given = Start(r, k.type);
    if (k.bindings) given->nodes.nodes[11] = bindings, given->nodes.classes |= 1u << 11;
    if (k.camera) given->nodes.nodes[22] = camera, given->nodes.classes |= 1u << 22;
    before = in_use();
    FUN_0012dee0(r.manager, r.entry, nullptr, Record(0), given);
    const u32 items = in_use() - before;
    const bool both = k.bindings && k.camera;
    bool ok = items < bare_items && (!both || items < single_most);
    if (!both && items > single_most) single_most = items;
    ok = ok && GetGameNode_(&given->nodes, 11) != nullptr && GetGameNode_(&given->nodes, 22) != nullptr;
    if (k.bindings) ok = ok && GetGameNode_(&given->nodes, 11) == bindings;
    if (k.camera) ok = ok && GetGameNode_(&given->nodes, 22) == camera;
    if (!ok) QT_FAIL(k.label);
  }
  qr::guest::GameControllerCopy3() = 0;
}

// The throttle bias goes to the model node (class 3) as well as to the object node, and to no
// other node.
QT_TEST(PlayerSlots, ThrottleBiasOnTheModelNodeToo) {
  Rig r = NewRig();
  InstanceContext* context = qt::NewAgentContext(r.chunk, qt::NewTestAgent());
  GameNode* nodes[3];
  for (u32 i = 0; i < 3; ++i) {
    nodes[i] = static_cast<GameNode*>(MemoryAllocate(sizeof(GameNode)));
    *nodes[i] = GameNode{};
    context->nodes.nodes[2 + i] = nodes[i];
    context->nodes.classes |= 1u << (2 + i);
  }
  FUN_0012dee0(r.manager, r.entry, nullptr, Record(12), context);
  QT_EXPECT_EQ(nodes[0]->activity_allowance, 0u);
  QT_EXPECT_EQ(nodes[1]->activity_allowance, 144u);
  QT_EXPECT_EQ(nodes[2]->activity_allowance, 0u);
  for (u32 i = 0; i < 3; ++i) context->nodes.nodes[2 + i] = nullptr;
  context->nodes.classes &= ~(7u << 2);
  qr::guest::GameControllerCopy3() = 0;
}

// An instance that is no character: a fixed-placement object (bits 13-19 of its word +8 equal 8)
// gets a fixed collision matrix, the identity at its (newest) position, and its object node the
// time of its
// clock (the chunk's clocks, else the game's; none: the time is left); instance types 2, 4 and 6
// get bit 0 of the
// context's word +48.
QT_TEST(PlayerSlots, ObjectsFixedPlacementAndTypeMark) {
  struct Case {
    const char* label;
    u32 flags;
    bool chunk_clocks;
    bool fixed, marked;
    bool game_clocks = true;
    bool translation_newer = false;  // the place's matrix holds the newer position
  };
  static const Case cases[] = {
      {"kind 8", 0x10000, true, true, false},
      {"kind 8, the game's clocks", 0x10000, false, true, false},
      {"kind 8, no clocks: the time is left", 0x10000, false, true, false, false},
      {"kind 8, the newer position in the matrix", 0x10000, true, true, false, true, true},
      {"kind 8 with bit 0", 0x10001, true, true, false},
      {"kind 9", 0x12000, true, false, false},
      {"kind 4", 0x8000, true, false, false},
      {"kind 16", 0x20000, true, false, false},
      {"type 1", 1u << 20, true, false, false},
      {"type 2", 2u << 20, true, false, true},
      {"type 3", 3u << 20, true, false, false},
      {"type 4", 4u << 20, true, false, true},
      {"type 5", 5u << 20, true, false, false},
      {"type 6", 6u << 20, true, false, true},
      {"type 7", 7u << 20, true, false, false},
  };
  qt::KitWorld w = qt::NewKitWorld("fixed");
  auto* game_clocks = static_cast<GameClockController*>(MemoryAllocate(sizeof(GameClockController)));
  auto* chunk_clocks = static_cast<TimeClock*>(MemoryAllocate(8 * sizeof(TimeClock)));
  for (u32 i = 0; i < 8; ++i) {
    game_clocks->clocks[i] = TimeClock{1, static_cast<s32>(1000 + i), 0};
    chunk_clocks[i] = TimeClock{1, static_cast<s32>(2000 + i), 0};
  }
  auto* object = static_cast<GameObject*>(MemoryAllocate(sizeof(GameObject)));
  for (const Case& k : cases) {
    *object = GameObject{};
    object->flags = k.flags;
    InstanceContext* context = qt::NewAgentContext(w.chunk, qt::NewTestAgent());
    w.chunk->clocks = k.chunk_clocks ? chunk_clocks : nullptr;
    qr::guest::GameClockController() = k.game_clocks ? GuestAddress(game_clocks) : 0;
    SetContextClockNumber(context, 3);
    ObjectPlace* place = context->place;
    place->flags &= ~0xFull;
    place->position = Vector4{4.0f, 5.0f, 6.0f, 1.0f};
    if (k.translation_newer) {
      place->position = Vector4{};
      place->matrix.m[12] = 4.0f;
      place->matrix.m[13] = 5.0f;
      place->matrix.m[14] = 6.0f;
      place->flags |= kPlaceTranslationNewer;
    }
    u32* time = GuestPointer<u32>(GuestAddress(GetGameNode_(&context->nodes, 1)) + 192);
    *time = 7;
    FUN_0012dee0(w.factory, w.entry, object, Record(0), context);
    bool ok = true;
    if (k.fixed) {
      const auto* m = GuestPointer<const Matrix4x4>(context->collision.fixed_matrix);
      ok = context->collision.fixed_matrix != 0 && m->m[0] == 1.0f && m->m[5] == 1.0f &&
           m->m[10] == 1.0f && m->m[1] == 0.0f && m->m[12] == 4.0f && m->m[13] == 5.0f &&
           m->m[14] == 6.0f && m->m[15] == 1.0f &&
           *time == (k.chunk_clocks ? 2003u : k.game_clocks ? 1003u : 7u);
    } else {
      ok = context->collision.fixed_matrix == 0 && *time == 7u;
    }
    const u64 mark = *GuestPointer<u64>(GuestAddress(context) + 48) & 1u;
    if (!ok || (mark != 0) != k.marked) QT_FAIL(k.label);
  }
  w.chunk->clocks = nullptr;
  qr::guest::GameClockController() = 0;
}

// Integer property 1 is read only where both the list's header and its int array count it: read
// past either it would be 9 (a bias of 81); a list without ints, or whose counts name ints it has
// no array for, gives a bias of 0.
QT_TEST(PlayerSlots, ThrottleBiasReadsOnlyCountedInts) {
  struct Case {
    const char* label;
    u32 header_ints, array_ints;  // 0, 0: no int array at all
    bool array;                   // the list holds its int array
  };
  static const Case cases[] = {{"the header counts one", 1, 2, true},
                               {"the array holds one", 2, 1, true},
                               {"no ints", 0, 0, false},
                               {"counts but no int array", 2, 2, false}};
  Rig r = NewRig();
  for (const Case& k : cases) {
    auto* record = GuestPointer<LayoutInstance>(qt::NewLayoutRecord(0xFFFF));
    const s32 ints[2] = {0, 9};
    record->properties = !k.array ? qt::NewPropsList({nullptr, 0}, {nullptr, 0}, {nullptr, 0})
                                : qt::NewPropsList({nullptr, 0}, {nullptr, 0}, {ints, 2});
    InstancePropsList* list = record->properties;
    list->header = (list->header & ~0xFF0000u) | (k.header_ints << 16);
    list->int_count = k.array_ints;
    InstanceContext* context = qt::NewAgentContext(r.chunk, qt::NewTestAgent());
    FUN_0012dee0(r.manager, r.entry, nullptr, record, context);
    if (GetGameNode_(&context->nodes, 1)->activity_allowance != 0) QT_FAIL(k.label);
  }
  qr::guest::GameControllerCopy3() = 0;
}

// A character: bit 0 of its object node's word +96 is cleared; a character node naming no agent
// counts as type 0; a later start of a living player's type is recorded in the player's store, as the record of
// its chunk.
QT_TEST(PlayerSlots, CharacterNodeWordTypeWithoutAgentAndTheStore) {
  Rig r = NewRig();
  qt::KitWorld w = qt::NewKitWorld("stores");
  qr::guest::GameControllerCopy3() = GuestAddress(r.controller);  // a new chunk manager clears it
  r.manager = w.factory;
  r.entry = w.entry;
  r.chunk = w.chunk;
  InstanceContext* first = Start(r, 5);
  u32* word = GuestPointer<u32>(GuestAddress(qt::AddKitNode(first, 1, 320)) + 96);
  *word = 0xFu;
  FUN_0012dee0(r.manager, r.entry, nullptr, Record(0), first);
  QT_EXPECT_EQ(*word, 0xEu);
  QT_ASSERT_EQ(Slot(r, 5), first);
  InstanceContext* later = Start(r, 5);
  later->place->position = Vector4{7.0f, 8.0f, 9.0f, 1.0f};
  later->place->flags &= ~0xFull;
  QT_EXPECT_EQ(FUN_0012dee0(r.manager, r.entry, nullptr, Record(0), later), first);
  const PlacementStore* store = first->placement_store;
  QT_ASSERT_EQ(store->count, 1u);  // the chunk's one record, now the later start's
  QT_EXPECT_EQ(store->records[0].position.y, 8.0f);
  InstanceContext* nobody = Start(r, 3);
  *GuestPointer<u32>(GuestAddress(GetGameNode_(&nobody->nodes, 12)) + 24) = 0;
  FUN_0012dee0(r.manager, r.entry, nullptr, Record(0), nobody);
  QT_EXPECT_EQ(Slot(r, 0), nobody);
  QT_EXPECT_EQ(Slot(r, 1), static_cast<InstanceContext*>(nullptr));
  QT_EXPECT_EQ(Slot(r, 3), static_cast<InstanceContext*>(nullptr));
  qr::guest::GameControllerCopy3() = 0;
}

// The manager's camera node: its node classes are the layout's value word, bit 0 of which makes it
// tell always; the context's clock becomes number 1. The manager's other operation answers 1.
QT_TEST(PlayerSlots, CameraNodeFromTheLayout) {
  struct Case {
    const char* label;
    u32 value;
    bool with_context;
  };
  static const Case cases[] = {{"value 1: always", 1, true}, {"value 6", 6, true}, {"no context", 3, false}};
  qt::KitWorld w = qt::NewKitWorld("cameras");
  for (const Case& k : cases) {
    auto* layout = static_cast<LayoutTrigger*>(MemoryAllocate(sizeof(LayoutTrigger)));
    *layout = LayoutTrigger{};
    layout->value = k.value;
    InstanceContext* context = qt::NewAgentContext(w.chunk, qt::NewTestAgent());
    SetContextClockNumber(context, 4);
    GameNode* node = FUN_0013f1b8(w.factory, w.entry, layout, k.with_context ? context : nullptr);
    QT_ASSERT_NE(node, static_cast<GameNode*>(nullptr));
    const auto* trigger = reinterpret_cast<const BaseTriggerNode*>(node);
    const bool ok = trigger->node_classes == k.value &&
                    ((trigger->word & kTriggerAlways) != 0) == ((k.value & 1u) != 0) &&
                    ContextClockNumber(context) == (k.with_context ? 1u : 4u);
    if (!ok) QT_FAIL(k.label);
  }
  QT_EXPECT_EQ(FUN_0013f180(), 1u);
}

// The common end marks the new context's flat collision box (0.01 high) thin.
QT_TEST(PlayerSlots, TheCommonEndMarksAFlatBoxThin) {
  Rig r = NewRig();
  InstanceContext* context = qt::NewAgentContext(r.chunk, qt::NewTestAgent());
  const Vector4 low{-1.0f, 0.0f, -1.0f, 1.0f}, high{1.0f, 0.01f, 1.0f, 1.0f};
  SetCollisionBox(&context->collision, &low, &high, 0, 0);
  context->collision.flags &= ~kCollisionThinBox;
  FUN_0012dee0(r.manager, r.entry, nullptr, Record(0), context);
  QT_EXPECT_EQ(context->collision.flags & kCollisionThinBox, kCollisionThinBox);
  qr::guest::GameControllerCopy3() = 0;
}
