// The agent's instance effects on the product's particle, sound and event code: triggers with the
// ground surface filter, the timer's jitter arming, the animation trigger's once per pass, the
// emitter kept and released, sounds within the cull measure chosen among the nine slots, and the
// trigger message.
#include "game/agents/instance_effects.h"
#include "game/agents/particle_set.h"
#include "game/animation/joint_nodes.h"
#include "game/animation/model_joints.h"
#include "game/animation/ogi_node.h"
#include "game/camera/camera_shake.h"
#include "game/core/clock.h"
#include "game/core/heap.h"
#include "game/core/math/matrix.h"
#include "game/guest_map.h"
#include "game/instances/context_lists.h"
#include "game/instances/event_caller.h"
#include "game/instances/instance_context.h"
#include "game/instances/instance_node.h"
#include "game/instances/motion_records.h"
#include "game/instances/reference.h"
#include "game/loading/chunk_data.h"
#include "game/objects/game_object.h"
#include "game/particles/particles.h"
#include "game/sound/game_pads.h"
#include "game/testkit/builders.h"
#include "game/testkit/instances/agent_kit.h"
#include "game/testkit/instances/instances_kit.h"
#include "game/testkit/objects/resources_kit.h"
#include "game/testkit/particles/particle_kit.h"
#include "game/testkit/qtest.h"
#include "tests/game/sound/sound_test_kit.h"

namespace {

constexpr s32 kTicksPerSecond = 9000;
constexpr u32 kStart = 10 * kTicksPerSecond;
constexpr u16 kSound = 3;
constexpr u16 kParticle = 4;  // particle system 5

// An agent in a chunk drawn this frame, the listener itself, its clock running at ten seconds, its
// game object's sound slot 0 naming loaded sound 3; particle system 5 (particle kind 4) ready; an
// empty particle set at +260.
struct Scene {
  Agent* agent;
  InstanceContext* context;
  TimeClock* clock;
  ParticleSet* set;
  Scene() {
    sound_test::FreshSound();
    qt::SeedLibraryRandom(3);
    if (qr::guest::ParticleSystemsReady() == 0) {
      qt::StartParticles(2, 0);
      qt::AddParticleSystem(5);
    }
    KillParticles();
    qr::guest::TimeToTicks() = 1.0f / kTicksPerSecond;
    qr::guest::TicksToTime() = static_cast<f32>(kTicksPerSecond);
    GameResourcesPrototype* resources = qt::NewResourceSet();
    qt::PutLoadedSound(resources, kSound);
    auto* object = qt::NewRecord<GameObject>();
    auto* slots = static_cast<u16*>(MemoryAllocate2(2));
    slots[0] = 0x8000 | kSound;
    object->sounds = ObjectArray<u16>{GuestAddress(slots), 1};
    agent = qt::NewTestAgent();
    agent->prototype.game_object = GuestAddress(object);
    context = qt::NewAgentContext(qt::NewTestChunk(), agent);
    context->distance_clock = 0;
    InitIdentityMatrix(&context->chunk->matrix);
    context->chunk->drawing_stamp = qr::guest::FrameCounter();
    InitIdentityMatrix(&context->place->matrix);
    qr::guest::SoundListener() = GuestAddress(AddReference(context));
    clock = GetContextClock(context);
    clock->flags = kClockRunning;
    clock->time = kStart;
    set = InitParticleSet(MemoryAllocate(kParticleSetBytes));
    agent->particle_set = GuestAddress(set);
  }
  // A definition with the defaults, trigger kind `kind` and particle `particle`, in the next slot.
  EffectDef* Add(u32 kind, u16 particle = kParticle) {
    EffectDef* d = FUN_00235060(qt::NewRecord<EffectDef>());
    d->flags = (d->flags & ~effect_flag::kTriggerKind) | kind;
    d->particle_kind = particle;
    AddParticleEmitter(set, GuestAddress(d));
    return d;
  }
  void Run() { FUN_002403d8(set, clock, agent); }
  void At(u32 ticks) { clock->time = ticks; }
  // The trigger messages posted to the instance, oldest last; the list emptied.
  u32 TakeMessages(u16 id) {
    u32 n = 0;
    for (MessageLink* link = context->pending_messages; link != nullptr; link = link->next) {
      const auto* event = static_cast<const EventCaller*>(link->event->target);
      if (event->message_id == id && event->node_classes == 2) ++n;
    }
    context->pending_messages = nullptr;
    return n;
  }
};

void SetSoundCount(EffectDef* d, u32 n) {
  d->flags = (d->flags & ~(0xFull << effect_flag::kSoundCountShift)) | (static_cast<u64>(n) << effect_flag::kSoundCountShift);
}

}  // namespace

