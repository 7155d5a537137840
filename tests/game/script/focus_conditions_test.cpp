// The focus and agent-reference conditions built by the factory and checked through their class
// tables on a kit agent: the focus bits read directly or through the removal rule, references
// dropped when removed (reference 2 kept for the object-id test under the keep bit), object ids,
// the focus object's byte counters by variant, the distance to the focus position and the height
// above reference 1.
#include "game/agents/focus.h"
#include "game/core/virtual_call.h"
#include "game/instances/instance_node.h"
#include "game/script/behaviour_runner.h"
#include "game/script/conditions/condition_frame.h"
#include "game/script/script_factories.h"
#include "game/testkit/qtest.h"
#include "game/testkit/script/behaviour_kit.h"
#include "game/testkit/script/packet_kit.h"

namespace {

struct Scene {
  InstanceNodeType0* agent;
  InstanceNodeType0* other;  // object id 7
};

Scene Make() {
  Scene s{};
  s.agent = qt::NewBehaviourAgent();
  s.other = qt::NewBehaviourAgent();
  qt::KitAgentRecord(s.other, 7);
  return s;
}

InstanceContext* ContextOf(InstanceNodeType0* a) { return a->prototype.base.owner; }

f32 Check(Scene& s, u32 id, u32 parameter = 0, f32 threshold = 0.0f) {
  return qt::CheckFactoryCondition(s.agent, id, parameter, threshold);
}

}  // namespace

QT_TEST(FocusConditions, FocusBitsAndTheRemovalRule) {
  Scene s = Make();
  QT_EXPECT_EQ(Check(s, 45), 0.0f);
  QT_EXPECT_EQ(Check(s, 177), 0.0f);  // no focus object: not in the same chunk
  QT_EXPECT_EQ(Check(s, 161), 0.0f);  // nor reference 1, though neither is set
  SetFocusPoint(s.agent, Vector4{1.0f, 2.0f, 3.0f, 1.0f});
  QT_EXPECT_EQ(Check(s, 45), 1.0f);
  QT_EXPECT_EQ(Check(s, 57), 1.0f);
  QT_EXPECT_EQ(Check(s, 56), 0.0f);
  QT_EXPECT_EQ(Check(s, 46, 7), 0.0f);  // a point has no object id
  SetFocusObject(s.agent, ContextOf(s.other));
  QT_EXPECT_EQ(Check(s, 46, 7), 1.0f);
  QT_EXPECT_EQ(Check(s, 46, 8), 0.0f);
  QT_EXPECT_EQ(Check(s, 45), 1.0f);  // a focus object is a focus
  ContextOf(s.other)->flags |= kContextDormant | (1u << 8);
  QT_EXPECT_EQ(Check(s, 56), 1.0f);  // read directly: still set
  QT_EXPECT_EQ(Check(s, 66), 0.0f);  // busy, but removed: dropped
  QT_EXPECT_EQ(Check(s, 56), 0.0f);
  QT_EXPECT_EQ(Check(s, 45), 0.0f);
  QT_EXPECT_EQ(s.agent->prototype.flags & kAgentFocusBits, 0u);
}

// The object-id test takes the id's low 15 bits, but id 0xFFFF is no id at all.
QT_TEST(FocusConditions, ObjectIdsByTheirLowBits) {
  struct Case {
    const char* label;
    u16 id;
    u32 parameter;
    f32 expected;
  } cases[] = {
      {"id 0", 0, 0, 1.0f},
      {"id 0xFFFE is 0x7FFE", 0xFFFE, 0x7FFE, 1.0f},
      {"id 0xFFFF is none", 0xFFFF, 0x7FFF, 0.0f},
  };
  for (const Case& c : cases) {
    Scene s{qt::NewBehaviourAgent(), qt::NewBehaviourAgent()};
    qt::KitAgentRecord(s.other, c.id);
    SetFocusObject(s.agent, ContextOf(s.other));
    if (Check(s, 46, c.parameter) != c.expected) QT_FAIL(c.label);
  }
}

