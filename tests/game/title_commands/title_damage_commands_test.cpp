// The damage and hit-point commands over the world's placement grid (the kit's world): the volume
// and damage-hull gathering with their kind masks, shapes and sizes, the centre (own position,
// offset along the place's axes, key point, the own position for a key point the model lacks),
// nearest-only delivery, the originator's message, the acting instance's hulls against the world
// with and without a hit event, and the hit points.
// Receivers are kit agents whose message entry records "ContactMessage" (agent, mask, amount,
// value bits, sender, flag).
#include "game/title/commands/damage_commands.h"

#include "game/character/character_damage.h"
#include "game/core/heap.h"
#include "game/core/object_place.h"
#include "game/core/virtual_call.h"
#include "game/instances/context_lists.h"
#include "game/instances/event_caller.h"
#include "game/instances/instance_context.h"
#include "game/instances/instance_node.h"
#include "game/instances/reference.h"
#include "game/libc/string.h"
#include "game/script/behaviour_runner.h"
#include "game/script/script_factories.h"
#include "game/script/tagged_value.h"
#include "game/testkit/builders.h"
#include "game/testkit/heap_census.h"
#include "game/testkit/instances/attachment_kit.h"
#include "game/testkit/instances/instances_kit.h"
#include "game/testkit/qtest.h"
#include "game/testkit/script/command_kit.h"
#include "game/testkit/world/world_kit.h"
#include "game/world/collision_hull.h"
#include "game/world/collision_information.h"

namespace {

u32 Class1(GameNode*) { return 1; }
u32 Class4(GameNode*) { return 4; }
u32 Class12(GameNode*) { return 12; }
u32 Class13(GameNode*) { return 13; }
u32 Class15(GameNode*) { return 15; }

u32& Word(const void* record, u32 offset) { return *GuestPointer<u32>(GuestAddress(record) + offset); }

void RecordMessage(void* agent, const u8* message, InstanceContext* sender, u32 flag) {
  qt::NeighbourCall("ContactMessage", 0, agent, *reinterpret_cast<const u32*>(message + 16), message[20],
                    *reinterpret_cast<const u32*>(message + 12), sender, flag);
}
// A receiving agent: its class table at +64 with the message entry (9).
u32 NewReceiver() {
  auto* agent = static_cast<u8*>(qt::ZeroedRecord(128));
  Word(agent, 64) = qt::ClassTable::New(12).Entry(72, &RecordMessage).address();
  return GuestAddress(agent);
}
GameNode* AddNode(InstanceContext* c, u32 (*node_class)(GameNode*), u32 bytes = 160) {
  GameNode* node = qt::NewKitNode(qt::ZeroedRecord(bytes), bytes, qt::DefaultNodeClass(16, node_class).address());
  qt::AddNodeToContext(c, node);
  return node;
}

// An instance at (x, y, z) with a local box of +- `half` (placed: its world box about the
// position), not in the grid yet.
InstanceContext* At(ChunkData* chunk, f32 x, f32 y, f32 z, f32 half = 0.5f) {
  InstanceContext* c = qt::NewContext(chunk);
  c->place->position = Vector4{x, y, z, 1.0f};
  c->place->flags = kPlacePositionNewer;
  *LocalBox(&c->collision) =
      BoundingBox{Vector4{-half, -half, -half, 1.0f}, Vector4{half, half, half, 1.0f}};
  return c;
}
// An instance at (x, y, z) in the chunk's placement grid with its box +- 0.5 and a class-13 node
// whose agent receives, placed with node kinds `kinds`.
InstanceContext* Target(ChunkData* chunk, f32 x, f32 y, f32 z, u32 kinds = 0x2000u) {
  InstanceContext* c = At(chunk, x, y, z);
  Word(AddNode(c, &Class13), 24) = NewReceiver();
  qt::PlaceWorldInstance(chunk, c, kinds);
  return c;
}
u32 ReceiverOf(InstanceContext* c) { return Word(GetGameNode_(&c->nodes, 13), 24); }

struct Actor {
  InstanceContext* context;
  InstanceNodeType0* node;
};
Actor NewActor(ChunkData* chunk, Vector4 at = Vector4{0.0f, 0.0f, 0.0f, 1.0f}) {
  InstanceContext* c = qt::NewContext(chunk);
  c->place->position = at;
  c->place->flags = kPlacePositionNewer;
  auto* node = static_cast<InstanceNodeType0*>(qt::ZeroedRecord(sizeof(InstanceNodeType0)));
  node->prototype.base.owner = c;
  return {c, node};
}

using qt::Keyword;
using qt::Token;
ScriptToken Float(u16 key, f32 value) { return qt::FloatToken(key, value); }

// Command `id` with the payload word at `offset` (0: none) set before its tokens are parsed.
constexpr u32 kDamageFloats[] = {44, 52, 56};  // 514's value, size and second size
ScriptCommand* Command(u32 id, const ScriptToken* tokens, u32 count, u32 offset = 0, u32 word = 0) {
  ScriptCommand* c = qt::NewCommand(id, nullptr, 0, kDamageFloats, id == 514 ? 3 : 0);
  if (offset != 0) Word(c, offset) = word;
  if (count != 0)
    CallClassTableAt(c, ScriptCommand::kTableWord, kCommandParseTokensSlot,
                     qt::NewTokenList(tokens, count));
  return c;
}
void Run(ScriptCommand* command, Actor& actor, InstanceContext* linked = nullptr) {
  qt::RunCommand(command, &actor.node->prototype.base, linked);
}

// Command `id` with its payload zeroed but the words given, then the tokens parsed.


constexpr u32 kSphereShape = 0xF2u;  // hull index 15, shape 2
constexpr u32 kRadiusShape = 0xF3u;  // shape 3

}  // namespace

