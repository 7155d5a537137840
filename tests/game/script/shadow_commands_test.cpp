// The shadow and node-value commands on a kit agent: the shadow node made on the first SetShadow
// and a slot's old records freed by the next, shapes added to the slot's level (nothing on an empty
// slot, a slot past the node or without a node), the replaced rectangle freed, the shown slot and a
// slot emptied; their token parsers; the sound range with its flag and the body's mass.
#include "game/core/heap.h"
#include "game/instances/instance_context.h"
#include "game/instances/instance_node.h"
#include "game/libc/string.h"
#include "game/physics/rigid_body.h"
#include "game/render/shadows.h"
#include "game/script/behaviour_runner.h"
#include "game/script/commands/shadow_commands.h"
#include "game/script/tagged_value.h"
#include "game/testkit/builders.h"
#include "game/testkit/heap_census.h"
#include "game/testkit/instances/instances_kit.h"
#include "game/testkit/qtest.h"
#include "game/testkit/script/behaviour_kit.h"
#include "game/testkit/script/token_kit.h"

namespace {

constexpr u16 kKey = kTokenDesignatorKey;

// Shortcuts into one agent, so the members point at parts of the same thing. The shadow node and
// the rigid body are looked up or placed in `context`, the owner of the agent's node.
struct Scene {
  InstanceNodeType0* agent;
  BehaviourRunner* runner;
  GameNode* node;
  InstanceContext* context;
};

Scene Make() {
  Scene s{};
  s.agent = qt::NewBehaviourAgent();
  s.runner = qt::AgentRunner(s.agent, 0);
  s.node = &s.agent->prototype.base;
  s.context = s.node->owner;
  return s;
}

// The float arguments of the shadow commands are tagged words and not plain float bits. Commands
// 194 and 203 below take the raw bits instead.
u32 Float(f32 v) {
  TaggedValue t = 0;
  InitTaggedFloat(&t, v);
  return t;
}

// N comes from the braced list. Each pair is a byte offset in the command and the word to put
// there; offsets begin at 12, after the command's header.
template <u32 N>
void Run(Scene& s, u32 id, const qt::CommandWord (&words)[N]) {
  qt::RunFactoryCommand(s.runner, id, words, N);
}

// The tagged word the parsers store for the token (into a zeroed word).
u32 Stored(const ScriptToken& token) {
  // Starts from zero just like the record in Parse, so both are built on the same bits and can be
  // compared whole.
  TaggedValue t = 0;
  ParseTaggedValueRecord(&token, &t);
  return t;
}

// Gives null while the context has no node of the shadow class, which the tests use to see whether
// a command made one.
ShadowNode* ShadowOf(const Scene& s) {
  return reinterpret_cast<ShadowNode*>(GetGameNode_(&s.context->nodes, kShadowNodeClass));
}

// Goes through the slot's record to its first level, so the node and that slot must both be filled
// before this is called.
ShadowShapes* Level(const Scene& s, u32 slot) {
  return GuestPointer<ShadowShapes>(GuestPointer<ShadowSlot>(ShadowOf(s)->slots[slot])->first);
}

void SetShadow(Scene& s, u32 slot, f32 model, f32 height, f32 size) {
  Run(s, 187, {{12, slot}, {16, Float(model)},
                                                                  {20, Float(height)}, {24, Float(size)}});
}

// Word 12 packs three fields: the slot in the low byte, the kind 2 in the next, and the joint from
// bit 16. Slot 0 with joint 31 gives 0x001F0200. One size fills both size words, and the offset is
// fixed at 1, 2, 3.
void Circle(Scene& s, u32 slot, u32 joint, f32 size) {
  Run(s, 188, {{12, slot | 2u << 8 | joint << 16},
                                                                  {16, Float(size)}, {20, Float(size)},
                                                                  {24, Float(1.0f)}, {28, Float(2.0f)},
                                                                  {32, Float(3.0f)}});
}

// Packed like the circle but with kind 3 and no joint; one width serves for both sides.
void Rectangle(Scene& s, u32 slot, f32 width) {
  Run(s, 190, {{12, slot | 3u << 8}, {16, Float(width)},
                                                                  {20, Float(width)}});
}

// Parses the tokens into a zeroed record of 36 bytes and answers the word at `offset`.
template <u32 N>
u32 Parse(void (*parse)(ScriptCommand*, TokenListRef*), const ScriptToken (&tokens)[N], u32 offset) {
  // Zeroing matters: the cases that expect 0 show that a parser left a word alone, which could not
  // be seen over old heap contents. The offset may be at most 32, so that a whole word fits in the
  // 36 bytes.
  auto* record = static_cast<u8*>(MemoryAllocate(36));
  memset(record, 0, 36);
  parse(reinterpret_cast<ScriptCommand*>(record), qt::NewTokenList(tokens, N));
  return *reinterpret_cast<u32*>(record + offset);
}

}  // namespace

