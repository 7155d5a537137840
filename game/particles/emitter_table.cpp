// The emitter table: 384 EmitterRuntime records with a free-slot stack and a 32-bucket timing
// wheel; creating emitters for placements, scripts and agents, attaching them to transforms,
// releasing them, unloading a level slot's systems and the chunk-change sweep.
#include "game/core/math/matrix.h"
#include "game/core/math/rotation.h"
#include "game/loading/chunk_data.h"
#include "game/particles/particle_emitters.h"
#include "game/particles/particles.h"
#include "game/platform/float.h"
#include "game/platform/ports.h"

namespace {

const Matrix4x4* BaseMatrix() {
  return reinterpret_cast<const Matrix4x4*>(qr::guest::RetailMatrix());
}

ChunkData* CurrentChunk() { return GuestPointer<ChunkData>(qr::guest::DrawnChunk()); }

// The emitter of a caller's slot number, null for -1 or a number outside the table.
EmitterRuntime* EmitterOfSlot(s32 slot) {
  return slot >= 0 && slot < kParticleEmitters ? EmitterAt(slot) : nullptr;
}

// Takes a free slot into the word (-1 when the table is full).
void TakeSlot(s32* slot_word) { *slot_word = AllocParticleEmitterSlot(); }

// Pushes at the head, where a null wheel_prev is what marks the first entry for
// UnlinkParticleEmitter. The emitter must not be on a list already, or its old neighbours would
// keep pointing at it.
void PushOnWheel(EmitterRuntime* e, EmitterRuntime** bucket) {
  EmitterRuntime* head = *bucket;
  if (head != nullptr) head->wheel_prev = e;
  e->wheel_next = head;
  e->wheel_prev = nullptr;
  *bucket = e;
}

void UnlinkIfListed(EmitterRuntime* e) {
  EmitterRuntime** bucket = FindParticleEmitterWheelBucket(e);
  if (bucket != nullptr) UnlinkParticleEmitter(e, bucket);
}

// Drops the system's references to a slot being released, so that the next emitter to get the
// number is not taken for the shared one.
void ClearSharedEmitter(ParticleSystem* s, s32 slot) {
  if (s == nullptr) return;
  for (s16& shared : s->shared_emitters) {
    if (shared == slot) shared = -1;
  }
}

}  // namespace

s32 AllocParticleEmitterSlot() {
  s32& used = qr::guest::ParticleEmitterSlotsUsed();
  if (used >= kParticleEmitters) return -1;
  // The array is a stack: entries from the used count upward are free and those below it are
  // stale. With 10 used, free[10] is handed out and the count becomes 11.
  const s32 slot = qr::guest::ParticleEmitterFreeSlots()[used];
  if (slot < 0 || slot >= kParticleEmitters) return -1;
  ++used;
  EmitterRuntime* e = EmitterAt(slot);
  memset(e->blocks, 0, sizeof e->blocks);
  e->state = -1;
  e->mode = 1;
  e->listed = 1;
  e->owner_chunk = nullptr;
  e->block_count = e->capacity = e->block_tally = e->next_particle = 0;
  e->blocks_wanted = e->particles_wanted = 0;
  return slot;
}

// ReleaseParticleEmitter asks this to recognise a slot given back earlier. The i >= 0 test keeps a
// negative used count from reading before the array.
bool ParticleEmitterSlotFree(s32 slot) {
  const s16* free = qr::guest::ParticleEmitterFreeSlots();
  for (s32 i = qr::guest::ParticleEmitterSlotsUsed(); i < kParticleEmitters; ++i) {
    if (i >= 0 && free[i] == slot) return true;
  }
  return false;
}

