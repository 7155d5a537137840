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
#include "game/sound/sound_core.h"
#include "game/particles/decals.h"
#include "game/particles/particle_records.h"
#include "game/core/math/random.h"
#include "game/world/collision_surface.h"
#include "game/testkit/particles/decal_kit.h"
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
  d->flags = (d->flags & ~(0xFull << effect_flag::kSoundCountShift)) |
             (static_cast<u64>(n) << effect_flag::kSoundCountShift);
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
      {"filter 5 on surface 3", 0,
       [](Scene& s, EffectDef* d) { d->surface_filter = 5, s.agent->surface_id = 3; }, false},
      {"filter 5 on surface 5", 0,
       [](Scene& s, EffectDef* d) { d->surface_filter = 5, s.agent->surface_id = 5; }, true},
      {"speed 2 above 3", 3,
       [](Scene& s, EffectDef* d) { d->threshold = 3.0f, s.agent->mover->velocity.x = 2.0f; },
       true},
      {"speed 2 above 5", 3,
       [](Scene& s, EffectDef* d) { d->threshold = 5.0f, s.agent->mover->velocity.x = 2.0f; },
       false},
      {"speed 2 below 5", 3,
       [](Scene& s, EffectDef* d) { d->threshold = -5.0f, s.agent->mover->velocity.x = 2.0f; },
       true},
      {"speed 2 below 3", 3,
       [](Scene& s, EffectDef* d) { d->threshold = -3.0f, s.agent->mover->velocity.x = 2.0f; },
       false},
      {"a change of 2 above 3", 4,
       [](Scene& s, EffectDef* d) { d->threshold = 3.0f, s.agent->mover->velocity.y = 2.0f; },
       true},
      {"no change above 3", 4,
       [](Scene& s, EffectDef* d) {
         d->threshold = 3.0f, s.agent->mover->velocity.y = 2.0f,
         s.agent->mover->previous_velocity.y = 2.0f;
       },
       false},
      {"scale 2 above 1.5", 8,
       [](Scene& s, EffectDef* d) { d->scale_threshold = 1.5f, s.set->scale = 2.0f; }, true},
      {"scale 2 above 2", 8,
       [](Scene& s, EffectDef* d) { d->scale_threshold = 2.0f, s.set->scale = 2.0f; }, false},
      {"speed 2 above 4", 3,
       [](Scene& s, EffectDef* d) { d->threshold = 4.0f, s.agent->mover->velocity.x = 2.0f; },
       false},
      {"speed 2 below 4", 3,
       [](Scene& s, EffectDef* d) { d->threshold = -4.0f, s.agent->mover->velocity.x = 2.0f; },
       false},
      {"speed 2, threshold 0", 3,
       [](Scene& s, EffectDef* d) { d->threshold = 0.0f, s.agent->mover->velocity.x = 2.0f; },
       false},
      {"speed 2 above 0.5", 3,
       [](Scene& s, EffectDef* d) { d->threshold = 0.5f, s.agent->mover->velocity.x = 2.0f; },
       true},
      {"no Mover: speed 0 below 0.5", 3,
       [](Scene& s, EffectDef* d) { d->threshold = -0.5f, s.agent->mover = nullptr; }, true},
      {"a change of 2 above 4", 4,
       [](Scene& s, EffectDef* d) { d->threshold = 4.0f, s.agent->mover->velocity.y = 2.0f; },
       false},
      {"a change of 2 below 4", 4,
       [](Scene& s, EffectDef* d) { d->threshold = -4.0f, s.agent->mover->velocity.y = 2.0f; },
       false},
      {"a change of 2 below 5", 4,
       [](Scene& s, EffectDef* d) { d->threshold = -5.0f, s.agent->mover->velocity.y = 2.0f; },
       true},
      {"no Mover: no change below 0.5", 4,
       [](Scene& s, EffectDef* d) { d->threshold = -0.5f, s.agent->mover = nullptr; }, true},
      {"kind 2", 2, [](Scene&, EffectDef*) {}, false},
      {"kind 5: its vector is never set", 5,
       [](Scene& s, EffectDef* d) { d->threshold = -1.0f, (void)s; }, false},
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

namespace {

constexpr u16 kSurfaceParticle = 7;  // particle system 8
constexpr u32 kSurface = 12;

// Surface record `index` made fresh: of type `kind`, its contact kind 0 sound 3 and particle 7.
CollisionSurface* Surface(u32 index, u16 kind) {
  CollisionSurface* surface = InitCollisionSurface(CollisionSurfaceAt(index));
  surface->kind = kind;
  surface->sounds_0_4_5[0] = kSound;
  surface->particles[0] = kSurfaceParticle;
  return surface;
}

void SetContactKind(EffectDef* d, u32 kind) {
  d->flags = (d->flags & ~(0xFFull << effect_flag::kContactKindShift)) |
             (static_cast<u64>(kind) << effect_flag::kContactKindShift);
}
void SetField(EffectDef* d, u32 shift, u32 width, u32 value) {
  const u64 mask = ((1ull << width) - 1ull) << shift;
  d->flags = (d->flags & ~mask) | (static_cast<u64>(value) << shift);
}

// The type-0 decals laid, in the order laid.
u32 DecalsLaid(Vector4* at, u32 most) {
  DecalData* pool = LevelDecals();
  u32 n = 0;
  for (u32 b = pool->chains[0]; b != 0; b = GuestPointer<DecalBlock>(b)->next) {
    const DecalBlock* block = GuestPointer<DecalBlock>(b);
    for (s32 i = 0; i < block->count; ++i, ++n) {
      if (n < most)
        at[n] = Vector4{block->places[i].x, block->places[i].y, block->places[i].z, 1.0f};
    }
  }
  return n;
}

bool Near(f32 a, f32 b) { return a - b < 1e-4f && b - a < 1e-4f; }
bool NearPoint(const f32* p, f32 x, f32 y, f32 z) {
  return Near(p[0], x) && Near(p[1], y) && Near(p[2], z);
}

// The one voice taken, or null when none or several were.
const SoundVoice* TheVoice() {
  const SoundVoice* found = nullptr;
  for (u32 k = 0; k < kSoundCores; ++k) {
    for (u32 i = 0; i < kVoicesPerCore; ++i) {
      if ((SoundCores()[k].busy_mask >> i & 1u) == 0) continue;
      if (found != nullptr) return nullptr;
      found = &SoundCores()[k].voices[i];
    }
  }
  return found;
}

// The scene with the agent's place at (1, 2, 3), surface systems 8 and 245 ready and a decal pool
// drawn in the agent's chunk.
struct Ground : Scene {
  Ground() {
    qt::AddParticleSystem(kSurfaceParticle + 1);
    qt::AddParticleSystem(245);
    KillParticles();
    qt::StartDecals(1u);
    qt::UseDecalView(context->chunk);
    context->place->matrix.m[12] = 1.0f;
    context->place->matrix.m[13] = 2.0f;
    context->place->matrix.m[14] = 3.0f;
    context->place->position = Vector4{1.0f, 2.0f, 3.0f, 1.0f};
    context->place->flags = 0;
    agent->surface_id = -1;
    agent->water_state = -1;
  }
};

}  // namespace