QT_TEST(ShadowCommands, SetShadowMakesTheNodeAndReplacesTheSlot) {
  Scene s = Make();
  QT_ASSERT_EQ(ShadowOf(s), nullptr);
  SetShadow(s, 1, 3.7f, 2.0f, 5.0f);
  ShadowNode* shadow = ShadowOf(s);
  QT_ASSERT_NE(shadow, nullptr);
  QT_EXPECT_EQ(shadow->base.owner, s.context);
  const ShadowSlot* slot = GuestPointer<ShadowSlot>(shadow->slots[1]);
  QT_ASSERT_NE(slot, nullptr);
  // The fifth argument of SetShadow ends up in the level and the fourth in the slot; both fields
  // are called cast_length, so 2.0 and 5.0 tell them apart.
  QT_EXPECT_EQ(slot->cast_length, 2.0f);
  QT_EXPECT_EQ(slot->reach, 9u);
  QT_EXPECT_EQ(Level(s, 1)->distance, 9219u);
  QT_EXPECT_EQ(Level(s, 1)->cast_length, 5.0f);
  // Taken with one bare shadow in the slot. After two shapes are added and the shadow is replaced,
  // the count can match only if the old record, its circle and its rectangle were all given back.
  const u32 items = qt::HeapItemsInUse();
  Circle(s, 1, 4, 0.5f);
  Rectangle(s, 1, 1.0f);
  SetShadow(s, 1, 3.0f, 1.0f, 1.0f);  // the old record goes with its circle and rectangle
  QT_EXPECT_EQ(qt::HeapItemsInUse(), items);
  QT_EXPECT_EQ(ShadowOf(s), shadow);
}

QT_TEST(ShadowCommands, ShapesJoinTheSlotsLevel) {
  Scene s = Make();
  SetShadow(s, 0, 10.0f, 1.0f, 1.0f);
  Circle(s, 0, 31, 0.5f);
  Circle(s, 0, 2, 0.75f);
  ShadowShapes* level = Level(s, 0);
  // New circles go to the front of the list, so joint 2, added last, comes first and links to
  // joint 31.
  const ShadowCircle* later = GuestPointer<ShadowCircle>(level->circles);
  QT_ASSERT_NE(later, nullptr);
  QT_EXPECT_EQ(later->joint, 2u);
  QT_EXPECT_EQ(later->second_size, 0.75f);
  QT_EXPECT_EQ(later->kind, 2u);
  QT_EXPECT_EQ(later->offset[2], 3.0f);
  QT_EXPECT_EQ(later->one, 1.0f);
  QT_EXPECT_EQ(GuestPointer<ShadowCircle>(later->next)->joint, 31u);
  // Joint 2 gives bit 2. Joint 31 gives bit 31 widened with its sign to 64 bits, so bits 31 to 63
  // are all set. The sum is 0xFFFFFFFF80000004.
  QT_EXPECT_EQ(level->joint_mask, 0xFFFFFFFF80000004ull);
  // The capsule has kind 1 and two joints, 6 in the third byte and 9 in the top one. They add bits
  // 6 and 9 to the mask, which is the 0x240 checked below.
  Run(s, 189, {{12, 0 | 1u << 8 | 6u << 16 | 9u << 24},
                                                                  {16, Float(0.25f)}});
  const ShadowCapsule* capsule = GuestPointer<ShadowCapsule>(level->capsules);
  QT_ASSERT_NE(capsule, nullptr);
  QT_EXPECT_EQ(capsule->first_joint, 6u);
  QT_EXPECT_EQ(capsule->second_joint, 9u);
  QT_EXPECT_EQ(capsule->radius, 0.25f);
  QT_EXPECT_EQ(level->joint_mask & 0x240u, 0x240u);
  // A second rectangle frees the one it replaces.
  Rectangle(s, 0, 1.0f);
  // Counted when the first rectangle already exists, so a replacement has to free one block for
  // the one it takes.
  const u32 items = qt::HeapItemsInUse();
  Rectangle(s, 0, 2.0f);
  QT_EXPECT_EQ(qt::HeapItemsInUse(), items);
  QT_EXPECT_EQ(GuestPointer<ShadowPlain>(level->plain)->width, 2.0f);
}

