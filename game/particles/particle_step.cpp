// The per-frame particle step: the particle clock, collision spheres, block top-ups, generation,
// the emitters' on/off timing and the turn of the emitter wheel, the block events, and the two
// draw passes through the host.
#include "game/core/math/matrix.h"
#include "game/core/math/random.h"
#include "game/graphics/material_data.h"
#include "game/loading/chunk_data.h"
#include "game/particles/particles.h"
#include "game/platform/float.h"
#include "game/platform/platform.h"
#include "game/platform/ports.h"

namespace {

// Looks the wheel index up afresh, so the sphere, top-up, generation and timing walks of a frame
// share one bucket, and RescheduleParticleEmitters must come after them because it turns the
// wheel.
EmitterRuntime** CurrentBucket() {
  return EmitterWheelBucket(qr::guest::ParticleEmitterWheelIndex());
}

s32 EmitterRandom() { return FUN_002c6b58(nullptr); }

// Links e in at the head, overwriting both of its links, so e has to be off its old bucket first.
// The modulo wraps b + 1 from bucket 31 to bucket 0; b must not be negative.
void PushOnBucket(EmitterRuntime* e, s32 b) {
  EmitterRuntime** bucket = EmitterWheelBucket(b % kParticleWheelSlots);
  if (*bucket != nullptr) (*bucket)->wheel_prev = e;
  e->wheel_next = *bucket;
  e->wheel_prev = nullptr;
  *bucket = e;
}

// Step 3 of GenerateParticles: the emitter's camera distance of this frame.
f32 EmitterDistance(ParticleDrawContext* context, EmitterRuntime* e) {
  ChunkData* chunk = e->owner_chunk;
  // Stands for "not in view": it fails a non-zero far_distance below it, but an emitter with
  // far_distance 0 still counts as in range and goes on emitting while its chunk is not drawn.
  f32 d = 10000000.0f;
  if (chunk != nullptr && static_cast<s32>(chunk->drawing_stamp) == context->frame) {
    const s32 view = ChunkParticleView(context, chunk);
    if (view != -1) d = Platform::Math::ViewDistance(view, e->position);
  }
  e->view_distance = d;
  return d;
}

// Steps 4 and 5: true when the emitter goes on to its blocks and generation this frame.
bool EmitsThisFrame(EmitterRuntime* e, const ParticleSystem* s, f32 d) {
  bool stays = e->active != 0;
  // Both limits belong to the range: with near 50 and far 200, a distance of 200 stays active and
  // 200.5 switches the emitter off.
  if (stays && (d < s->near_distance || (s->far_distance > 0.0f && s->far_distance < d))) {
    e->active = 0;
    stays = false;
  }
  if (e->mode == 2) {
    e->active = 1;
    return true;
  }
  if (e->mode != 0 && stays) return true;
  if (e->mode == 0) e->active = 0;
  if (d >= s->near_distance && (s->far_distance == 0.0f || d <= s->far_distance)) {
    e->active = 1;
    return false;
  }
  // Out of range, the wanted counts drop to 0 before the block call, which then works towards an
  // empty emitter. A zero blocks_wanted also makes GenerateParticles work the counts out again
  // when the emitter comes back.
  if (e->blocks_wanted != 0) e->blocks_wanted = e->particles_wanted = 0;
  if (e->block_count != 0) {
    AllocParticleEmitterBlocks(e);
  } else {
    e->capacity = 0;
  }
  return false;
}

void CallGenerator(EmitterRuntime* e, ParticleSystem* s) {
  // An emitter without a generator still counts in GenerateParticles' result; just the call is
  // left out.
  if (e->generator_fn == 0) return;
  reinterpret_cast<void (*)(EmitterRuntime*, ParticleSystem*)>(
      static_cast<uintptr_t>(e->generator_fn))(e, s);
}

}  // namespace

