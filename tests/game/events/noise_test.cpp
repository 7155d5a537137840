// Noises and hearing: who is sent the one noise event, what a hearer keeps, and the trigger message
// of an agent with a noise trigger; script event callers.
#include "game/agents/head_tracking.h"
#include "game/core/clock.h"
#include "game/core/heap.h"
#include "game/guest_map.h"
#include "game/instances/context_lists.h"
#include "game/instances/instance_node.h"
#include "game/instances/reference.h"
#include "game/script/script_events.h"
#include "game/testkit/animation/animation_kit.h"
#include "game/testkit/builders.h"
#include "game/testkit/heap_census.h"
#include "game/testkit/instances/agent_kit.h"
#include "game/testkit/instances/instances_kit.h"
#include "game/testkit/qtest.h"
#include "game/testkit/world/world_kit.h"

namespace {

// A noise from `source` delivered to the agent while a context holds it, as delivery finds it;
// afterwards the holder lets it go.
void Hear(Agent* agent, InstanceContext* source, f32 loudness) {
  ReferenceRecord* holder = source != nullptr ? AddReference(source) : nullptr;
  NoiseEvent* noise = InitNoiseEvent(static_cast<NoiseEvent*>(MemoryAllocate(sizeof(NoiseEvent))), &holder, 2, loudness);
  InstanceContext* keeper = qt::NewContext(nullptr);
  PostEvent(&noise->head, keeper);
  DeliverNoise(noise, agent);
  DropMessages(keeper);
}

// A listening agent; with `animator` its context has a model whose animator is answered there.
Agent* NewHearer(OgiAnimator** animator = nullptr) {
  qt::AgentParts parts;
  parts.hearing = true;
  Agent* agent = qt::NewTestAgent(parts);
  agent->hearing->state = kHeadActive;
  InstanceContext* context = qt::NewAgentContext(nullptr, agent);
  if (animator != nullptr) *animator = qt::NewModelAnimator(context, 2);
  return agent;
}

}  // namespace

QT_TEST(Noise, OneSharedEventForTheHearersInRange) {
  qt::InitInstanceFramework();
  ChunkData* chunk = qt::NewTestChunk();
  InstanceContext* source = qt::NewGatheredContext(chunk, 0.0f);
  InstanceContext* near = qt::NewGatheredContext(chunk, 3.0f);
  InstanceContext* close = qt::NewGatheredContext(chunk, -4.0f);
  InstanceContext* far = qt::NewGatheredContext(chunk, 50.0f);
  const Vector4 at = {0.0f, 0.0f, 0.0f, 1.0f};
  MakeNoise(source, &at, 5.0f, 2.5f);
  QT_ASSERT_NE(near->pending_messages, nullptr);
  auto* noise = static_cast<NoiseEvent*>(HolderTarget(&near->pending_messages->event));
  QT_EXPECT_EQ(noise->head.class_code, kNoiseEventCode);
  QT_EXPECT_EQ(noise->head.node_classes, 2u);
  QT_EXPECT_EQ(noise->head.table, qr::guest::kNoiseEventMethods);
  QT_EXPECT_EQ(noise->loudness, 2.5f);
  QT_EXPECT_EQ(HolderTarget(&noise->head.sender), static_cast<void*>(source));
  QT_ASSERT_NE(close->pending_messages, nullptr);
  QT_EXPECT_EQ(HolderTarget(&close->pending_messages->event), static_cast<void*>(noise));
  QT_EXPECT_EQ(noise->head.reference->count_flags & kReferenceCountMask, 2u);
  QT_EXPECT_EQ(far->pending_messages, nullptr);
  QT_EXPECT_EQ(source->pending_messages, nullptr);  // the source does not hear itself
}

QT_TEST(Noise, NobodyInRangeMakesNoEvent) {
  qt::InitInstanceFramework();
  ChunkData* chunk = qt::NewTestChunk();
  InstanceContext* source = qt::NewGatheredContext(chunk, 0.0f);
  qt::NewGatheredContext(chunk, 30.0f);
  const Vector4 at = {0.0f, 0.0f, 0.0f, 1.0f};
  const u32 items = qt::HeapItemsInUse();
  const u32 records = source->reference != nullptr ? 1u : 0u;
  MakeNoise(source, &at, 5.0f, 1.0f);
  QT_EXPECT_EQ(qt::HeapItemsInUse(), items);
  QT_EXPECT_EQ(source->reference != nullptr ? 1u : 0u, records);
}

