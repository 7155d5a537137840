// The agent's instance effects each full frame: every slot of its particle set tested against its
// trigger (and its ground surface filter), its emitter kept, made, placed or released, and on a
// firing trigger its sound, decals, camera shake and trigger message.
#include "game/agents/instance_effects.h"

#include "game/agents/agent_sounds.h"
#include "game/instances/instance_node.h"
#include "game/agents/particle_set.h"
#include "game/agents/place_sync.h"
#include "game/animation/animation_player.h"
#include "game/animation/model_joints.h"
#include "game/animation/ogi_node.h"
#include "game/camera/camera_shake.h"
#include "game/core/clock.h"
#include "game/core/math/matrix.h"
#include "game/core/math/random.h"
#include "game/core/math/rotation.h"
#include "game/core/object_place.h"
#include "game/guest_map.h"
#include "game/instances/event_caller.h"
#include "game/instances/game_node.h"
#include "game/instances/instance_context.h"
#include "game/instances/motion_records.h"
#include "game/particles/decals.h"
#include "game/particles/particle_emitters.h"
#include "game/platform/float.h"
#include "game/platform/ports.h"
#include "game/script/particle_helpers.h"
#include "game/sound/instance_sounds.h"
#include "game/sound/positional_sounds.h"
#include "game/sound/sound_core.h"
#include "game/world/collision_surface.h"

namespace {

namespace fl = effect_flag;

// Marks an absent id both in the definition's sound slots and as its particle kind.
constexpr u16 kNone = 0xFFFF;
// A definition with this contact kind ignores the surface under the node and uses its own particle
// and sounds. FUN_00235060 sets it as the default.
constexpr u32 kNoContactKind = 255;
constexpr u32 kAnimationTrigger = 7;
constexpr u32 kDecalSurface = 15;         // a decal under the instance, then the sound
constexpr u32 kDecalSplashSurface = 10;   // a decal and a splash emitter, nothing more
constexpr u32 kSplashParticleKind = 245;
constexpr u32 kMostAudibleMeasure = 2024;  // the cull measure / 4 above which no effect sounds
constexpr u32 kCullMeasureMask = 0x00FFFFFFu;
constexpr u32 kObjectNodeClasses = 2;      // the trigger message goes to the object node
constexpr u32 kBaseAnimation = 255;

// The width must stay below 32, or the shift that makes the mask is undefined. A shift of 23 with
// width 3 reads bits 23 to 25.
u32 Bits(u64 flags, u32 shift, u32 width) {
  return static_cast<u32>(flags >> shift) & ((1u << width) - 1u);
}
f32 Min(f32 a, f32 b) { return b < a ? b : a; }
f32 Seconds(s32 ticks) { return qr::guest::TimeToTicks() * static_cast<f32>(ticks); }

ParticleSet* SetOf(const InstanceNodeType0* node) {
  return GuestPointer<ParticleSet>(node->particle_set);
}

// The slot's state word: the set names it (+104) before each slot runs.
u32* StateWord(const InstanceNodeType0* node) {
  const ParticleSet* set = SetOf(node);
  return set != nullptr ? GuestPointer<u32>(set->current_state) : nullptr;
}

Vector4 Difference(const Vector4& a, const Vector4& b) {
  return Vector4{a.x - b.x, a.y - b.y, a.z - b.z, 0.0f};
}
f32 Squared(const Vector4& v) { return v.x * v.x + v.y * v.y + v.z * v.z; }

// A squared measure against the threshold: above a positive one, or below its negation.
bool Passes(f32 q, f32 threshold) { return q < -threshold || (threshold > 0.0f && q > threshold); }

bool TimerFires(const EffectDef* d, const TimeClock* clock, const Mover* mover, u32* state) {
  f32 period = d->period;
  if ((d->flags & fl::kPeriodFromMotion) != 0) {
    const f32 length = mover != nullptr ? gm::Sqrt(Squared(mover->velocity)) : 0.0f;
    // Standing still, or having no mover, means no firing, and it keeps the division below away
    // from zero.
    if (length < 1e-4f) return false;
    // The faster the mover, the shorter the period, so firings are spaced by distance: at speed 2
    // with a rate of 0.5 the period is 1 second, which is 2 units of travel, and at speed 4 it is
    // half a second, again 2 units.
    period = 1.0f / (length * d->rate);
  }
  // The state word holds the clock time of the last firing, moved back by a random share of the
  // jitter. The difference is taken unsigned and then read as signed.
  if (!(period < Seconds(static_cast<s32>(clock->time - *state)))) return false;
  // Has to be read before the state word is overwritten: 0, or a negative value as signed, means
  // that this timer has not been armed yet.
  const bool never_armed = static_cast<s32>(*state) < 1;
  *state = clock->time -
           static_cast<u32>(FloatToInt(FUN_0018c910(d->jitter) * qr::guest::TicksToTime()));
  // A jittered timer's first passing test only arms it.
  return !(never_armed && d->jitter != 0.0f);
}

// The animation trigger fires once each time the base animation's progress is below the
// threshold: the state word holds the once-flag until the progress reaches it again.
bool AnimationFires(const EffectDef* d, InstanceNodeType0* node, u32* state) {
  InstanceContext* instance = AgentContext(node);
  auto* model = reinterpret_cast<ModelNode*>(GetGameNode_(&instance->nodes, kModelNodeClass));
  if (model == nullptr || model->animator == 0) return false;
  // With a threshold of 0.3, progress 0.1 fires and sets the flag, 0.2 does nothing, 0.3 clears
  // the flag, and the next pass below 0.3 fires again. An animation that never reaches the
  // threshold fires once.
  if (!(GetAnimationProgress(model->animator, kBaseAnimation) < d->progress)) {
    *state = 0;
    return false;
  }
  if (*state != 0) return false;
  *state = 1;
  return true;
}

}  // namespace