// Gives a chunk its view on first use in a frame and hands the same one to later callers, so
// generation and both draw passes share it. A result of -1 means no view, and callers must test
// for it.
s32 ChunkParticleView(ParticleDrawContext* context, ChunkData* chunk) {
  if (chunk->particle_view < 0) {
    // A 19th view of a frame is not kept: the chunk stays without one (distance 10,000,000).
    if (context->view_count >= kMostParticleViews) return -1;
    // Remembered so that UpdateAndDrawParticles can set particle_view back to -1; a chunk left out
    // of this list would carry a stale view into the next frame.
    context->chunks[context->view_count] = chunk;
    chunk->particle_view =
        Platform::Graphics::LoadParticleView(&chunk->matrix, context->view_count);
    ++context->view_count;
  }
  return chunk->particle_view;
}

// Returns how many emitters reached their generator step, not how many particles were made. The
// caller uses it to tell whether the particle clock is still needed.
s32 GenerateParticles(ParticleDrawContext* context) {
  s32 count = 0;
  EmitterRuntime* next = nullptr;
  for (EmitterRuntime* e = *CurrentBucket(); e != nullptr; e = next) {
    // Taken first in these bucket walks because the body may change the emitter's links.
    next = e->wheel_next;
    if (e->wheel_delay != 0) continue;
    ParticleSystem* s = ParticleSystemAt(e->system);
    if (s == nullptr) continue;
    const f32 d = EmitterDistance(context, e);
    if (!EmitsThisFrame(e, s, d)) continue;
    // Zero means the counts have not been worked out since the emitter was last out of range. If
    // the blocks it holds already match, capacity is simply brought up to date without an
    // allocation.
    if (e->blocks_wanted == 0) {
      WantedParticleBlocks(s, &e->blocks_wanted, &e->particles_wanted);
      if (e->blocks_wanted == e->block_count) {
        e->capacity = e->particles_wanted;
      } else {
        AllocParticleEmitterBlocks(e);
      }
    }
    if (e->block_count <= 0) continue;
    const s32 n = s->emit_rate;
    if (n > 0) {
      ++count;
      // A frame makes at most what the emitter's ring holds: a call past it would only write over
      // a particle the same frame made, and the rate is the data's (up to 32,767 calls a frame).
      const s32 calls = e->capacity > 0 && n > e->capacity ? e->capacity : n;
      // At a rate of 50 and a capacity of 12 this makes 12 calls.
      for (s32 k = 0; k < calls; ++k) CallGenerator(e, s);
    } else if (n < 0 && qr::guest::ParticleFrameCounter() % -n == 0) {
      ++count;
      CallGenerator(e, s);
    }
  }
  return count;
}

// Lines an emitter up with the shared frame counter, so emitters with the same period and phase
// switch on together. Random on or off times have no common cycle, so those emitters are simply
// made due at once.
void SetParticleEmitterTiming(s32 slot, s32 phase) {
  if (slot < 0 || slot >= kParticleEmitters) return;
  EmitterRuntime* e = EmitterAt(slot);
  const ParticleSystem* s = ParticleSystemAt(e->system);
  if (s == nullptr) return;
  if (s->on_frames_random != 0 || s->off_frames_random != 0) {
    e->wheel_delay = 0;
    return;
  }
  if (s->generator == 7) {
    e->gen_value_a = static_cast<s16>(FloatToInt(s->velocity[1] * static_cast<f32>(phase)));
    e->gen_value_b = static_cast<s16>(FloatToInt(s->velocity[2] * static_cast<f32>(phase)));
  }
  const s32 period = s->off_frames + s->on_frames;
  // No cycle at all: due at once.
  const s32 m = period != 0 ? qr::guest::ParticleFrameCounter() % period : phase;
  // With period 60, phase 10 and the counter at 140, m is 20 and the delay 50: frame 190 is again
  // 10 into the period.
  e->wheel_delay = m == phase ? 0 : static_cast<s16>(period + phase - m);
  e->on_counter = s->on_frames;
}

