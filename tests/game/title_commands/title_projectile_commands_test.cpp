// The custom pickup and projectile commands on the title's slot tables (slots installed from kit
// code models), and ShootCommand creating projectiles of the game's factory (the product's
// projectile node) from a kit shooter: the launch matrix from the shooter's placement, a key point's
// joint or the identity, the offset, the launch, the binding to shooter and target, the hit event,
// and the creation request's options.
#include "game/title/commands/projectile_commands.h"

#include "game/core/heap.h"
#include "game/core/math/matrix.h"
#include "game/core/object_place.h"
#include "game/core/virtual_call.h"
#include "game/guest_map.h"
#include "game/instances/context_lists.h"
#include "game/instances/event_caller.h"
#include "game/instances/game_node.h"
#include "game/instances/instance_context.h"
#include "game/instances/instance_node.h"
#include "game/instances/reference.h"
#include "game/libc/string.h"
#include "game/objects/code_model.h"
#include "game/objects/instance_factory.h"
#include "game/objects/pickup_node.h"
#include "game/objects/projectile_node.h"
#include "game/objects/title_slots.h"
#include "game/script/behaviour_runner.h"
#include "game/script/script_factories.h"
#include "game/script/tagged_value.h"
#include "game/testkit/instances/chunk_kit.h"
#include "game/testkit/instances/instances_kit.h"
#include "game/testkit/objects/code_model_kit.h"
#include "game/testkit/objects/object_kit.h"
#include "game/testkit/objects/resources_kit.h"
#include "game/testkit/qtest.h"
#include "game/testkit/script/command_kit.h"

namespace {


using qt::Keyword;
using qt::Token;
ScriptToken Float(u16 key, f32 value) { return qt::FloatToken(key, value); }
constexpr u32 kGravityField[] = {32};  // 540's gravity, a float
ScriptCommand* Command(u32 id, const ScriptToken* tokens, u32 count) {
  return qt::NewCommand(id, tokens, count, kGravityField, id == 540 ? 1 : 0);
}
void Run(ScriptCommand* command, GameNode* agent) { qt::RunCommand(command, agent); }


template <typename T>
T& Field(ScriptCommand* c, u32 offset) {
  return *GuestPointer<T>(GuestAddress(c) + offset);
}

// An acting node whose class answers slot g_slot.
u32 g_slot;
u32 Class1(GameNode*) { return 1; }
u32 AnswerSlot(GameNode*) { return g_slot; }
GameNode* SlotNode(u32 slot) {
  g_slot = slot;
  return qt::NewKitNode(qt::ZeroedRecord(160), 160,
                        qt::DefaultNodeClass(27, &Class1).Entry(title_node_slot::kGetSlot, &AnswerSlot).address());
}
void InstallSlot(u32 kind, u32 slot) {
  qt::CodeModelShape shape;
  shape.kind = kind;
  shape.slot = slot;
  shape.modes = 1;
  if (kind == kPickupCodeModel) InstallPickupSlot(qt::NewCodeModel(shape));
  if (kind == kProjectileCodeModel) InstallProjectileSlot(qt::NewCodeModel(shape));
}

}  // namespace

QT_TEST(TitleProjectileCommands, SetCustomPickup) {
  struct Case {
    const char* label;
    ScriptToken tokens[3];
    u32 options;  // bits 0-10 written
  } cases[] = {
      {"550 = 0: bits 4 and 5", {Token(550, 0), Token(1, 0), Token(1, 0)}, 0x030u},
      {"549 = 0: bit 4 only", {Token(549, 0), Token(1, 0), Token(1, 0)}, 0x010u},
      {"549 = 1, 544 = 0, 541 = 0", {Token(549, 1), Token(544, 0), Token(541, 0)}, 0x081u},
      {"542 gives bit 10, 516 the setting", {Float(542, 3.0f), Token(516, 6), Token(547, 0)}, 0x608u},
  };
  for (const Case& c : cases) {
    qt::InitInstanceFramework();
    InstallSlot(kPickupCodeModel, 2);
    PickupParams* p = PickupSlotParams(2);
    QT_ASSERT_TRUE(p != nullptr);
    p->flags = 0xFFFFF800u;
    const ScriptToken tokens[] = {c.tokens[0], c.tokens[1], c.tokens[2], Float(543, 0.5f), Float(551, 4.0f)};
    ScriptCommand* command = Command(539, tokens, 5);
    if ((Field<u32>(command, 24) & 0x7FFu) != (c.options | 0x400u)) QT_FAIL(c.label);
    Run(command, SlotNode(2));
    const f32 radius = Field<f32>(command, 12);
    if (p->flags != (0xFFFFF800u | c.options | 0x400u) || p->reach != radius || p->reach_squared != radius * radius ||
        p->attraction != 0.5f || p->flight_speed != 4.0f)
      QT_FAIL(c.label);
  }
}

