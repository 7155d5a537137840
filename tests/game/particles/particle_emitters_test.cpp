// The emitter table, emitter blocks, block events, emitter timing, generators, collision spheres
// and the per-frame step, over the product's particle imports.
#include "game/loading/chunk_data.h"
#include "game/testkit/builders.h"
#include "game/testkit/particles/particle_kit.h"
#include "game/testkit/qtest.h"

namespace {

EmitterRuntime* Emitter(s32 slot) { return EmitterAt(slot); }

// Turns the bucket's address into its index by subtracting the address of bucket 0, which works
// because the list heads lie side by side in one array. An emitter that is in no bucket gives -1.
s32 BucketOf(EmitterRuntime* e) {
  EmitterRuntime** b = FindParticleEmitterWheelBucket(e);
  return b == nullptr ? -1 : static_cast<s32>(b - EmitterWheelBucket(0));
}

// A chunk drawn this frame whose camera stands at (x, 0, 0).
ChunkData* VisibleChunk(f32 x) {
  ChunkData* c = qt::NewRecord<ChunkData>();
  // Indices 0, 5, 10 and 15 are the diagonal of a 4x4 matrix, so this is the identity; element 12
  // then takes the x translation.
  for (u32 i = 0; i < 16; ++i) c->matrix.m[i] = i % 5 == 0 ? 1.0f : 0.0f;
  c->matrix.m[12] = x;
  c->particle_view = -1;
  // A chunk counts as drawn while its stamp equals the frame counter, so a test that runs several
  // frames has to set the stamp again for each one.
  c->drawing_stamp = qr::guest::FrameCounter();
  return c;
}

// Counts the nodes by walking the list of each wheel slot, so a node is found wherever its delay
// has placed it.
u32 EventsQueued() {
  u32 n = 0;
  for (s32 w = 0; w < kParticleWheelSlots; ++w) {
    for (ParticleEventNode* e = *EventWheelSlot(w); e != nullptr; e = e->next) ++n;
  }
  return n;
}

}  // namespace

QT_TEST(EmitterTable, FullTableReleaseAndRecreation) {
  qt::StartParticles();
  qt::AddParticleSystem(1);
  for (s32 k = 0; k < kParticleEmitters; ++k) QT_ASSERT_EQ(qt::NewEmitter(1), k);
  QT_EXPECT_EQ(qt::NewEmitter(1), -1);  // the 385th
  QT_EXPECT_EQ(qr::guest::ParticleEmitterSlotsUsed(), kParticleEmitters);
  // Slot 7 is released through one variable and then again through a second that still holds 7.
  // The used count may fall only once, or the table would seem to have more room than it has.
  s32 word = 7;
  ReleaseParticleEmitter(&word);
  QT_EXPECT_EQ(word, -1);
  ReleaseParticleEmitter(&word);  // -1: nothing
  s32 again = 7;
  ReleaseParticleEmitter(&again);  // already free: only the word
  QT_EXPECT_EQ(qr::guest::ParticleEmitterSlotsUsed(), kParticleEmitters - 1);
  // Slot 7 is the one free slot in a table otherwise full, so the new emitter has to land there.
  QT_EXPECT_EQ(qt::NewEmitter(1), 7);
  // Re-creation keeps the blocks and moves the emitter to the head of the current bucket.
  EmitterRuntime* e = Emitter(3);
  e->blocks_wanted = 1;
  e->particles_wanted = 32;
  AllocParticleEmitterBlocks(e);
  u8* block = e->blocks[0];
  // The wheel is turned to 9 between the two creations, so that finding the emitter in bucket 9
  // shows it was moved and not merely left where it was.
  qr::guest::ParticleEmitterWheelIndex() = 9;
  s32 slot = 3;
  CreateParticleEmitter(&slot, 1, nullptr, 4.0f, 5.0f, 6.0f);
  QT_EXPECT_EQ(slot, 3);
  QT_EXPECT_TRUE(e->blocks[0] == block);
  QT_EXPECT_EQ(BucketOf(e), 9);
  QT_EXPECT_TRUE(*EmitterWheelBucket(9) == e);
}

