// The perception, head-tracking and threat commands on a kit agent: weights clamped on the first
// perception of a kind, the switches, a count past the eight entries, the push along the stimulus
// (kind 1: no force, the queued motion and the body bits all the same), the noise at the box
// centre, the head tracker's target by the word's order and the behaviour's threat bit.
#include "game/agents/focus.h"
#include "game/agents/head_tracking.h"
#include "game/agents/motion_block.h"
#include "game/agents/perception_set.h"
#include "game/agents/trajectory.h"
#include "game/core/clock.h"
#include "game/core/heap.h"
#include "game/core/object_place.h"
#include "game/guest_map.h"
#include "game/instances/context_lists.h"
#include "game/instances/instance_context.h"
#include "game/instances/instance_node.h"
#include "game/instances/motion_records.h"
#include "game/instances/reference.h"
#include "game/libc/string.h"
#include "game/physics/object_rigid_body.h"
#include "game/script/behaviour_assignment.h"
#include "game/script/behaviour_runner.h"
#include "game/script/commands/state_commands.h"
#include "game/script/script_events.h"
#include "game/testkit/animation/animation_kit.h"
#include "game/testkit/builders.h"
#include "game/testkit/instances/instances_kit.h"
#include "game/testkit/qtest.h"
#include "game/testkit/script/behaviour_kit.h"
#include "game/testkit/script/token_kit.h"
#include "game/testkit/world/world_kit.h"

namespace {

struct Scene {
  InstanceNodeType0* agent;
  BehaviourRunner* runner;
  PerceptionSet* set;
  TimeClock clock;
};

// The agent with perceptions of the kinds given (first words of their records), weights 0.2, all
// enabled.
template <u32 N>
Scene Make(const u32 (&kinds)[N]) {
  Scene s{};
  s.agent = qt::NewBehaviourAgent();
  s.runner = qt::AgentRunner(s.agent, 0);
  s.set = qt::NewRecord<PerceptionSet>();
  for (u32 i = 0; i < N; ++i) {
    u32* record = static_cast<u32*>(MemoryAllocate(64));
    memset(record, 0, 64);
    record[0] = kinds[i];
    s.set->entries[i] = GuestAddress(record);
    s.set->values[i] = 0.2f;
    s.set->enabled[i] = 1;
  }
  s.set->count = N;
  s.set->direction = Vector4{3.0f, 7.0f, -2.0f, 1.0f};
  s.agent->perception_set = GuestAddress(s.set);
  return s;
}

u32 Fw(f32 v) { return __builtin_bit_cast(u32, v); }
template <u32 N>
void Run(Scene& s, u32 id, const qt::CommandWord (&words)[N]) {
  qt::RunFactoryCommand(s.runner, id, words, N, &s.clock);
}

}  // namespace

QT_TEST(PerceptionCommands, WeightsOnTheFirstOfAKind) {
  struct Case {
    const char* label;
    u32 id;
    u32 kind;
    f32 value;
    f32 first, second, third;  // the weights after
  };
  const Case cases[] = {
      {"set 1.5 clamps to 1", 136, 2, 1.5f, 0.2f, 1.0f, 0.2f},
      {"add -0.3 on 0.2 clamps to 0", 137, 2, -0.3f, 0.2f, 0.0f, 0.2f},
      {"set a kind nobody has", 136, 3, 0.7f, 0.2f, 0.2f, 0.2f},
      {"the kind is the record's low 3 bits", 136, 1, 0.5f, 0.5f, 0.2f, 0.2f},
      {"only the kind's low byte", 136, 0x101, 0.5f, 0.5f, 0.2f, 0.2f},
  };
  for (const Case& k : cases) {
    Scene s = Make({0x9u, 2u, 2u});  // kinds 1, 2, 2
    Run(s, k.id, {{12, k.kind}, {16, Fw(k.value)}});
    const f32* v = s.set->values;
    if (v[0] != k.first || v[1] != k.second || v[2] != k.third) QT_FAIL(k.label);
  }
}