// The sphere of shape 2 (radius 2 about the actor) takes the instances of its kind mask whose
// position lies inside it: not one of other kinds inside it, nor one whose box reaches into it from
// a position outside.
QT_TEST(TitleDamageCommands, CreateDamageKindMasksAndMessage) {
  struct Case {
    const char* label;
    ScriptToken keywords[3];
    u32 kinds;   // asked of the sphere query
    u32 other;   // kinds the query leaves out
    u32 mask;    // in the message
  } cases[] = {
      {"all kinds", {Keyword(539), Keyword(566), Keyword(1)}, 0x5F000u, 0x20000u, 0x1000002u},
      {"518 and 581: 518 wins", {Keyword(581), Keyword(518), Keyword(547)}, 0x5E000u, 0x1000u,
       0x400u},
      {"581 only", {Keyword(581), Keyword(559), Keyword(548)}, 0x1000u, 0x4000u, 0x800800u},
      {"535 = 0 adds 0x400", {Token(535, 0), Keyword(557), Keyword(546)}, 0x5F000u, 0x20000u,
       0x200500u},
      {"535 = 1 adds nothing", {Token(535, 1), Keyword(556), Keyword(540)}, 0x5F000u, 0x20000u,
       0x80004u},
  };
  for (const Case& c : cases) {
    ChunkData* chunk = qt::NewTestChunk();
    Actor actor = NewActor(chunk);
    Target(chunk, 0.0f, 1.0f, 0.0f, c.other);
    Target(chunk, 1.5f, 1.5f, 0.0f, c.kinds);
    InstanceContext* target = Target(chunk, 1.0f, 0.0f, 0.0f, c.kinds);
    const ScriptToken tokens[] = {c.keywords[0], c.keywords[1], c.keywords[2], Token(516, 0x1FF),
                                  Float(205, 2.0f), Float(148, 0.75f)};
    qt::ClearCalls();
    Run(Command(514, tokens, 6, 48, kSphereShape), actor);
    if (qt::Calls("ContactMessage") != 1 || qt::CallArg("ContactMessage", 0, 0) != ReceiverOf(target) ||
        qt::CallArg("ContactMessage", 0, 1) != c.mask || qt::CallArg("ContactMessage", 0, 2) != 0xFFu ||
        static_cast<u32>(qt::CallArg("ContactMessage", 0, 3)) != 0x3F400000u ||
        qt::CallArg("ContactMessage", 0, 4) != GuestAddress(actor.context) ||
        qt::CallArg("ContactMessage", 0, 5) != 1u)
      QT_FAIL(c.label);
  }
}