// The constructor keeps only the flags' bits 29-31 and 59-63, sets 0x4010 and contact kind 255,
// and gives every other field its default whatever the record held.
QT_TEST(InstanceEffects, DefinitionDefaults) {
  const u64 held[] = {0, ~0ull};
  for (u64 flags : held) {
    auto* d = qt::NewRecord<EffectDef>();
    memset(d, 0x5A, sizeof(EffectDef));
    d->flags = flags;
    QT_EXPECT_EQ(GuestAddress(FUN_00235060(d)), GuestAddress(d));
    const u64 want = (flags & 0xF8000000E0000000ull) | 0x00003FC000004010ull;
    QT_EXPECT_EQ(static_cast<u32>(d->flags), static_cast<u32>(want));
    QT_EXPECT_EQ(static_cast<u32>(d->flags >> 32), static_cast<u32>(want >> 32));
    QT_EXPECT_EQ(d->surface_filter, -1);
    QT_EXPECT_EQ(d->particle_kind, 0xFFFFu);
    for (u16 slot : d->sound_slots) QT_EXPECT_EQ(slot, 0xFFFFu);
    QT_EXPECT_EQ(d->message, -1);
    QT_EXPECT_EQ(d->joint, 63u);
    const f32 zeros[] = {d->threshold, d->period,          d->jitter,      d->shake_a,
                         d->shake_b,   d->shake_point,     d->shake_range, d->pitch_spread,
                         d->progress,  d->scale_threshold, d->rate};
    for (f32 z : zeros) QT_EXPECT_BITS(z, 0.0f);
    QT_EXPECT_BITS(d->volume, 1.0f);
    QT_EXPECT_BITS(d->pitch, 1.0f);
  }
}

// Without a scatter count one decal is laid at the descriptor; with n, n decals, each moved in x by
// the radius times the first of three draws and in z by the third.
QT_TEST(InstanceEffects, ScatteredDecals) {
  const struct {
    const char* label;
    u32 count;
    f32 radius;
  } cases[] = {{"one decal", 0, 2.0f},
               {"three unscattered", 3, 0.0f},
               {"two scattered by 2", 2, 2.0f},
               {"fifteen", 15, 0.5f}};
  for (const auto& c : cases) {
    Ground g;
    EffectDef* d = FUN_00235060(qt::NewRecord<EffectDef>());
    SetField(d, effect_flag::kDecalCountShift, 4, c.count);
    d->rate = c.radius;
    Matrix4x4 descriptor;
    InitIdentityMatrix(&descriptor);
    descriptor.m[12] = 4.0f, descriptor.m[13] = 5.0f, descriptor.m[14] = 6.0f;
    qt::SeedLibraryRandom(9);
    FUN_00236090(d, &descriptor, g.context->chunk);
    Vector4 at[16];
    const u32 laid = DecalsLaid(at, 16);
    if (laid != (c.count == 0 ? 1u : c.count)) {
      QT_FAIL(c.label);
      continue;
    }
    qt::SeedLibraryRandom(9);
    for (u32 i = 0; i < laid; ++i) {
      f32 dx = 0.0f, dz = 0.0f;
      if (c.count != 0) {
        dx = FUN_0018c880();
        FUN_0018c880();
        dz = FUN_0018c880();
      }
      const f32 p[3] = {at[i].x, at[i].y, at[i].z};
      if (!NearPoint(p, 4.0f + c.radius * dx, 5.09f, 6.0f + c.radius * dz)) QT_FAIL(c.label);
    }
  }
}