// The animation trigger's test alone, in the trigger tests' argument order (the clock unused).
u32 FUN_00236220(const EffectDef* d, const TimeClock*, InstanceNodeType0* node, u32* state) {
  return AnimationFires(d, node, state) ? 1u : 0u;
}

namespace {

// The state word means different things by trigger: a clock time for the timer and the speed
// trigger, a once-flag for the animation trigger. The others do not use it. Without a mover the
// velocity counts as zero.
bool Fires(const EffectDef* d, const TimeClock* clock, InstanceNodeType0* node, u32* state) {
  const Mover* mover = node->mover;
  const Vector4 zero{0.0f, 0.0f, 0.0f, 1.0f};
  const Vector4& v = mover != nullptr ? mover->velocity : zero;
  switch (d->flags & fl::kTriggerKind) {
    case 0:
      return true;
    case 1:
      return TimerFires(d, clock, mover, state);
    case 3: {
      // The threshold is compared with the squared speed: 4 fires above speed 2, -4 fires below
      // speed 2, and 0 does not fire at all.
      if (!Passes(Squared(v), d->threshold)) return false;
      if ((d->flags & fl::kPeriodFromMotion) == 0) return true;
      // Here the rate is the least number of seconds between two firings, unlike in the timer,
      // where it divides the period.
      if (!(Seconds(static_cast<s32>(clock->time - *state)) > d->rate)) return false;
      *state = clock->time;
      return true;
    }
    // Compares the squared change of velocity since the previous one, so it reacts to sudden
    // starts, stops and impacts rather than to speed.
    case 4:
      return Passes(Squared(Difference(v, mover != nullptr ? mover->previous_velocity : zero)),
                    d->threshold);
    case kAnimationTrigger:
      return FUN_00236220(d, clock, node, state) != 0;
    // Fires on every step on which the set's scale is above the threshold; a node without a
    // particle set does not fire.
    case 8: {
      const ParticleSet* set = SetOf(node);
      return set != nullptr && d->scale_threshold < set->scale;
    }
    default:
      // 5 measures a vector nothing sets; 2, 6 and above 8 are no triggers.
      return false;
  }
}

// The surface the node stands on for the definition's contact kind: the second surface (+308,
// whose contact point is +320) before the ground surface (+304). A surface index outside the table
// is none.
struct Ground {
  CollisionSurface* surface = nullptr;
  bool second = false;
};
Ground GroundOf(const EffectDef* d, const InstanceNodeType0* node) {
  Ground g;
  if (Bits(d->flags, fl::kContactKindShift, 8) == kNoContactKind) return g;
  const s32 index = node->water_state != -1 ? node->water_state : node->surface_id;
  // Rejects both the -1 that stands for no surface and an index past the table before it is looked
  // up.
  if (index < 0 || static_cast<u32>(index) >= kMostCollisionSurfaces) return g;
  g.surface = CollisionSurfaceAt(static_cast<u32>(index));
  // Tells the caller to use the node's water point in place of the joint's position.
  g.second = node->water_state != -1;
  return g;
}

bool LaysDecal(const Ground& g) {
  return g.surface != nullptr &&
         (g.surface->kind == kDecalSurface || g.surface->kind == kDecalSplashSurface);
}

const Vector4* OffsetOf(const EffectDef* d) {
  return (d->flags & fl::kOffset) != 0 ? &d->offset : nullptr;
}

Vector4 Translation(const Matrix4x4& m) { return Vector4{m.m[12], m.m[13], m.m[14], m.m[15]}; }
void SetTranslation(Matrix4x4* m, const Vector4& p) {
  m->m[12] = p.x;
  m->m[13] = p.y;
  m->m[14] = p.z;
  m->m[15] = p.w;
}

// The transform a live emitter follows, by the definition's emission frame.
Matrix4x4 EmissionFrame(const EffectDef* d, InstanceNodeType0* node, const Matrix4x4& point) {
  Matrix4x4 m;
  InitIdentityMatrix(&m);
  const u32 low = static_cast<u32>(d->flags);
  switch (Bits(d->flags, fl::kFrameShift, 4)) {
    case 0:
      m = point;
      // This frame hands the offset to OrientEmissionMatrix and returns at once, so that the
      // MoveAlongAxes at the end does not apply it a second time.
      OrientEmissionMatrix((low >> 18) & 1u, (low >> 19) & 0xFu, OffsetOf(d), &m);
      return m;
    case 1: {
      const CharacterPlacement& own = node->prototype.placement;
      Rotate_(&m, &own.rotation);
      SetTranslation(&m, own.position);
      break;
    }
    case 2: {
      ObjectPlace* place = AgentContext(node)->place;
      // Must run before the matrix is copied on the next line. The copy's translation is then
      // replaced by the place's own position.
      RotateAndTranslate(place);
      m = place->matrix;
      SetTranslation(&m, place->position);
      break;
    }
    default:
      // An unknown frame gives the identity, without the offset.
      return m;
  }
  if (const Vector4* offset = OffsetOf(d)) MoveAlongAxes(&m, offset);
  return m;
}

// The sound of a firing effect: the surface's for the contact kind (unless bit 58), else one of
// the definition's first n slots of the agent's game object (n at most the nine slots).
u16 ChosenSound(const EffectDef* d, InstanceNodeType0* node, const Ground& g) {
  if (g.surface != nullptr && (d->flags & fl::kNoSurfaceSound) == 0)
    return GetSurfaceSoundId(g.surface, Bits(d->flags, fl::kContactKindShift, 8));
  u32 n = Bits(d->flags, fl::kSoundCountShift, 4);
  // The count field has four bits and can say up to 15, more than the array holds, so the random
  // index is kept inside it.
  if (n > kEffectSoundSlots) n = kEffectSoundSlots;
  if (n == 0) return kNone;
  const u16 slot = d->sound_slots[GetRandom(static_cast<s32>(n))];
  return GetSoundID(node, slot);
}

void PlayEffectSound(const EffectDef* d, InstanceNodeType0* node, const Ground& g,
                     const Vector4& at) {
  InstanceContext* instance = AgentContext(node);
  // The division drops the remainder: a measure of 8099 gives 2024 and still sounds, 8100 gives
  // 2025 and is silent.
  if ((instance->distance_clock & kCullMeasureMask) / 4 > kMostAudibleMeasure) return;
  const u16 id = ChosenSound(d, node, g);
  if (id == kNone) return;
  // -1 stands for a volume the definition does not give. It goes to the sound call as it is unless
  // the scale rule below replaces it.
  f32 volume = (d->flags & fl::kVolumeGiven) != 0 ? d->volume : -1.0f;
  if (d->scale_threshold > 0.0f) {
    const ParticleSet* set = SetOf(node);
    const f32 scale = set != nullptr ? set->scale : 1.0f;
    // The volume grows with how far the set's scale exceeds the threshold: scale 15 over threshold
    // 5 with volume 2 gives 10 * 0.1 * 2 = 2. A volume that was not given counts as 1, and the
    // result is capped at 3.
    volume = Min((scale - d->scale_threshold) * 0.1f * (volume > 0.0f ? volume : 1.0f), 3.0f);
  }
  f32 pitch = (d->flags & fl::kPitchGiven) != 0 ? d->pitch : 1.0f;
  if ((d->flags & fl::kPitchSpread) != 0) pitch += GetRandFloat_(d->pitch_spread);
  // Comes after the random spread is added, so the threshold scales the spread as well as the base
  // pitch.
  if ((d->flags & fl::kPitchTimesThreshold) != 0) pitch *= d->threshold;
  const GameSound* sound = GetSoundAddress(id);
  if (sound == nullptr) return;
  const s32 positional = Bits(d->flags, 23, 3) == 1 ? 1 : 0;
  PlaySoundAtPosition(sound, positional, instance->chunk, &at,
                      static_cast<s32>(GetListenerAcousticSetting()), -1, volume, pitch);
}

void ShakeCamera(const EffectDef* d, const Vector4& at) {
  // One axis strength above 0.01 is enough to choose the shake by axes, which uses shake_a for the
  // first and third axis and shake_b for the second. Otherwise the single strength shake_point is
  // used.
  if (d->shake_a > 0.01f || d->shake_b > 0.01f) {
    PushCameraShakeAxes(TheCameraShake(), &at, d->shake_a, d->shake_b, d->shake_a, d->shake_range);
  } else {
    PushCameraShake(TheCameraShake(), &at, d->shake_point, d->shake_range);
  }
}

void SendTriggerMessage(const EffectDef* d, InstanceNodeType0* node) {
  InstanceContext* instance = AgentContext(node);
  TriggerEventCaller* event =
      NewTriggerEvent(static_cast<u16>(d->message), instance, kObjectNodeClasses);
  // When no event could be made, the message is dropped and the rest of the effect stands.
  if (event != nullptr) PostEvent(&event->head, instance);
}

}  // namespace