// Which triggers fire (an emitter made) on the first pass; a failing trigger lets the emitter go.
QT_TEST(InstanceEffects, TriggersAndTheSurfaceFilter) {
  struct Case {
    const char* label;
    u32 kind;
    void (*set_up)(Scene&, EffectDef*);
    bool fires;
  } cases[] = {
      {"always", 0, [](Scene&, EffectDef*) {}, true},
      {"filter 5 on surface 3", 0, [](Scene& s, EffectDef* d) { d->surface_filter = 5, s.agent->surface_id = 3; }, false},
      {"filter 5 on surface 5", 0, [](Scene& s, EffectDef* d) { d->surface_filter = 5, s.agent->surface_id = 5; }, true},
      {"speed 2 above 3", 3, [](Scene& s, EffectDef* d) { d->threshold = 3.0f, s.agent->mover->velocity.x = 2.0f; }, true},
      {"speed 2 above 5", 3, [](Scene& s, EffectDef* d) { d->threshold = 5.0f, s.agent->mover->velocity.x = 2.0f; }, false},
      {"speed 2 below 5", 3, [](Scene& s, EffectDef* d) { d->threshold = -5.0f, s.agent->mover->velocity.x = 2.0f; }, true},
      {"speed 2 below 3", 3, [](Scene& s, EffectDef* d) { d->threshold = -3.0f, s.agent->mover->velocity.x = 2.0f; }, false},
      {"a change of 2 above 3", 4,
       [](Scene& s, EffectDef* d) { d->threshold = 3.0f, s.agent->mover->velocity.y = 2.0f; }, true},
      {"no change above 3", 4,
       [](Scene& s, EffectDef* d) {
         d->threshold = 3.0f, s.agent->mover->velocity.y = 2.0f, s.agent->mover->previous_velocity.y = 2.0f;
       },
       false},
      {"scale 2 above 1.5", 8, [](Scene& s, EffectDef* d) { d->scale_threshold = 1.5f, s.set->scale = 2.0f; }, true},
      {"scale 2 above 2", 8, [](Scene& s, EffectDef* d) { d->scale_threshold = 2.0f, s.set->scale = 2.0f; }, false},
      {"kind 2", 2, [](Scene&, EffectDef*) {}, false},
      {"kind 5: its vector is never set", 5, [](Scene& s, EffectDef* d) { d->threshold = -1.0f, (void)s; }, false},
      {"kind 6", 6, [](Scene&, EffectDef*) {}, false},
      {"kind 9", 9, [](Scene&, EffectDef*) {}, false},
  };
  for (const Case& c : cases) {
    Scene s;
    EffectDef* d = s.Add(c.kind);
    c.set_up(s, d);
    s.Run();
    if ((s.set->handles[0] >= 0) != c.fires) QT_FAIL(c.label);
    if (!c.fires) continue;
    // The emitter is kept while the trigger holds and released when it stops holding.
    const s32 kept = s.set->handles[0];
    s.Run();
    if (s.set->handles[0] != kept) QT_FAIL(c.label);
    d->flags = (d->flags & ~effect_flag::kTriggerKind) | 2u;
    s.Run();
    if (s.set->handles[0] != -1 || qr::guest::ParticleEmitterSlotsUsed() != 0) QT_FAIL(c.label);
  }
}

// A timer of period 0.5 s: without jitter its first passing test fires; with jitter that pass only
// arms it (its time set back by up to the jitter), and it fires once the period has passed again.
QT_TEST(InstanceEffects, TimerJitterArmsFirst) {
  const f32 jitters[] = {0.0f, 0.25f};
  for (f32 jitter : jitters) {
    Scene s;
    EffectDef* d = s.Add(1);
    d->period = 0.5f;
    d->jitter = jitter;
    s.Run();
    const u32 armed = s.set->states[0];
    QT_EXPECT_TRUE(armed <= kStart && armed + kTicksPerSecond / 4 >= kStart);
    QT_EXPECT_EQ(s.set->handles[0] >= 0, jitter == 0.0f);
    s.At(kStart + kTicksPerSecond / 4);  // 0.25 s: below the period, so not firing
    s.Run();
    QT_EXPECT_EQ(s.set->handles[0], -1);
    s.At(kStart + kTicksPerSecond);
    s.Run();
    QT_EXPECT_TRUE(s.set->handles[0] >= 0);
  }
}