// The ground surface an effect reads: the second surface (+308) before the ground one (+304), an
// index within the 128 records, only with a contact kind other than 255. On one, the surface's
// particle for the contact kind is made (at the second surface's contact point, for that one), else
// the definition's own; the surface filter reads the ground surface alone.
QT_TEST(InstanceEffects, TheGroundSurfacesParticle) {
  struct Case {
    const char* label;
    s32 ground, second;
    u32 contact;
    s32 filter;
    s16 system;  // the emitter's, 0 none
    Vector4 at;
  };
  const Vector4 place{1.0f, 2.0f, 3.0f, 1.0f}, contact{5.0f, 6.0f, 7.0f, 1.0f};
  const Case cases[] = {
      {"on the ground surface", kSurface, -1, 0, -1, kSurfaceParticle + 1, place},
      {"contact kind 255", kSurface, -1, 255, -1, kParticle + 1, place},
      {"contact kind 3: the surface has none", kSurface, -1, 3, -1, 0, place},
      {"contact kind 128: the surface has none", kSurface, -1, 128, -1, 0, place},
      {"on no surface", -1, -1, 0, -1, kParticle + 1, place},
      {"surface 0", 0, -1, 0, -1, kSurfaceParticle + 1, place},
      {"surface 127", 127, -1, 0, -1, kSurfaceParticle + 1, place},
      {"surface 128: none", 128, -1, 0, -1, kParticle + 1, place},
      {"surface -2: none", -2, -1, 0, -1, kParticle + 1, place},
      {"on the second surface", -1, kSurface, 0, -1, kSurfaceParticle + 1, contact},
      {"second before ground", 3, kSurface, 0, -1, kSurfaceParticle + 1, contact},
      {"the second surface, contact kind 255", -1, kSurface, 255, -1, kParticle + 1, place},
      {"filter on the ground surface", kSurface, 3, 255, kSurface, kParticle + 1, place},
      {"filter on the second surface only", 3, kSurface, 255, kSurface, 0, place},
  };
  for (const Case& c : cases) {
    Ground g;
    const u32 surfaces[] = {0, 3, kSurface, 127};
    for (u32 i : surfaces) Surface(i, 1);
    g.agent->surface_id = c.ground;
    g.agent->water_state = c.second;
    g.agent->water_point = contact;
    EffectDef* d = g.Add(0);
    SetContactKind(d, c.contact);
    SetSoundCount(d, 1);  // bit 46 beside the contact kind's bits
    d->surface_filter = c.filter;
    g.Run();
    const s32 h = g.set->handles[0];
    if ((h >= 0) != (c.system != 0)) {
      QT_FAIL(c.label);
      continue;
    }
    if (h < 0) continue;
    const EmitterRuntime* e = EmitterAt(h);
    if (e->system != c.system || !NearPoint(e->position, c.at.x, c.at.y, c.at.z)) QT_FAIL(c.label);
  }
}