EffectDef* FUN_00235060(EffectDef* d) {
  // Bits 29 to 31 and 59 to 63 survive the reset, so the flags word must hold a value before this
  // runs; all other bits are set anew.
  constexpr u64 kKept = 0xE0000000ull | 0xF800000000000000ull;
  d->flags = (d->flags & kKept) | 0x4010ull | (0xFFull << fl::kContactKindShift);
  // -1 accepts any surface, just as -1 in the message field means that no message is sent.
  d->surface_filter = -1;
  d->particle_kind = kNone;
  for (u16& slot : d->sound_slots) slot = kNone;
  d->message = -1;
  d->joint = kInstanceItself;
  // With a threshold of 0 the speed and velocity-change triggers cannot fire until a real one is
  // set.
  d->threshold = 0.0f;
  d->period = 0.0f;
  d->jitter = 0.0f;
  d->shake_a = d->shake_b = d->shake_point = d->shake_range = 0.0f;
  d->volume = 1.0f;
  d->pitch_spread = 0.0f;
  d->pitch = 1.0f;
  d->progress = 0.0f;
  d->scale_threshold = 0.0f;
  d->rate = 0.0f;
  return d;
}

void FUN_00236090(const EffectDef* d, const Matrix4x4* descriptor, ChunkData* chunk) {
  const u32 count = Bits(d->flags, fl::kDecalCountShift, 4);
  // A count of 0 still lays one decal, exactly at the descriptor; any other count lays that many,
  // each scattered.
  if (count == 0) {
    AddDecalFromDescriptor(descriptor, chunk);
    return;
  }
  for (u32 i = 0; i < count; ++i) {
    // Each decal starts from the untouched descriptor, so the scatter does not add up from one to
    // the next.
    Matrix4x4 scattered = *descriptor;
    const f32 dx = FUN_0018c880();
    // The value is thrown away, but the draw still advances the random sequence: three draws per
    // decal. Dropping it would change the numbers that follow.
    FUN_0018c880();
    const f32 dz = FUN_0018c880();
    // The rate serves as the scatter's size here: 0.5 with a draw of 0.4 moves the decal by 0.2.
    // Height is left alone.
    scattered.m[12] += d->rate * dx;
    scattered.m[14] += d->rate * dz;
    AddDecalFromDescriptor(&scattered, chunk);
  }
}

