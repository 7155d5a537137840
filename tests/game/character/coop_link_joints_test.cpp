// The co-op link's listener side: the phase weight of the spine twist in the timed link state, the
// twist shares, and the arm frames' builder, on pairs the kit builds.
#include "game/character/coop_link.h"
#include "game/character/coop_link_joints.h"
#include "game/objects/playable_character_context.h"
#include "game/testkit/objects/character_kit.h"
#include "game/testkit/qtest.h"

namespace {

PlayableCharacterContext* Agent(const qt::ObjectInstance& o) {
  return reinterpret_cast<PlayableCharacterContext*>(o.agent);
}
CoopLink* LinkOf(const qt::ObjectInstance& o) {
  return static_cast<CoopLink*>(reinterpret_cast<PlayableCharacterContext*>(o.agent)->coop_link);
}

}  // namespace

QT_TEST(CoopLinkJoints, PhaseWeightOfTheTimedState) {
  struct Case {
    const char* label;
    u32 state;
    f32 phase;  // of the leader's link
    f32 weight;
  } cases[] = {
      {"outside the timed state the weight is 1", 1, 0.5f, 1.0f},
      {"phase 0 gives full weight", 2, 0.0f, 1.0f},
      {"phase 0.125 half", 2, 0.125f, 0.5f},
      {"phase 0.25 none", 2, 0.25f, 0.0f},
      {"phase 0.5 none", 2, 0.5f, 0.0f},
      {"phase 0.875 half again", 2, 0.875f, 0.5f},
      {"phase 1 full weight", 2, 1.0f, 1.0f},
  };
  for (const Case& c : cases) {
    qt::ObjectInstance a = qt::NewCharacter(0), b = qt::NewCharacter(0);
    FUN_00132ca8(Agent(a), Agent(b));
    CoopLink* leader = LinkOf(a);
    CoopLink* follower = LinkOf(b);
    leader->swing_seconds = c.phase;
    follower->swing_seconds = 0.5f;  // a follower reads its leader's phase
    leader->flags = (leader->flags & ~0xFu) | c.state;
    follower->flags = (follower->flags & ~0xFu) | c.state;
    if (FUN_0015fc30(leader) != c.weight || FUN_0015fc30(follower) != c.weight) QT_FAIL(c.label);
  }
  qt::ObjectInstance a = qt::NewCharacter(0);
  qt::ObjectInstance b = qt::NewCharacter(0);
  FUN_00132ca8(Agent(a), Agent(b));
  FUN_0015f968_n32(LinkOf(a), 2.0f);
  QT_EXPECT_EQ(FUN_0015f970(LinkOf(a)), 0.5f);
  QT_EXPECT_EQ(FUN_0015f988(LinkOf(a)), 1.5f);
}

QT_TEST(CoopLinkJoints, ArmFramesAreOrthonormal) {
  Matrix4x4 m{};
  m.m[15] = 1.0f;
  const Vector4 direction{0.0f, 0.0f, 2.0f, 1.0f};
  FUN_0014c538(&m, &direction, 0, 1, 2, 0);  // row 0 along +z, row 1 toward world x
  QT_EXPECT_EQ(m.m[2], 1.0f);
  QT_EXPECT_EQ(m.m[4], 1.0f);
  QT_EXPECT_EQ(m.m[9], 1.0f);  // z x x = y
  QT_EXPECT_EQ(m.m[3], 0.0f);
  QT_EXPECT_EQ(m.m[15], 1.0f);
  Matrix4x4 untouched{};
  FUN_0014c538(&untouched, &direction, 0, 1, 4, 0);  // a row past the matrix writes nothing
  QT_EXPECT_EQ(untouched.m[0], 0.0f);
}