QT_TEST(Noise, TheHearersTheQueryTakes) {
  // The query holds 128 hearers, the rest of a crowd goes unheard; a dormant instance is passed by,
  // one with other flags is not; a hearer is one whose position is strictly inside the sphere.
  struct Case {
    const char* label;
    u32 crowd;  // gathered contexts in range beside the source
    u32 flags;  // of each of them
    f32 x;      // where each of them stands; the sphere has radius 5 around the origin
    u32 heard;
  } cases[] = {
      {"a crowd of 129", 129, 0, 1.0f, 128},
      {"a crowd of 127", 127, 0, 1.0f, 127},
      {"dormant", 2, kContextDormant, 1.0f, 0},
      {"on the moved list", 2, kContextOnMovedList, 1.0f, 2},
      {"on the sphere's edge", 1, 0, 5.0f, 0},
      {"just inside the edge", 1, 0, 4.75f, 1},
  };
  for (const Case& c : cases) {
    qt::InitInstanceFramework();
    ChunkData* chunk = qt::NewTestChunk();
    InstanceContext* source = qt::NewGatheredContext(chunk, 0.0f);
    InstanceContext* crowd[129];
    for (u32 i = 0; i < c.crowd; ++i) {
      crowd[i] = qt::NewGatheredContext(chunk, c.x);
      crowd[i]->flags |= c.flags;
    }
    const Vector4 at = {0.0f, 0.0f, 0.0f, 1.0f};
    MakeNoise(source, &at, 5.0f, 1.0f);
    u32 heard = 0;
    for (u32 i = 0; i < c.crowd; ++i) heard += crowd[i]->pending_messages != nullptr ? 1u : 0u;
    if (heard != c.heard) QT_FAIL(c.label);
  }
}

QT_TEST(Noise, AFullHeapSendsNothingAndLetsTheSourceGo) {
  qt::InitInstanceFramework();
  ChunkData* chunk = qt::NewTestChunk();
  InstanceContext* source = qt::NewGatheredContext(chunk, 0.0f);
  InstanceContext* hearer = qt::NewGatheredContext(chunk, 1.0f);
  ReferenceRecord* own = AddReference(source);  // the record exists: the noise only counts it
  qt::FillHeap();
  const Vector4 at = {0.0f, 0.0f, 0.0f, 1.0f};
  MakeNoise(source, &at, 5.0f, 1.0f);
  QT_EXPECT_EQ(hearer->pending_messages, nullptr);
  QT_EXPECT_EQ(own->count_flags & kReferenceCountMask, 1u);
}

QT_TEST(Hearing, ALouderNoiseIsKeptAndAnEqualOneReplacesIt) {
  Agent* agent = NewHearer();
  HeadTrackingController* h = agent->hearing;
  InstanceContext* a = qt::NewContext(nullptr);
  InstanceContext* b = qt::NewContext(nullptr);
  InstanceContext* c = qt::NewContext(nullptr);
  Hear(agent, a, 5.0f);
  QT_EXPECT_EQ(HolderTarget(&h->target), static_cast<void*>(a));
  QT_EXPECT_EQ(HolderTarget(&h->last_target), static_cast<void*>(a));
  QT_EXPECT_EQ(h->interest, 5.0f);
  QT_EXPECT_EQ(h->state & kHeadLookingMask, kHeadHeard);
  struct Case {
    const char* label;
    InstanceContext* source;
    f32 loudness;
    InstanceContext* held;
  } cases[] = {{"quieter: ignored", b, 3.0f, a}, {"as loud: replaces", c, 5.0f, c}, {"louder", b, 6.0f, b}};
  for (const Case& k : cases) {
    Hear(agent, k.source, k.loudness);
    QT_EXPECT_EQ(HolderTarget(&h->target), static_cast<void*>(k.held));
  }
  QT_EXPECT_EQ(h->interest, 6.0f);
  QT_EXPECT_EQ(a->reference, nullptr);  // no longer held by the hearer
  QT_EXPECT_EQ(b->reference->count_flags & kReferenceCountMask, 2u);
}