// Runs after generation and sets how long each due emitter waits. RescheduleParticleEmitters then
// turns that wait into a bucket, so wheel_delay has to be written before it runs.
void UpdateParticleEmitterTiming() {
  EmitterRuntime* next = nullptr;
  for (EmitterRuntime* e = *CurrentBucket(); e != nullptr; e = next) {
    next = e->wheel_next;
    if (e->wheel_delay != 0) continue;
    const ParticleSystem* s = ParticleSystemAt(e->system);
    if (s == nullptr) continue;
    --e->on_counter;
    s32 m = 1;
    // An inactive emitter is looked at again after about 50 frames to save work, spread by the
    // random part. One with a fixed off time keeps the step of 1, since longer steps would put it
    // out of phase with the frame counter.
    if (e->active == 0 && !(s->off_frames != 0 && s->off_frames_random == 0))
      m = 50 + EmitterRandom() % 8;
    e->wheel_delay = static_cast<s16>(m);
    if (e->on_counter != 0) continue;
    // With 10 on-frames and 20 off-frames, an active emitter's last on-frame gives 1 + 20 = 21, so
    // 20 frames pass in silence and the cycle stays 30 long. A random part of n adds 1 to n frames
    // for a non-negative random value.
    s32 delay = m + s->off_frames;
    if (s->off_frames_random != 0) delay += EmitterRandom() % s->off_frames_random + 1;
    e->wheel_delay = static_cast<s16>(delay);
    s32 on = s->on_frames;
    if (s->on_frames_random != 0) on += EmitterRandom() % s->on_frames_random + 1;
    e->on_counter = static_cast<s16>(on);
    // Tests for 0 before counting down, because 0 means unlimited; the count that reaches 0 ends
    // the last on-phase.
    if (e->cycles_left != 0 && --e->cycles_left == 0) {
      s32 word = EmitterSlotOf(e);
      FreeParticleEmitterBlocks(&word);
      // Replaces the off-time delay. At 33 the emitter stays in this bucket for a full turn with 1
      // step left, then moves to the next bucket.
      e->wheel_delay = 33;
    }
  }
}

// Moves the current bucket's emitters to where they fall due, then turns the wheel one step. A
// wait under 32 is held by the bucket itself; longer waits stay put and lose 32 per turn.
void RescheduleParticleEmitters() {
  const s32 b = qr::guest::ParticleEmitterWheelIndex();
  EmitterRuntime** bucket = EmitterWheelBucket(b);
  EmitterRuntime* next = nullptr;
  for (EmitterRuntime* e = *bucket; e != nullptr; e = next) {
    next = e->wheel_next;
    const ParticleSystem* s = ParticleSystemAt(e->system);
    // Emitters with collision spheres travel along with the wheel, so
    // UpdateParticleCollisionSpheres meets them on each step and can age their spheres. Their
    // wheel_delay therefore counts single frames instead of turns.
    if (s != nullptr && s->sphere_count != 0) {
      UnlinkParticleEmitter(e, bucket);
      PushOnBucket(e, b + 1);
      --e->wheel_delay;
      continue;
    }
    const s32 d = e->wheel_delay;
    if (d >= 32) {
      e->wheel_delay = static_cast<s16>(d - 32);
      continue;
    }
    UnlinkParticleEmitter(e, bucket);
    // From bucket 30 a wait of 5 leads to bucket 3, which the wheel reaches in 5 steps. Adding the
    // slot count keeps the index in 0..31 even for a negative delay.
    PushOnBucket(e, ((b + d) % kParticleWheelSlots + kParticleWheelSlots) % kParticleWheelSlots);
    e->wheel_delay = 0;
  }
  qr::guest::ParticleEmitterWheelIndex() = (b + 1) % kParticleWheelSlots;
}