// The slot word is input and output: -1 asks for a new slot, while a number within the table sets
// up that emitter again in place, keeping its blocks. The word stays -1 when the table is full.
void CreateParticleEmitter(s32* slot_word, u32 system, ChunkData* owner, f32 x, f32 y, f32 z) {
  const s32 system_index = static_cast<s32>(system);
  if (system_index == -1) return;
  ParticleSystem* sys = ParticleSystemAt(system_index);
  // A system outside the table, or one the reader marked unusable, makes nothing.
  if (system_index < 0 || system_index >= kParticleSystemSlots ||
      (sys != nullptr && sys->unusable != 0))
    return;
  const bool recreate = *slot_word != -1;
  if (!recreate) TakeSlot(slot_word);
  EmitterRuntime* e = EmitterOfSlot(*slot_word);
  if (e == nullptr || sys == nullptr) return;
  e->frozen = 0;
  e->active = 0;
  e->system = static_cast<s16>(system_index);
  SetParticleEmitterTiming(*slot_word, sys->start_frame);
  e->on_counter = sys->on_frames;
  e->generator_fn = qr::guest::ParticleGeneratorTable()[sys->generator];
  e->gen_code_fn = qr::guest::ParticleGenCodeTable()[sys->gen_code];
  e->next_sphere = 0;
  e->sphere_countdown = 1;
  e->gen_value_a = e->gen_value_b = 0;
  e->cycles_left = 0;
  for (u32 k = 0; k < sys->sphere_count; ++k) e->spheres[k][3] = -1.0f;
  e->view_distance = 999999.0f;
  e->owner_chunk = owner;
  e->state = -1;
  e->birth_time = qr::guest::ParticleTime();
  e->position[0] = x;
  e->position[1] = y;
  e->position[2] = z;
  memset(e->spawn_offset, 0, 24);
  e->orientation = *BaseMatrix();
  e->frame = *BaseMatrix();
  e->placed_a = e->wall_angle = 0;
  // Contact height 0 and bounce 0.9 are the defaults that QueueBounce passes on until a placement
  // replaces them.
  e->placed_b = 0.0f;
  e->placed_c = 0.9f;
  // A reused slot may still hang on a wheel list; pushing it again without unlinking would tangle
  // the lists.
  if (recreate) UnlinkIfListed(e);
  PushOnWheel(e, EmitterWheelBucket(qr::guest::ParticleEmitterWheelIndex()));
}

void CreateParticleEmitterAt(s32* slot_word, u32 system, const Vector4* position, u32 cycles,
                             ChunkData* owner) {
  if (owner == nullptr) owner = CurrentChunk();
  CreateParticleEmitter(slot_word, system, owner, position->x, position->y, position->z);
  EmitterRuntime* e = EmitterOfSlot(*slot_word);
  if (e == nullptr) return;
  e->wheel_delay = 0;
  e->cycles_left = static_cast<s32>(cycles);
  e->active = 1;
}