QT_TEST(Hearing, TheTimeIsTheSourcesClockAtTheNoise) {
  // An equally loud noise replaces the time held with its own; a quieter one leaves it.
  Agent* agent = NewHearer();
  struct Case {
    const char* label;
    s32 now;
    f32 loudness;
    f32 time_held;
  } cases[] = {{"first", 40, 5.0f, 40.0f}, {"as loud", 90, 5.0f, 90.0f}, {"quieter", 120, 4.0f, 90.0f}};
  for (const Case& c : cases) {
    InstanceContext* source = qt::NewContext(nullptr);
    TimeClock* clock = GetContextClock(source);
    const s32 saved = clock->time;
    clock->time = c.now;
    Hear(agent, source, c.loudness);
    clock->time = saved;
    if (agent->hearing->target_time != c.time_held) QT_FAIL(c.label);
  }
}

QT_TEST(Hearing, WhatStopsTheHearingStep) {
  struct Case {
    const char* label;
    u8 settings;     // byte 63
    u64 state;
    s32 may_act;
    bool heard;
  } cases[] = {
      {"listening", 0, kHeadActive, 1, true},
      {"deaf settings", kHeadSettingsDeaf, kHeadActive, 1, false},
      {"not active", 0, 0, 1, false},
      {"start flag", 0, kHeadActive | kHeadStartCleared, 1, false},
      {"stop requested", 0, kHeadActive | kHeadStopRequested, 1, false},
      {"the agent may not act", 0, kHeadActive, 0, false},
  };
  for (const Case& c : cases) {
    Agent* agent = NewHearer();
    reinterpret_cast<u8*>(const_cast<HeadTrackingSettings*>(agent->hearing->settings))[63] = c.settings;
    agent->hearing->state = c.state;
    qt::SetReturn("AgentMayAct", static_cast<u64>(c.may_act));
    Hear(agent, qt::NewContext(nullptr), 1.0f);
    QT_EXPECT_EQ(agent->hearing->target != nullptr, c.heard);
  }
}

QT_TEST(Hearing, HeadTrackingStartsUnlessAlreadyBound) {
  // Starting binds (look mode 0) joint 0 and, its id not 255, the second joint 0 too.
  struct Case {
    const char* label;
    u32 joints;
    u8 settings;
    bool binds;  // the tracker joins the model's animator for joint 0
    u32 joints_after;
  } cases[] = {
      {"unbound", 1u << 29, 0, true, kHeadBound},
      {"bound", kHeadBound | (1u << 29), 0, false, kHeadBound},
      {"look mode keeps bit 29", 1u << 29, 1, false, 1u << 29},
  };
  for (const Case& c : cases) {
    qt::ClearCalls();
    OgiAnimator* animator = nullptr;
    Agent* agent = NewHearer(&animator);
    agent->hearing->joints = c.joints;
    reinterpret_cast<u8*>(const_cast<HeadTrackingSettings*>(agent->hearing->settings))[63] = c.settings;
    Hear(agent, qt::NewContext(nullptr), 1.0f);
    QT_EXPECT_EQ(agent->hearing->state & (kHeadActive | kHeadStopRequested), kHeadActive);
    QT_EXPECT_EQ(qt::HoldsJointController(animator, 0, agent->hearing), c.binds);
    QT_EXPECT_EQ(agent->hearing->joints, c.joints_after);
  }
}

QT_TEST(Hearing, ARecordWithoutSettingsHearsAsWithSettingsByteZero) {
  // Not deaf, and no look mode: bit 29 of the joints word is cleared as with byte 63 at 0.
  Agent* agent = NewHearer();
  agent->hearing->settings = nullptr;
  agent->hearing->joints = (1u << 29) | kHeadBound;
  Hear(agent, qt::NewContext(nullptr), 1.0f);
  QT_EXPECT_TRUE(agent->hearing->target != nullptr);
  QT_EXPECT_EQ(agent->hearing->joints, kHeadBound);
}

