// The title's character slot and player mode commands and the velocity, circling and warp commands,
// built by the factory and run on kit characters in a kit game controller's slots, with the game
// flow's, character's and world's fakes (the sweep's hits and the chunk links a test answers) and
// kit Agents whose velocity entry records what it is handed.
#include "game/agents/motion_block.h"
#include "game/agents/trajectory.h"
#include "game/character/character_shared.h"
#include "game/core/object_place.h"
#include "game/flow/game_controller.h"
#include "game/guest_map.h"
#include "game/instances/instance_context.h"
#include "game/objects/chunk_table.h"
#include "game/testkit/builders.h"
#include "game/testkit/instances/agent_kit.h"
#include "game/testkit/instances/instances_kit.h"
#include "game/testkit/objects/resources_kit.h"
#include "game/testkit/qtest.h"
#include "game/testkit/script/behaviour_kit.h"
#include "game/testkit/script/command_kit.h"
#include "game/testkit/script/spatial_kit.h"
#include "game/testkit/script/title_kit.h"
#include "game/testkit/world/world_kit.h"
#include "game/title/commands/character_commands.h"
#include "game/title/commands/character_slots.h"
#include "game/title/commands/velocity_commands.h"
#include "game/world/chunk_link.h"
#include "game/world/load_wall.h"

namespace {

namespace gc = game_controller;
using qt::Keyword;
using qt::Token;

using Scene = qt::TitleScene;
Scene NewScene(u32 mode) { return qt::NewTitleScene(mode); }
ScriptCommand* Command(u32 id, const ScriptToken* tokens = nullptr, u32 count = 0) {
  return qt::NewCommand(id, tokens, count);
}
void Run(Scene& s, ScriptCommand* command, InstanceContext* linked = nullptr) {
  qt::RunCommand(command, &s.agent->prototype.base, linked);
}
u32& Mode(Scene& s) { return qt::FieldAt<u32>(s.controller, gc::kModeWord); }

// A character in slot `slot` whose game object queues starter 0x40 + slot on event 12 (idle).
qt::KitCharacter IdleCharacter(Scene& s, u32 slot) {
  qt::KitCharacter ch = qt::NewKitCharacter(slot);
  qt::GameObjectSpec object(0x30 + slot);
  for (u32 i = 0; i < 13; ++i) object.Script(i == 12 ? static_cast<u16>(0x40 + slot) : 0xFFFF);
  qt::FieldAt<u32>(ch.agent, 8) = GuestAddress(object.Build());
  qt::PutCharacterInSlot(s.controller, slot, ch.instance);
  return ch;
}
bool Idled(const qt::KitCharacter& ch) { return ch.instance->pending_messages != nullptr; }

}  // namespace

// A mode keyword outside 657..662 stores 0, an unknown character 6; other bits are kept.
QT_TEST(TitleSlotCommands, SetPlayerMode) {
  struct Case {
    const char* label;
    u32 mode, lead, partner;  // keywords
    u32 word;
  } cases[] = {
      {"known", 657, 565, 563, 0xABCD1211u},
      {"last mode", 662, 562, 564, 0xABCD3061u},
      {"unknown", 700, 999, 561, 0xABCD6601u},
  };
  for (const Case& c : cases) {
    Scene s = NewScene(0xABCDFFF1u);
    const ScriptToken tokens[] = {Token(515, c.mode), Token(585, c.lead), Token(584, c.partner)};
    Run(s, Command(633, tokens, 3));
    if (Mode(s) != c.word) QT_FAIL(c.label);
  }
}

namespace {
u32 MaySwitch(void*) { return static_cast<u32>(qt::NeighbourCall("MaySwitch", 1)); }
}  // namespace