namespace {

// The pass's render kinds: pass 2 has its own list, every other pass the pass-0 list.
const s32* PassKinds(s32 pass, s32* count) {
  if (pass == 2) {
    *count = qr::guest::ParticlePass2Count();
    if (*count > static_cast<s32>(qr::guest::kParticlePass2KindsCount))
      *count = qr::guest::kParticlePass2KindsCount;
    return qr::guest::ParticlePass2Kinds();
  }
  *count = qr::guest::ParticlePass0Count();
  if (*count > static_cast<s32>(qr::guest::kParticlePass0KindsCount))
    *count = qr::guest::kParticlePass0KindsCount;
  return qr::guest::ParticlePass0Kinds();
}

Material* KindMaterial(s32 page, s32 kind) {
  // Kinds 0 to 3 have a material on a page; others get null. Page 1 with kind 2 reads at 28 + 12 +
  // 8 = 48 bytes.
  if (page < 0 || page > kMostParticlePage || kind < 0 || kind > 3) return nullptr;
  return GuestPointer<Material>(
      *reinterpret_cast<const u32*>(qr::guest::ParticlePages() + 28 * page + 12 + 4 * kind));
}

// Draws one record if its system is of this kind, its chunk is drawn this frame and it lies near
// enough. While the emitter is attached its live values are used; a detached record falls back on
// its own copies.
void DrawRecord(ParticleDrawContext* context, ParticleDrawRecord* r, s32 kind) {
  ParticleSystem* s = r->system;
  if (r->first_block == nullptr || s == nullptr || s->render_table == 0 || s->render_kind != kind)
    return;
  const EmitterRuntime* owner = r->owner;
  const Matrix4x4* matrix = owner != nullptr ? &owner->frame : &r->frame;
  const f32* position = owner != nullptr ? owner->position : r->position;
  ChunkData* chunk = owner != nullptr ? owner->owner_chunk : r->owner_chunk;
  const u8 frozen = owner != nullptr ? owner->frozen : r->frozen;
  const s32 page = owner != nullptr ? s->page : r->page;
  if (chunk == nullptr || static_cast<s32>(chunk->drawing_stamp) != context->frame) return;
  const s32 view = ChunkParticleView(context, chunk);
  if (view == -1) return;
  Matrix4x4 block_matrix;
  f32 distance = 0.0f;
  // A true answer means the block is not to be drawn; otherwise the matrix and distance are filled
  // in.
  if (Platform::Math::ParticleBlockView(view, frozen != 0, s->extent, matrix, position,
                                        s->draw_scale, &block_matrix, &distance)) {
    return;
  }
  // Written as a negated "less than" so that a NaN distance is rejected too; a distance equal to
  // draw_distance is not drawn either.
  if (!(distance < s->draw_distance)) return;
  u8* table = GuestPointer<u8>(s->render_table);
  if (kind == kDistortionKind) {
    Platform::Graphics::DrawDistortionBlock(
        r->first_block, table, &block_matrix,
        reinterpret_cast<Material*>(qr::guest::DistortionMaterial()), qr::guest::ParticleTime(),
        s->distortion_a, s->distortion_b);
  } else {
    Platform::Graphics::DrawParticleBlock(r->first_block, table, &block_matrix,
                                          KindMaterial(page, kind), qr::guest::ParticleTime());
  }
}

}  // namespace

// Walks the list once per render kind, which groups the drawing by kind. The result counts visits,
// including records DrawRecord turns down: 3 kinds over 10 records give 30.
s32 DrawParticleList(s32 pass, ParticleDrawContext* context) {
  if (qr::guest::ParticlesEnabled() == 0 || qr::guest::ParticleSystemsReady() == 0) return 0;
  if (pass < 0 || pass > kMostDrawList) return 0;
  s32 count = 0;
  const s32* kinds = PassKinds(pass, &count);
  if (count < 1) return 0;
  s32 walked = 0;
  const s32 records = ParticleBlockRecordCount();
  for (s32 k = 0; k < count; ++k) {
    // A list longer than the records there are is a broken list: stop there.
    s32 guard = 0;
    for (ParticleDrawRecord* r = *DrawListHead(pass); r != nullptr && guard <= records;
         r = r->list_next, ++guard) {
      ++walked;
      DrawRecord(context, r, kinds[k]);
    }
  }
  return walked;
}

