// The sticky, body and object-flag commands on a kit agent: the sticky record made once with its
// instance flag and owner, masks ORed, a zero s16 parameter keeping the earlier one, the release
// and stop through the agents' motion block (a rider let go or kept), the object, body and grass switches, the
// character's push back along its scaled direction, and records or nodes that are missing.
#include "game/title/commands/sticky_commands.h"

#include "game/agents/motion_block.h"
#include "game/character/character_blocks.h"
#include "game/core/heap.h"
#include "game/core/virtual_call.h"
#include "game/instances/instance_context.h"
#include "game/instances/instance_node.h"
#include "game/libc/string.h"
#include "game/objects/attachment_node.h"
#include "game/objects/playable_character_context.h"
#include "game/script/behaviour_runner.h"
#include "game/script/script_factories.h"
#include "game/script/tagged_value.h"
#include "game/testkit/builders.h"
#include "game/testkit/instances/instances_kit.h"
#include "game/testkit/objects/character_kit.h"
#include "game/testkit/qtest.h"
#include "game/testkit/script/command_kit.h"

namespace {

u32 Class5(GameNode*) { return 5; }
u32 Class12(GameNode*) { return 12; }
u32 Class17(GameNode*) { return 17; }


InstanceNodeType0* NewAgent() {
  auto* agent = static_cast<InstanceNodeType0*>(qt::ZeroedRecord(sizeof(InstanceNodeType0)));
  agent->prototype.base.owner = qt::NewContext(nullptr);
  return agent;
}
GameNode* AddNode(InstanceNodeType0* agent, u32 (*node_class)(GameNode*), u32 bytes) {
  GameNode* node = qt::NewKitNode(qt::ZeroedRecord(bytes), bytes, qt::DefaultNodeClass(16, node_class).address());
  qt::AddNodeToContext(agent->prototype.base.owner, node);
  return node;
}
// A rider beside the agent, riding once attached through the sticky record.
InstanceContext* NewRider() { return qt::NewContext(nullptr); }
bool Rides(InstanceContext* rider, InstanceNodeType0* agent) {
  return (rider->flags & kContextAttached) != 0 && rider->attachment_parent == agent->prototype.base.owner;
}
u32& Word(const void* record, u32 offset) { return *GuestPointer<u32>(GuestAddress(record) + offset); }

using qt::Keyword;
using qt::Token;
constexpr u32 kPushField[] = {12};  // 533's distance, a float
ScriptCommand* Command(u32 id, const ScriptToken* tokens, u32 count) {
  return qt::NewCommand(id, tokens, count, kPushField, id == 533 ? 1 : 0);
}
void Run(ScriptCommand* command, InstanceNodeType0* agent) { qt::RunCommand(command, &agent->prototype.base); }


ScriptCommand* CommandWord(u32 id, u32 word) {
  auto* c = GuestPointer<ScriptCommand>(BuildScriptCommand(nullptr, id, kBuildCommand));
  Word(c, 12) = word;
  return c;
}
ScriptCommand* Command(u32 id, ScriptToken token) { return Command(id, &token, 1); }
MotionBlock* Sticky(InstanceNodeType0* agent) { return GuestPointer<MotionBlock>(agent->queued_motion); }

}  // namespace

QT_TEST(TitleStickyCommands, BecomeStickyMakesTheRecordOnceAndOrsMasks) {
  InstanceNodeType0* agent = NewAgent();
  qt::ClearCalls();
  const ScriptToken first[] = {Keyword(525), Keyword(528), Token(570, 7), Token(16, 0x10033), Token(109, 9)};
  Run(Command(577, first, 5), agent);
  MotionBlock* record = Sticky(agent);
  QT_ASSERT_TRUE(record != nullptr);
  QT_EXPECT_EQ(record->owner, &agent->prototype.base);
  QT_EXPECT_EQ(agent->prototype.base.owner->flags & 0x8000u, 0x8000u);
  QT_EXPECT_EQ(record->flags, kMotionBlockSticky);
  QT_EXPECT_EQ(record->class_mask, 0x12000u);
  QT_EXPECT_EQ(record->sticky_separation, 7u);
  QT_EXPECT_EQ(record->sticky_message, 9u);
  QT_EXPECT_EQ(record->sticky_rider, 0x33);
  // A second command: its mask ORed in, its zero s16 keeping 0x33; no second record.
  agent->prototype.base.owner->flags = 0;
  const ScriptToken second[] = {Keyword(526), Keyword(527), Keyword(999), Token(570, 8)};
  Run(Command(577, second, 4), agent);
  QT_EXPECT_EQ(Sticky(agent), record);
  QT_EXPECT_EQ(record->class_mask, 0x1B000u);
  QT_EXPECT_EQ(record->sticky_separation, 8u);
  QT_EXPECT_EQ(record->sticky_message, 0u);
  QT_EXPECT_EQ(record->sticky_rider, 0x33);
  QT_EXPECT_EQ(agent->prototype.base.owner->flags & 0x8000u, 0x8000u);
}