// Walks the instance records and makes an emitter for those of this level slot still marked
// kInstanceNotMade. Records already made are passed over, so a repeated call only picks up what is
// still waiting.
void CreateLoadedParticleEmitters(s32 level_slot) {
  if (level_slot < 0 || level_slot >= kParticleLevelSlots) return;
  ChunkData* chunk = GuestPointer<ChunkData>(qr::guest::ParticleLevelChunk()[level_slot]);
  if (qr::guest::ParticleLevelSlotUsed()[level_slot] == 0 || chunk == nullptr) return;
  for (s32 k = 0; k < kParticleInstanceRecords; ++k) {
    ParticleInstance* p = ParticleInstanceAt(k);
    if (p->level_slot != level_slot || p->emitter_index != kInstanceNotMade) continue;
    // The create call must see -1 here, since any other value would be read as a slot to set up
    // again.
    p->emitter_index = -1;
    p->system_index = GetLoadedParticleIndexByName(p->system_name, level_slot);
    CreateParticleEmitter(&p->emitter_index, static_cast<u32>(p->system_index), chunk,
                          p->position[0], p->position[1], p->position[2]);
    EmitterRuntime* e = EmitterOfSlot(p->emitter_index);
    // Releasing leaves system at 0 and a create that stops early does not set it, so 0 here means
    // that no usable system was attached.
    if (e == nullptr || e->system == 0) {
      // Retried by a later call; a slot taken for an empty system entry goes back.
      if (e != nullptr) ReleaseParticleEmitter(&p->emitter_index);
      p->emitter_index = kInstanceNotMade;
      continue;
    }
    e->frame = *BaseMatrix();
    MatrixRotateZ(&e->frame, p->first_turn_z);
    MatrixRotateY(&e->frame, p->first_turn_y);
    e->orientation = *BaseMatrix();
    MatrixRotateZ(&e->orientation, p->second_turn_z);
    MatrixRotateY(&e->orientation, p->second_turn_y);
    MatrixRotateX(&e->orientation, p->second_turn_x);
    SetParticleEmitterTiming(p->emitter_index, p->start_frame);
    e->state = kLevelOwnedEmitter;
    memcpy(&e->placed_a, &p->instance_d, 4);
    e->placed_b = p->instance_f;
    e->placed_c = p->instance_g;
    ChunkData* owner = GuestPointer<ChunkData>(qr::guest::ParticleLevelChunk()[p->level_slot]);
    e->owner_chunk = owner != nullptr ? owner : CurrentChunk();
  }
  qr::guest::ParticleLevelEmittersMade()[level_slot] = 1;
}

void ReleaseParticleEmitter(s32* slot_word) {
  const s32 slot = *slot_word;
  if (slot == -1) return;
  EmitterRuntime* e = EmitterOfSlot(slot);
  // A word can outlive its slot, for instance when UnloadParticleSection released the emitter
  // through a copy. Without this test the count would drop twice and the number would sit on the
  // free stack twice, to be handed to two emitters.
  if (e == nullptr || ParticleEmitterSlotFree(slot)) {
    *slot_word = -1;
    return;
  }
  // Comes before system is zeroed below, because the block kind and the draw list are both looked
  // up through it.
  DiscardParticleEmitterBlocks(slot_word);
  UnlinkIfListed(e);
  ClearSharedEmitter(ParticleSystemAt(e->system), slot);
  s32& used = qr::guest::ParticleEmitterSlotsUsed();
  --used;
  e->system = 0;
  e->state = -1;
  // The slot lands at the new top of the stack, so it is the next one handed out: with 11 used,
  // the count drops to 10 and the number goes into free[10].
  qr::guest::ParticleEmitterFreeSlots()[used] = static_cast<s16>(slot);
  *slot_word = -1;
}

namespace {

// Cancels the block's queued events and queues its end on the host four wheel steps on.
void QueueBlockEnd(u8* block, bool twelve) {
  // Older events, such as a bounce, could otherwise still reach the block after its end.
  CancelBlockEvents(block);
  ParticleEventNode* node = TakeParticleEventNode();
  if (node == nullptr) return;  // no free node: the block stays out of its pool
  node->block = block;
  node->delay = 0;
  node->kind = twelve ? kEndBlock12 : kEndBlock32;
  node->emitter = 0;
  // The index wraps round the wheel: from slot 30 the end goes to (30 + 4) % 32 = 2.
  const s32 slot = (qr::guest::ParticleEventWheelIndex() + 4) % kParticleWheelSlots;
  AppendParticleEvent(node, EventWheelSlot(slot));
}

}  // namespace