QT_TEST(EmitterTable, ChunkSweepAndAttaching) {
  qt::StartParticles();
  qt::AddParticleSystem(1);
  const s32 level = qt::NewEmitter(1);
  const s32 transient = qt::NewEmitter(1);
  // Only this emitter is handed to the level. KillParticles then has to tell the two apart: the
  // owned one keeps system 1, while the other is cleared to system 0.
  SetParticleEmitterOwner(level, nullptr);
  qr::guest::ParticleTime() = 1.5f;
  KillParticles();
  QT_EXPECT_EQ(Emitter(level)->state, kLevelOwnedEmitter);
  QT_EXPECT_EQ(Emitter(level)->system, 1);
  QT_EXPECT_EQ(Emitter(transient)->system, 0);
  // The clock goes from 1.5 to 11.5: the kill moves it on by 10 and does not reset it.
  QT_EXPECT_BITS(qr::guest::ParticleTime(), 11.5f);
  Matrix4x4 m = {{0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 7, 8, 9, 1}};
  // Setting a frame splits the matrix: the translation 7, 8, 9 goes to the position, and the
  // stored frame keeps the rotation with a zero translation row.
  SetParticleEmitterFrame(level, &m);
  QT_EXPECT_BITS(Emitter(level)->position[0], 7.0f);
  QT_EXPECT_BITS(Emitter(level)->frame.m[12], 0.0f);
  QT_EXPECT_BITS(Emitter(level)->frame.m[1], 1.0f);
  FreezeParticleEmitter(level);
  // Freezing puts the position back into the orientation's translation row, so element 13 holds
  // the y of 8.
  QT_EXPECT_BITS(Emitter(level)->orientation.m[13], 8.0f);
  m.m[13] = 20.0f;
  SetParticleEmitterOrientation(level, &m);  // frozen: the translation row stays
  QT_EXPECT_BITS(Emitter(level)->orientation.m[13], 20.0f);
  QT_EXPECT_BITS(Emitter(level)->position[1], 20.0f);
  SetParticleEmitterFrame(-1, &m);  // nothing
}

QT_TEST(EmitterTable, MaximumCountsAndWantedBlocks) {
  struct Case {
    const char* label;
    s16 emit_rate, on_frames, off_frames, copies;
    f32 lifetime;
    s16 max;
  } cases[] = {
      {"rate -3 over 10 frames", -3, 1, 0, 0, 10.0f / 60.0f, 4},
      {"lifetime 0", 2, 1, 0, 1, 0.0f, 2},
      {"rate 0", 0, 1, 0, 2, 1.0f, 3},
      {"two a frame, a copy", 2, 1, 0, 1, 0.5f, 120},
      {"on 2 off 3", 1, 2, 3, 0, 10.0f / 60.0f, 4},
      {"65,535 frames at most: the 16-bit sum wraps", 1, 1, 0, 0, 1.0e9f, 1},
  };
  // Lifetimes count as 60 frames a second. Half a second at 2 a frame is 60 particles, and one
  // copy of each makes 120. Ten frames of a cycle of 2 on and 3 off hold two cycles, so 4. With
  // rate 0 or lifetime 0 one particle is still counted, times its copies plus one: 3 and 2.
  for (const Case& c : cases) {
    ParticleSystem* s = qt::AddParticleSystem(1);
    s->emit_rate = c.emit_rate;
    s->on_frames = c.on_frames;
    s->off_frames = c.off_frames;
    s->copies = c.copies;
    s->lifetime = c.lifetime;
    ComputeParticleMaxCount(s);
    if (s->max_particles != c.max) QT_FAIL(c.label);
  }
  struct Wanted {
    u8 kind;
    s16 max, blocks, particles;
  } wanted[] = {{0, 40, 2, 40}, {7, 40, 4, 40}, {0, 2000, 32, 1024}, {7, 2000, 32, 384}};
  // Kind 0 uses blocks of 32 particles and kind 7 blocks of 12, rounded up: 40 needs 2 of the
  // first or 4 of the second. An emitter gets at most 32 blocks, so a maximum of 2000 is cut to 32
  // x 32 = 1024 or 32 x 12 = 384.
  for (const Wanted& w : wanted) {
    ParticleSystem* s = qt::AddParticleSystem(1);
    s->render_kind = w.kind;
    s->max_particles = w.max;
    s16 blocks = 0, particles = 0;
    WantedParticleBlocks(s, &blocks, &particles);
    QT_EXPECT_EQ(blocks, w.blocks);
    QT_EXPECT_EQ(particles, w.particles);
  }
}