// The handle is the slot's live emitter, negative for none, and the caller must store the returned
// one in its place.
s32 FUN_002352b0(const EffectDef* d, TimeClock* clock, InstanceNodeType0* node, s32 handle) {
  InstanceContext* instance = AgentContext(node);
  u32 scratch = 0;
  u32* state = StateWord(node);
  // Without a set the trigger works on a word that starts at 0 on each call, so timers and
  // once-flags are not remembered between steps.
  if (state == nullptr) state = &scratch;
  const bool on_surface = d->surface_filter == -1 || d->surface_filter == node->surface_id;
  // The filter is tested first, so on the wrong surface the trigger is not run and its state word
  // does not move.
  const bool fires = on_surface && Fires(d, clock, node, state);
  const u32 kind = static_cast<u32>(d->flags & fl::kTriggerKind);

  const Ground g = GroundOf(d, node);
  // A copy, because the position may be replaced on the next line. The joint's orientation is kept
  // then.
  Matrix4x4 point = *GetJointWorldMatrix(instance, d->joint);
  if (g.second) SetTranslation(&point, node->water_point);
  // A surface found for the contact kind decides the particle even when the definition names one,
  // and it may answer that there is none.
  const u32 particle = g.surface != nullptr
                           ? GetSurfaceParticle(g.surface, Bits(d->flags, fl::kContactKindShift, 8))
                           : d->particle_kind;

  if (particle == kNone) {
    if (fires && kind == kAnimationTrigger && LaysDecal(g)) {
      AddInstanceDecal(0, instance, &point, OffsetOf(d));
      if (g.surface->kind == kDecalSplashSurface) {
        s32 splash = -1;
        const Vector4 at = Translation(point);
        CreateParticleEmitterAt(&splash, kSplashParticleKind, &at, 1, instance->chunk);
        // Leaves before the sound, shake and message below, which a splash surface therefore does
        // not get. The splash emitter's handle is not kept.
        return handle;
      }
    }
  } else if (kind == kAnimationTrigger) {
    if (fires) {
      if (g.second) {
        FUN_00236090(d, &point, instance->chunk);
      } else if (LaysDecal(g)) {
        AddInstanceDecal(0, instance, &point, OffsetOf(d));
      }
      // The burst's handle is not stored in the slot, and whatever emitter the slot still held is
      // released below, so an animation trigger does not hold one from step to step.
      const s32 once = SpawnInstanceParticles(instance, particle, 1, nullptr);
      if (once >= 0) AttachParticleEmitterRotated(once, &point);
    }
    handle = FreeInstanceParticleEmitter(handle);
  } else {
    // Any other trigger keeps one emitter for as long as it fires: made on the first firing step,
    // moved on each later one, released on the first step without firing. A timer that fires for a
    // single step therefore has its emitter for that step only.
    if (!fires) {
      handle = FreeInstanceParticleEmitter(handle);
    } else if (handle < 0) {
      handle = CreateParticleSetEmitter(GuestAddress(d), static_cast<s32>(particle), 0,
                                        &node->prototype.base);
    }
    // Also passes over an emitter that could not be made, for which the handle is still negative.
    if (handle >= 0) {
      const Matrix4x4 frame = EmissionFrame(d, node, point);
      if ((d->flags & fl::kFollowByPointer) != 0) {
        AttachParticleEmitter(handle, &frame);
      } else {
        AttachParticleEmitterRotated(handle, &frame);
      }
    }
  }
  if (!fires) return handle;

  // Sound and shake are placed at the joint or water point, not at the emitter's frame, so the
  // definition's offset does not move them.
  const Vector4 at = Translation(point);
  PlayEffectSound(d, node, g, at);
  if ((d->flags & fl::kShake) != 0) ShakeCamera(d, at);
  if (d->message != -1) SendTriggerMessage(d, node);
  return handle;
}

void FUN_002403d8(ParticleSet* set, TimeClock* clock, InstanceNodeType0* node) {
  // The set's own count is limited to the slots its arrays have, which keeps the indexing below in
  // bounds.
  const u32 count =
      ParticleSetCount(set) < kParticleSetSlots ? ParticleSetCount(set) : kParticleSetSlots;
  for (u32 i = 0; i < count; ++i) {
    // Must be set before the slot runs, because StateWord finds the trigger's memory through this
    // word; a stale value would make two slots share one state.
    set->current_state = GuestAddress(&set->states[i]);
    if (set->definitions[i] == 0) continue;
    // The returned handle replaces the old one, so a released emitter is forgotten and a new one
    // is found again on the next step.
    set->handles[i] =
        FUN_002352b0(GuestPointer<EffectDef>(set->definitions[i]), clock, node, set->handles[i]);
  }
}

QR_RETAIL_PORT(0x00235060, FUN_00235060);
QR_RETAIL_PORT(0x00236220, FUN_00236220);
QR_RETAIL_PORT(0x002352B0, FUN_002352b0);
QR_RETAIL_PORT(0x00236090, FUN_00236090);
QR_RETAIL_PORT(0x002403D8, FUN_002403d8);