QT_TEST(ShadowCommands, NothingWithoutANodeASlotRecordOrPastTheNode) {
  Scene s = Make();
  // The baseline for the whole test: the commands before the first valid SetShadow must leave it
  // unchanged, and at the end just the shadow node may be added to it.
  const u32 items = qt::HeapItemsInUse();
  Circle(s, 0, 1, 1.0f);  // no shadow node
  Run(s, 191, {{12, 2}});
  Run(s, 192, {{12, 0}});
  SetShadow(s, 4, 1.0f, 1.0f, 1.0f);  // a slot past the node makes nothing, not even the node
  QT_EXPECT_EQ(qt::HeapItemsInUse(), items);
  QT_EXPECT_EQ(ShadowOf(s), nullptr);
  SetShadow(s, 0, 1.0f, 1.0f, 1.0f);
  const u32 made = qt::HeapItemsInUse();
  Circle(s, 1, 1, 1.0f);     // slot 1 holds no record
  Rectangle(s, 200, 1.0f);   // past the node
  Run(s, 192, {{12, 7}});
  QT_EXPECT_EQ(qt::HeapItemsInUse(), made);
  Run(s, 191, {{12, 2}});
  QT_EXPECT_EQ(ShadowOf(s)->shown_slot, 2u);  // not checked against the slots
  // Command 192 frees slot 0 and everything in it but keeps the node, so the next SetShadow would
  // find it there.
  Run(s, 192, {{12, 0}});
  QT_EXPECT_EQ(ShadowOf(s)->slots[0], 0u);
  QT_EXPECT_EQ(qt::HeapItemsInUse(), items + 1);  // the node stays
}