QT_TEST(EmitterBlocks, GrowthRefusalAndRelease) {
  qt::StartParticles(4, 2);
  ParticleSystem* s = qt::AddParticleSystem(1);
  s->lifetime = 1.0f;
  s->copies = 2;
  s->copy_step = 0.25f;
  // One block is marked as used so that a request for three reaches the pool's size of 4. A
  // refused request must leave the emitter with no blocks at all, not with the part that would
  // have fitted.
  qr::guest::ParticleBlocks32Used() = 1;
  EmitterRuntime* e = Emitter(qt::NewEmitter(1));
  e->blocks_wanted = 3;
  e->particles_wanted = 96;
  AllocParticleEmitterBlocks(e);  // 1 + 3 >= 4: refused whole
  QT_EXPECT_EQ(e->block_count, 0);
  QT_EXPECT_EQ(e->capacity, 0);
  qr::guest::ParticleBlocks32Used() = 0;
  // The pool is an array of 32-bit guest addresses, so reaching a block takes two conversions: one
  // for the array and one for its entry.
  u8* first = GuestPointer<u8>(GuestPointer<u32>(qr::guest::ParticleBlocks32())[0]);
  // An old birth time is left in the block before it is handed out; the allocation has to clear
  // it, or a particle from an earlier owner would appear.
  ParticleInBlock(first, 5)->birth = 3.0f;
  AllocParticleEmitterBlocks(e);
  QT_ASSERT_EQ(e->block_count, 3);
  QT_EXPECT_EQ(e->capacity, 96);
  QT_EXPECT_BITS(ParticleInBlock(first, 5)->birth, 0.0f);
  QT_EXPECT_BITS(ParticleInBlock(first, 5)->age_scale, 32768.0f);
  ParticleDrawRecord* owned = DrawRecordOfBlock(e->blocks[0]);
  QT_ASSERT_TRUE(owned != nullptr && owned->owner == e);
  QT_EXPECT_TRUE(*DrawListHead(0) == owned);
  // 3 to 1: blocks 1 and 2 become chains of their own, detached, with retire nodes.
  u8* second = e->blocks[1];
  e->blocks_wanted = 1;
  e->particles_wanted = 32;
  AllocParticleEmitterBlocks(e);
  QT_EXPECT_EQ(e->block_count, 1);
  QT_EXPECT_EQ(EventsQueued(), 2u);
  // Both nodes wait in the current slot although their delay is 90 steps, because a delay longer
  // than one turn of the wheel is counted down in place.
  const ParticleEventNode* node = *EventWheelSlot(qr::guest::ParticleEventWheelIndex());
  QT_ASSERT_TRUE(node != nullptr);
  QT_EXPECT_EQ(node->delay, 90);  // (1 + 0.25 x 2) x 60
  QT_EXPECT_EQ(node->kind, kRetireBlock32);
  ParticleDrawRecord* detached = DrawRecordOfBlock(second);
  QT_ASSERT_TRUE(detached != nullptr);
  QT_EXPECT_TRUE(detached->owner == nullptr && detached->system == s);
  // The first chain still belongs to the emitter; only the chains cut off from it lose their
  // owner. They keep their system, which drawing the remaining particles still needs.
  QT_EXPECT_TRUE(owned->owner == e);
  QT_EXPECT_EQ(qr::guest::ParticleBlocks32Used(), 3);  // the release leaves the pool's count
  // To 0: the same record, detached, and no first block left.
  e->blocks_wanted = 0;
  e->particles_wanted = 0;
  AllocParticleEmitterBlocks(e);
  QT_EXPECT_TRUE(owned->owner == nullptr);
  QT_EXPECT_TRUE(e->blocks[0] == nullptr);
}