// An index switches at once; code 255 takes a linked instance by position (none at or past the
// count, none with bit 4 clear); other codes ask the agent's designator; the candidate's object
// context must agree. A switch makes the character of that type the main one.
QT_TEST(TitleSlotCommands, SwitchCharacter) {
  Scene s = NewScene(0x6610u);
  qt::KitCharacter two = qt::NewKitCharacter(2);
  qt::PutCharacterInSlot(s.controller, 2, two.instance);
  const ScriptToken index = Keyword(565);
  Run(s, Command(625, &index, 1));
  QT_EXPECT_EQ((Mode(s) >> 8) & 15u, 2u);
  QT_EXPECT_EQ(qr::guest::PlayableCharacter(), GuestAddress(two.agent));

  ScriptCommand* none = Command(625);
  Payload<u32>(none, 12) = 255u << 5;
  Payload<u32>(none, 16) = 6;
  Mode(s) = 0x6610u;
  Run(s, none);
  QT_EXPECT_EQ((Mode(s) >> 8) & 15u, 6u);

  // The focus (keyword 28: code 251) names a character whose object context answers entry 12.
  qt::KitCharacter other = qt::NewKitCharacter(3);
  qt::PutCharacterInSlot(s.controller, 3, other.instance);
  GameNode* object = GetGameNode_(&other.instance->nodes, 1);
  u8* context = qt::NewBlock(80);
  qt::FieldAt<u32>(context, 12) = qt::FieldAt<u32>(other.agent, 12);
  qt::FieldAt<u32>(context, 64) = qt::ClassTable::New(16).Entry(96, &MaySwitch).address();
  qt::FieldAt<u32>(object, 132) = GuestAddress(context);
  qt::SetReturn("AgentDesignatedInstance", GuestAddress(other.instance));
  const ScriptToken focus[] = {Keyword(28), Keyword(1)};
  Run(s, Command(625, focus, 2));
  QT_EXPECT_EQ(qt::CallArg("AgentDesignatedInstance", 0, 1), 251u);
  QT_EXPECT_EQ((Mode(s) >> 8) & 15u, 3u);
  qt::SetReturn("MaySwitch", 0);
  Mode(s) = 0x6610u;
  Run(s, Command(625, focus, 2));
  QT_EXPECT_EQ((Mode(s) >> 8) & 15u, 6u);
}

// Control taken from the present lead and partner only; given back with the partner index of
// before.
QT_TEST(TitleSlotCommands, PlayerControl) {
  Scene s = NewScene(0x6610u);
  qt::KitCharacter lead = qt::NewKitCharacter(1);
  qt::PutCharacterInSlot(s.controller, 1, lead.instance);
  qt::FieldAt<u32>(lead.controls, 24) = 7;
  qt::FieldAt<f32>(lead.agent, 232) = 5.0f;
  u8 before[704];
  memcpy(before, lead.agent, sizeof before);
  Run(s, Command(613));  // lead and partner 6
  QT_EXPECT_EQ(qt::FieldAt<u32>(lead.controls, 24), 7u);
  QT_EXPECT_EQ(memcmp(before, lead.agent, sizeof before), 0);
  Mode(s) = 0x6110u;
  Run(s, Command(613));
  QT_EXPECT_EQ(qt::FieldAt<u32>(lead.controls, 24), 0u);
  QT_EXPECT_EQ(qt::FieldAt<f32>(lead.agent, 232), 0.0f);
  QT_EXPECT_EQ(qt::FieldAt<f32>(lead.agent, 236), 1.0f);
  // Given back: the lead reads the controller's pad again and names the player.
  qt::FieldAt<u32>(s.controller, 60) = 0x77;
  Run(s, Command(612));
  QT_EXPECT_EQ(qt::FieldAt<u32>(lead.controls, 24), 0x77u);
  QT_EXPECT_EQ(qr::guest::PlayableCharacter(), GuestAddress(lead.agent));
  QT_EXPECT_EQ((Mode(s) >> 8) & 15u, 1u);

  // The partner (bits 12-15) loses control with no lead (6).
  Scene p = NewScene(0x1610u);
  qt::KitCharacter partner = qt::NewKitCharacter(1);
  qt::PutCharacterInSlot(p.controller, 1, partner.instance);
  qt::FieldAt<u32>(partner.controls, 24) = 7;
  Run(p, Command(613));
  QT_EXPECT_EQ(qt::FieldAt<u32>(partner.controls, 24), 0u);
}