// A firing effect's sound: volume +72 with bit 34 (else -1), raised from the scale threshold by a
// tenth of the scale past it (times the volume when positive) and held to 3; pitch +80 with bit 35
// (else 1), plus a draw within the spread with bit 36, times the threshold with bit 27. On a
// surface of a contact kind the surface's sound stands for the slots' unless bit 58.
QT_TEST(InstanceEffects, TheSoundsVolumePitchAndSource) {
  struct Case {
    const char* label;
    void (*set_up)(Ground&, EffectDef*);
    bool plays;
    f32 volume, pitch;
  };
  namespace fl = effect_flag;
  const Case cases[] = {
      {"the defaults", [](Ground&, EffectDef*) {}, true, -1.0f, 1.0f},
      {"a volume unflagged", [](Ground&, EffectDef* d) { d->volume = 0.5f; }, true, -1.0f, 1.0f},
      {"volume 0.5", [](Ground&, EffectDef* d) { d->volume = 0.5f, d->flags |= fl::kVolumeGiven; },
       true, 0.5f, 1.0f},
      {"scale 3 past 1, volume 2",
       [](Ground& g, EffectDef* d) {
         d->volume = 2.0f, d->flags |= fl::kVolumeGiven, d->scale_threshold = 1.0f,
         g.set->scale = 3.0f;
       },
       true, 0.4f, 1.0f},
      {"scale 3 past 1, no volume",
       [](Ground& g, EffectDef* d) { d->scale_threshold = 1.0f, g.set->scale = 3.0f; }, true, 0.2f,
       1.0f},
      {"scale 3 past 1, volume -2",
       [](Ground& g, EffectDef* d) {
         d->volume = -2.0f, d->flags |= fl::kVolumeGiven, d->scale_threshold = 1.0f,
         g.set->scale = 3.0f;
       },
       true, 0.2f, 1.0f},
      {"scale 41 past 1: held to 3",
       [](Ground& g, EffectDef* d) { d->scale_threshold = 1.0f, g.set->scale = 41.0f; }, true, 3.0f,
       1.0f},
      {"scale 21 past 1: 2",
       [](Ground& g, EffectDef* d) { d->scale_threshold = 1.0f, g.set->scale = 21.0f; }, true, 2.0f,
       1.0f},
      {"pitch unflagged", [](Ground&, EffectDef* d) { d->pitch = 1.5f; }, true, -1.0f, 1.0f},
      {"pitch 1.5", [](Ground&, EffectDef* d) { d->pitch = 1.5f, d->flags |= fl::kPitchGiven; },
       true, -1.0f, 1.5f},
      {"pitch 1.5 times 2",
       [](Ground&, EffectDef* d) {
         d->pitch = 1.5f, d->threshold = 2.0f,
         d->flags |= fl::kPitchGiven | fl::kPitchTimesThreshold;
       },
       true, -1.0f, 3.0f},
      {"the default pitch times 0.5",
       [](Ground&, EffectDef* d) { d->threshold = 0.5f, d->flags |= fl::kPitchTimesThreshold; },
       true, -1.0f, 0.5f},
      {"the surface's sound",
       [](Ground& g, EffectDef* d) {
         SetContactKind(d, 0), SetSoundCount(d, 0), g.agent->surface_id = kSurface;
       },
       true, -1.0f, 1.0f},
      {"the surface's sound unloaded",
       [](Ground& g, EffectDef* d) {
         SetContactKind(d, 0), g.agent->surface_id = kSurface,
                               CollisionSurfaceAt(kSurface)->sounds_0_4_5[0] = 12;
       },
       false, 0.0f, 0.0f},
      {"bit 58: the slots' sound",
       [](Ground& g, EffectDef* d) {
         SetContactKind(d, 0), d->flags |= fl::kNoSurfaceSound,
             g.agent->surface_id = kSurface, CollisionSurfaceAt(kSurface)->sounds_0_4_5[0] = 12;
       },
       true, -1.0f, 1.0f},
      {"scale 3 past 0.5",
       [](Ground& g, EffectDef* d) { d->scale_threshold = 0.5f, g.set->scale = 3.0f; }, true, 0.25f,
       1.0f},
      {"scale 3 past 1, volume 0",
       [](Ground& g, EffectDef* d) {
         d->volume = 0.0f, d->flags |= fl::kVolumeGiven, d->scale_threshold = 1.0f,
         g.set->scale = 3.0f;
       },
       true, 0.2f, 1.0f},
      {"scale 3 past 1, volume 0.5",
       [](Ground& g, EffectDef* d) {
         d->volume = 0.5f, d->flags |= fl::kVolumeGiven, d->scale_threshold = 1.0f,
         g.set->scale = 3.0f;
       },
       true, 0.1f, 1.0f},
      {"a spread unflagged", [](Ground&, EffectDef* d) { d->pitch_spread = 0.25f; }, true, -1.0f,
       1.0f},
      {"eight slots counted", [](Ground&, EffectDef* d) { SetSoundCount(d, 8); }, true, -1.0f, 1.0f},
      {"bit 50 counts no slot",
       [](Ground&, EffectDef* d) {
         SetSoundCount(d, 0), d->flags |= 1ull << 50;
         for (u16& slot : d->sound_slots) slot = 0;
       },
       false, 0.0f,
       0.0f},
      {"the surface's sound before the slots'",
       [](Ground& g, EffectDef* d) { SetContactKind(d, 0), g.agent->surface_id = kSurface; }, true,
       -1.0f, 1.0f},
      {"contact kind 128: the surface has no sound of it",
       [](Ground& g, EffectDef* d) { SetContactKind(d, 128), g.agent->surface_id = kSurface; },
       false, 0.0f, 0.0f},
      {"bit 58 and no slot",
       [](Ground& g, EffectDef* d) {
         SetContactKind(d, 0), SetSoundCount(d, 0), d->flags |= fl::kNoSurfaceSound,
             g.agent->surface_id = kSurface;
       },
       false, 0.0f, 0.0f},
  };
  for (const Case& c : cases) {
    Ground g;
    Surface(kSurface, 1)->particles[0] = 0xFFFF;
    EffectDef* d = g.Add(0, 0xFFFF);
    d->sound_slots[0] = 0;
    SetSoundCount(d, 1);
    c.set_up(g, d);
    g.Run();
    const SoundVoice* v = TheVoice();
    if ((v != nullptr) != c.plays) {
      QT_FAIL(c.label);
      continue;
    }
    if (v == nullptr) continue;
    // Played at the listener's own point: at full level on both sides.
    if (c.volume == -1.0f && (v->level_left != 16383 || v->level_right != 16383)) QT_FAIL(c.label);
    if (!Near(v->volume, c.volume) || !Near(v->pitch_factor, c.pitch)) {
      QT_FAIL(c.label);
      QT_EXPECT_BITS(v->volume, c.volume);
      QT_EXPECT_BITS(v->pitch_factor, c.pitch);
    }
  }
  // The spread: pitches within 1 +- 0.25, not all alike.
  f32 low = 2.0f, high = 0.0f;
  for (u32 seed = 1; seed <= 6; ++seed) {
    Ground g;
    EffectDef* d = g.Add(0, 0xFFFF);
    d->sound_slots[0] = 0;
    SetSoundCount(d, 1);
    d->pitch_spread = 0.25f;
    d->flags |= effect_flag::kPitchSpread;
    qt::SeedLibraryRandom(seed);
    g.Run();
    const SoundVoice* v = TheVoice();
    QT_ASSERT_TRUE(v != nullptr);
    low = v->pitch_factor < low ? v->pitch_factor : low;
    high = v->pitch_factor > high ? v->pitch_factor : high;
  }
  QT_EXPECT_TRUE(low >= 0.75f && high < 1.25f && high - low > 0.05f);
}

// The frame a live emitter follows, by bits 10-13: 0 the key point (its rotation with bit 18), 1
// the node's own rotation and position, 2 the object's placement (its rows, its position), others
// the identity at the origin; bit 37 adds the offset along the frame's rows (for 1 and 2); bit 53
// hands the frame over whole, else as the emission's orientation.
QT_TEST(InstanceEffects, TheEmissionFrame) {
  struct Case {
    const char* label;
    u32 frame;
    bool offset, whole, rotated;
    Vector4 row0;
    Vector4 at;
  };
  const Vector4 x{1, 0, 0, 0}, place_x{0, 0, -1, 0}, own_x{-1, 0, 0, 0};
  const Case cases[] = {
      {"the key point", 0, false, false, false, x, {1, 2, 3, 1}},
      {"the key point, rotated", 0, false, false, true, place_x, {1, 2, 3, 1}},
      {"the key point, rotated, whole", 0, false, true, true, place_x, {1, 2, 3, 1}},
      {"the key point with the offset", 0, true, false, false, x, {1, 2, 1, 1}},
      {"the node's own", 1, false, false, false, own_x, {4, 5, 6, 1}},
      {"the node's own, whole", 1, false, true, false, own_x, {4, 5, 6, 1}},
      {"the node's own with the offset", 1, true, false, false, own_x, {2, 5, 6, 1}},
      {"the placement", 2, false, false, false, place_x, {7, 8, 9, 1}},
      {"the placement with the offset", 2, true, true, false, place_x, {7, 8, 7, 1}},
      {"frame 3: the identity", 3, true, false, false, x, {0, 0, 0, 1}},
      {"frame 4", 4, false, false, false, x, {0, 0, 0, 1}},
      {"frame 8", 8, false, false, false, x, {0, 0, 0, 1}},
      {"the key point, rotated, axis mode 5: rows 0 and 1 swapped", 0, false, false, true,
       {0, 1, 0, 0}, {1, 2, 3, 1}},
  };
  for (const Case& c : cases) {
    Ground g;
    // The placement a quarter turn about y, its matrix at (1, 2, 3) and its position (7, 8, 9); the
    // node's own placement a half turn about y at (4, 5, 6).
    Matrix4x4& m = g.context->place->matrix;
    m.m[0] = 0.0f, m.m[2] = -1.0f, m.m[8] = 1.0f, m.m[10] = 0.0f;
    g.context->place->position = Vector4{7.0f, 8.0f, 9.0f, 1.0f};
    g.agent->prototype.placement.rotation = Vector4{0.0f, 1.0f, 0.0f, 0.0f};
    g.agent->prototype.placement.position = Vector4{4.0f, 5.0f, 6.0f, 1.0f};
    EffectDef* d = g.Add(0);
    SetField(d, effect_flag::kFrameShift, 4, c.frame);
    if (c.rotated) d->flags |= 1ull << 18;
    if (c.row0.y != 0.0f) d->flags |= 5ull << 19;
    if (c.offset) d->flags |= effect_flag::kOffset;
    if (c.whole) d->flags |= effect_flag::kFollowByPointer;
    d->offset = Vector4{2.0f, 0.0f, 0.0f, 0.0f};
    g.Run();
    const s32 h = g.set->handles[0];
    if (h < 0) {
      QT_FAIL(c.label);
      continue;
    }
    const EmitterRuntime* e = EmitterAt(h);
    const Matrix4x4& f = c.whole ? e->frame : e->orientation;
    if (!NearPoint(f.m, c.row0.x, c.row0.y, c.row0.z) ||
        !NearPoint(e->position, c.at.x, c.at.y, c.at.z))
      QT_FAIL(c.label);
  }
}