void DiscardParticleEmitterBlocks(s32* slot_word) {
  EmitterRuntime* e = EmitterOfSlot(*slot_word);
  if (e == nullptr || e->block_count == 0) return;
  ParticleSystem* sys = ParticleSystemAt(e->system);
  const bool twelve = sys != nullptr && sys->render_kind == kDistortionKind;
  const s32 count = e->block_count <= kMostEmitterBlocks ? e->block_count : kMostEmitterBlocks;
  for (s32 b = 0; b < count; ++b) {
    if (e->blocks[b] != nullptr) QueueBlockEnd(e->blocks[b], twelve);
  }
  const s32 records = ParticleBlockRecordCount();
  for (s32 k = 0; k < records; ++k) {
    ParticleDrawRecord* r = DrawRecordAt(k);
    // Draw records are matched by the emitter's first block, whose pointer is still in blocks[0]
    // at this point. The null test keeps empty records from matching an emitter with no first
    // block.
    if (r->first_block == nullptr || r->first_block != e->blocks[0]) continue;
    if (e->listed != 0 && sys != nullptr) UnlinkDrawRecord(r, sys->draw_list);
    r->first_block = nullptr;
    r->system = nullptr;
  }
  // With both at zero SlotParticle refuses every slot, so a generator called afterwards makes
  // nothing, although the old pointers remain in blocks.
  e->capacity = 0;
  e->block_count = 0;
}

void FreeDetachedParticleRecords(ParticleSystem* system) {
  if (system == nullptr) return;
  const s32 records = ParticleBlockRecordCount();
  for (s32 k = 0; k < records; ++k) {
    ParticleDrawRecord* r = DrawRecordAt(k);
    // Only records that have no owner but still point at this system qualify; they must go before
    // the system's table entry is cleared.
    if (r->owner != nullptr || r->system != system) continue;
    if (r->first_block != nullptr)
      QueueBlockEnd(r->first_block, system->render_kind == kDistortionKind);
    UnlinkDrawRecord(r, system->draw_list);
    r->first_block = nullptr;
    r->system = nullptr;
  }
}

void SetParticleEmitterOwner(s32 slot, ChunkData* chunk) {
  EmitterRuntime* e = EmitterOfSlot(slot);
  if (e == nullptr) return;
  e->owner_chunk = chunk != nullptr ? chunk : CurrentChunk();
  e->state = kLevelOwnedEmitter;
}
QR_RETAIL_PORT(0x001B9F40, SetParticleEmitterOwner);

void SetParticleEmitterFrame(s32 slot, const Matrix4x4* matrix) {
  EmitterRuntime* e = EmitterOfSlot(slot);
  if (e == nullptr) return;
  e->frame = *matrix;
  // Elements 12 to 14 hold the translation. It moves into position, leaving the frame with the
  // turn alone.
  memcpy(e->position, &matrix->m[12], 12);
  e->frame.m[12] = e->frame.m[13] = e->frame.m[14] = 0.0f;
}
QR_RETAIL_PORT(0x001B9E48, SetParticleEmitterFrame);

void SetParticleEmitterOrientation(s32 slot, const Matrix4x4* matrix) {
  EmitterRuntime* e = EmitterOfSlot(slot);
  if (e == nullptr) return;
  e->orientation = *matrix;
  // A frozen emitter keeps the translation, matching FreezeParticleEmitter, while an ordinary one
  // holds its place in position only.
  if (e->frozen == 0) e->orientation.m[12] = e->orientation.m[13] = e->orientation.m[14] = 0.0f;
  memcpy(e->position, &matrix->m[12], 12);
}
QR_RETAIL_PORT(0x001B9EC0, SetParticleEmitterOrientation);

void FreezeParticleEmitter(s32 slot) {
  EmitterRuntime* e = EmitterOfSlot(slot);
  if (e == nullptr) return;  // callers pass slots they hold; -1 would reach outside the table
  e->frozen = 1;
  // With the position inside the orientation, the points that BoxShape and RadialStart transform
  // come out at the emitter's place at birth.
  memcpy(&e->orientation.m[12], e->position, 12);
}

EmitterRuntime** FindParticleEmitterWheelBucket(EmitterRuntime* emitter) {
  for (s32 b = 0; b < kParticleWheelSlots; ++b) {
    EmitterRuntime** bucket = EmitterWheelBucket(b);
    for (EmitterRuntime* e = *bucket; e != nullptr; e = e->wheel_next) {
      if (e == emitter) return bucket;
    }
  }
  return nullptr;
}