// The data image's block count and the level's are summed in 64 bits before the pools are made:
// a count below 0, or one that takes the sum past 65,536 (0x7FFFFFFF wrapped it round), is refused
// with one line naming both, the level's runtime not made.
QT_TEST(EmitterBlocks, BlockCountsOutsideThePoolsAreRefused) {
  struct Case {
    s32 blocks32, blocks12;
    const char* line;  // null: made
  };
  // The cases sit around the limits. 8 + 0x7FFFFFFF would not fit in 32 bits; 8 - 1 is a valid
  // sum, so that case is refused for the negative count itself; 65,532 + 5 is one past 65,536.
  const Case cases[] = {
      {8, 0x7FFFFFFF,
       "[quillrun] particles: the data image's 12-particle block count 2147483647 with the level's 8 is outside 0 "
       "to 65,536 blocks; the level's particles are not made\n"},
      {8, -1,
       "[quillrun] particles: the data image's 12-particle block count -1 with the level's 8 is outside 0 to "
       "65,536 blocks; the level's particles are not made\n"},
      {-8, 4,
       "[quillrun] particles: the data image's 12-particle block count 4 with the level's -8 is outside 0 to "
       "65,536 blocks; the level's particles are not made\n"},
      {0x10000 - 4, 5,
       "[quillrun] particles: the data image's 12-particle block count 5 with the level's 65532 is outside 0 to "
       "65,536 blocks; the level's particles are not made\n"},
      {8, 4, nullptr},
  };
  for (const Case& c : cases) {
    // The flag is cleared for each case, so a 1 afterwards can only come from this start.
    qr::guest::ParticleSystemsReady() = 0;
    // The number of calls so far is also the index of the next one, which is how the refusal's
    // line is picked out below.
    const u32 lines = qt::Calls("orve_system_kputs");
    qt::StartParticles(c.blocks32, c.blocks12);
    if (c.line == nullptr) {
      QT_EXPECT_EQ(qr::guest::ParticleSystemsReady(), 1);
      QT_EXPECT_EQ(qr::guest::ParticleBlock32Count(), c.blocks32);
      continue;
    }
    QT_EXPECT_EQ(qr::guest::ParticleSystemsReady(), 0);
    QT_ASSERT_EQ(qt::Calls("orve_system_kputs"), lines + 1);
    QT_EXPECT_EQ(strcmp(GuestPointer<const char>(static_cast<u32>(qt::CallArg("orve_system_kputs", lines, 0))), c.line),
                 0);
  }
}

QT_TEST(BlockEvents, WheelDelaysAndTheBlocksLife) {
  qt::StartParticles(4, 0);
  qt::AddParticleSystem(1);
  ParticleEventNode* wait = TakeParticleEventNode();
  wait->block = reinterpret_cast<u8*>(0x500000);
  wait->kind = kBounceHeight + 100;  // an unknown kind is freed when it fires
  wait->delay = 70;
  AppendParticleEvent(wait, EventWheelSlot(0));
  const s32 delays[] = {38, 6};
  for (s32 d : delays) {
    // Slot 0 comes round once in 32 steps, and each visit takes 32 off a longer delay: 70 becomes
    // 38, then 6. Only a delay shorter than a turn moves the node to another slot.
    for (s32 step = 0; step < 32; ++step) ProcessParticleBlockEvents();
    QT_EXPECT_EQ(wait->delay, d);
    QT_EXPECT_TRUE(*EventWheelSlot(0) == wait);
  }
  ProcessParticleBlockEvents();  // moved 6 slots on
  QT_EXPECT_TRUE(*EventWheelSlot(6) == wait);
  // A released emitter's block: retired, ended on the host four steps later, back four after.
  ParticleSystem* s = ParticleSystemAt(1);
  // A lifetime of 0 keeps the wait before retirement short, so the block's whole way back to the
  // pool fits into the few steps run below.
  s->lifetime = 0.0f;
  s32 slot = qt::NewEmitter(1);
  EmitterRuntime* e = Emitter(slot);
  e->blocks_wanted = 1;
  e->particles_wanted = 32;
  AllocParticleEmitterBlocks(e);
  QT_EXPECT_EQ(qr::guest::ParticleBlocks32Used(), 1);
  FreeParticleEmitterBlocks(&slot);
  QT_EXPECT_EQ(slot, -1);
  QT_EXPECT_EQ(qr::guest::ParticleEmitterSlotsUsed(), 0);
  qt::ClearCalls();
  // One step retires the block, four more bring the call that ends it on the host, and another
  // four return it to the pool: nine in all. The used count falls only with the last of these, not
  // when the emitter is released.
  for (s32 step = 0; step < 9; ++step) ProcessParticleBlockEvents();
  QT_EXPECT_EQ(qt::Calls("orve_graphics_end_particle_block"), 1u);
  QT_EXPECT_EQ(qr::guest::ParticleBlocks32Used(), 0);
  QT_EXPECT_EQ(*DrawListHead(0), nullptr);
  s32 none = -1;
  FreeParticleEmitterBlocks(&none);
}