QT_TEST(PerceptionCommands, SwitchesAndCount) {
  Scene s = Make({0u, 1u, 1u});
  Run(s, 141, {{12, 1}});
  QT_EXPECT_EQ(s.set->enabled[1], 0);
  QT_EXPECT_EQ(s.set->enabled[2], 1);
  Run(s, 144, {{12, 0}});
  QT_EXPECT_EQ(s.set->enabled[1], 1);
  Run(s, 143, {{12, 0}});
  QT_EXPECT_EQ(s.set->enabled[0] + s.set->enabled[1] + s.set->enabled[2], 0);
  Run(s, 142, {{12, 0}});
  QT_EXPECT_EQ(s.set->enabled[0], 1);
  // A count of 15 is taken as 8: the words past the entries are not touched.
  s.set->count = 15;
  s.set->last_update[0] = 0x02020202;
  Run(s, 144, {{12, 0}});
  QT_EXPECT_EQ(s.set->last_update[0], 0x02020202);
  Run(s, 135, {{12, 0}});
  QT_EXPECT_EQ(s.agent->perception_set, 0u);
  Run(s, 136, {{12, 0}, {16, Fw(1.0f)}});  // no set: nothing
  Run(s, 135, {{12, 0}});
  QT_EXPECT_EQ(s.agent->perception_set, 0u);
}

QT_TEST(PerceptionCommands, PushFromPerception) {
  Scene s = Make({0u});
  qr::guest::TimeToTicks() = 1.0f / 9000.0f;
  s.clock.time = 1900;
  s.agent->prototype.base.stamp = 1000;  // 0.1 s
  s.agent->prototype.box_centre = Vector4{1.0f, 2.0f, 3.0f, 0.0f};
  auto* queued = qt::NewRecord<MotionBlock>();
  s.agent->queued_motion = GuestAddress(queued);
  Run(s, 138, {{12, 0}, {16, Fw(10.0f)}});  // no body: the motion starts, nothing is pushed
  QT_ASSERT_TRUE(s.agent->trajectory != nullptr);
  QT_EXPECT_TRUE(CurrentBlock(s.agent->trajectory) == queued);
  const u32 started = s.agent->trajectory->start_time;
  // A record in contact mode 1 takes the force into its mover over the 0.1 s since the last update.
  GetContextClock(s.agent->prototype.base.owner)->time = 1900;
  auto* body = qt::NewRecord<ObjectRigidBody>();
  body->flags_g = 0xFFFFFFFFu;
  body->flags_f = 1u;
  body->owner_node = GuestAddress(s.agent);
  s.agent->rigid_body = body;
  Vector4& v = s.agent->mover->velocity;
  v = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
  Run(s, 138, {{12, 0}, {16, Fw(10.0f)}});
  QT_EXPECT_NEAR(v.x, 0.3f, 1e-5f);
  QT_EXPECT_EQ(v.y, 0.0f);
  QT_EXPECT_NEAR(v.z, -0.2f, 1e-5f);
  const Vector4 once = v;
  Run(s, 138, {{12, 1}, {16, Fw(10.0f)}});  // kind 1: a zero force, the rest all the same
  QT_EXPECT_EQ(v.x, once.x);
  QT_EXPECT_EQ(v.z, once.z);
  QT_EXPECT_EQ(s.agent->trajectory->start_time, started);  // running: not started again
  QT_EXPECT_EQ(body->flags_f & (3u << 24), 3u << 24);
  QT_EXPECT_EQ(body->flags_g, ~(0xFu << 11));
}

// The noise is made at the centre of the agent's instance box, not where its place stands.
QT_TEST(PerceptionCommands, MakeNoiseAtTheBoxCentre) {
  qt::InitInstanceFramework();
  ChunkData* chunk = qt::NewTestChunk();
  Scene s = Make({0u});
  InstanceContext* c = s.agent->prototype.base.owner;
  qt::PlaceInChunk(c, chunk);
  auto* box = reinterpret_cast<Vector4*>(reinterpret_cast<u8*>(c) + 64);
  box[0] = Vector4{8.0f, -1.0f, -1.0f, 1.0f};
  box[1] = Vector4{12.0f, 1.0f, 1.0f, 1.0f};
  // The hearers (node class 1, the noise query's kind mask) in the chunk's placement grid.
  qr::guest::SceneryWorld() = 1u << 1;
  InstanceContext* by_box = qt::NewContext(chunk, qt::NewRecordingNode(1));
  const Vector4 box_side{13.0f, 0.0f, 0.0f, 1.0f}, place_side{-4.0f, 0.0f, 0.0f, 1.0f};
  by_box->place->MoveTo(&box_side);
  qt::SortIntoChunk(chunk, by_box);
  InstanceContext* by_place = qt::NewContext(chunk, qt::NewRecordingNode(1));
  by_place->place->MoveTo(&place_side);
  qt::SortIntoChunk(chunk, by_place);
  Run(s, 117, {{12, Fw(5.0f)}, {16, Fw(0.5f)}});
  QT_ASSERT_NE(by_box->pending_messages, nullptr);
  auto* noise = static_cast<NoiseEvent*>(HolderTarget(&by_box->pending_messages->event));
  QT_EXPECT_EQ(noise->loudness, 0.5f);
  QT_EXPECT_EQ(by_place->pending_messages, nullptr);
}