// The per-token entry takes 169 (shape 3 with the second size), 566 with 534 (hull 0) and 205;
// shape 3 is the upright cylinder of the size's radius and the second size's height (6: up to 3
// above and below the centre), and the acting instance is skipped.
QT_TEST(TitleDamageCommands, ShapesAndHulls) {
  ChunkData* chunk = qt::NewTestChunk();
  Actor actor = NewActor(chunk);
  qt::PlaceWorldInstance(chunk, actor.context, 0x2000u);
  InstanceContext* inside[3] = {Target(chunk, 0.0f, 0.0f, 1.0f), Target(chunk, 2.5f, 0.0f, 0.0f),
                                Target(chunk, 0.0f, 3.4f, 0.0f)};
  Target(chunk, 3.2f, 0.0f, 0.0f);  // past the radius
  Target(chunk, 0.0f, 3.6f, 0.0f);  // its box above the cylinder
  const ScriptToken shape3[] = {Float(169, 6.0f), Float(205, 3.0f)};
  ScriptCommand* command = Command(514, shape3, 2, 48, 0xF0u);
  QT_EXPECT_EQ(Word(command, 48), kRadiusShape);
  qt::ClearCalls();
  Run(command, actor);
  QT_ASSERT_EQ(qt::Calls("ContactMessage"), 3u);
  for (InstanceContext* c : inside) {
    bool told = false;
    for (u32 i = 0; i < 3; ++i) told = told || qt::CallArg("ContactMessage", i, 0) == ReceiverOf(c);
    QT_EXPECT_TRUE(told);
  }
  // 566 with 534: damage hull 0, the flat damage box (4 wide and deep, 0.3 high) at the actor's
  // matrix, with the kind mask and the skip list; the sphere (whose size holds both targets) is
  // not asked.
  MakeFlatBoxHull();
  ChunkData* flat = qt::NewTestChunk();
  Actor low = NewActor(flat);
  InstanceContext* under = Target(flat, 1.0f, 0.0f, 1.0f);
  Target(flat, 0.0f, 2.0f, 0.0f);  // above the box
  const ScriptToken hull[] = {Token(566, 534), Token(566, 533), Float(205, 3.0f)};
  command = Command(514, hull, 3, 48, kSphereShape);
  QT_EXPECT_EQ(Word(command, 48), 0x02u);
  qt::ClearCalls();
  Run(command, low);
  QT_ASSERT_EQ(qt::Calls("ContactMessage"), 1u);
  QT_EXPECT_EQ(qt::CallArg("ContactMessage", 0, 0), ReceiverOf(under));
  // Another shape with hull 15 gathers nothing.
  const ScriptToken size[] = {Float(205, 3.0f)};
  command = Command(514, size, 1, 48, 0xF5u);
  QT_EXPECT_EQ(Word(command, 48), 0xF5u);
  qt::ClearCalls();
  Run(command, actor);
  QT_EXPECT_EQ(qt::Calls("ContactMessage"), 0u);
}