QT_TEST(EmitterTiming, PhasesAndTheWheel) {
  qt::StartParticles();
  ParticleSystem* s = qt::AddParticleSystem(1);
  s->on_frames = 20;
  s->off_frames = 40;
  struct Case {
    s32 counter, phase;
    s16 delay;
  } cases[] = {{70, 0, 50}, {120, 0, 0}, {65, 5, 0}};
  const s32 slot = qt::NewEmitter(1);
  // The cycle is 20 + 40 = 60 frames. At counter 70 with phase 0 the emitter is 10 frames into it,
  // so the next start is 50 away. At 120 a cycle begins, and at 65 with phase 5 one does too,
  // since 65 - 5 = 60.
  for (const Case& c : cases) {
    qr::guest::ParticleFrameCounter() = c.counter;
    SetParticleEmitterTiming(slot, c.phase);
    QT_EXPECT_EQ(Emitter(slot)->wheel_delay, c.delay);
  }
  // With both counts 0 the cycle's length is 0, which must not be used as a divisor; the emitter
  // is simply due.
  s->on_frames = s->off_frames = 0;
  SetParticleEmitterTiming(slot, 0);  // no cycle: due
  QT_EXPECT_EQ(Emitter(slot)->wheel_delay, 0);
  // A delay of 40 keeps its bucket with 8, then moves 8 on.
  EmitterRuntime* e = Emitter(slot);
  e->wheel_delay = 40;
  // The index is read before the call because each call moves the wheel on by one bucket.
  const s32 b = qr::guest::ParticleEmitterWheelIndex();
  RescheduleParticleEmitters();
  QT_EXPECT_EQ(BucketOf(e), b);
  QT_EXPECT_EQ(e->wheel_delay, 8);
  // These 31 calls and the one before them make a full turn. The next call meets the emitter's
  // bucket again, finds 8 left, and moves it 8 buckets on, modulo 32.
  for (s32 k = 0; k < 31; ++k) RescheduleParticleEmitters();
  RescheduleParticleEmitters();
  QT_EXPECT_EQ(BucketOf(e), (b + 8) % 32);
  QT_EXPECT_EQ(e->wheel_delay, 0);
  // An idle emitter without an off-phase is due again 50 to 57 steps later.
  s->on_frames = 2;
  // Only the emitters in the current bucket are handled, so the wheel is turned to this one. Its
  // on counter equals the system's two on frames, so the on phase is used up.
  qr::guest::ParticleEmitterWheelIndex() = BucketOf(e);
  e->active = 0;
  e->on_counter = 2;
  UpdateParticleEmitterTiming();
  QT_EXPECT_TRUE(e->wheel_delay >= 50 && e->wheel_delay <= 57);
}

namespace {
u32 g_box_calls = 0;
// Counts each call and passes it on to the real generator, so the ring still fills as usual. The
// generator is a plain function pointer, so the count has to live in a global, which each case
// resets.
void CountedBox(EmitterRuntime* e, ParticleSystem* s) {
  ++g_box_calls;
  GenParticle_Box(e, s);
}
}  // namespace