QT_TEST(FocusConditions, FocusObjectState) {
  Scene s = Make();
  SetFocusObject(s.agent, ContextOf(s.other));
  struct Case {
    const char* label;
    u32 id;
    u32 context_bit;
  };
  const Case cases[] = {{"holds an attachment", 63, 7}, {"busy", 66, 8}, {"visible", 151, 10}};
  for (const Case& c : cases) {
    ContextOf(s.other)->flags = 0;
    if (Check(s, c.id) != 0.0f) QT_FAIL(c.label);
    ContextOf(s.other)->flags = 1u << c.context_bit;
    if (Check(s, c.id) != 1.0f) QT_FAIL(c.label);
  }
  QT_EXPECT_EQ(Check(s, 177), 1.0f);  // both without a chunk
  u8* bytes = qt::KitAgentRecord(s.other, 7) + 24;
  bytes[2] = 4;
  QT_EXPECT_EQ(Check(s, 165, 0, 4.0f), 8.0f);  // id 165 reads byte counter 2
  QT_EXPECT_EQ(Check(s, 163, 0, 4.0f), 0.0f);
  QT_EXPECT_EQ(Check(s, 161), 0.0f);
  s.agent->agent_ref1 = ContextOf(s.other);
  QT_EXPECT_EQ(Check(s, 161), 1.0f);
}

QT_TEST(FocusConditions, AgentReferences) {
  Scene s = Make();
  QT_EXPECT_EQ(Check(s, 122), 1.0f);  // no reference 1
  QT_EXPECT_EQ(Check(s, 79, 7), 0.0f);
  s.agent->agent_ref1 = ContextOf(s.other);
  QT_EXPECT_EQ(Check(s, 77), 1.0f);
  QT_EXPECT_EQ(Check(s, 79, 7), 1.0f);
  QT_EXPECT_EQ(Check(s, 122), 0.0f);
  qt::SetPlacePosition(ContextOf(s.agent), 0.0f, 5.0f, 0.0f);
  qt::SetPlacePosition(ContextOf(s.other), 1.0f, 2.0f, 0.0f);
  QT_EXPECT_EQ(Check(s, 140), 3.0f);

  ContextOf(s.other)->flags |= kContextDormant;
  s.agent->agent_ref2 = ContextOf(s.other);
  s.agent->prototype.flags |= kAgentKeepRemovedRef2;
  QT_EXPECT_EQ(Check(s, 80, 7), 1.0f);  // kept: the removed instance's id
  QT_EXPECT_TRUE(s.agent->agent_ref2 != nullptr);
  QT_EXPECT_EQ(Check(s, 78), 0.0f);  // cleared whatever the keep bit
  QT_EXPECT_TRUE(s.agent->agent_ref2 == nullptr);
  QT_EXPECT_EQ(Check(s, 80, 7), 0.0f);
  QT_EXPECT_EQ(Check(s, 122), 1.0f);  // the removed reference 1 is cleared: 1.0
  QT_EXPECT_TRUE(s.agent->agent_ref1 == nullptr);
  QT_EXPECT_EQ(Check(s, 140), 0.0f);
}

QT_TEST(FocusConditions, FocusPositionAndPlace) {
  Scene s = Make();
  QT_EXPECT_EQ(Check(s, 89), 1e30f);
  QT_EXPECT_EQ(Check(s, 82), 0.0f);
  QT_EXPECT_EQ(Check(s, 81), 0.0f);
  qt::SetPlacePosition(ContextOf(s.agent), 1.0f, 0.0f, 0.0f);
  StoreFocusPosition(s.agent, Vector4{7.0f, 0.0f, 8.0f, 1.0f});  // 10 away
  QT_EXPECT_EQ(Check(s, 89), 100.0f);
  QT_EXPECT_EQ(Check(s, 82), 1.0f);
  StoreFocusPosition(s.agent, Vector4{7.0f, 0.0f, 7.9f, 1.0f});  // within 10
  QT_EXPECT_LT(Check(s, 89), 100.0f);
  QT_EXPECT_EQ(Check(s, 57), 0.0f);  // the focus position is not the focus point
}