// A slot past the table or without a parameter record is left alone.
QT_TEST(TitleProjectileCommands, SlotsOutsideTheTablesChangeNothing) {
  qt::InitInstanceFramework();
  InstallSlot(kPickupCodeModel, 4);
  InstallSlot(kProjectileCodeModel, 8);
  const PickupParams pickup = *PickupSlotParams(4);
  const ProjectileParams projectile = *ProjectileSlotParams(8);
  const ScriptToken set_pickup[] = {Float(542, 3.0f), Token(550, 0)};
  const ScriptToken set_projectile[] = {Token(551, 7), Token(120, 1), Float(106, 2.0f)};
  const u32 slots[] = {5, 9, 0xFFFFFFFFu, 1};  // past both, past the pickups', far past, empty
  for (u32 slot : slots) {
    Run(Command(539, set_pickup, 2), SlotNode(slot));
    Run(Command(540, set_projectile, 3), SlotNode(slot));
  }
  QT_EXPECT_EQ(memcmp(PickupSlotParams(4), &pickup, sizeof pickup), 0);
  QT_EXPECT_EQ(memcmp(ProjectileSlotParams(8), &projectile, sizeof projectile), 0);
  QT_EXPECT_TRUE(PickupSlotParams(1) == nullptr && ProjectileSlotParams(1) == nullptr);
}

// An agent whose class leaves entry 25 empty (any node but a pickup or a projectile) has no kind:
// both commands do nothing, the records of every kind unchanged.
QT_TEST(TitleProjectileCommands, AnAgentWithoutTheKindEntryChangesNothing) {
  qt::InitInstanceFramework();
  InstallSlot(kPickupCodeModel, 0);
  InstallSlot(kProjectileCodeModel, 0);
  const PickupParams pickup = *PickupSlotParams(0);
  const ProjectileParams projectile = *ProjectileSlotParams(0);
  GameNode* agent = qt::NewKitNode(qt::ZeroedRecord(160), 160, qt::DefaultNodeClass(27, &Class1).address());
  const ScriptToken set_pickup[] = {Float(542, 3.0f), Token(550, 0)};
  const ScriptToken set_projectile[] = {Token(551, 7), Token(120, 1), Float(106, 2.0f)};
  Run(Command(539, set_pickup, 2), agent);
  Run(Command(540, set_projectile, 3), agent);
  QT_EXPECT_EQ(memcmp(PickupSlotParams(0), &pickup, sizeof pickup), 0);
  QT_EXPECT_EQ(memcmp(ProjectileSlotParams(0), &projectile, sizeof projectile), 0);
  // The same commands on a node that answers kind 0 do change them.
  Run(Command(539, set_pickup, 2), SlotNode(0));
  QT_EXPECT_EQ(PickupSlotParams(0)->reach, 3.0f);
}

QT_TEST(TitleProjectileCommands, SetCustomProjectile) {
  qt::InitInstanceFramework();
  InstallSlot(kProjectileCodeModel, 3);
  ProjectileParams* p = ProjectileSlotParams(3);
  QT_ASSERT_TRUE(p != nullptr);
  auto words = [p]() { return GuestPointer<u32>(GuestAddress(p)); };
  for (u32 i = 0; i < 9; ++i) words()[i] = 0xA0 + i;
  // Only 144: record +4 from the payload's +16 (0), nothing else; bit 4 stays clear.
  const ScriptToken only[] = {Token(144, 0x55)};
  ScriptCommand* command = Command(540, only, 1);
  QT_EXPECT_EQ(Field<u32>(command, 12), 0u);
  Run(command, SlotNode(3));
  for (u32 i = 0; i < 9; ++i) QT_EXPECT_EQ(words()[i], i == 1 ? 0u : 0xA0 + i);
  // Every field, in order, with the flags ORed in.
  const ScriptToken all[] = {Token(551, 0x11), Token(120, 0x22), Token(144, 0x33), Token(122, 0x44),
                             Float(106, 2.5f), Keyword(130), Token(516, 0x1F)};
  command = Command(540, all, 7);
  QT_EXPECT_EQ(Field<u32>(command, 12), 0xFFu);
  Run(command, SlotNode(3));
  QT_EXPECT_EQ(words()[1], 0x11u);
  QT_EXPECT_EQ(words()[3], 0x44u);
  QT_EXPECT_EQ(words()[4], 0x22u);
  QT_EXPECT_EQ(words()[5], 0x33u);
  QT_EXPECT_EQ(p->gravity, 2.5f);
  QT_EXPECT_EQ(p->flags, 0xA7u | 64u | 128u | 256u | 512u);
}