// Nearest only: three targets whose box centres lie at one distance get one message, the first's;
// without the option all three, in list order; an instance without a main object node (found
// first, farther) none.
QT_TEST(TitleDamageCommands, NearestOnlyDeliversToTheFirstOfEquals) {
  ChunkData* chunk = qt::NewTestChunk();
  Actor actor = NewActor(chunk, Vector4{6.0f, 0.0f, 2.0f, 1.0f});
  // All in one cell of the grid, which lists the newest of a cell first: the targets are placed
  // last to first, the bare instance last.
  InstanceContext* t[3];
  t[2] = Target(chunk, 6.0f, 1.0f, 2.0f);
  t[1] = Target(chunk, 5.0f, 0.0f, 2.0f);
  t[0] = Target(chunk, 7.0f, 0.0f, 2.0f);
  qt::PlaceWorldInstance(chunk, At(chunk, 7.4f, 0.0f, 2.0f, 0.1f), 0x2000u);
  const ScriptToken nearest[] = {Keyword(223), Float(205, 4.0f)};
  qt::ClearCalls();
  Run(Command(514, nearest, 2, 48, kSphereShape), actor);
  QT_ASSERT_EQ(qt::Calls("ContactMessage"), 1u);
  QT_EXPECT_EQ(qt::CallArg("ContactMessage", 0, 0), ReceiverOf(t[0]));
  const ScriptToken every[] = {Float(205, 4.0f)};
  qt::ClearCalls();
  Run(Command(514, every, 1, 48, kSphereShape), actor);
  QT_ASSERT_EQ(qt::Calls("ContactMessage"), 3u);
  for (u32 i = 0; i < 3; ++i) QT_EXPECT_EQ(qt::CallArg("ContactMessage", i, 0), ReceiverOf(t[i]));
}

QT_TEST(TitleDamageCommands, CreateDamageCentre) {
  struct Case {
    const char* label;
    ScriptToken tokens[3];
    bool has_key_point;
    f32 x, y, z;
  } cases[] = {
      {"own position", {Token(18, 255), Token(1, 0), Token(1, 0)}, false, 1.0f, 2.0f, 3.0f},
      {"offset along the turned axes", {Token(18, 0x1FF), Float(130, 2.0f), Float(132, 1.0f)}, false, 2.0f, 2.0f, 1.0f},
      {"key point 7", {Token(18, 7), Float(130, 2.0f), Token(1, 0)}, true, 7.0f, 0.0f, 0.0f},
      {"a missing key point: own position", {Token(18, 7), Token(1, 0), Token(1, 0)}, false, 1.0f, 2.0f, 3.0f},
  };
  for (const Case& c : cases) {
    ChunkData* chunk = qt::NewTestChunk();
    Actor actor = NewActor(chunk, Vector4{1.0f, 2.0f, 3.0f, 1.0f});
    // The place turned a quarter about y: its x axis is -z, its z axis +x.
    ObjectPlace* place = actor.context->place;
    const f32 m[16] = {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 1, 2, 3, 1};
    memcpy(place->matrix.m, m, sizeof m);
    place->flags = 0;
    qt::ClearCalls();
    if (c.has_key_point) {
      qt::SetKeyPointPose(actor.context, 7, Vector4{7.0f, 0.0f, 0.0f, 1.0f}, Vector4{0.0f, 0.0f, 1.0f, 0.0f});
    }
    // A sphere of radius 0.1 takes the instance at the centre, not one 0.15 beside it.
    InstanceContext* at = Target(chunk, c.x, c.y, c.z);
    Target(chunk, c.x + 0.15f, c.y, c.z);
    const ScriptToken tokens[] = {c.tokens[0], c.tokens[1], c.tokens[2], Float(205, 0.1f)};
    Run(Command(514, tokens, 4, 48, kSphereShape), actor);
    if (qt::Calls("ContactMessage") != 1 || qt::CallArg("ContactMessage", 0, 0) != ReceiverOf(at)) {
      QT_FAIL(c.label);
    }
  }
}