// Frame 2 brings the placement's matrix up to date first: a quaternion newer than the matrix
// turns the frame.
QT_TEST(InstanceEffects, ThePlacementFrameUpToDate) {
  const f32 h = 0.70710677f;
  Ground g;
  g.context->place->rotation = Vector4{0.0f, h, 0.0f, h};
  g.context->place->flags = kPlaceRotationNewer;
  EffectDef* d = g.Add(0);
  SetField(d, effect_flag::kFrameShift, 4, 2);
  g.Run();
  QT_ASSERT_TRUE(g.set->handles[0] >= 0);
  const EmitterRuntime* e = EmitterAt(g.set->handles[0]);
  QT_EXPECT_TRUE(NearPoint(e->orientation.m, 0.0f, 0.0f, -1.0f));
}

// Kind 1 with bit 26: the period is 1 / (|v| x rate), no firing below a speed of 1e-4. Kind 3 with
// bit 26: also more than `rate` seconds since its last firing. The time runs at 2 ticks a second.
QT_TEST(InstanceEffects, PeriodsFromTheMotion) {
  struct Case {
    const char* label;
    u32 kind;
    f32 speed, rate;
    u32 state;
    u32 ticks;  // since the start
    bool fires;
  };
  const Case cases[] = {
      {"speed 2, rate 0.25: period 2 s, 3 s on", 1, 2.0f, 0.25f, 0, 6, true},
      {"speed 2, rate 0.25: 2 s on", 1, 2.0f, 0.25f, 0, 4, false},
      {"speed 2, rate 0.25: 1.5 s on", 1, 2.0f, 0.25f, 0, 3, false},
      {"speed 4, rate 0.25: period 1 s, 1.5 s on", 1, 4.0f, 0.25f, 0, 3, true},
      {"still", 1, 0.0f, 0.25f, 0, 100, false},
      {"speed 1e-5", 1, 1e-5f, 1e6f, 0, 100, false},
      {"no Mover", 1, -1.0f, 1.0f, 0, 100, false},
      {"kind 3: 1.5 s since, at most 1 s", 3, 2.0f, 1.0f, 0, 3, true},
      {"kind 3: 1 s since, at most 1 s", 3, 2.0f, 1.0f, 0, 2, false},
      {"kind 3: 0.5 s since, at most 0.25 s", 3, 2.0f, 0.25f, 0, 1, true},
  };
  for (const Case& c : cases) {
    Ground g;
    qr::guest::TimeToTicks() = 0.5f;
    qr::guest::TicksToTime() = 2.0f;
    g.At(100);
    EffectDef* d = g.Add(c.kind);
    d->flags |= effect_flag::kPeriodFromMotion;
    d->rate = c.rate;
    d->threshold = 1.0f;
    if (c.speed < 0.0f) {
      g.agent->mover = nullptr;
    } else {
      g.agent->mover->velocity = Vector4{c.speed, 0.0f, 0.0f, 0.0f};
    }
    g.set->states[0] = 100 - c.ticks;
    (void)c.state;
    g.Run();
    if ((g.set->handles[0] >= 0) != c.fires) QT_FAIL(c.label);
    if (c.fires && g.set->states[0] != 100) QT_FAIL(c.label);
  }
}

// A timer at 2 ticks a second of period 1 s fires only past it (3 ticks, not 2); with jitter a
// state word of 1 or more is armed already, one below 1 is only armed.
QT_TEST(InstanceEffects, TimerBoundaries) {
  struct Case {
    const char* label;
    f32 jitter;
    s32 state;
    bool fires;
  };
  const Case cases[] = {
      {"2 ticks: the period", 0.0f, 98, false}, {"3 ticks", 0.0f, 97, true},
      {"jittered, armed at 1", 0.5f, 1, true},  {"jittered, at 0", 0.5f, 0, false},
      {"jittered, at -4", 0.5f, -4, false},     {"jittered, armed at 97", 0.5f, 97, true},
  };
  for (const Case& c : cases) {
    Ground g;
    qr::guest::TimeToTicks() = 0.5f;
    qr::guest::TicksToTime() = 2.0f;
    g.At(c.state < 90 ? 1000 : 100);
    EffectDef* d = g.Add(1);
    d->period = 1.0f;
    d->jitter = c.jitter;
    g.set->states[0] = static_cast<u32>(c.state);
    g.Run();
    if ((g.set->handles[0] >= 0) != c.fires) QT_FAIL(c.label);
  }
}