void UnlinkParticleEmitter(EmitterRuntime* emitter, EmitterRuntime** bucket) {
  if (emitter->wheel_prev != nullptr) {
    emitter->wheel_prev->wheel_next = emitter->wheel_next;
  } else if (*bucket == emitter) {
    *bucket = emitter->wheel_next;
  }
  if (emitter->wheel_next != nullptr) emitter->wheel_next->wheel_prev = emitter->wheel_prev;
  emitter->wheel_next = nullptr;
  emitter->wheel_prev = nullptr;
}

void AppendParticleEvent(ParticleEventNode* event, ParticleEventNode** list_head) {
  event->next = nullptr;
  ParticleEventNode** link = list_head;
  while (*link != nullptr) link = &(*link)->next;
  *link = event;
}

void UnloadParticleSection(s32 level_slot) {
  if (level_slot < 0 || level_slot >= kParticleLevelSlots) return;
  for (s32 k = 0; k < kParticleInstanceRecords; ++k) {
    ParticleInstance* p = ParticleInstanceAt(k);
    // Each instance lowers the count once: its word becomes -1, which a later pass skips.
    // Instances not yet made are counted too but have no slot to release.
    if (p->level_slot != level_slot || p->emitter_index == -1) continue;
    if (p->emitter_index != kInstanceNotMade) ReleaseParticleEmitter(&p->emitter_index);
    p->emitter_index = -1;
    --qr::guest::ParticleInstancesAmount();
  }
  u32* table = qr::guest::ParticleSystemTable();
  // Entry 0 is left out because released emitters carry system 0.
  for (s32 j = 1; j < kParticleSystemSlots; ++j) {
    ParticleSystem* s = ParticleSystemAt(j);
    if (s == nullptr || s->level_slot != level_slot) continue;
    for (s32 slot = 0; slot < kParticleEmitters; ++slot) {
      // Finds emitters that no placement holds, such as those made through
      // CreateParticleEmitterAt.
      if (EmitterAt(slot)->system != j) continue;
      s32 word = slot;
      ReleaseParticleEmitter(&word);
    }
    FreeDetachedParticleRecords(s);
    if (s->render_table != 0 && qr::guest::ParticleRenderTablesUsed() > 0) {
      s32& used = qr::guest::ParticleRenderTablesUsed();
      --used;
      qr::guest::ParticleRenderTablePool()[used] = s->render_table;
    }
    s->render_table = 0;
    table[j] = 0;
    --qr::guest::ParticlesAmountLoaded();
  }
  qr::guest::ParticleLevelEmittersMade()[level_slot] = 0;
  qr::guest::ParticleLevelSlotUsed()[level_slot] = 0;
  qr::guest::ParticleLevelChunk()[level_slot] = 0;
}
QR_RETAIL_PORT(0x001B8270, UnloadParticleSection);

void UnloadAllParticleSections() {
  for (s32 s = 0; s < kParticleLevelSlots; ++s) {
    if (qr::guest::ParticleLevelSlotUsed()[s] != 0) UnloadParticleSection(s);
  }
}

void KillParticles() {
  for (s32 slot = 0; slot < kParticleEmitters; ++slot) {
    EmitterRuntime* e = EmitterAt(slot);
    if (e->system == 0 || e->state > 99) continue;
    // Read before the release, which sets e->system to 0.
    ParticleSystem* s = ParticleSystemAt(e->system);
    s32 word = slot;
    ReleaseParticleEmitter(&word);
    FreeDetachedParticleRecords(s);
  }
  // Birth stamps come from this clock, so particles made before the jump are suddenly ten time
  // units older.
  qr::guest::ParticleTime() = qr::guest::ParticleTime() + 10.0f;
}

