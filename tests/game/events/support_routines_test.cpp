// The commands' and controllers' small services: the explicit command constructors, the
// user-message timing tests, and the class-table call with a float and a vector.
#include "game/core/math/vector.h"
#include "game/guest_map.h"
#include "game/instances/instance_node.h"
#include "game/script/script_objects.h"
#include "game/script/support_routines.h"
#include "game/testkit/builders.h"
#include "game/testkit/instances/agent_kit.h"
#include "game/testkit/qtest.h"

// Runs three services on hand-made records. Each constructor is called through a pointer on a
// dirty command and must hand it back with its own class table in place. The message tests compare
// a clock tick with the arrival tick in the agent's prototype, and one of the two questions also
// compares the message id. The virtual call goes through a class table built by the test, whose
// entry carries the function and the shift back to the object's start.
QT_TEST(CommandConstructors, EachWritesTheFactorysHeader) {
  struct Case {
    ScriptCommand* (*construct)(ScriptCommand*);
    u32 table;
  } cases[] = {{&Cmd8_SpawnResidentAgent_Construct, 0x002FD958u}, {&Cmd9_DoAnimation_Construct, 0x002FF1D8u},
               {&Cmd27_StoreCurrentSpace_Construct, 0x002FF558u}, {&Cmd44_SetCollisions_Construct, 0x00302038u},
               {&Cmd56_ClearAnimation_Construct, 0x002FF198u}, {&Cmd72_ColliderLaunchNow_Construct, 0x00301E78u}};
  for (const Case& c : cases) {
    // Junk in the command shows that the constructor writes the fields itself and does not rely on
    // cleared memory.
    ScriptCommand command = {0xDEADBEEFu, 0x1234u, 0};
    QT_EXPECT_EQ(c.construct(&command), &command);
    QT_EXPECT_EQ(command.header, 0x00FFFFFFu);
    QT_EXPECT_EQ(command.next, 0u);
    QT_EXPECT_EQ(command.table, c.table);
  }
}

QT_TEST(UserMessages, TimingAtTheEdges) {
  // 9,000 clock units a second: a message 18,000 units back arrived two seconds ago.
  Agent* agent = qt::NewTestAgent();
  agent->prototype.user_message = 0x0102;
  agent->prototype.user_message_tick = 1000;
  struct Case {
    const char* label;
    s32 tick;
    u16 message;
    f32 seconds;
    // The first answer depends on time alone, so another message's id still gives true; the second
    // needs the id to match too. The limit is inclusive: 18,000 / 9,000 is exactly 2.0 and passes,
    // one unit more fails. Comparisons with NaN are false, so both refuse it.
    bool since, within;
  } cases[] = {
      {"exactly the seconds ago", 1000 + 18000, 0x0102, 2.0f, true, true},
      {"a unit later", 1000 + 18001, 0x0102, 2.0f, false, false},
      {"at arrival", 1000, 0x0102, 0.0f, true, true},
      {"another message", 1000, 0x0103, 5.0f, true, false},
      {"NaN seconds", 1000, 0x0102, __builtin_nanf(""), false, false},
  };
  for (const Case& c : cases) {
    QT_EXPECT_EQ(SecondsSinceUserMessage(agent, &c.tick, c.seconds), c.since);
    QT_EXPECT_EQ(UserMessageWithinSeconds(agent, c.message, &c.tick, c.seconds), c.within);
  }
  agent->prototype.user_message = -1;  // none: compared as 0xFFFF
  const s32 tick = 1000;
  QT_EXPECT_EQ(UserMessageWithinSeconds(agent, 0xFFFF, &tick, 1.0f), true);
}

namespace {
// The table and pad fill 16 bytes, so the pointer the test passes lands on value. Without the -16
// adjustment, self would not equal the target.
struct Target {
  u32 table;
  u32 pad[3];
  f32 value;
  Vector4* vector;
  Target* self;
};
void Scale(Target* self, f32 value, Vector4* vector) {
  self->value = value;
  self->vector = vector;
  self->self = self;
  vector->x *= value;
}
}  // namespace

QT_TEST(CallVirtual, ReachesAModuleFunctionWithItsFloatAndVector) {
  Target* target = qt::NewRecord<Target>();
  // Slot 3, with a this-adjustment: the object is handed on 16 bytes further.
  const u32 table = qt::ClassTable::New(4).Entry(24, &Scale, -16).address();
  Vector4 v = {2.0f, 0.0f, 0.0f, 1.0f};
  u8* moved = reinterpret_cast<u8*>(target) + 16;
  CallVirtual<void, f32, Vector4*>(moved, table, 3, 1.5f, &v);
  QT_EXPECT_EQ(target->self, target);
  QT_EXPECT_BITS(target->value, 0x3FC00000u);
  QT_EXPECT_EQ(target->vector, &v);
  QT_EXPECT_EQ(v.x, 3.0f);
}