// Bit 0 visits slots 0, 1, 2, 3 and 5 (never 4); bits 1-3 slots 0, 1 and 5; no bit the agent.
QT_TEST(TitleSlotCommands, MakeCharactersIdle) {
  struct Case {
    const char* label;
    u32 keywords[2];
    u32 count;
    bool slots[6];
  } cases[] = {
      {"all", {62, 0}, 1, {true, true, true, true, false, true}},
      {"0 and 5", {562, 670}, 2, {true, false, false, false, false, true}},
      {"1", {563, 0}, 1, {false, true, false, false, false, false}},
  };
  for (const Case& c : cases) {
    Scene s = NewScene(0x6610u);
    qt::KitCharacter chars[6];
    for (u32 i = 0; i < 6; ++i) chars[i] = IdleCharacter(s, i);
    const ScriptToken tokens[] = {Keyword(c.keywords[0]), Keyword(c.keywords[1])};
    Run(s, Command(659, tokens, c.count));
    for (u32 i = 0; i < 6; ++i) {
      if (Idled(chars[i]) != c.slots[i]) QT_FAIL(c.label);
    }
  }
  Scene s = NewScene(0x6610u);
  qt::KitCharacter slot0 = IdleCharacter(s, 0);
  qt::TitleObject own = qt::AddTitleObjectNode(s.instance, 12);
  qt::FieldAt<u32>(own.object, 0) = GuestAddress(s.instance);
  qt::FieldAt<u32>(own.object, 8) = qt::FieldAt<u32>(slot0.agent, 8);
  Run(s, Command(659));
  QT_EXPECT_TRUE(s.instance->pending_messages != nullptr);
  QT_EXPECT_FALSE(Idled(slot0));
}

namespace {
void ObjectSound(GameObject* object, u16 id) { qt::FieldAt<u32>(object, 4) = 0xAB0000u | id; }
// A character agent's co-op link (+176), 0 when it is not linked.
u32 LinkOf(void* agent) { return qt::FieldAt<u32>(agent, 176); }
}  // namespace

// The sound proxy of the chosen character's object node becomes the agent's object's; the home
// chunk of the lead its own chunk; linking puts the focus first with bit 0.
QT_TEST(TitleSlotCommands, SoundProxyHomeChunkAndLinks) {
  Scene s = NewScene(0x6210u);
  qt::KitCharacter ch = IdleCharacter(s, 2);
  GameObject* object = qt::GameObjectSpec(0x77).Build();
  ObjectSound(object, 0x1234);
  s.agent->prototype.game_object = GuestAddress(object);
  const ScriptToken lead = Keyword(136);
  Run(s, Command(622, &lead, 1));
  QT_EXPECT_EQ(qt::FieldAt<u16>(GetGameNode_(&ch.instance->nodes, 1), 124), 0x1234u);
  ObjectSound(object, 0x55);
  const ScriptToken other = Keyword(999);  // index 6: none
  Run(s, Command(622, &other, 1));
  QT_EXPECT_EQ(qt::FieldAt<u16>(GetGameNode_(&ch.instance->nodes, 1), 124), 0x1234u);

  ChunkData* chunk = qt::NewTestChunk();
  qt::PlaceInChunk(ch.instance, chunk);
  Run(s, Command(611));
  QT_EXPECT_EQ(qt::FieldAt<u32>(ch.agent, 144), GuestAddress(chunk));

  // Linking needs both characters and an awake focus; with bit 0 the focus leads.
  qt::TitleObject own = qt::AddTitleObjectNode(s.instance, 12);
  qt::FieldAt<u32>(own.object, 0) = GuestAddress(s.instance);  // the agents' owners, which links name
  qt::FieldAt<u32>(ch.agent, 0) = GuestAddress(ch.instance);
  const ScriptToken first = Token(138, 87);
  Run(s, Command(561, &first, 1));
  QT_EXPECT_EQ(LinkOf(own.object), 0u);
  s.agent->prototype.focus.instance = ch.instance;
  s.agent->prototype.flags |= kAgentFocusInstance;
  Run(s, Command(561, &first, 1));
  QT_ASSERT_NE(LinkOf(own.object), 0u);
  QT_ASSERT_NE(LinkOf(ch.agent), 0u);
  QT_EXPECT_EQ(GuestAddress(CharacterLink_Leader(GuestPointer<const CoopLink>(LinkOf(own.object)))),
               GuestAddress(ch.agent));
  // Unlinking from the leader's side breaks both links; an agent without a link unlinks nothing.
  Run(s, Command(562));
  QT_EXPECT_EQ(LinkOf(own.object), 0u);
  QT_EXPECT_EQ(LinkOf(ch.agent), 0u);
  Run(s, Command(562));
  QT_EXPECT_EQ(LinkOf(own.object), 0u);
}