QT_TEST(TitleStickyCommands, BecomeNormalAndStopSticking) {
  struct Case {
    const char* label;
    u32 id;
    ScriptToken token;
    u32 sticky_after;  // the sticky bit
    bool rides;        // the rider attached before stays
    bool cleared;
  } cases[] = {
      {"normal, keyword 0 keeps", 581, Keyword(0), kMotionBlockSticky, true, false},
      {"normal, keyword 1 releases", 581, Keyword(1), 0, false, false},
      {"stop, keyword 253 keeps the objects", 614, Keyword(253), 0, true, true},
      {"stop releases", 614, Token(1, 0), 0, false, true},
  };
  for (const Case& c : cases) {
    InstanceNodeType0* agent = NewAgent();
    const ScriptToken sticky[] = {Keyword(525), Token(570, 7), Token(16, 5), Token(109, 9)};
    Run(Command(577, sticky, 4), agent);
    InstanceContext* rider = NewRider();
    FUN_002368b0(Sticky(agent), rider);
    Run(Command(c.id, &c.token, 1), agent);
    MotionBlock* r = Sticky(agent);
    const bool cleared = r->class_mask == 0 && r->sticky_separation == 0 && r->sticky_message == 0 && r->sticky_rider == 0;
    if ((r->flags & kMotionBlockSticky) != c.sticky_after || Rides(rider, agent) != c.rides || cleared != c.cleared)
      QT_FAIL(c.label);
  }
  // Without a sticky record neither does anything.
  InstanceNodeType0* plain = NewAgent();
  Run(CommandWord(581, 0), plain);
  Run(CommandWord(614, 0), plain);
  QT_EXPECT_EQ(plain->queued_motion, 0u);
}

QT_TEST(TitleStickyCommands, AttacksTakenSwitchTheObjectFlags) {
  struct Case {
    const char* label;
    ScriptToken tokens[3];
    u32 before, after;
  } cases[] = {
      {"572 = 0 sets 0x10000", {Token(572, 0), Token(0, 0), Token(0, 0)}, 0, 0x10000u},
      {"572 = 1 clears it", {Token(572, 1), Token(0, 0), Token(0, 0)}, 0x1F000u, 0x0F000u},
      {"574 and 575 = 0 set theirs", {Token(574, 0), Token(575, 0), Token(0, 0)}, 0x1u, 0x4E001u},
      {"575 = 9 clears, 573 and 576 unused", {Token(575, 9), Token(573, 0), Token(576, 0)}, 0xFFFFFu, 0xF1FFFu},
  };
  for (const Case& c : cases) {
    InstanceNodeType0* agent = NewAgent();
    u32* flags_record = static_cast<u32*>(qt::ZeroedRecord(32));
    u32* object = static_cast<u32*>(qt::ZeroedRecord(32));
    object[4] = GuestAddress(flags_record);
    Word(agent, 132) = GuestAddress(object);
    flags_record[4] = c.before;
    Run(Command(587, c.tokens, 3), agent);
    if (flags_record[4] != c.after) QT_FAIL(c.label);
  }
  // No object record, or one without its flags record: nothing to switch.
  InstanceNodeType0* agent = NewAgent();
  Run(Command(587, Token(572, 1)), agent);
  Word(agent, 132) = GuestAddress(qt::ZeroedRecord(32));
  Run(Command(587, Token(572, 1)), agent);
}