// A rate from the data past what the emitter's ring holds (a damaged or hostile section) makes
// one ring of particles a frame, not thousands of calls that write over each other.
QT_TEST(Generators, AFrameMakesAtMostTheRing) {
  qt::StartParticles();
  ParticleSystem* s = qt::AddParticleSystem(1);
  qt::UseGenerator(s, 1, &CountedBox);
  s->max_particles = 40;
  // A far distance of 0 sets no outer limit, and a near distance of 0 no inner one, so the emitter
  // at distance 3 stays on.
  s->far_distance = 0.0f;
  s->near_distance = 0.0f;
  EmitterRuntime* e = Emitter(qt::NewEmitter(1, VisibleChunk(0.0f), 3.0f, 0.0f, 0.0f));
  e->wheel_delay = 0;
  e->active = 1;
  ParticleDrawContext context{};
  context.frame = static_cast<s32>(qr::guest::FrameCounter());
  const struct {
    s16 rate;
    u32 calls;
  } cases[] = {{39, 39}, {40, 40}, {41, 40}, {32767, 40}};
  // The cases step over the capacity of 40: rates 39 and 40 pass unchanged, 41 and 32767 are cut
  // to 40. The emitter's two blocks have 64 places, but the ring is its capacity.
  for (const auto& c : cases) {
    s->emit_rate = c.rate;
    g_box_calls = 0;
    QT_EXPECT_EQ(GenerateParticles(&context), 1);
    QT_EXPECT_EQ(e->capacity, 40);
    QT_EXPECT_EQ(g_box_calls, c.calls);
  }
}

QT_TEST(Generators, BoxTrailsRatesAndDistances) {
  qt::StartParticles();
  ParticleSystem* s = qt::AddParticleSystem(1);
  qt::UseGenerator(s, 1, &GenParticle_Box);
  // Each particle takes 1 + 2 = 3 slots in the ring, one for itself and one for each copy.
  s->copies = 2;
  s->copy_step = 0.1f;
  s->max_particles = 40;
  s->far_distance = 0.0f;
  s->near_distance = 5.0f;
  ChunkData* chunk = VisibleChunk(0.0f);
  EmitterRuntime* e = Emitter(qt::NewEmitter(1, chunk, 3.0f, 0.0f, 0.0f));
  e->wheel_delay = 0;
  e->active = 1;
  ParticleDrawContext context{};
  context.frame = static_cast<s32>(qr::guest::FrameCounter());
  // At distance 3 (inside the near distance): switched off, no blocks.
  QT_EXPECT_EQ(GenerateParticles(&context), 0);
  QT_EXPECT_EQ(e->active, 0);
  QT_EXPECT_EQ(e->block_count, 0);
  // The chunk is entered as a view even though its emitter made nothing this time.
  QT_EXPECT_EQ(context.view_count, 1);
  QT_EXPECT_TRUE(context.chunks[0] == chunk);
  // At 6: switched on without emitting; it emits from the next frame, 3 slots a call.
  e->position[0] = 6.0f;
  QT_EXPECT_EQ(GenerateParticles(&context), 0);
  QT_EXPECT_EQ(e->active, 1);
  qr::guest::ParticleTime() = 2.0f;
  qr::guest::ParticleFrameDelta() = 0.5f;
  QT_EXPECT_EQ(GenerateParticles(&context), 1);
  QT_EXPECT_EQ(e->block_count, 2);
  QT_EXPECT_EQ(e->capacity, 40);
  QT_EXPECT_EQ(e->next_particle, 3);
  // The first birth is the clock plus the frame's delta, 2.0 + 0.5, and each copy is born one copy
  // step of 0.1 later.
  const f32 births[] = {2.5f, 2.6f, 2.7f};
  for (s32 q = 0; q < 3; ++q) QT_EXPECT_NEAR(ParticleInBlock(e->blocks[0], q)->birth, births[q], 1e-6f);
  QT_EXPECT_TRUE(s->render_table != 0);  // made by the first particle
  // Emit rate -3: frames 0, 3, 6 of the particle frame counter.
  s->emit_rate = -3;
  u32 emitted = 0;
  for (s32 frame = 0; frame < 7; ++frame) {
    // Each frame that emits sets its own bit, so one comparison checks both the frames that emit
    // and those that must not.
    qr::guest::ParticleFrameCounter() = frame;
    if (GenerateParticles(&context) == 1) emitted |= 1u << frame;
  }
  QT_EXPECT_EQ(emitted, (1u << 0) | (1u << 3) | (1u << 6));
  // Slot 40 wraps to 0.
  e->next_particle = 40;
  GenParticle_Box(e, s);
  QT_EXPECT_EQ(e->next_particle, 3);
}