namespace {
// A kit Agent (title object of a kind-13 node of `instance`) whose entry 21 records the velocity
// handed to it, with the gravity.
u32 VelocityRecorded(void* agent, const Vector4* v, InstanceContext* giver) {
  qt::NeighbourCall("TakeVelocity", 0, agent, __builtin_bit_cast(u32, v->x), __builtin_bit_cast(u32, v->y),
                    __builtin_bit_cast(u32, v->z), __builtin_bit_cast(u32, v->w), giver);
  return 0;
}
u8* VelocityAgent(InstanceContext* instance) {
  qt::TitleObject t = qt::AddTitleObjectNode(instance, 13);
  qt::FieldAt<u32>(t.object, 64) = qt::ClassTable::New(24).Entry(168, &VelocityRecorded).address();
  return t.object;
}
f32 Arg(u32 call, u32 i) { return __builtin_bit_cast(f32, static_cast<u32>(qt::CallArg("TakeVelocity", call, i))); }
ScriptToken F(u16 key, f32 v) { return qt::FloatToken(key, v); }
constexpr u32 kVelocityFloats[] = {12, 16, 20, 24, 28, 32, 36};
ScriptCommand* VelocityCommand(u32 id, const ScriptToken* tokens, u32 count) {
  return qt::NewCommand(id, tokens, count, kVelocityFloats, 7);
}
}  // namespace

// Still displacements give the velocity unchanged; any component beyond 5e-5 with a positive
// gravity and height launches; a non-positive gravity or height keeps the velocity (no non-finite
// velocity reaches the receiver).
QT_TEST(TitleVelocityCommands, ApplyVelocityToSelf) {
  struct Case {
    const char* label;
    f32 s, dx, dy, dz;
    f32 vx, vy, vz;
  } cases[] = {
      {"still", 10.0f, 0.0f, 0.00005f, -0.00005f, 1.0f, 2.0f, 3.0f},
      {"launch", 10.0f, 4.0f, 5.0f, -2.0f, 4.0f, 10.0f, -2.0f},  // vy 10, t 1
      {"launch on x alone", 8.0f, 0.0625f, 1.0f, 0.0f, 0.125f, 4.0f, 0.0f},  // t 0.5
      {"no gravity", 0.0f, 4.0f, 5.0f, 0.0f, 1.0f, 2.0f, 3.0f},
      {"downwards", 10.0f, 4.0f, -5.0f, 0.0f, 1.0f, 2.0f, 3.0f},
  };
  for (const Case& c : cases) {
    Scene s = NewScene(0x6610u);
    VelocityAgent(s.instance);
    const ScriptToken tokens[] = {F(106, c.s), F(73, 1.0f), F(74, 2.0f), F(75, 3.0f),
                                  F(76, c.dx), F(77, c.dy), F(78, c.dz)};
    Run(s, VelocityCommand(526, tokens, 7));
    if (qt::Calls("TakeVelocity") != 1 || Arg(0, 1) != c.vx || Arg(0, 2) != c.vy || Arg(0, 3) != c.vz ||
        Arg(0, 4) != 1.0f || qt::CallArg("TakeVelocity", 0, 5) != GuestAddress(s.instance))
      QT_FAIL(c.label);
  }
}