QT_TEST(PerceptionCommands, HeadTracking) {
  Scene s = Make({0u});
  OgiAnimator* animator = qt::NewModelAnimator(s.agent->prototype.base.owner, 2);
  Run(s, 114, {{12, 0}});  // no tracker: nothing
  Run(s, 115, {{12, 0}});
  Run(s, 118, {{12, 0xFFu | 1u << 10}, {16, Fw(2.0f)}});
  QT_EXPECT_EQ(s.agent->hearing, nullptr);
  HeadTrackingController* h = s.agent->hearing = qt::NewRecord<HeadTrackingController>();
  Run(s, 114, {{12, 0}});  // stop: requested, the joints relax
  QT_EXPECT_EQ(h->state & kHeadStopRequested, kHeadStopRequested);
  QT_EXPECT_EQ(h->joints & kHeadRelaxing, kHeadRelaxing);
  Run(s, 115, {{12, 0}});  // start: active, bound, no longer relaxing
  QT_EXPECT_EQ(h->state & (kHeadActive | kHeadStopRequested), kHeadActive);
  QT_EXPECT_EQ(h->joints & (kHeadBound | kHeadRelaxing), kHeadBound);
  QT_EXPECT_TRUE(qt::HoldsJointController(animator, 0, h));  // its head joint's listener

  InstanceNodeType0* focus = qt::NewBehaviourAgent();
  InstanceNodeType0* receiver = qt::NewBehaviourAgent();
  SetFocusObject(s.agent, focus->prototype.base.owner);
  Run(s, 118, {{12, 0xFFu | 1u << 10 | 1u << 11}, {16, Fw(2.0f)}});
  QT_EXPECT_EQ(HolderTarget(&h->target), focus->prototype.base.owner);
  QT_EXPECT_EQ(HolderTarget(&h->requested), focus->prototype.base.owner);  // bit 11: requested too
  QT_EXPECT_EQ(h->requested_interest, 2.0f);
  QT_EXPECT_EQ(h->interest, 2.0f);
  // A receiver index wins over bit 10; an empty receiver entry gives nothing.
  auto* assignment = qt::NewRecord<BehaviourAssignment>();
  assignment->receivers[1] = receiver->prototype.base.owner;
  s.runner->assignment = assignment;
  Run(s, 118, {{12, 1u | 1u << 10}, {16, 0}});
  QT_EXPECT_EQ(HolderTarget(&h->target), receiver->prototype.base.owner);
  QT_EXPECT_EQ(HolderTarget(&h->requested), focus->prototype.base.owner);
  h->interest = 7.0f;
  Run(s, 118, {{12, 2u | 1u << 10}, {16, 0}});
  QT_EXPECT_EQ(h->interest, 7.0f);
  // Agent reference 2 marked removed: kept under bit 20, else cleared and nothing happens.
  InstanceNodeType0* ref = qt::NewBehaviourAgent();
  ref->prototype.base.owner->flags |= kContextDormant;
  s.agent->agent_ref2 = ref->prototype.base.owner;
  Run(s, 118, {{12, 0xFFu | 1u << 9}, {16, 0}});
  QT_EXPECT_EQ(h->interest, 7.0f);
  QT_EXPECT_EQ(HolderTarget(&h->target), receiver->prototype.base.owner);
  QT_EXPECT_EQ(s.agent->agent_ref2, nullptr);
  Run(s, 116, {{12, 0}});  // destroyed: unbound, its references dropped, freed
  QT_EXPECT_EQ(s.agent->hearing, nullptr);
  QT_EXPECT_FALSE(qt::HoldsJointController(animator, 0, h));
}

QT_TEST(PerceptionCommands, ThreatBit) {
  Scene s = Make({0u});
  Run(s, 31, {{12, 1}});  // no behaviour: nothing
  auto* assignment = qt::NewRecord<BehaviourAssignment>();
  assignment->control = 0x35;
  s.runner->assignment = assignment;
  auto parse = [](u32 value) {
    auto* record = static_cast<u8*>(MemoryAllocate(16));
    memset(record, 0xEE, 16);
    const ScriptToken token{94, 0, 0, value};
    Cmd31_ClearThreats_ParseTokens(reinterpret_cast<ScriptCommand*>(record),
                                   qt::NewTokenList(&token, 1));
    return static_cast<u32>(record[12]);
  };
  Run(s, 31, {{12, parse(0)}});
  QT_EXPECT_EQ(assignment->control, 0x35u | 0x80u);
  Run(s, 31, {{12, parse(5)}});
  QT_EXPECT_EQ(assignment->control, 0x35u);
}