QT_TEST(Generators, StarRadiiAndTheKind7Rulings) {
  qt::StartParticles();
  ParticleSystem* s = qt::AddParticleSystem(1);
  s->size[0] = 10.0f;
  s->inner_ratio = 0.5f;
  EmitterRuntime* e = Emitter(qt::NewEmitter(1));
  e->blocks_wanted = 1;
  e->particles_wanted = 32;
  AllocParticleEmitterBlocks(e);
  struct Case {
    const char* label;
    s16 points;
    f32 angle_y, radius;
  } cases[] = {
      {"5 points, on a point", 5, 0.0f, 10.0f},
      {"5 points, mid-sector", 5, 6553.0f, 5.0f},
      {"no points: the full radius", 0, 6553.0f, 10.0f},
  };
  // Angles run 65,536 to the turn: with 5 points a sector is about 13,107, and its middle about
  // 6,553. There the radius is 10 x 0.5 = 5, while on a point it is the full 10.
  for (const Case& c : cases) {
    s->points = c.points;
    s->size[1] = c.angle_y;
    e->next_particle = 0;
    GenParticle_Star(e, s);
    const ParticleRecord* p = ParticleInBlock(e->blocks[0], 0);
    if (!(p->y > c.radius - 0.01f && p->y < c.radius + 0.01f)) QT_FAIL(c.label);
  }
  // Kind 7: the Ranges family and the radial members make nothing.
  s->render_kind = kDistortionKind;
  e->next_particle = 0;
  GenParticle_Ranges(e, s);
  GenParticle_Radial(e, s);
  QT_EXPECT_EQ(e->next_particle, 0);
  ParticleRecord p = {0.0f, 0.0f, 1.0f, 0.0f, 9.0f, 9.0f, 9.0f, 0.0f};
  GenCode2_VelocityXZMinusStart(e, s, &p);
  // The velocity is the negated start, so an x of 0 gives minus zero, whose only set bit is the
  // sign. The bits are compared because plain equality would also accept plus zero.
  QT_EXPECT_BITS(p.vx, 0x80000000u);
  QT_EXPECT_BITS(p.vz, -1.0f);
}