QT_TEST(ShadowCommands, TokenParsers) {
  using Parser = void (*)(ScriptCommand*, TokenListRef*);
  // Each case feeds a single token to a parser, reads the word at `offset` and compares only the
  // bits in `mask`. `want` is therefore given in its place within the word, such as 17 << 16 for a
  // key in the third byte.
  struct Case {
    const char* label;
    Parser parse;
    ScriptToken token;
    u32 offset;
    u32 mask;
    u32 want;
  };
  const u32 f2 = Stored(ScriptToken{205, 2, 0, 0x40000000u});
  // Some rows check what is not written: token 230 must leave the second size at 0, and 232 the
  // first. For 194, a value of 254 is stored, while 300 and 255 leave 0 instead of being cut to a
  // byte. A second key of 0x1207 keeps just its low byte, 7. The mass of 203 stays raw float bits.
  const Case cases[] = {
      {"187 slot", &Cmd187_SetShadow_ParseTokens, {290, 0, 0, 3}, 12, 0xFF, 3},
      {"187 size", &Cmd187_SetShadow_ParseTokens, {293, 2, 0, 0x40000000u}, 24, ~0u, f2},
      {"188 205 first", &Cmd188_SetShadowCircle_ParseTokens, {205, 2, 0, 0x40000000u}, 16, ~0u, f2},
      {"188 205 second", &Cmd188_SetShadowCircle_ParseTokens, {205, 2, 0, 0x40000000u}, 20, ~0u, f2},
      {"188 230 first only", &Cmd188_SetShadowCircle_ParseTokens, {230, 2, 0, 0x40000000u}, 20, ~0u, 0},
      {"188 232 second only", &Cmd188_SetShadowCircle_ParseTokens, {232, 2, 0, 0x40000000u}, 16, ~0u, 0},
      {"188 key byte", &Cmd188_SetShadowCircle_ParseTokens, {79, 0, 0, 17}, 12, 0xFF0000, 17u << 16},
      {"188 token 270", &Cmd188_SetShadowCircle_ParseTokens, {kKey, 4, 0, 270}, 12, 0xFF00, 6u << 8},
      {"190 token 271", &Cmd190_SetShadowRectangle_ParseTokens, {kKey, 0, 0, 271}, 12, 0xFF00, 5u << 8},
      {"190 no key byte", &Cmd190_SetShadowRectangle_ParseTokens, {79, 0, 0, 17}, 12, ~0u, 0},
      {"189 unknown token", &Cmd189_SetShadowMesh_ParseTokens, {kKey, 4, 0, 191}, 12, 0xFF00, 255u << 8},
      {"189 second key", &Cmd189_SetShadowMesh_ParseTokens, {295, 0, 0, 0x1207}, 12, 0xFF000000, 7u << 24},
      {"189 centre z", &Cmd189_SetShadowMesh_ParseTokens, {43, 2, 0, 0x40000000u}, 28, ~0u, f2},
      {"191 slot", &Cmd191_ShadowToggle_ParseTokens, {290, 0, 0, 2}, 12, 0xFF, 2},
      {"192 slot", &Cmd192_SetNode10Slot_ParseTokens, {290, 0, 0, 1}, 12, 0xFF, 1},
      {"194 keyword 276", &Cmd194_SetNodeBytes168_ParseTokens, {kKey, 4, 0, 276}, 12, ~0u, 1u << 16},
      {"194 297 value 300", &Cmd194_SetNodeBytes168_ParseTokens, {297, 0, 0, 300}, 12, ~0u, 0},
      {"194 297 value 254", &Cmd194_SetNodeBytes168_ParseTokens, {297, 0, 0, 254}, 12, ~0u, 254},
      {"194 298 value 255", &Cmd194_SetNodeBytes168_ParseTokens, {298, 0, 0, 255}, 12, ~0u, 0},
      {"203 mass", &Cmd203_ScaleModelNode_ParseTokens, {253, 2, 0, 0x40000000u}, 12, ~0u, 0x40000000u},
  };
  for (const Case& k : cases) {
    const ScriptToken tokens[] = {k.token};
    if ((Parse(k.parse, tokens, k.offset) & k.mask) != k.want) QT_FAIL(k.label);
  }
}

QT_TEST(ShadowCommands, SoundRangeAndFlag) {
  Scene s = Make();
  // The flags are a 64-bit word at byte 336 of the node. Clearing it first means that the later
  // comparisons see just what the command set.
  u64& flags = *GuestPointer<u64>(GuestAddress(s.node) + 336);
  flags = 0;
  // The first and last values share word 12 as bytes, 3 | 9 << 8 = 0x0903, and 0xBF800000 is
  // -1.0f. Bit 16 is clear, so the flag word must stay 0.
  Run(s, 194, {{12, 3 | 9u << 8}, {16, 0xBF800000u}});
  auto* agent = reinterpret_cast<InstanceNodeType0*>(s.node);
  QT_EXPECT_EQ(static_cast<u16>(agent->sound_range), 3u | 9u << 8);  // first 3, last 9
  QT_EXPECT_EQ(agent->float_16c, -1.0f);
  QT_EXPECT_EQ(flags, 0u);
  // Bit 16 of word 12, the one keyword 276 sets in the parser, turns on bit 41 of the node's
  // flags.
  Run(s, 194, {{12, 1u << 16}});
  QT_EXPECT_EQ(flags, 1ull << 41);
}