namespace {

// An animator on the agent whose progress (0, a fresh one) is below an effect's threshold 0.5.
void Animate(Ground& g, EffectDef* d) {
  auto* model = qt::NewRecord<ModelNode>();
  model->animator = GuestAddress(qt::NewRecord<OgiAnimator>());
  g.context->nodes.nodes[kModelNodeClass] = &model->base;
  g.context->nodes.classes |= 1u << kModelNodeClass;
  d->progress = 0.5f;
}

}  // namespace

// The animation trigger's effects as it fires, by what the agent stands on: with a particle a
// one-shot emitter at the point, the slot keeping none, after the second surface's scattered decals
// at its contact point or a decal under the instance on ground of type 15 or 10; without one, a
// decal on ground of type 15 or 10, and on type 10 a splash (particle system 245) that ends the
// step before the sound and the message.
QT_TEST(InstanceEffects, AnimationTriggerDecalsAndSplash) {
  struct Case {
    const char* label;
    u16 particle;  // the definition's (the surface has none for contact kind 0)
    s32 ground, second;
    u16 type;  // the surface's
    u32 kind;  // the trigger's
    u32 decals;
    f32 decal_x;  // the first decal's
    s16 emitter;  // the one emitter's system, 0 none
    bool frozen;  // the emitter made frozen (a one-shot, or not following by pointer)
    bool heard;   // the sound and the message
  };
  const Case cases[] = {
      {"particle, on nothing", kParticle, -1, -1, 1, 7, 0, 0.0f, kParticle + 1, true, true},
      {"particle, on type 15", kParticle, kSurface, -1, 15, 7, 1, 1.0f, kParticle + 1, true, true},
      {"particle, on type 10", kParticle, kSurface, -1, 10, 7, 1, 1.0f, kParticle + 1, true, true},
      {"particle, on type 11", kParticle, kSurface, -1, 11, 7, 0, 0.0f, kParticle + 1, true, true},
      {"particle, on the second surface", kParticle, -1, kSurface, 1, 7, 1, 5.0f, kParticle + 1,
       true, true},
      {"particle, on the second surface of type 15", kParticle, -1, kSurface, 15, 7, 1, 5.0f,
       kParticle + 1, true, true},
      {"particle, kind 0 on type 15", kParticle, kSurface, -1, 15, 0, 0, 0.0f, kParticle + 1, true,
       true},
      {"none, on type 15", 0xFFFF, kSurface, -1, 15, 7, 1, 1.0f, 0, false, true},
      {"none, on type 14", 0xFFFF, kSurface, -1, 14, 7, 0, 0.0f, 0, false, true},
      {"none, on type 16", 0xFFFF, kSurface, -1, 16, 7, 0, 0.0f, 0, false, true},
      {"none, on type 10: the splash", 0xFFFF, kSurface, -1, 10, 7, 1, 1.0f, 245, false, false},
      {"none, on type 9", 0xFFFF, kSurface, -1, 9, 7, 0, 0.0f, 0, false, true},
      {"none, on the second surface of type 10", 0xFFFF, -1, kSurface, 10, 7, 1, 5.0f, 245, false,
       false},
      {"none, kind 0 on type 10", 0xFFFF, kSurface, -1, 10, 0, 0, 0.0f, 0, false, true},
      {"none, on nothing", 0xFFFF, -1, -1, 10, 7, 0, 0.0f, 0, false, true},
  };
  for (const Case& c : cases) {
    Ground g;
    // The surface's particle for contact kind 0 is the definition's.
    Surface(kSurface, c.type)->particles[0] = c.particle;
    g.agent->surface_id = c.ground;
    g.agent->water_state = c.second;
    g.agent->water_point = Vector4{5.0f, 6.0f, 7.0f, 1.0f};
    EffectDef* d = g.Add(c.kind, c.particle);
    SetContactKind(d, 0);
    SetSoundCount(d, 1);
    d->sound_slots[0] = 0;
    d->message = 41;
    Animate(g, d);
    g.Run();
    Vector4 at[2];
    const u32 decals = DecalsLaid(at, 2);
    if (decals != c.decals || (decals != 0 && !Near(at[0].x, c.decal_x))) QT_FAIL(c.label);
    const bool one_emitter = qr::guest::ParticleEmitterSlotsUsed() == (c.emitter != 0 ? 1 : 0);
    if (!one_emitter) QT_FAIL(c.label);
    // The emitter: the slot's own for kind 0, none kept for kind 7.
    const s32 kept = g.set->handles[0];
    if (c.kind == 7 && kept != -1) QT_FAIL(c.label);
    if (c.emitter != 0 && one_emitter) {
      s32 slot = -1;
      for (s32 i = 0; i < kParticleEmitters && slot < 0; ++i) {
        if (EmitterAt(i)->system != 0) slot = i;
      }
      if (slot < 0 || EmitterAt(slot)->system != c.emitter ||
          (EmitterAt(slot)->frozen != 0) != c.frozen)
        QT_FAIL(c.label);
      // The splash and the one-shot run one cycle; the one-shot stands at the point.
      const bool one_cycle = c.emitter == 245 || c.kind == 7;
      if (slot >= 0 && one_cycle && EmitterAt(slot)->cycles_left != 1) QT_FAIL(c.label);
      const f32 x = c.second == kSurface ? 5.0f : 1.0f;
      const f32 y = c.second == kSurface ? 6.0f : 2.0f, z = c.second == kSurface ? 7.0f : 3.0f;
      if (slot >= 0 && c.kind == 7 && !NearPoint(EmitterAt(slot)->position, x, y, z))
        QT_FAIL(c.label);
    }
    if ((TheVoice() != nullptr) != c.heard || (g.TakeMessages(41) == 1) != c.heard)
      QT_FAIL(c.label);
  }
}