// Runs one frame in a fixed order: clock, spheres, block top-up, generation, timing, wheel,
// events, drawing. The sphere list is emptied first, so after a paused frame
// TestParticleCollisionSpheres finds nothing.
void UpdateAndDrawParticles(bool paused, f32 frame_time) {
  qr::guest::ParticleSphereEmitterCount() = 0;
  Platform::Graphics::UseHelperPrograms(2, false);
  qr::guest::ParticleFrameDelta() = frame_time;
  ParticleDrawContext context;
  context.view_count = 0;
  context.frame = static_cast<s32>(qr::guest::FrameCounter());
  if (qr::guest::ParticleSystemsReady() == 0) return;
  s32 generated = 0;
  if (paused) {
    // Stands in for a generated emitter, so that a pause with empty draw lists does not reset the
    // clock below.
    generated = 1;
  } else if (qr::guest::ParticlesEnabled() != 0) {
    qr::guest::ParticleTime() = qr::guest::ParticleTime() + frame_time;
    ++qr::guest::ParticleFrameCounter();
    UpdateParticleCollisionSpheres();
    EmitterRuntime* next = nullptr;
    for (EmitterRuntime* e = *CurrentBucket(); e != nullptr; e = next) {
      next = e->wheel_next;
      // Comes before generation, so the generators work with the blocks this call leaves.
      if (e->particles_wanted != e->capacity) AllocParticleEmitterBlocks(e);
    }
    generated = GenerateParticles(&context);
    UpdateParticleEmitterTiming();
    RescheduleParticleEmitters();
    ProcessParticleBlockEvents();
  }
  const s32 walked0 = DrawParticleList(0, &context);
  const s32 walked2 = DrawParticleList(2, &context);
  // Births are stored on this clock, so it may restart just when nothing was generated and neither
  // pass walked a record. Restarting keeps the float small, where adding a frame time is still
  // precise.
  if (walked0 + generated + walked2 == 0) qr::guest::ParticleTime() = 0.0f;
  for (s32 v = 0; v < context.view_count; ++v) context.chunks[v]->particle_view = -1;
}

// Registers the bucket's sphere emitters for this frame's tests, ages their spheres and launches
// new ones. Registration and ageing go on while an emitter is waiting or inactive, so spheres in
// flight finish their life.
void UpdateParticleCollisionSpheres() {
  EmitterRuntime* next = nullptr;
  for (EmitterRuntime* e = *CurrentBucket(); e != nullptr; e = next) {
    next = e->wheel_next;
    ParticleSystem* s = ParticleSystemAt(e->system);
    if (s == nullptr || s->sphere_count == 0) continue;
    s32& n = qr::guest::ParticleSphereEmitterCount();
    // Registrations past the lists' 128 entries are not kept.
    if (n < static_cast<s32>(qr::guest::kParticleSphereSystemsCount)) {
      qr::guest::ParticleSphereSystems()[n] = GuestAddress(s);
      qr::guest::ParticleSphereEmitters()[n] = GuestAddress(e);
      ++n;
    }
    const u32 count =
        s->sphere_count <= kMostCollisionSpheres ? s->sphere_count : kMostCollisionSpheres;
    for (u32 k = 0; k < count; ++k) {
      f32& age = e->spheres[k][3];
      if (age == -1.0f) continue;
      age = age + qr::guest::ParticleFrameDelta();
      if (age > s->lifetime) age = -1.0f;
    }
    --e->sphere_countdown;
    if (e->wheel_delay != 0 || e->sphere_countdown > 0 || e->active == 0) continue;
    // An index outside the system's sphere count restarts at slot 0; count is at least 1 here,
    // which the division below also relies on.
    const s32 k =
        e->next_sphere >= 0 && static_cast<u32>(e->next_sphere) < count ? e->next_sphere : 0;
    // The launch velocity is speed along the emitter's own y axis, turned by its orientation. It
    // is stored once, so turning the emitter's orientation later does not bend spheres in flight.
    Vector4 v = {0.0f, s->speed, 0.0f, 0.0f};
    TransformVector(&v, &v, &e->orientation);
    e->spheres[k][0] = v.x;
    e->spheres[k][1] = v.y;
    e->spheres[k][2] = v.z;
    e->spheres[k][3] = 0.0f;
    e->next_sphere = static_cast<s16>(static_cast<u32>(k + 1) >= count ? 0 : k + 1);
    // Spreads the launches over one lifetime at 60 frames a second: 2 seconds and 4 spheres give
    // 30 frames, so a slot comes round again after about 120.
    e->sphere_countdown =
        static_cast<s16>(FloatToInt(s->lifetime * 60.0f / static_cast<f32>(count)));
  }
}