namespace {

constexpr u16 kProjectileId = 9;

struct ShootRig {
  qt::KitWorld world;
  InstanceContext* shooter;
  InstanceNodeType0* node;
};
// A shooter at (1, 2, 3) turned a quarter about y (its forward axis +x), the projectile object in
// the set with slot 0 installed (launch speed 10).
ShootRig NewShootRig() {
  ShootRig r;
  r.world = qt::NewKitWorld("shoot");
  qr::guest::ChunkManager() = GuestAddress(&r.world.manager->base);
  qt::GameObjectSpec(kProjectileId).Type(8).Model(1).Register(r.world.set);
  InstallSlot(kProjectileCodeModel, 0);
  ProjectileSlotParams(0)->launch_speed = 10.0f;
  r.shooter = qt::NewContext(r.world.chunk);
  ObjectPlace* place = r.shooter->place;
  const f32 m[16] = {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 1, 2, 3, 1};
  memcpy(place->matrix.m, m, sizeof m);
  place->position = Vector4{1.0f, 2.0f, 3.0f, 1.0f};
  place->flags = 0;
  r.node = static_cast<InstanceNodeType0*>(qt::ZeroedRecord(sizeof(InstanceNodeType0)));
  r.node->prototype.base.owner = r.shooter;
  return r;
}

// The projectile the run made: the newest context whose class-1 node is a projectile node.
InstanceNodeType8* Shot(u32 call = 0) {
  return GuestPointer<InstanceNodeType8>(static_cast<u32>(qt::CallArg("PrototypeMayAct", call, 0)));
}
InstanceContext* ShotContext(InstanceNodeType8* n) { return n->prototype.base.owner; }

}  // namespace

QT_TEST(TitleProjectileCommands, ShootParsesTheOffsetAndOptions) {
  struct Case {
    const char* label;
    f32 z;
    u32 offset_bit;
  } cases[] = {{"4e-5 is no offset", 4e-5f, 0}, {"1e-4 is", 1e-4f, 1u << 11}, {"-1e-4 too", -1e-4f, 1u << 11}};
  for (const Case& c : cases) {
    qt::InitInstanceFramework();
    const ScriptToken tokens[] = {Float(2, c.z), Token(137, 0x18009), Token(109, 0x1234), Token(18, 0x107),
                                  Keyword(39), Keyword(23), Token(121, 0), Keyword(665), Float(57, 5.0f)};
    ScriptCommand* command = Command(548, tokens, 9);
    if (Field<u32>(command, 36) != (0x07u | (3u << 8) | (1u << 12) | (1u << 13) | (1u << 14) | (1u << 15) |
                                    c.offset_bit) ||
        Field<u16>(command, 32) != 0x8009u || Field<u16>(command, 34) != 0x1234u || Field<f32>(command, 40) != 5.0f ||
        Field<f32>(command, 24) != c.z)
      QT_FAIL(c.label);
  }
}