QT_TEST(ShadowCommands, MassOfTheBody) {
  Scene s = Make();
  // Run once before a body exists, to show that the command copes with a context that has none.
  Run(s, 203, {{12, 0x40000000u}});  // no body: nothing
  RigidBody* body = FUN_002898e8(static_cast<RigidBody*>(MemoryAllocate(sizeof(RigidBody))));
  // Puts the body into the context by hand: its pointer goes into the place for its class and the
  // class's bit is set, so the two agree.
  s.context->nodes.nodes[kRigidBodyClass] = reinterpret_cast<GameNode*>(body);
  s.context->nodes.classes |= 1u << kRigidBodyClass;
  Run(s, 203, {{12, 0x40000000u}});
  // 0x40000000 is 2.0f, and the command has to keep the inverse in step: 1 / 2.0 = 0.5.
  QT_EXPECT_EQ(body->mass, 2.0f);
  QT_EXPECT_EQ(body->inverse_mass, 0.5f);
}

QT_TEST(ShadowCommands, RetailAddresses) {
  // Pairs an address with the index of the function that must be registered for it. The loop asks
  // the registry for each address, so a missing or swapped registration shows up as a wrong index.
  const struct {
    u32 address;
    u32 port;
  } ports[] = {
      {0x21D7C0, qt::PortIndex(&Cmd187_SetShadow_ParseTokens)},
      {0x224AB8, qt::PortIndex(&Cmd187_SetShadow_Execute)},
      {0x2249A0, qt::PortIndex(&Cmd187_SetShadow_ExecuteOn)},
      {0x21D8B0, qt::PortIndex(&Cmd188_SetShadowCircle_ParseTokens)},
      {0x224AE8, qt::PortIndex(&Cmd188_SetShadowCircle_Execute)},
      {0x21DA40, qt::PortIndex(&Cmd188_SetShadowCircle_ExecuteOn)},
      {0x21DB88, qt::PortIndex(&Cmd189_SetShadowMesh_ParseTokens)},
      {0x224B18, qt::PortIndex(&Cmd189_SetShadowMesh_Execute)},
      {0x21DCF8, qt::PortIndex(&Cmd189_SetShadowMesh_ExecuteOn)},
      {0x21DE40, qt::PortIndex(&Cmd190_SetShadowRectangle_ParseTokens)},
      {0x224B48, qt::PortIndex(&Cmd190_SetShadowRectangle_Execute)},
      {0x21DFC0, qt::PortIndex(&Cmd190_SetShadowRectangle_ExecuteOn)},
      {0x224B78, qt::PortIndex(&Cmd191_ShadowToggle_ParseTokens)},
      {0x224C50, qt::PortIndex(&Cmd191_ShadowToggle_Execute)},
      {0x224C08, qt::PortIndex(&Cmd191_ShadowToggle_ExecuteOn)},
      {0x224C80, qt::PortIndex(&Cmd192_SetNode10Slot_ParseTokens)},
      {0x224D58, qt::PortIndex(&Cmd192_SetNode10Slot_Execute)},
      {0x224D10, qt::PortIndex(&Cmd192_SetNode10Slot_ExecuteOn)},
      {0x21F340, qt::PortIndex(&Cmd194_SetNodeBytes168_ParseTokens)},
      {0x225338, qt::PortIndex(&Cmd194_SetNodeBytes168_Execute)},
      {0x2536D8, qt::PortIndex(&Cmd203_ScaleModelNode_ParseTokens)},
      {0x253768, qt::PortIndex(&Cmd203_ScaleModelNode_Execute)},
  };
  for (const auto& p : ports) QT_EXPECT_EQ(qt::RetailPortIndex(p.address), p.port);
}