QT_TEST(Hearing, TheStepStartsTrackingUnlessItWasActiveAndBound) {
  // The hearing step alone, as its other callers run it: the state before it decides.
  struct Case {
    const char* label;
    u64 state;
    u64 state_after;  // the active and start-cleared bits
  } cases[] = {
      {"inactive and bound: started", 0, kHeadActive},
      {"active and bound: left as it was", kHeadActive | kHeadStartCleared, kHeadActive | kHeadStartCleared},
  };
  for (const Case& c : cases) {
    Agent* agent = NewHearer();
    agent->hearing->state = c.state;
    agent->hearing->joints = kHeadBound;
    ReferenceRecord* holder = AddReference(qt::NewContext(nullptr));
    NoiseEvent* noise = InitNoiseEvent(static_cast<NoiseEvent*>(MemoryAllocate(sizeof(NoiseEvent))), &holder, 2, 1.0f);
    HearNoise(agent->hearing, noise, agent);
    if ((agent->hearing->state & (kHeadActive | kHeadStartCleared)) != c.state_after) QT_FAIL(c.label);
  }
}

QT_TEST(Hearing, OnlyANoiseTriggerSendsATriggerMessage) {
  struct Case {
    const char* label;
    bool trigger;
  } cases[] = {{"no noise trigger", false}, {"noise trigger", true}};
  for (const Case& c : cases) {
    Agent* agent = NewHearer();
    if (c.trigger) qt::SetNoiseTrigger(agent, 0x1234);
    InstanceContext* source = qt::NewContext(nullptr);
    Hear(agent, source, 1.0f);
    InstanceContext* own = AgentContext(agent);
    QT_EXPECT_EQ(agent->hearing->target != nullptr, true);  // heard either way
    QT_EXPECT_EQ(own->pending_messages != nullptr, c.trigger);
    if (own->pending_messages == nullptr) continue;
    auto* e = static_cast<EventCaller*>(HolderTarget(&own->pending_messages->event));
    QT_EXPECT_EQ(e->class_code, kTriggerEventCode);
    QT_EXPECT_EQ(e->message_id, 0x1234u);
    QT_EXPECT_EQ(e->node_classes, 2u);
    QT_EXPECT_EQ(HolderTarget(&e->sender), static_cast<void*>(source));
    // The noise is gone: the source is held by the hearing record (twice) and the trigger message.
    QT_ASSERT_NE(source->reference, nullptr);
    QT_EXPECT_EQ(source->reference->count_flags & kReferenceCountMask, 3u);
  }
}

QT_TEST(ScriptEvents, TheStartFlagIsTheCallersBitZero) {
  // The record comes from the heap as it was left: bit 0 is the flag given, whatever it held.
  struct Case {
    const char* label;
    u8 before;
    u32 flag;
    u8 bit;
  } cases[] = {{"cleared over a set bit", 1, 0xFFFFFFFEu, 0}, {"set over a clear bit", 0, 3, 1}};
  for (const Case& c : cases) {
    InstanceContext* sender = qt::NewContext(nullptr);
    ReferenceRecord* holder = AddReference(sender);
    auto* record = static_cast<ScriptEventCaller*>(MemoryAllocate(28));
    record->flag = c.before;
    const u16 starter = 7;
    ScriptEventCaller* e = InitScriptEventCaller(record, &starter, 0, c.flag, &holder, nullptr, 2);
    if ((e->flag & 1u) != c.bit) QT_FAIL(c.label);
  }
}

QT_TEST(ScriptEvents, TheCallerCarriesItsStarter) {
  InstanceContext* sender = qt::NewContext(nullptr);
  InstanceContext* other = qt::NewContext(nullptr);
  ReferenceRecord* holder = AddReference(sender);
  const u16 starter = 0x0123;
  ScriptEventCaller* e = InitScriptEventCaller(static_cast<ScriptEventCaller*>(MemoryAllocate(28)), &starter, 1,
                                               0xFFFFFFFFu, &holder, other, 2);
  QT_EXPECT_EQ(holder, nullptr);
  QT_EXPECT_EQ(e->head.class_code, kScriptEventCode);
  QT_EXPECT_EQ(e->head.table, qr::guest::kScriptEventCallerMethods);
  QT_EXPECT_EQ(e->starter, 0x0123u);
  QT_EXPECT_EQ(e->slot, 1u);
  QT_EXPECT_EQ(e->flag & 1u, 1u);
  QT_EXPECT_EQ(e->other, other);
  QT_EXPECT_EQ(sender->reference->count_flags & kReferenceCountMask, 1u);
  PostEvent(&e->head, other);
  DropMessages(other);  // the last holder: the caller's destructor through its class table
  QT_EXPECT_EQ(sender->reference, nullptr);
}