// The shake's impulse from the emission point (the instance at the origin, the camera at (2, 3,
// 10)): directed, strength +52 along the camera's x and z and +56 along its y, when either is above
// 0.01; else the point shake of +60, both with the range +68 as their falloff.
QT_TEST(InstanceEffects, TheShakesStrengths) {
  struct Case {
    const char* label;
    f32 a, b, point, range;
    bool directed;
  };
  const Case cases[] = {
      {"directed by a", 0.5f, 0.0f, 0.0f, 0.0f, true},
      {"directed by b", 0.0f, 0.5f, 0.0f, 0.0f, true},
      {"a of 0.01: the point shake", 0.01f, 0.01f, 0.5f, 0.0f, false},
      {"a of 0.02", 0.02f, 0.0f, 0.5f, 0.0f, true},
      {"directed with the range", 0.5f, 0.25f, 0.0f, 0.01f, true},
      {"the point shake with the range", 0.0f, 0.0f, 0.5f, 0.01f, false},
  };
  for (const Case& c : cases) {
    Vector4 pending[2];
    for (u32 run = 0; run < 2; ++run) {
      Scene s;
      InstanceContext* camera = qt::NewContext(nullptr);
      camera->place->position = Vector4{2.0f, 3.0f, 10.0f, 1.0f};
      camera->place->flags = 0;
      InitCameraShake(TheCameraShake())->camera = AddReference(camera);
      qt::SeedLibraryRandom(5);
      if (run == 0) {
        EffectDef* d = s.Add(0, 0xFFFF);
        d->flags |= effect_flag::kShake;
        d->shake_a = c.a, d->shake_b = c.b, d->shake_point = c.point, d->shake_range = c.range;
        s.Run();
      } else {
        // What the shake of that kind pushes from the instance's point.
        const Vector4 origin{0.0f, 0.0f, 0.0f, 1.0f};
        qt::SeedLibraryRandom(5);
        if (c.directed) {
          PushCameraShakeAxes(TheCameraShake(), &origin, c.a, c.b, c.a, c.range);
        } else {
          PushCameraShake(TheCameraShake(), &origin, c.point, c.range);
        }
      }
      pending[run] = TheCameraShake()->pending;
    }
    const f32 p[3] = {pending[0].x, pending[0].y, pending[0].z};
    if (!NearPoint(p, pending[1].x, pending[1].y, pending[1].z)) QT_FAIL(c.label);
    if (Near(pending[0].x, 0.0f) && Near(pending[0].y, 0.0f) && Near(pending[0].z, 0.0f))
      QT_FAIL(c.label);
  }
}

// The step runs the slots below the count in order, each with its own state word named at +104,
// and skips a slot without a definition (its handle untouched).
QT_TEST(InstanceEffects, TheStepsSlotsAndStateWords) {
  Ground g;
  qr::guest::TimeToTicks() = 0.5f;
  qr::guest::TicksToTime() = 2.0f;
  g.At(100);
  EffectDef* timers[3];
  for (EffectDef*& d : timers) {
    d = g.Add(1);
    d->period = 1.0f;
  }
  g.set->states[0] = 97;  // due
  g.set->states[1] = 99;  // not due
  g.set->states[2] = 50;  // due
  g.set->definitions[1] = 0;
  g.set->handles[1] = 123;
  g.Run();
  QT_EXPECT_EQ(g.set->states[0], 100u);
  QT_EXPECT_EQ(g.set->states[1], 99u);
  QT_EXPECT_EQ(g.set->states[2], 100u);
  QT_EXPECT_EQ(g.set->handles[1], 123);
  QT_EXPECT_TRUE(g.set->handles[0] >= 0 && g.set->handles[2] >= 0);
  QT_EXPECT_EQ(g.set->current_state, GuestAddress(&g.set->states[2]));
  // A slot past the count is not run.
  g.set->definitions[1] = GuestAddress(timers[1]);
  g.set->states[1] = 50;
  g.set->handles[1] = -1;
  g.set->flags = (g.set->flags & ~kParticleSetCountMask) | 1u;
  g.set->states[2] = 50;
  g.set->handles[2] = -1;
  g.At(200);
  g.Run();
  QT_EXPECT_EQ(g.set->states[1], 50u);
  QT_EXPECT_EQ(g.set->states[2], 50u);
  QT_EXPECT_EQ(g.set->handles[2], -1);
  QT_EXPECT_EQ(g.set->states[0], 200u);
}

// The animation trigger's own test answers 1 as it fires, 0 after.
QT_TEST(InstanceEffects, TheAnimationTestsAnswer) {
  Ground g;
  EffectDef* d = g.Add(7, 0xFFFF);
  Animate(g, d);
  u32 state = 0;
  QT_EXPECT_EQ(FUN_00236220(d, g.clock, g.agent, &state), 1u);
  QT_EXPECT_EQ(state, 1u);
  QT_EXPECT_EQ(FUN_00236220(d, g.clock, g.agent, &state), 0u);
}

