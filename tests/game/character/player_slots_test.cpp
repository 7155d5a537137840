// The resource manager's finishing operation: player slots by character type, player starts folded
// into the living player's placement store, the bindings and camera nodes, the throttle bias.
#include "game/character/player_slots.h"
#include "game/core/heap.h"
#include "game/guest_map.h"
#include "game/instances/context_lists.h"
#include "game/instances/game_node.h"
#include "game/instances/instance_context.h"
#include "game/instances/layout_instance.h"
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