// Without bits 2 and 3 the receiver gets it; with the sweep keyword every instance met along the
// segment (a node of class 12, 13, 15 or 20, not the agent itself), none when nothing is met. (The
// stop at a nearest hit of 0.0 is not reached here: a segment entering a hull at its start is not
// counted as entering it.)
QT_TEST(TitleVelocityCommands, ApplyVelocitySweep) {
  Scene s = NewScene(0x6610u);
  VelocityAgent(s.instance);
  ChunkData* chunk = qt::NewTestChunk();
  qt::PlaceInChunk(s.instance, chunk);
  qt::PlaceInstance(s.instance, Vector4{0.0f, 0.0f, 0.0f, 1.0f}, 0.0f, 1.0f, 0.5f);
  qt::PlaceWorldInstance(chunk, s.instance, s.instance->nodes.classes);
  InstanceContext* target = qt::NewContext(nullptr);
  VelocityAgent(target);
  InstanceContext* other = qt::NewContext(nullptr);
  VelocityAgent(other);
  const ScriptToken receiver[] = {F(73, 1.0f), Token(6, 255)};
  Run(s, VelocityCommand(523, receiver, 2), target);
  QT_EXPECT_EQ(qt::Calls("TakeVelocity"), 1u);
  QT_EXPECT_EQ(qt::CallArg("TakeVelocity", 0, 0), u64(qt::FieldAt<u32>(GetGameNode_(&target->nodes, 13), 24)));

  // The segment runs from the agent 3 up: nothing placed along it yet.
  const ScriptToken sweep[] = {F(73, 1.0f), F(77, 3.0f), Keyword(172)};
  Run(s, VelocityCommand(523, sweep, 3), target);
  QT_EXPECT_EQ(qt::Calls("TakeVelocity"), 1u);
  // Met at 1/3 and 2/3 of the way: both get it; one beside the segment and one of no swept class
  // do not.
  qt::PlaceInstance(target, Vector4{0.0f, 1.5f, 0.0f, 1.0f}, 0.0f, 1.0f, 0.5f);
  qt::PlaceWorldInstance(chunk, target, target->nodes.classes);
  qt::PlaceInstance(other, Vector4{0.0f, 2.5f, 0.0f, 1.0f}, 0.0f, 1.0f, 0.25f);
  qt::PlaceWorldInstance(chunk, other, other->nodes.classes);
  InstanceContext* beside = qt::NewContext(nullptr);
  VelocityAgent(beside);
  qt::PlaceInstance(beside, Vector4{3.0f, 1.5f, 0.0f, 1.0f}, 0.0f, 1.0f, 0.5f);
  qt::PlaceWorldInstance(chunk, beside, beside->nodes.classes);
  InstanceContext* unswept = qt::NewContext(nullptr);
  VelocityAgent(unswept);
  qt::PlaceInstance(unswept, Vector4{0.0f, 2.0f, 0.0f, 1.0f}, 0.0f, 1.0f, 0.5f);
  qt::PlaceWorldInstance(chunk, unswept, 1u << 14);
  Run(s, VelocityCommand(523, sweep, 3));
  QT_EXPECT_EQ(qt::Calls("TakeVelocity"), 3u);
  const u64 to_target = qt::FieldAt<u32>(GetGameNode_(&target->nodes, 13), 24);
  const u64 to_other = qt::FieldAt<u32>(GetGameNode_(&other->nodes, 13), 24);
  const u64 a = qt::CallArg("TakeVelocity", 1, 0), b = qt::CallArg("TakeVelocity", 2, 0);
  QT_EXPECT_TRUE((a == to_target && b == to_other) || (a == to_other && b == to_target));
  // An instance the segment starts inside is not entered, so not met: the two met before get it
  // again, it does not.
  InstanceContext* inside = qt::NewContext(nullptr);
  VelocityAgent(inside);
  qt::PlaceInstance(inside, Vector4{0.0f, 0.1f, 0.0f, 1.0f}, 0.0f, 1.0f, 0.25f);
  qt::PlaceWorldInstance(chunk, inside, inside->nodes.classes);
  Run(s, VelocityCommand(523, sweep, 3));
  QT_ASSERT_EQ(qt::Calls("TakeVelocity"), 5u);
  const u64 to_inside = qt::FieldAt<u32>(GetGameNode_(&inside->nodes, 13), 24);
  QT_EXPECT_NE(qt::CallArg("TakeVelocity", 3, 0), to_inside);
  QT_EXPECT_NE(qt::CallArg("TakeVelocity", 4, 0), to_inside);
}

namespace {
void PlaceAt(InstanceContext* instance, f32 x, f32 z) {
  instance->place->position = Vector4{x, 0.0f, z, 1.0f};
  instance->place->flags = kPlacePositionNewer;
}
}  // namespace