void ResetParticleEmitters() {
  for (s32 k = 0; k < kParticleInstanceRecords; ++k) ParticleInstanceAt(k)->emitter_index = -1;
  memset(qr::guest::ParticleLevelSlotUsed(), 0, qr::guest::kParticleLevelSlotUsedSize);
  memset(qr::guest::ParticleLevelEmittersMade(), 0, qr::guest::kParticleLevelEmittersMadeSize);
  qr::guest::ParticleInstancesAmount() = 0;
}

void WantedParticleBlocks(const ParticleSystem* s, s16* blocks, s16* particles) {
  const s32 n = s->max_particles;
  const bool twelve = s->render_kind == kDistortionKind;
  // Rounds up to whole blocks: 100 particles need (100 + 31) / 32 = 4 blocks, or (100 + 11) / 12 =
  // 9 of the twelve-slot kind.
  s32 b = twelve ? (n + 11) / 12 : (n + 31) / 32;
  s32 p = n;
  if (b > kMostEmitterBlocks) {
    b = kMostEmitterBlocks;
    p = twelve ? 384 : 1024;
  }
  *blocks = static_cast<s16>(b);
  *particles = static_cast<s16>(p);
}

namespace {

// Particles emitted over the system's lifetime, by its on/off cycle. At most 65,535 frames are
// simulated: the sum is 16 bits anyway, and a disc lifetime must not make the loop unbounded.
s16 SimulatedParticleCount(const ParticleSystem* s) {
  s32 frames = FloatToInt(s->lifetime * 60.0f);
  if (frames > 65535) frames = 65535;
  const s32 rate = s->emit_rate;
  s32 window = frames;
  if (s->off_frames != 0) window = s->on_frames + s->on_frames_random;
  s32 i = 0, off = 1;
  s16 sum = 0;
  for (s32 f = 0; f < frames; ++f) {
    if (window != 0) {
      s32 c = 0;
      // A rate of 2 adds two particles a frame, while -3 adds one on frames 0, 3, 6 and so on of
      // the window.
      if (rate >= 0) {
        c = rate;
      } else if (i % -rate == 0) {
        c = 1;
      }
      ++i;
      // Loaded on the window's last frame. With off_frames 3 the count runs 3, 2, 1 over three
      // silent frames, and the last of them opens the next window.
      if (window == 1) off = s->off_frames;
      --window;
      sum = static_cast<s16>(sum + c);
    } else if (off == 1) {
      i = 0;
      window = s->on_frames + s->on_frames_random;
      off = 0;
    } else {
      window = 0;
      --off;
    }
  }
  return sum;
}

}  // namespace

void ComputeParticleMaxCount(ParticleSystem* s) {
  const s16 sum = SimulatedParticleCount(s);
  // The 16-bit sum can wrap to a negative, which counts as 1. Each particle also needs room for
  // its trail copies: 50 particles with 3 copies take 200 slots.
  s->max_particles = static_cast<s16>((sum <= 0 ? 1 : sum) * (s->copies + 1));
  for (s32 k = 0; k < kParticleInstanceRecords; ++k) {
    const ParticleInstance* p = ParticleInstanceAt(k);
    if (p->emitter_index < 0 || p->emitter_index >= kParticleEmitters) continue;
    EmitterRuntime* e = EmitterAt(p->emitter_index);
    if (ParticleSystemAt(e->system) != s) continue;
    WantedParticleBlocks(s, &e->blocks_wanted, &e->particles_wanted);
    // Blocks are allocated again only when their number changes. Going from 100 to 120 particles
    // stays at four blocks of 32, so only the capacity moves.
    if (e->blocks_wanted != e->block_count) {
      AllocParticleEmitterBlocks(e);
    } else {
      e->capacity = e->particles_wanted;
    }
  }
}

QR_RETAIL_PORT(0x001BA018, CreateParticleEmitterAt);