QT_TEST(TitleStickyCommands, BodyFlagsAlwaysGain0x30) {
  struct Case {
    const char* label;
    ScriptToken tokens[2];
    u32 before, after;
  } cases[] = {
      {"no switches", {Token(0, 0), Token(0, 0)}, 0x1u, 0x31u},
      {"544 = 0 and 547 = 0 set theirs", {Token(544, 0), Token(547, 0)}, 0, 0x3030u},
      {"545 = 1 and 546 = 7 clear theirs", {Token(545, 1), Token(546, 7)}, 0x18000u, 0x30u},
  };
  for (const Case& c : cases) {
    InstanceNodeType0* agent = NewAgent();
    GameNode* body = AddNode(agent, &Class5, 32);
    Word(body, 24) = c.before;
    Run(Command(630, c.tokens, 2), agent);
    if (Word(body, 24) != c.after) QT_FAIL(c.label);
  }
  // Without a body node the command changes nothing (and reads nothing past the agent).
  InstanceNodeType0* agent = NewAgent();
  Run(Command(630, Token(544, 1)), agent);
}

QT_TEST(TitleStickyCommands, GrassBitOnlyWhenAsked) {
  struct Case {
    const char* label;
    ScriptToken token;
    u32 before, after;
  } cases[] = {
      {"528 = 1 clears it", Token(528, 1), 0x7u, 0x6u},
      {"528 = 0 sets it", Token(528, 0), 0x6u, 0x7u},
      {"528 = 2: nothing asked", Token(528, 2), 0x6u, 0x6u},
  };
  // The grass record's flags word (+20) of an agent's class-17 node (+24, then +16).
  auto grass_of = [](InstanceNodeType0* agent) {
    u32* grass = static_cast<u32*>(qt::ZeroedRecord(32));
    u32* holder = static_cast<u32*>(qt::ZeroedRecord(32));
    holder[4] = GuestAddress(grass);
    Word(AddNode(agent, &Class17, 32), 24) = GuestAddress(holder);
    return &grass[5];
  };
  for (const Case& c : cases) {
    InstanceNodeType0* agent = NewAgent();
    u32* grass = grass_of(agent);
    *grass = c.before;
    Run(Command(527, &c.token, 1), agent);
    if (*grass != c.after) QT_FAIL(c.label);
  }
  // Payload bit 0 clear: nothing changes; and an agent without the grass node is left alone.
  InstanceNodeType0* agent = NewAgent();
  u32* grass = grass_of(agent);
  *grass = 0x6u;
  Run(CommandWord(527, 0x10000u), agent);
  QT_EXPECT_EQ(*grass, 0x6u);
  Run(CommandWord(527, 0x10001u), NewAgent());
}

// The push step launches the character: the direction's part along its up axis (-6) goes to the
// jump with event 111 and float property 1 as gravity, the rest (3, 0, 1.5, w 7) to a walk blend.
QT_TEST(TitleStickyCommands, PushBackScalesTheStoredDirection) {
  static const f32 floats[] = {0.0f, 2.5f};
  auto* character = reinterpret_cast<PlayableCharacterContext*>(
      qt::NewTunedCharacter(0, {nullptr, 0}, {floats, 2}).agent);
  auto* jump = static_cast<JumpController*>(character->jump_part);
  jump->gravity = 0.0f;
  InstanceNodeType0* agent = NewAgent();
  GameNode* node = AddNode(agent, &Class12, 300);
  Word(node, 24) = GuestAddress(character);
  auto* mover = static_cast<Vector4*>(qt::ZeroedRecord(96));
  mover[2] = Vector4{1.0f, -2.0f, 0.5f, 7.0f};
  Word(node, 296) = GuestAddress(mover);
  Run(Command(533, Token(89, __builtin_bit_cast(u32, 3.0f))), agent);
  QT_EXPECT_EQ((jump->state >> 15) & 0xFFu, 111u);
  QT_EXPECT_EQ(jump->speed_bits, __builtin_bit_cast(u32, -6.0f));
  QT_EXPECT_EQ(jump->gravity, 2.5f);
  const Vector4& blend = qt::FieldAt<Vector4>(character->walk_part, 32);
  QT_EXPECT_EQ(blend.x, 3.0f);
  QT_EXPECT_EQ(blend.y, 0.0f);
  QT_EXPECT_EQ(blend.z, 1.5f);
  QT_EXPECT_EQ(blend.w, 7.0f);
  // Without the class-12 node nothing is pushed.
  jump->state = 0;
  Run(Command(533, Token(89, __builtin_bit_cast(u32, 3.0f))), NewAgent());
  QT_EXPECT_EQ(jump->state, 0u);
}