// A standing player counts down by 1; circling faster than 5 counts up; the per-object byte stays
// within 0..255; counter numbers of 1,000 or more change nothing.
QT_TEST(TitleVelocityCommands, CountPlayerCircling) {
  Scene s = NewScene(0x6010u);
  qt::KitCharacter player = qt::NewKitCharacter(0);
  qt::PutCharacterInSlot(s.controller, 0, player.instance);
  GuestPointer<Vector4>(qr::guest::kUnitAxes)[1] = Vector4{0.0f, 1.0f, 0.0f, 1.0f};
  PlaceAt(player.instance, 0.0f, 0.0f);
  PlaceAt(s.instance, 0.0f, 5.0f);  // n = +Z; g x n = +X
  u8* record = qt::NewBlock(64);
  s.agent->prototype.linked_record = GuestAddress(record);
  record[24 + 3] = 0;
  const ScriptToken object = Token(178, 3);
  Run(s, Command(578, &object, 1));
  QT_EXPECT_EQ(record[27], 0u);
  qt::FieldAt<Vector4>(player.agent, 96) = Vector4{6.0f, 0.0f, 0.0f, 0.0f};
  record[27] = 255;
  Run(s, Command(578, &object, 1));
  QT_EXPECT_EQ(record[27], 255u);
  const ScriptToken other[] = {Token(178, 3), Keyword(163)};  // n x g = -X: slower than 1
  Run(s, Command(578, other, 2));
  QT_EXPECT_EQ(record[27], 254u);

  ChunkTable* table = qt::NewRecord<ChunkTable>();
  qr::guest::ChunkManager() = GuestAddress(table);
  const ScriptToken game = Token(110, 7);
  Run(s, Command(578, &game, 1));
  QT_EXPECT_EQ(GameCounter(table, 7), 1);
  qt::FieldAt<Vector4>(player.agent, 96) = Vector4{};
  Run(s, Command(578, &game, 1));
  Run(s, Command(578, &game, 1));
  QT_EXPECT_EQ(GameCounter(table, 7), -1);
  const ScriptToken far = Token(110, 1000);
  Run(s, Command(578, &far, 1));
  QT_EXPECT_EQ(GameCounter(table, 7), -1);
}

// The agent goes to the middle of the link's wall plus half its extents; already there, only the
// node's target values are refreshed; a link without bit 2 or no link moves nothing.
QT_TEST(TitleVelocityCommands, WarpTowardsPlayer) {
  Scene s = NewScene(0x6610u);
  qt::AddTitleObjectNode(s.instance, 12);
  qt::KitCharacter player = qt::NewKitCharacter(0);
  qt::SetActiveCharacter(player.instance);
  ChunkData* there = qt::NewTestChunk();
  ChunkData* here = qt::NewTestChunk();
  qt::PlaceInChunk(player.instance, there);
  qt::PlaceInChunk(s.instance, here);
  PlaceAt(s.instance, 0.0f, 0.0f);
  auto* link = qt::NewRecord<LinkView>();
  ChunkDataLink(here, link);
  link->chunk = there;
  // A wall whose corners all lie at the middle (10, 20, 30), its face plane's words 2, 4 and 6.
  auto* wall = qt::NewRecord<LoadWall>();
  for (Vector4& corner : wall->corners) corner = Vector4{10.0f, 20.0f, 30.0f, 1.0f};
  wall->face = Vector4{2.0f, 4.0f, 6.0f, 0.0f};
  link->load_wall = GuestAddress(wall);
  Run(s, Command(600));
  QT_EXPECT_EQ(s.instance->place->position.x, 0.0f);  // bit 2 of the link's byte +2 clear
  link->flags |= 4u << 16;  // bit 2 of the flag byte +2
  Run(s, Command(600));
  const Vector4 t{11.0f, 22.0f, 33.0f, 1.0f};
  QT_EXPECT_EQ(s.instance->place->position.y, t.y);
  QT_EXPECT_EQ(s.instance->place->flags & 5u, kPlacePositionNewer);
  QT_EXPECT_EQ(qt::FieldAt<f32>(s.agent, 180), 22.0f);
  QT_EXPECT_EQ(qt::FieldAt<f32>(s.agent, 188), 1.0f);
  qt::FieldAt<f32>(s.agent, 180) = 0.0f;
  s.instance->place->flags = 0;
  Run(s, Command(600));
  QT_EXPECT_EQ(s.instance->place->flags, 0u);
  QT_EXPECT_EQ(qt::FieldAt<f32>(s.agent, 180), 22.0f);
  ChunkDataUnlink(here, link);
  PlaceAt(s.instance, 0.0f, 0.0f);
  Run(s, Command(600));
  QT_EXPECT_EQ(s.instance->place->position.z, 0.0f);
}