// The animation trigger fires once while the base animation's progress (0 here: a fresh animator)
// is below its threshold, and again only after the progress has reached the threshold. Without an
// animator it never fires.
QT_TEST(InstanceEffects, AnimationTriggerOncePerPass) {
  Scene s;
  EffectDef* d = s.Add(7, 0xFFFF);
  d->message = 21;
  d->progress = 0.5f;
  s.Run();
  QT_EXPECT_EQ(s.TakeMessages(21), 0u);  // no model node yet
  auto* model = qt::NewRecord<ModelNode>();
  model->animator = GuestAddress(qt::NewRecord<OgiAnimator>());
  s.context->nodes.nodes[kModelNodeClass] = &model->base;
  s.context->nodes.classes |= 1u << kModelNodeClass;
  const struct {
    f32 threshold;
    u32 messages;
  } passes[] = {{0.5f, 1}, {0.5f, 0}, {0.5f, 0}, {0.0f, 0}, {0.5f, 1}, {0.5f, 0}};
  for (const auto& p : passes) {
    d->progress = p.threshold;
    s.Run();
    QT_EXPECT_EQ(s.TakeMessages(21), p.messages);
  }
}

// A firing effect's sound plays only while the cull measure / 4 is at most 2,024; a sound count
// above the nine slot indices chooses among the nine (all naming slot 0 here), never past them.
QT_TEST(InstanceEffects, SoundsWithinTheCullLimitAmongTheNineSlots) {
  const struct {
    const char* label;
    u32 measure;
    u32 count;
    u32 plays;
  } cases[] = {
      {"near", 0, 1, 1},         {"measure 8099", 8099, 1, 1}, {"measure 8100", 8100, 1, 0},
      {"no slot counted", 0, 0, 0}, {"fifteen slots", 0, 15, 1},
  };
  for (const auto& c : cases) {
    Scene s;
    s.context->distance_clock = c.measure;
    EffectDef* d = s.Add(0, 0xFFFF);
    for (u16& slot : d->sound_slots) slot = 0;
    SetSoundCount(d, c.count);
    for (u32 pass = 0; pass < 12; ++pass) {
      qt::ClearCalls();
      s.Run();
      if (qt::Calls("orve_audio_play_sound") != c.plays) QT_FAIL(c.label);
    }
  }
}

// Each firing sends the definition's message from the instance to its own object node; a slot
// without a message sends none, a slot whose trigger fails sends nothing.
QT_TEST(InstanceEffects, TriggerMessages) {
  Scene s;
  EffectDef* firing = s.Add(0, 0xFFFF);
  firing->message = 33;
  EffectDef* failing = s.Add(2, 0xFFFF);
  failing->message = 34;
  s.Add(0, 0xFFFF);
  s.Run();
  QT_EXPECT_EQ(s.TakeMessages(33), 1u);
  s.Run();
  s.Run();
  QT_EXPECT_EQ(s.TakeMessages(34), 0u);
}

// A firing slot with bit 32 shakes the camera from its emission point (the directed shake with a
// strength above 0.01, else the point shake), which queues the pad's rumble; without the bit, or
// without a firing trigger, nothing shakes.
QT_TEST(InstanceEffects, CameraShakes) {
  const struct {
    const char* label;
    u32 kind;
    bool shake;
    f32 a, point;
    bool rumbles;
  } cases[] = {
      {"point shake", 0, true, 0.0f, 1.0f, true},   {"directed shake", 0, true, 1.0f, 0.0f, true},
      {"no shake bit", 0, false, 1.0f, 1.0f, false}, {"not firing", 2, true, 1.0f, 1.0f, false},
  };
  for (const auto& c : cases) {
    Scene s;
    InstanceContext* camera = qt::NewContext(nullptr);
    camera->place->position = Vector4{0.0f, 0.0f, 10.0f, 1.0f};
    camera->place->flags = 0;
    InitCameraShake(TheCameraShake())->camera = AddReference(camera);
    VibrationRequests()[0] = VibrationRequest{0, 0.0f};
    EffectDef* d = s.Add(c.kind, 0xFFFF);
    if (c.shake) d->flags |= effect_flag::kShake;
    d->shake_a = c.a;
    d->shake_point = c.point;
    s.Run();
    if ((VibrationRequests()[0].word != 0) != c.rumbles) QT_FAIL(c.label);
  }
}