// Hit points: reduced to no less than 0 on the class-15 node's agent, set on the class-12 node's
// (bit 14 of its +112 lifted only by a value of 1 or more) before the class-15 node's.
QT_TEST(TitleDamageCommands, HitPoints) {
  struct Case {
    const char* label;
    u32 id;
    s32 value;
    u32 (*node_class)(GameNode*);
    u32 points, after;
    u32 flag_after;  // bit 14 of +112 (class-12 nodes)
  } cases[] = {
      {"reduce 5 on 3", 528, 5, &Class15, 3, 0, 0},
      {"reduce 2 on 3", 528, 2, &Class15, 3, 1, 0},
      {"reduce on a class-12 node: nothing", 528, 2, &Class12, 3, 3, 0x4000u},
      {"set 0 keeps bit 14", 529, 0, &Class12, 3, 0, 0x4000u},
      {"set 2 lifts it", 529, 2, &Class12, 0, 2, 0},
      {"set 0x1FF on class 15", 529, 0x1FF, &Class15, 0, 0xFF, 0},
  };
  for (const Case& c : cases) {
    Actor actor = NewActor(nullptr);
    GameNode* node = AddNode(actor.context, c.node_class);
    u8* agent = static_cast<u8*>(qt::ZeroedRecord(128));
    u32* status = static_cast<u32*>(qt::ZeroedRecord(32));
    Word(agent, 16) = GuestAddress(status);
    Word(agent, 112) = 0x4000u;
    Word(node, 24) = GuestAddress(agent);
    status[5] = 0xFFFFC03Fu | (c.points << 6);
    const ScriptToken token = Token(516, static_cast<u32>(c.value));
    Run(Command(c.id, &token, 1), actor);
    if (((status[5] >> 6) & 0xFFu) != c.after || (status[5] & 0xFFFFC03Fu) != 0xFFFFC03Fu) QT_FAIL(c.label);
    if (c.node_class == &Class12 && (Word(agent, 112) & 0x4000u) != c.flag_after) QT_FAIL(c.label);
  }
  // Without either node, or without a status record, nothing is written.
  Actor bare = NewActor(nullptr);
  const ScriptToken token = Token(516, 1);
  Run(Command(529, &token, 1), bare);
  Word(AddNode(bare.context, &Class15), 24) = GuestAddress(qt::ZeroedRecord(128));
  Run(Command(528, &token, 1), bare);
}

// The originator (the runner's linked instance) gets the message with flag 0; none: nothing.
QT_TEST(TitleDamageCommands, DamageOriginator) {
  ChunkData* chunk = qt::NewTestChunk();
  Actor actor = NewActor(chunk);
  InstanceContext* originator = Target(chunk, 3.0f, 0.0f, 0.0f);
  const ScriptToken tokens[] = {Keyword(547), Keyword(541), Token(516, 0x305)};
  ScriptCommand* command = Command(563, tokens, 3);
  qt::ClearCalls();
  Run(command, actor, originator);
  QT_ASSERT_EQ(qt::Calls("ContactMessage"), 1u);
  QT_EXPECT_EQ(qt::CallArg("ContactMessage", 0, 0), ReceiverOf(originator));
  QT_EXPECT_EQ(qt::CallArg("ContactMessage", 0, 1), 0x8u);  // 547 is not among its keywords
  QT_EXPECT_EQ(qt::CallArg("ContactMessage", 0, 2), 0x05u);
  QT_EXPECT_EQ(qt::CallArg("ContactMessage", 0, 5), 0u);
  qt::ClearCalls();
  Run(command, actor, nullptr);
  QT_EXPECT_EQ(qt::Calls("ContactMessage"), 0u);
}

constexpr u32 kStruckFlag = 8;  // the instance flag the hit query asks for

// An instance of node kinds `kinds` at the origin in the chunk's grid, its box hull (-1, -1, -1) to
// (4, 2, 2), with the flag the hit query asks for.
InstanceContext* Struck(ChunkData* chunk, u32 kinds) {
  InstanceContext* c = qt::NewContext(chunk);
  *LocalBox(&c->collision) =
      BoundingBox{Vector4{-1.0f, -1.0f, -1.0f, 1.0f}, Vector4{4.0f, 2.0f, 2.0f, 1.0f}};
  qt::PlaceWorldInstance(chunk, c, kinds);
  c->flags |= kStruckFlag;
  return c;
}

// Two hulls of the acting instance (unit boxes at x 0 and x 2) against a target that both meet.
struct HullRig {
  Actor actor;
  InstanceContext* target;
  u32 receiver;  // the target's class-1 node's agent (+132)
};
HullRig NewHullRig() {
  ChunkData* chunk = qt::NewTestChunk();
  HullRig r{NewActor(chunk), nullptr, NewReceiver()};
  auto* hulls = static_cast<CollisionHull*>(qt::ZeroedRecord(2 * sizeof(CollisionHull)));
  for (u32 i = 0; i < 2; ++i) {
    const Vector4 lo{2.0f * i, 0.0f, 0.0f, 1.0f}, hi{2.0f * i + 1.0f, 1.0f, 1.0f, 1.0f};
    BuildBoxHull(InitHull(&hulls[i]), &lo, &hi);
  }
  u32* set = static_cast<u32*>(qt::ZeroedRecord(12));
  set[1] = 2;
  set[2] = GuestAddress(hulls);
  Word(AddNode(r.actor.context, &Class4, 32), 24) = GuestAddress(set);
  r.target = Struck(chunk, 0x3000u);
  Word(AddNode(r.target, &Class1), 132) = r.receiver;
  return r;
}