QT_TEST(TitleProjectileCommands, ShootFromThePlacementWithSpeed) {
  ShootRig r = NewShootRig();
  const ScriptToken tokens[] = {Token(18, 255), Float(0, 2.0f), Float(2, 1.0f), Token(137, kProjectileId),
                                Token(109, 0xFFFF), Float(57, 4.0f)};
  qt::ClearCalls();
  Run(Command(548, tokens, 6), &r.node->prototype.base);
  QT_ASSERT_EQ(qt::Calls("PrototypeMayAct"), 1u);
  InstanceNodeType8* n = Shot();
  InstanceContext* c = ShotContext(n);
  // From (1, 2, 3) plus 2 along x (-z) and 1 along z (+x); launched along +x at 4.
  const Vector4& at = c->place->position;
  QT_EXPECT_TRUE(at.x == 2.0f && at.y == 2.0f && at.z == 1.0f);
  QT_EXPECT_TRUE(n->velocity.x == 4.0f && n->velocity.y == 0.0f && n->velocity.z == 0.0f);
  QT_EXPECT_NE(n->state & kProjectileVelocityGiven, 0u);
  QT_EXPECT_EQ(NodeMode(n->state), static_cast<u32>(kProjectileFlight));
  QT_EXPECT_EQ(HolderTarget(&n->owner), r.shooter);
  QT_EXPECT_EQ(c->collision.skip_partner, GuestAddress(r.shooter));
  QT_EXPECT_EQ(n->hit_message, -1);
  QT_EXPECT_EQ(n->prototype.base.activity_allowance, 0xFFFFu);
  QT_EXPECT_EQ(n->state & (kProjectileHomingOn | kProjectileNoDeflect), 0u);
  // No hit event: nothing queued on the projectile.
  QT_EXPECT_EQ(c->pending_messages, nullptr);
  // The request's options: 0x4 and 0x1 set, 0x2 and 0x8 clear, 0x10 set again at the end.
  QT_EXPECT_EQ(r.world.factory->requests & 0x1Fu, 0x15u);
}

QT_TEST(TitleProjectileCommands, ShootFromAMissingJointWithoutSpeed) {
  ShootRig r = NewShootRig();
  const ScriptToken tokens[] = {Token(18, 4), Float(2, 1.0f), Token(137, kProjectileId), Token(109, 0x31)};
  qt::ClearCalls();
  Run(Command(548, tokens, 4), &r.node->prototype.base);
  QT_ASSERT_EQ(qt::Calls("PrototypeMayAct"), 1u);
  InstanceNodeType8* n = Shot();
  InstanceContext* c = ShotContext(n);
  // The identity: from the origin plus 1 along z, launched at the slot's speed along its own +z.
  const Vector4& at = c->place->position;
  QT_EXPECT_TRUE(at.x == 0.0f && at.y == 0.0f && at.z == 1.0f);
  QT_EXPECT_EQ(n->state & kProjectileVelocityGiven, 0u);
  QT_EXPECT_TRUE(n->velocity.x == 0.0f && n->velocity.z == 10.0f);
  QT_EXPECT_EQ(n->hit_message, 0x31);
  // One hit event queued on the projectile, held once.
  MessageLink* link = c->pending_messages;
  QT_ASSERT_TRUE(link != nullptr);
  QT_EXPECT_EQ(link->next, nullptr);
  QT_EXPECT_EQ(static_cast<EventCaller*>(link->event->target)->message_id, 0x31u);
  QT_EXPECT_EQ(link->event->count_flags & kReferenceCountMask, 1u);
}

QT_TEST(TitleProjectileCommands, ShootAtTheTarget) {
  struct Case {
    const char* label;
    bool removed;
    bool refused;  // the node's check answers non-zero
  } cases[] = {{"a live target", false, false}, {"a removed target", true, false}, {"a node not bound", false, true}};
  for (const Case& c : cases) {
    ShootRig r = NewShootRig();
    InstanceContext* target = qt::NewContext(r.world.chunk);
    if (c.removed) target->flags |= 1u;
    r.node->agent_ref1 = target;
    const ScriptToken tokens[] = {Token(18, 255), Token(137, kProjectileId), Token(121, 1), Keyword(665)};
    qt::ClearCalls();
    if (c.refused) qt::Answer("PrototypeMayAct", 1);
    Run(Command(548, tokens, 4), &r.node->prototype.base);
    InstanceNodeType8* n = Shot();
    const bool bound = !c.refused;
    if ((HolderTarget(&n->target) == target) != (bound && !c.removed) ||
        (r.node->agent_ref1 == nullptr) != c.removed || ((n->state & kProjectileHomingOn) != 0) != bound ||
        ((n->state & kProjectileNoDeflect) != 0) != bound || (HolderTarget(&n->owner) == r.shooter) != bound ||
        (NodeMode(n->state) == kProjectileFlight) != bound)
      QT_FAIL(c.label);
  }
}
