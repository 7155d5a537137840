// The cutscene player's agent registration: ids compared as 16-bit, a registered id takes the new
// instance, at most 15 agents.
#include "game/animation/cutscene_player.h"
#include "game/animation/video_controller.h"
#include "game/instances/instance_context.h"
#include "game/testkit/builders.h"
#include "game/testkit/qtest.h"

QT_TEST(CutsceneController, RegistersAtMost15AgentsOnceEach) {
  auto* v = qt::NewRecord<VideoController>();
  auto* a = qt::NewRecord<InstanceContext>();
  auto* b = qt::NewRecord<InstanceContext>();
  RegisterCutsceneAgent(GuestAddress(v), 7, a);
  RegisterCutsceneAgent(GuestAddress(v), 0x10007, b);  // the same id as 16 bits
  QT_EXPECT_EQ(v->agent_count, 1u);
  QT_EXPECT_EQ(v->agents[0], GuestAddress(b));
  for (u32 id = 100; v->agent_count < 15; ++id) RegisterCutsceneAgent(GuestAddress(v), id, a);
  RegisterCutsceneAgent(GuestAddress(v), 500, b);  // a 16th: ignored
  QT_EXPECT_EQ(v->agent_count, 15u);
  QT_EXPECT_EQ(v->agent_ids[14], 113);
  QT_EXPECT_EQ(v->agents[15], 0u);
  RegisterCutsceneAgent(GuestAddress(v), 7, a);  // still replaces when full
  QT_EXPECT_EQ(v->agents[0], GuestAddress(a));
  RegisterCutsceneAgent(0, 7, a);  // no controller: nothing
}