// The held object's body gets the payload's velocity (the default box's first row with w 1.0
// without velocity tokens) turned into the agent's frame, at the held node's position; nothing
// without a held object, an active node or a body.
QT_TEST(TitleVelocityCommands, ApplyVelocityToHeldBody) {
  Scene s = NewScene(0x6610u);
  qt::TitleObject own = qt::AddTitleObjectNode(s.instance, 12);
  GuestPointer<Vector4>(qr::guest::kDefaultBbox)[0] = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
  const ScriptToken nothing = Token(1, 0);
  const ScriptToken velocity[] = {F(73, 2.0f), F(75, -3.0f)};
  Run(s, Command(580, velocity, 2));
  QT_EXPECT_EQ(qt::Calls("AgentMayAct"), 0u);  // holds nothing
  qt::AgentParts parts;
  parts.mover = false;
  Agent* held_agent = qt::NewTestAgent(parts);
  InstanceContext* held = qt::NewAgentContext(nullptr, held_agent);
  qt::FieldAt<u32>(own.object, 512) = qt::NewKitReference(held);
  qt::SetReturn("AgentMayAct", 0);
  Run(s, Command(580, velocity, 2));
  QT_EXPECT_EQ(qt::Calls("AgentMayAct"), 1u);  // an inactive object node: nothing
  u8* node = reinterpret_cast<u8*>(held_agent);
  auto* queued = qt::NewRecord<MotionBlock>();
  qt::FieldAt<u32>(node, 288) = GuestAddress(queued);
  qt::FieldAt<Vector4>(node, 32) = Vector4{4.0f, 5.0f, 6.0f, 0.0f};
  qt::SetReturn("AgentMayAct", 1);
  Run(s, Command(580, velocity, 2));
  // No body yet. Then a body in contact mode 1: the velocity goes into the held node's mover.
  u8* body = qt::NewBlock(224);
  u8* mover = qt::NewBlock(96);
  qt::FieldAt<u32>(node, 296) = GuestAddress(mover);
  qt::FieldAt<u32>(body, 140) = 1u;
  qt::FieldAt<u32>(body, 148) = GuestAddress(node);
  qt::FieldAt<Vector4>(mover, 32) = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
  qt::FieldAt<u32>(node, 300) = GuestAddress(body);
  Run(s, Command(580, velocity, 2));
  Run(s, Command(580, &nothing, 1));
  // The held node follows its queued motion.
  const u32 trajectory = qt::FieldAt<u32>(node, 264);
  QT_ASSERT_NE(trajectory, 0u);
  QT_EXPECT_EQ(qt::FieldAt<u32>(GuestPointer<u8>(trajectory), 224), GuestAddress(queued));
  const Vector4 v = qt::FieldAt<Vector4>(mover, 32);
  QT_EXPECT_EQ(v.x, 2.0f);
  QT_EXPECT_EQ(v.y, 0.0f);
  QT_EXPECT_EQ(v.z, -3.0f);
  QT_EXPECT_EQ(v.w, 1.0f);
}

// The keyword maps, and the retail addresses of the family's ports that other code reaches.
QT_TEST(TitleSlotCommands, KeywordMapsAndRetailAddresses) {
  const u32 characters[][2] = {{562, 0}, {563, 1}, {564, 3}, {565, 2}, {561, 6}, {566, 6}, {0, 6}};
  for (const auto& c : characters) QT_EXPECT_EQ(TokenCharacter(c[0]), c[1]);
  const u32 modes[][2] = {{657, 1}, {662, 6}, {656, 0}, {663, 0}, {0xFFFFFFFFu, 0}};
  for (const auto& m : modes) QT_EXPECT_EQ(TokenPlayerMode(m[0]), m[1]);
  const struct {
    u32 address, port;
  } ports[] = {
      {0x13FE60, qt::PortIndex(&TokenCharacter)},
      {0x1798D8, qt::PortIndex(&TokenPlayerMode)},
      {0x10C570, qt::PortIndex(&ApplyVelocity)},
      {0x10C758, qt::PortIndex(&ApplyVelocityToSelfCommand_ParseToken)},
      {0x11EFB8, qt::PortIndex(&ApplyVelocityCommand_ParseToken)},
      {0x122C28, qt::PortIndex(&MakeCharactersIdleCommand_MakeIdle)},
  };
  for (const auto& p : ports) QT_EXPECT_EQ(qt::RetailPortIndex(p.address), p.port);
}