namespace {

// The sphere's radius at age fraction t on its curve; false when no segment holds t.
bool SphereRadius(const ParticleSystem* s, f32 t, f32* r) {
  // Eight keys make seven segments, and the first that holds t wins. Between keys (0, 1) and (0.5,
  // 3), t = 0.25 gives radius 2.
  for (u32 k = 0; k < 7; ++k) {
    const f32 t0 = s->sphere_radii[k][0], t1 = s->sphere_radii[k + 1][0];
    if (t0 <= t && t <= t1) {
      const f32 r0 = s->sphere_radii[k][1], r1 = s->sphere_radii[k + 1][1];
      *r = r0 + (t - t0) / (t1 - t0) * (r1 - r0);
      return true;
    }
  }
  return false;
}

}  // namespace

// Returns the index of the first registered emitter with a sphere overlapping the point's radius,
// or -1. The index refers to this frame's lists and loses its meaning when UpdateAndDrawParticles
// empties them.
s32 TestParticleCollisionSpheres(const f32* point, f32 radius, f32 vertical_scale) {
  for (s32 i = 0; i < qr::guest::ParticleSphereEmitterCount(); ++i) {
    if (i >= static_cast<s32>(qr::guest::kParticleSphereSystemsCount)) break;
    const ParticleSystem* s = GuestPointer<ParticleSystem>(qr::guest::ParticleSphereSystems()[i]);
    const EmitterRuntime* e = GuestPointer<EmitterRuntime>(qr::guest::ParticleSphereEmitters()[i]);
    const u32 count =
        s->sphere_count <= kMostCollisionSpheres ? s->sphere_count : kMostCollisionSpheres;
    for (u32 k = 0; k < count; ++k) {
      const f32 a = e->spheres[k][3];
      if (a == -1.0f) continue;
      Vector4 v = {e->spheres[k][0], e->spheres[k][1], e->spheres[k][2], 0.0f};
      TransformVector(&v, &v, &e->frame);
      const f32 cx = a * v.x + e->position[0];
      const f32 cz = a * v.z + e->position[2];
      // Positions are computed from age instead of being stepped. Gravity acts on y after the
      // rotation and is multiplied by the full age squared, with no half.
      const f32 cy = e->position[1] + (a * v.y + a * a * s->gravity);
      f32 r = 0.0f;
      if (!SphereRadius(s, a / s->lifetime, &r) || r <= 0.0f) continue;
      f32 dy = point[1] - cy;
      // Treats the tested body as radius / vertical_scale tall. With r 1, radius 2 and scale 2,
      // contact straight above is at 1 + 1 = 2, which this stretches to 3, the r + radius compared
      // below.
      if (1.0f / vertical_scale != 1.0f) dy = dy * (r + radius) / (radius / vertical_scale + r);
      const f32 dx = point[0] - cx, dz = point[2] - cz;
      // Compares squares to avoid a root; exact touching is not a hit.
      if (dz * dz + (dx * dx + dy * dy) < (r + radius) * (r + radius)) return i;
    }
  }
  return -1;
}

s32 TestParticleCollisionSpheresUnscaled(const f32* point, f32 radius) {
  return TestParticleCollisionSpheres(point, radius, 1.0f);
}
QR_RETAIL_PORT(0x001BA148, TestParticleCollisionSpheresUnscaled);