// The sound is positional for bits 23-25 equal to 1 (group 2 of the play call, else group 1), and
// plays once.
QT_TEST(InstanceEffects, ThePositionalSoundsGroup) {
  const struct {
    const char* label;
    u64 bits;
    u32 group;
  } cases[] = {
      {"bits 23-25 0", 0, 1},
      {"bits 23-25 1", 1ull << 23, 2},
      {"bits 23-25 3", 3ull << 23, 1},
      {"bits 23-25 5", 5ull << 23, 1},
      {"bits 23-25 1 and bit 26", (1ull << 23) | (1ull << 26), 2},
      {"bit 22 alone", 1ull << 22, 1},
  };
  for (const auto& c : cases) {
    Ground g;
    EffectDef* d = g.Add(0, 0xFFFF);
    d->sound_slots[0] = 0;
    SetSoundCount(d, 1);
    d->flags |= c.bits;
    qt::ClearCalls();
    g.Run();
    if (qt::Calls("orve_audio_play_sound") != 1) {
      QT_FAIL(c.label);
      continue;
    }
    if ((qt::CallArg("orve_audio_play_sound", 0, 1) >> 16) != c.group) QT_FAIL(c.label);
    if (qt::CallArg("orve_audio_play_sound", 0, 7) != 1u) QT_FAIL(c.label);
  }
}

// A message of -1 sends nothing, one of 0 is sent; an agent without a particle set runs its
// animation trigger on a word of its own, which starts clear.
QT_TEST(InstanceEffects, MessageZeroAndNoSet) {
  for (s16 message = -1; message <= 0; ++message) {
    Ground g;
    EffectDef* d = g.Add(0, 0xFFFF);
    d->message = message;
    g.Run();
    QT_EXPECT_EQ(g.context->pending_messages != nullptr, message == 0);
  }
  Ground g;
  EffectDef* d = FUN_00235060(qt::NewRecord<EffectDef>());
  d->flags = (d->flags & ~effect_flag::kTriggerKind) | 7u;
  d->message = 44;
  Animate(g, d);
  g.agent->particle_set = 0;
  QT_EXPECT_EQ(FUN_002352b0(d, g.clock, g.agent, -1), -1);
  QT_EXPECT_EQ(g.TakeMessages(44), 1u);
  // Without a set the volume rises from the scale threshold as for a scale of 1.
  Ground heard;
  EffectDef* loud = FUN_00235060(qt::NewRecord<EffectDef>());
  loud->flags &= ~effect_flag::kTriggerKind;
  loud->sound_slots[0] = 0;
  SetSoundCount(loud, 1);
  loud->scale_threshold = 0.5f;
  heard.agent->particle_set = 0;
  FUN_002352b0(loud, heard.clock, heard.agent, -1);
  const SoundVoice* v = TheVoice();
  QT_ASSERT_TRUE(v != nullptr);
  QT_EXPECT_TRUE(Near(v->volume, 0.05f));
}

namespace {

// Emitters made until the next free slot is not 0 (another holder's), so that the one the test
// makes has a handle above 0.
void TakeSlotZero(Ground& g) {
  while (qr::guest::ParticleEmitterFreeSlots()[qr::guest::ParticleEmitterSlotsUsed()] == 0)
    QT_ASSERT_TRUE(qt::NewEmitter(kParticle + 1, g.context->chunk) >= 0);
}

// The one-shot emitter (frozen, one cycle) of the effect's particle, -1 none.
s32 OneShot() {
  for (s32 i = 0; i < kParticleEmitters; ++i) {
    const EmitterRuntime* e = EmitterAt(i);
    if (e->system == kParticle + 1 && e->frozen != 0 && e->cycles_left == 1) return i;
  }
  return -1;
}

}  // namespace

// Emitters in later slots: the slot's emitter is placed on its frame and the animation trigger's
// one-shot at its point; a slot turned to the animation trigger lets the emitter it kept go. Bit
// 58 beside the scatter count is no count.
QT_TEST(InstanceEffects, LaterSlotsAndTheKeptEmitter) {
  {
    Ground g;
    TakeSlotZero(g);
    const s32 others = qr::guest::ParticleEmitterSlotsUsed();
    EffectDef* d = g.Add(0);
    SetField(d, effect_flag::kFrameShift, 4, 1);
    g.agent->prototype.placement.position = Vector4{4.0f, 5.0f, 6.0f, 1.0f};
    g.agent->prototype.placement.rotation = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
    g.Run();
    const s32 h = g.set->handles[0];
    QT_ASSERT_TRUE(h > 0);
    QT_EXPECT_TRUE(NearPoint(EmitterAt(h)->position, 4.0f, 5.0f, 6.0f));
    // Turned to the animation trigger: the kept emitter goes, a one-shot stands at the point.
    d->flags = (d->flags & ~effect_flag::kTriggerKind) | 7u;
    Animate(g, d);
    g.Run();
    QT_EXPECT_EQ(g.set->handles[0], -1);
    QT_EXPECT_EQ(qr::guest::ParticleEmitterSlotsUsed(), others + 1);
    const s32 once = OneShot();
    QT_ASSERT_TRUE(once >= 0);
    QT_EXPECT_TRUE(NearPoint(EmitterAt(once)->position, 1.0f, 2.0f, 3.0f));
  }
  {
    Ground g;
    TakeSlotZero(g);
    g.agent->water_state = kSurface;
    g.agent->water_point = Vector4{5.0f, 6.0f, 7.0f, 1.0f};
    Surface(kSurface, 1)->particles[0] = kParticle;
    EffectDef* d = g.Add(7);
    SetContactKind(d, 0);
    Animate(g, d);
    g.Run();
    const s32 once = OneShot();
    QT_ASSERT_TRUE(once > 0);
    QT_EXPECT_TRUE(NearPoint(EmitterAt(once)->position, 5.0f, 6.0f, 7.0f));
  }
  Ground g;
  EffectDef* d = FUN_00235060(qt::NewRecord<EffectDef>());
  d->flags |= effect_flag::kNoSurfaceSound;
  Matrix4x4 descriptor;
  InitIdentityMatrix(&descriptor);
  FUN_00236090(d, &descriptor, g.context->chunk);
  Vector4 at[2];
  QT_EXPECT_EQ(DecalsLaid(at, 2), 1u);
}