QT_TEST(CollisionSpheres, LaunchesAndTouches) {
  qt::StartParticles();
  ParticleSystem* s = qt::AddParticleSystem(1);
  s->sphere_count = 4;
  s->lifetime = 2.0f;
  // With speed 0 the spheres stay at the emitter, which is at the origin, so the probes' y is
  // their distance from the centre.
  s->speed = 0.0f;
  // Keys of {share of life, radius}: the sphere grows from 0 to 2 at half its life and shrinks
  // back to 0. The keys left over are filled with time 1 and radius 0.
  const f32 curve[3][2] = {{0.0f, 0.0f}, {0.5f, 2.0f}, {1.0f, 0.0f}};
  for (u32 k = 0; k < 8; ++k) {
    s->sphere_radii[k][0] = k < 3 ? curve[k][0] : 1.0f;
    s->sphere_radii[k][1] = k < 3 ? curve[k][1] : 0.0f;
  }
  EmitterRuntime* e = Emitter(qt::NewEmitter(1, nullptr, 0.0f, 0.0f, 0.0f));
  e->active = 1;
  e->wheel_delay = 0;
  qr::guest::ParticleFrameDelta() = 1.0f / 60.0f;
  u32 launches = 0;
  // Four spheres share a lifetime of 2 seconds, so one is launched every half second, or 30
  // frames. A launch shows as a change of the next sphere's index.
  for (s32 frame = 0; frame < 61; ++frame) {
    qr::guest::ParticleSphereEmitterCount() = 0;
    const s16 before = e->next_sphere;
    UpdateParticleCollisionSpheres();
    if (e->next_sphere != before) ++launches;
  }
  QT_EXPECT_EQ(launches, 3u);  // frames 0, 30 and 60
  QT_EXPECT_EQ(qr::guest::ParticleSphereEmitterCount(), 1);
  // A sphere at half its life has radius 2; at t = 0.25, 1.
  for (u32 k = 0; k < 4; ++k) e->spheres[k][3] = -1.0f;
  // Age 1 of a lifetime of 2 is half the life, so the radius is 2. With the probe's own radius of
  // 1 they touch up to a distance of 3: 2.9 hits and 3.1 misses.
  e->spheres[0][3] = 1.0f;
  const f32 near[3] = {0.0f, 2.9f, 0.0f}, far[3] = {0.0f, 3.1f, 0.0f};
  QT_EXPECT_EQ(TestParticleCollisionSpheresUnscaled(near, 1.0f), 0);
  QT_EXPECT_EQ(TestParticleCollisionSpheresUnscaled(far, 1.0f), -1);
  // Age 0.5 is a quarter of the life, halfway up to the middle key, so the radius is 1 and the
  // touching distance 2; 1.9 is just inside.
  e->spheres[0][3] = 0.5f;
  const f32 edge[3] = {0.0f, 1.9f, 0.0f};
  QT_EXPECT_EQ(TestParticleCollisionSpheresUnscaled(edge, 1.0f), 0);
  QT_EXPECT_EQ(TestParticleCollisionSpheres(edge, 1.0f, 0.5f), 0);
  qr::guest::ParticleSphereEmitterCount() = 0;
  QT_EXPECT_EQ(TestParticleCollisionSpheresUnscaled(near, 1.0f), -1);
}

QT_TEST(ParticleStep, ReadinessPauseAndTheClock) {
  qr::guest::ParticleTime() = 4.0f;
  UpdateAndDrawParticles(false, 0.5f);  // not ready: nothing moves
  QT_EXPECT_BITS(qr::guest::ParticleTime(), 4.0f);
  qt::StartParticles();
  UpdateAndDrawParticles(true, 0.5f);  // paused: the clock stands and is not reset
  QT_EXPECT_BITS(qr::guest::ParticleTime(), 4.0f);
  UpdateAndDrawParticles(false, 0.5f);  // nothing generated or listed: the clock restarts
  QT_EXPECT_BITS(qr::guest::ParticleTime(), 0.0f);
  QT_EXPECT_EQ(qr::guest::ParticleFrameCounter(), 1);
  // An emitter in a visible chunk: generated, drawn through the host, its view cleared after.
  ParticleSystem* s = qt::AddParticleSystem(1);
  qt::UseGenerator(s, 1, &GenParticle_Box);
  s->far_distance = 0.0f;
  s->extent[0] = s->extent[1] = s->extent[2] = 1.0f;
  qr::guest::ParticlePass0Count() = 1;
  ChunkData* chunk = VisibleChunk(0.0f);
  s32 slot = -1;
  const Vector4 at = {0.0f, 0.0f, 5.0f, 1.0f};
  CreateParticleEmitterAt(&slot, 1, &at, 0, chunk);
  QT_ASSERT_EQ(slot, 0);
  qt::ClearCalls();
  // More than one frame is needed, since an emitter coming into range may only be switched on by
  // one pass and emit from the next.
  for (s32 frame = 0; frame < 3; ++frame) {
    chunk->drawing_stamp = qr::guest::FrameCounter();
    UpdateAndDrawParticles(false, 0.25f);
  }
  // The clock runs now that something is generated; with nothing to draw it would have gone back
  // to 0, as above.
  QT_EXPECT_TRUE(qr::guest::ParticleTime() > 0.0f);
  QT_EXPECT_TRUE(qt::Calls("orve_graphics_draw_particle_block") >= 1u);
  QT_EXPECT_EQ(chunk->particle_view, -1);
}