QT_TEST(TitleDamageCommands, HitInstancesInBoxesDeliversPerHull) {
  struct Case {
    const char* label;
    ScriptToken keyword;
    u32 kinds;
    u32 other;  // kinds the query leaves out
  } cases[] = {{"518 and 581: 581 wins", Keyword(581), 0x1000u, 0x2000u},
               {"518", Keyword(518), 0x1A000u, 0x1000u},
               {"neither", Keyword(540), 0x1B000u, 0x4000u}};
  for (const Case& c : cases) {
    HullRig r = NewHullRig();
    // Met by both hulls too, but left out: one of other kinds, one without the asked-for flag.
    const u32 others[2] = {NewReceiver(), NewReceiver()};
    Word(AddNode(Struck(r.target->chunk, c.other), &Class1), 132) = others[0];
    InstanceContext* unflagged = Struck(r.target->chunk, c.kinds);
    unflagged->flags &= ~kStruckFlag;
    Word(AddNode(unflagged, &Class1), 132) = others[1];
    const ScriptToken tokens[] = {Keyword(518), c.keyword, Keyword(553)};
    qt::ClearCalls();
    const ScriptToken* first = c.kinds == 0x1B000u ? &tokens[1] : tokens;
    Run(Command(617, first, c.kinds == 0x1B000u ? 2 : 3), r.actor);
    if (qt::Calls("ContactMessage") != 2) QT_FAIL(c.label);
    for (u32 i = 0; i < 2; ++i) {
      QT_EXPECT_EQ(qt::CallArg("ContactMessage", i, 0), r.receiver);
      QT_EXPECT_EQ(qt::CallArg("ContactMessage", i, 2), 1u);
      QT_EXPECT_EQ(qt::CallArg("ContactMessage", i, 5), 1u);
    }
    // The event made for the run, linked to nobody, went at once.
    QT_EXPECT_EQ(r.target->pending_messages, nullptr);
  }
}

// A run that links its event to nobody gives the event back: a second run keeps only its runner
// (the acting instance's reference record stays from the first).
QT_TEST(TitleDamageCommands, AnEventLinkedToNobodyIsDestroyed) {
  HullRig r = NewHullRig();
  const ScriptToken tokens[] = {Keyword(540)};
  ScriptCommand* command = Command(617, tokens, 1);
  qt::ClearCalls();
  Run(command, r.actor);
  const u32 before = qt::HeapItemsInUse();
  Run(command, r.actor);
  QT_EXPECT_EQ(qt::HeapItemsInUse(), before + 1);
  QT_EXPECT_EQ(qt::Calls("ContactMessage"), 4u);
}

QT_TEST(TitleDamageCommands, HitInstancesInBoxesLinksTheEvent) {
  HullRig r = NewHullRig();
  const ScriptToken tokens[] = {Token(109, 0x10077)};
  qt::ClearCalls();
  Run(Command(617, tokens, 1), r.actor);
  QT_EXPECT_EQ(qt::Calls("ContactMessage"), 0u);
  // Linked once per hull that met the target: two holders of one event of message 0x77.
  MessageLink* link = r.target->pending_messages;
  QT_ASSERT_TRUE(link != nullptr && link->next != nullptr);
  QT_EXPECT_EQ(link->event, link->next->event);
  auto* event = static_cast<EventCaller*>(link->event->target);
  QT_EXPECT_EQ(event->message_id, 0x77u);
  QT_EXPECT_EQ(link->event->count_flags & kReferenceCountMask, 2u);
}
