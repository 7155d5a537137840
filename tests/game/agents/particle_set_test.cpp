// An instance's particle set on the real particle code: entries added, removed and stopped by
// kind, the per-frame update (release of an effectless entry, a failed emitter tried again,
// emitters following their key point), the object node's chunk change, the record's flags word
// and count bound, and an emitter made looping or one-shot and released.
#include "game/agents/node_operations.h"
#include "game/agents/particle_set.h"
#include "game/core/heap.h"
#include "game/core/math/matrix.h"
#include "game/core/object_place.h"
#include "game/instances/instance_context.h"
#include "game/instances/instance_node.h"
#include "game/libc/string.h"
#include "game/loading/chunk_data.h"
#include "game/physics/object_rigid_body.h"
#include "game/testkit/builders.h"
#include "game/testkit/heap_census.h"
#include "game/testkit/instances/agent_kit.h"
#include "game/testkit/particles/particle_kit.h"
#include "game/testkit/qtest.h"
#include "game/world/body_register.h"
#include "game/world/chunk_world.h"

namespace {

// Effect definitions as the set reads them: 112 bytes, the effect id at +12 and the key point at
// +34, the flags' high word at +4 (bits 18-20 the effect kind, bit 21 attached).
struct Definition {
  u8 bytes[112];
};

Definition* NewDefinition(s16 effect, u32 kind = 0, bool attached = true, u32 trigger = 0) {
  auto* d = qt::NewRecord<Definition>();
  const u32 low = trigger;
  const u32 high = (kind << 18) | (attached ? 1u << 21 : 0u);
  memcpy(d->bytes + 0, &low, 4);
  memcpy(d->bytes + 4, &high, 4);
  memcpy(d->bytes + 12, &effect, 2);
  d->bytes[34] = 63;
  return d;
}

u32 Address(const Definition* d) { return GuestAddress(d); }

ParticleSet* NewSet() { return InitParticleSet(MemoryAllocate(kParticleSetBytes)); }

// Particle systems 5 and 9 (effects 4 and 8); the emitter table emptied.
void FreshParticles() {
  if (qr::guest::ParticleSystemsReady() == 0) {
    qt::StartParticles(2, 0);
    qt::AddParticleSystem(5);
    qt::AddParticleSystem(9);
  }
  KillParticles();
}

struct Scene {
  Agent* agent;
  InstanceContext* context;
  GameNode* node;
};

// An agent at (1, 2, 3) in a chunk of its own.
Scene Make() {
  FreshParticles();
  Scene s{};
  s.agent = qt::NewTestAgent();
  s.context = qt::NewAgentContext(nullptr, s.agent);
  s.context->chunk = qt::NewRecord<ChunkData>();
  InitIdentityMatrix(&s.context->place->matrix);
  s.context->place->matrix.m[12] = 1.0f;
  s.context->place->matrix.m[13] = 2.0f;
  s.context->place->matrix.m[14] = 3.0f;
  s.context->place->flags |= kPlaceTranslationNewer;
  s.node = &s.agent->prototype.base;
  return s;
}

}  // namespace

QT_TEST(ParticleSet, EntriesAddRemoveAndReset) {
  ParticleSet* set = NewSet();
  QT_EXPECT_EQ(ParticleSetCount(set), 0u);
  QT_EXPECT_EQ(set->handles[7], -1);
  QT_EXPECT_BITS(set->scale, 1.0f);
  Definition* d = NewDefinition(4);
  for (u32 n = 1; n <= 8; ++n) QT_EXPECT_EQ(AddParticleEmitter(set, Address(d)), n);
  QT_EXPECT_EQ(AddParticleEmitter(set, Address(d)), kParticleSetFull);
  QT_EXPECT_EQ(set->flags & kParticleSetHoldsKind5, 0u);
  // Removing moves the last entry in; a slot past the count removes nothing.
  set->states[7] = 77;
  QT_EXPECT_EQ(RemoveParticleEmitter(set, 2), 1);
  QT_EXPECT_EQ(set->states[2], 77u);
  QT_EXPECT_EQ(ParticleSetCount(set), 7u);
  QT_EXPECT_EQ(RemoveParticleEmitter(set, 7), 0);
  // A trigger of kind 5 marks the set; a reset keeps the mark and the scale.
  ResetParticleSet(set);
  set->scale = 2.0f;
  QT_EXPECT_EQ(AddParticleEmitter(set, Address(NewDefinition(4, 0, true, 5))), 1u);
  QT_EXPECT_TRUE((set->flags & kParticleSetHoldsKind5) != 0);
  ResetParticleSet(set);
  QT_EXPECT_EQ(ParticleSetCount(set), 0u);
  QT_EXPECT_TRUE((set->flags & kParticleSetHoldsKind5) != 0);
  QT_EXPECT_BITS(set->scale, 2.0f);
  DestroyParticleSet(set, 1);
}

QT_TEST(ParticleSet, UpdateMakesReleasesAndRetries) {
  Scene s = Make();
  ParticleSet* set = NewSet();
  Definition* attached = NewDefinition(4);
  Definition* loose = NewDefinition(8, 0, false);
  Definition* missing = NewDefinition(0x7000);  // past the system table: never made
  AddParticleEmitter(set, Address(attached));
  AddParticleEmitter(set, Address(loose));
  AddParticleEmitter(set, Address(missing));
  UpdateParticleSet(set, s.node, nullptr);
  QT_EXPECT_EQ(qr::guest::ParticleEmitterSlotsUsed(), 2);
  const s32 first = set->handles[0];
  QT_ASSERT_TRUE(first >= 0);
  QT_ASSERT_TRUE(set->handles[1] >= 0);
  QT_EXPECT_TRUE(set->handles[2] < 0);
  // The attached emitter stands at the key point (the instance's origin here).
  QT_EXPECT_BITS(EmitterAt(first)->position[0], 1.0f);
  QT_EXPECT_BITS(EmitterAt(first)->position[2], 3.0f);
  // The same emitters are kept; the failed one is tried again and fails again.
  UpdateParticleSet(set, s.node, nullptr);
  QT_EXPECT_EQ(set->handles[0], first);
  QT_EXPECT_EQ(qr::guest::ParticleEmitterSlotsUsed(), 2);
  // A definition that loses its effect lets its emitter go, and no released handle stays behind.
  const s16 none = -1;
  memcpy(attached->bytes + 12, &none, 2);
  UpdateParticleSet(set, s.node, nullptr);
  QT_EXPECT_EQ(set->handles[0], -1);
  QT_EXPECT_EQ(qr::guest::ParticleEmitterSlotsUsed(), 1);
  DestroyParticleSet(set, 1);
  QT_EXPECT_EQ(qr::guest::ParticleEmitterSlotsUsed(), 0);
}

QT_TEST(ParticleSet, StoppingAKindRemovesEveryEntryOfIt) {
  Scene s = Make();
  struct Case {
    const char* label;
    u32 kinds[3];
    u32 stop;
    u32 left;
  } cases[] = {
      {"[k, j, k] leaves [j]", {3, 1, 3}, 3, 1},
      {"none of the kind", {1, 2, 1}, 3, 3},
      {"all of the kind", {2, 2, 2}, 2, 0},
  };
  for (const Case& c : cases) {
    ParticleSet* set = NewSet();
    for (u32 kind : c.kinds) AddParticleEmitter(set, Address(NewDefinition(4, kind)));
    UpdateParticleSet(set, s.node, nullptr);
    StopParticleSetKind(set, c.stop);
    if (ParticleSetCount(set) != c.left) QT_FAIL(c.label);
    for (u32 i = 0; i < ParticleSetCount(set); ++i) {
      u32 high;
      memcpy(&high, GuestPointer<u8>(set->definitions[i]) + 4, 4);
      if (((high >> 18) & 7u) == c.stop || set->handles[i] < 0) QT_FAIL(c.label);
    }
    if (qr::guest::ParticleEmitterSlotsUsed() != static_cast<s32>(c.left)) QT_FAIL(c.label);
    DestroyParticleSet(set, 1);
  }
  // An entry without a definition goes too.
  ParticleSet* set = NewSet();
  AddParticleEmitter(set, 0);
  StopParticleSetKind(set, 5);
  QT_EXPECT_EQ(ParticleSetCount(set), 0u);
  DestroyParticleSet(set, 1);
}

QT_TEST(ParticleSet, AChunkChangeMovesTheBodyAndHandsTheEmittersOver) {
  Scene s = Make();
  InstanceNodeType0* node = s.agent;
  ParticleSet* set = NewSet();
  AddParticleEmitter(set, Address(NewDefinition(4)));
  UpdateParticleSet(set, s.node, nullptr);
  node->particle_set = GuestAddress(set);
  auto* body = qt::NewRecord<ObjectRigidBody>();
  body->first_index = kBodyNotInFirst;
  body->second_index = kBodyNotInSecond;
  ChunkBodyRegister* old_register = ChunkRigidBodiesOf(s.context->chunk);
  QT_ASSERT_EQ(BodyRegisterAddFirst(old_register, body), 1);
  node->rigid_body = body;
  ChunkData* next = qt::NewRecord<ChunkData>();
  u8 message[8] = {};
  const u32 chunk = GuestAddress(next);
  memcpy(message + 4, &chunk, 4);
  // Without bit 2 of byte 2 nothing changes.
  QT_EXPECT_EQ(ObjectNodeChangeChunk(node, 0, message), 0);
  QT_EXPECT_TRUE(body->register_ == old_register);
  message[2] = 0x04;
  QT_EXPECT_EQ(ObjectNodeChangeChunk(node, 0, message), 1);
  ChunkBodyRegister* new_register = ChunkRigidBodiesOf(next);
  QT_EXPECT_TRUE(body->register_ == new_register);
  QT_EXPECT_EQ(old_register->first_count, 0);
  QT_EXPECT_EQ(new_register->first_count, 1);
  QT_EXPECT_EQ(new_register->second_count, 0);
  QT_EXPECT_TRUE(EmitterAt(set->handles[0])->owner_chunk == next);
  // A message naming no chunk leaves the body where it is.
  memset(message + 4, 0, 4);
  QT_EXPECT_EQ(ObjectNodeChangeChunk(node, 0, message), 1);
  QT_EXPECT_TRUE(body->register_ == new_register);
  node->particle_set = 0;
  node->rigid_body = nullptr;
  BodyRegisterRemoveFirst(new_register, body);
  DestroyParticleSet(set, 1);
}

// The joint-following emitter of the trail and emitter commands: made once and moved after, freed
// by a descriptor without a kind, a failed creation's handle answered at once.
QT_TEST(ParticleSet, JointFollowingEmitter) {
  Scene s = Make();
  Definition* attached = NewDefinition(4);
  const s32 h = FUN_0023f088(attached, s.node, -1);
  QT_ASSERT_TRUE(h >= 0);
  QT_EXPECT_EQ(qr::guest::ParticleEmitterSlotsUsed(), 1);
  QT_EXPECT_BITS(EmitterAt(h)->position[0], 1.0f);
  QT_EXPECT_EQ(FUN_0023f088(attached, s.node, h), h);  // moved, not made again
  QT_EXPECT_EQ(qr::guest::ParticleEmitterSlotsUsed(), 1);
  QT_EXPECT_TRUE(FUN_0023f088(NewDefinition(0x7000), s.node, -1) < 0);
  QT_EXPECT_EQ(qr::guest::ParticleEmitterSlotsUsed(), 1);
  Definition* none = NewDefinition(-1);
  QT_EXPECT_EQ(FUN_0023f088(none, s.node, -1), -1);
  QT_EXPECT_EQ(qr::guest::ParticleEmitterSlotsUsed(), 1);
  QT_EXPECT_EQ(FUN_0023f088(none, s.node, h), -1);
  QT_EXPECT_EQ(qr::guest::ParticleEmitterSlotsUsed(), 0);
}

// The record's words: construction clears bits 0-5 of the flags word and keeps the rest; a trigger
// kind of 5 in bits 0-3 (whatever bit 4 holds) marks the set, 13 or a missing definition does not;
// a new entry's state is 0; removing the last entry moves nothing; a count word above eight is read as eight.
QT_TEST(ParticleSet, TheRecordsWords) {
  void* memory = MemoryAllocate(kParticleSetBytes);
  memset(memory, 0xFF, kParticleSetBytes);
  ParticleSet* set = InitParticleSet(memory);
  QT_EXPECT_EQ(set->flags, 0xFFFFFFC0u);
  QT_EXPECT_EQ(set->current_state, 0u);
  QT_EXPECT_EQ(set->definitions[7], 0u);
  QT_EXPECT_EQ(set->states[7], 0u);
  const struct {
    const char* label;
    u32 trigger;
    bool marks;
  } triggers[] = {{"kind 5", 5, true}, {"kind 5 with bit 4", 0x15, true}, {"kind 13", 13, false},
                  {"kind 4", 4, false}, {"kind 7", 7, false}};
  for (const auto& t : triggers) {
    ParticleSet* s = NewSet();
    AddParticleEmitter(s, Address(NewDefinition(4, 0, true, t.trigger)));
    if (((s->flags & kParticleSetHoldsKind5) != 0) != t.marks) QT_FAIL(t.label);
    DestroyParticleSet(s, 1);
  }
  ParticleSet* s = NewSet();
  AddParticleEmitter(s, 0);
  QT_EXPECT_EQ(s->flags & kParticleSetHoldsKind5, 0u);
  // A new entry's state starts at 0; its handle stays as it was.
  s->states[1] = 99;
  s->handles[1] = 5;
  AddParticleEmitter(s, Address(NewDefinition(4)));
  QT_EXPECT_EQ(s->states[1], 0u);
  QT_EXPECT_EQ(s->handles[1], 5);
  s->handles[1] = -1;
  // The last entry removed: the entries before it stay as they were.
  s->states[0] = 10;
  s->states[1] = 11;
  QT_EXPECT_EQ(RemoveParticleEmitter(s, 1), 1);
  QT_EXPECT_EQ(ParticleSetCount(s), 1u);
  QT_EXPECT_EQ(s->states[0], 10u);
  QT_EXPECT_EQ(s->definitions[0], 0u);
  QT_EXPECT_EQ(RemoveParticleEmitter(s, 0), 1);
  QT_EXPECT_EQ(ParticleSetCount(s), 0u);
  QT_EXPECT_EQ(RemoveParticleEmitter(s, 0), 0);
  // A count of 12: slot 8 is past the entries.
  s->flags = (s->flags & ~kParticleSetCountMask) | 12u;
  QT_EXPECT_EQ(RemoveParticleEmitter(s, 8), 0);
  QT_EXPECT_EQ(ParticleSetCount(s), 12u);
  QT_EXPECT_EQ(RemoveParticleEmitter(s, 7), 1);
  QT_EXPECT_EQ(ParticleSetCount(s), 7u);
  DestroyParticleSet(s, 1);
}

// An emitter is made at the instance's position: looping for a definition attached to the instance
// (byte 6 bit 5), else a one-shot effect; the release gives -1, without a call for a negative handle.
QT_TEST(ParticleSet, EmittersMadeAndReleased) {
  Scene s = Make();
  const struct {
    const char* label;
    bool attached;
    u8 frozen;  // a one-shot effect's emitter is frozen where it was made
  } cases[] = {{"attached: looping", true, 0}, {"loose: one shot", false, 1}};
  for (const auto& c : cases) {
    KillParticles();
    const s32 h = CreateParticleSetEmitter(Address(NewDefinition(4, 0, c.attached)), 4, 0, s.node);
    if (h < 0) {
      QT_FAIL(c.label);
      continue;
    }
    const EmitterRuntime* e = EmitterAt(h);
    if (e->frozen != c.frozen) QT_FAIL(c.label);
    if (e->cycles_left != 0) QT_FAIL(c.label);  // its system's own, not a count given at the start
    if (e->position[0] != 1.0f || e->position[1] != 2.0f || e->position[2] != 3.0f) QT_FAIL(c.label);
    if (ReleaseParticleSetEmitter(0, h) != -1) QT_FAIL(c.label);
    if (qr::guest::ParticleEmitterSlotsUsed() != 0) QT_FAIL(c.label);
  }
  QT_EXPECT_EQ(ReleaseParticleSetEmitter(0, -5), -1);
}

// The emission frame an emitter follows, from the key point's matrix (the instance's, turned a
// quarter about y, at (1, 2, 3)): flag bit 18 keeps the key point's rotation (else the identity),
// bits 19-22 pick the axis mode (1: row 1 negated; 5: rows 0 and 1 swapped), bit 37 adds the offset
// at +96 along the key point's rows. Run through the set's update and the joint-following emitter,
// for an attached emitter (its frame) and a loose one (its orientation).
QT_TEST(ParticleSet, EmissionFrameByTheDefinitionsFlags) {
  struct Case {
    const char* label;
    u32 low, high;  // the flags' words, beside the kind and the attach bit
    Vector4 offset;
    Vector4 row0, row1;  // the frame's rows 0 and 1
    Vector4 at;          // the emission point
  };
  const Vector4 x{1, 0, 0, 0}, y{0, 1, 0, 0}, turned_x{0, 0, -1, 0};
  const Case cases[] = {
      {"no flags: identity rows", 0, 0, {0, 0, 0, 0}, x, y, {1, 2, 3, 1}},
      {"bit 18: the key point's rotation", 1u << 18, 0, {0, 0, 0, 0}, turned_x, y, {1, 2, 3, 1}},
      {"bit 17 only: identity rows", 1u << 17, 0, {0, 0, 0, 0}, x, y, {1, 2, 3, 1}},
      {"axis mode 1: row 1 negated", 1u << 19, 0, {0, 0, 0, 0}, x, {0, -1, 0, 0}, {1, 2, 3, 1}},
      {"axis mode 5, rotated: rows 0 and 1 swapped", (1u << 18) | (5u << 19), 0, {0, 0, 0, 0}, y,
       turned_x, {1, 2, 3, 1}},
      {"axis mode 1 with bit 23: still mode 1", (1u << 19) | (1u << 23), 0, {0, 0, 0, 0}, x,
       {0, -1, 0, 0}, {1, 2, 3, 1}},
      {"bit 37: the offset along the key point's rows", 0, 1u << 5, {2, 0, 0, 0}, x, y, {1, 2, 1, 1}},
      {"bits 36 and 38: no offset", 0, (1u << 4) | (1u << 6), {2, 0, 0, 0}, x, y, {1, 2, 3, 1}},
  };
  auto rows_match = [](const Matrix4x4& m, const Vector4& r0, const Vector4& r1) {
    const f32 want[8] = {r0.x, r0.y, r0.z, r0.w, r1.x, r1.y, r1.z, r1.w};
    for (u32 i = 0; i < 8; ++i) {
      if (!(__builtin_fabsf(m.m[i] - want[i]) < 1e-6f)) return false;
    }
    return true;
  };
  for (const Case& c : cases) {
    for (u32 run = 0; run < 4; ++run) {
      const bool through_set = run < 2;
      const bool loose = run % 2 == 1;
      Scene s = Make();
      // Emitters of another holder are made until the next free slot is not 0: the one made here
      // has a handle above 0 and is still placed on the frame it is made in.
      do {
        QT_ASSERT_TRUE(FUN_0023f088(NewDefinition(4), s.node, -1) >= 0);
      } while (qr::guest::ParticleEmitterFreeSlots()[qr::guest::ParticleEmitterSlotsUsed()] == 0);
      Matrix4x4& m = s.context->place->matrix;
      m.m[0] = 0.0f, m.m[2] = -1.0f, m.m[8] = 1.0f, m.m[10] = 0.0f;
      Definition* d = NewDefinition(4, 0, !loose);
      u32 high = 0;
      memcpy(&high, d->bytes + 4, 4);
      high |= c.high;
      memcpy(d->bytes + 0, &c.low, 4);
      memcpy(d->bytes + 4, &high, 4);
      memcpy(d->bytes + 96, &c.offset, 16);
      s32 h = -1;
      ParticleSet* set = nullptr;
      if (through_set) {
        set = NewSet();
        AddParticleEmitter(set, Address(d));
        UpdateParticleSet(set, s.node, nullptr);
        h = set->handles[0];
      } else {
        h = FUN_0023f088(d, s.node, -1);
      }
      if (h < 0) {
        QT_FAIL(c.label);
        continue;
      }
      const EmitterRuntime* e = EmitterAt(h);
      const Matrix4x4& frame = loose ? e->orientation : e->frame;
      if (!rows_match(frame, c.row0, c.row1)) QT_FAIL(c.label);
      if (e->position[0] != c.at.x || e->position[1] != c.at.y || e->position[2] != c.at.z)
        QT_FAIL(c.label);
      if (set != nullptr) DestroyParticleSet(set, 1);
    }
  }
}

// The destructor lets every entry's emitter go; it frees the set itself only with bit 0 of the
// flags.
QT_TEST(ParticleSet, TheDestructorByItsFlags) {
  Scene s = Make();
  const struct {
    const char* label;
    u32 flags;
    bool freed;
  } cases[] = {{"flags 1", 1, true}, {"flags 3", 3, true}, {"flags 2", 2, false}, {"flags 0", 0, false}};
  for (const auto& c : cases) {
    ParticleSet* set = NewSet();
    AddParticleEmitter(set, Address(NewDefinition(4)));
    AddParticleEmitter(set, Address(NewDefinition(8, 0, false)));
    UpdateParticleSet(set, s.node, nullptr);
    if (qr::guest::ParticleEmitterSlotsUsed() != 2) QT_FAIL(c.label);
    const u32 held = qt::HeapItemsInUse();
    DestroyParticleSet(set, c.flags);
    if (qr::guest::ParticleEmitterSlotsUsed() != 0) QT_FAIL(c.label);
    if (qt::HeapItemsInUse() != held - (c.freed ? 1u : 0u)) QT_FAIL(c.label);
  }
}

// Only the entries below the count are the set's: removing one lets its emitter go and moves the
// last entry in (also when it is the second to last), and neither the update, the hand-over nor the
// destructor touches the words left past the count (a removal leaves the moved entry's words there).
QT_TEST(ParticleSet, RemovalAndTheWordsPastTheCount) {
  Scene s = Make();
  ParticleSet* set = NewSet();
  for (u32 i = 0; i < 3; ++i) AddParticleEmitter(set, Address(NewDefinition(4)));
  UpdateParticleSet(set, s.node, nullptr);
  QT_ASSERT_EQ(qr::guest::ParticleEmitterSlotsUsed(), 3);
  const s32 last = set->handles[2];
  set->states[2] = 22;
  QT_EXPECT_EQ(RemoveParticleEmitter(set, 1), 1);  // the second to last
  QT_EXPECT_EQ(qr::guest::ParticleEmitterSlotsUsed(), 2);
  QT_EXPECT_EQ(set->handles[1], last);
  QT_EXPECT_EQ(set->states[1], 22u);
  // Entry 2's words still name the moved definition: with no handle there the update would make
  // an emitter for it, and makes none.
  set->handles[2] = -1;
  UpdateParticleSet(set, s.node, nullptr);
  QT_EXPECT_EQ(qr::guest::ParticleEmitterSlotsUsed(), 2);
  // An emitter of another holder named past the count is not handed over with the set's, and
  // outlives the destructor.
  const s32 other = FUN_0023f088(NewDefinition(4), s.node, -1);
  QT_ASSERT_TRUE(other >= 0);
  set->handles[2] = other;
  ChunkData* before = EmitterAt(other)->owner_chunk;
  ChunkData* next = qt::NewRecord<ChunkData>();
  u8 message[8] = {};
  const u32 chunk = GuestAddress(next);
  memcpy(message + 4, &chunk, 4);
  HandOverParticleSet(set, 0, message);
  QT_EXPECT_TRUE(EmitterAt(set->handles[1])->owner_chunk == next);
  QT_EXPECT_TRUE(EmitterAt(other)->owner_chunk == before);
  DestroyParticleSet(set, 1);
  QT_EXPECT_EQ(qr::guest::ParticleEmitterSlotsUsed(), 1);
  QT_EXPECT_TRUE(EmitterAt(other) != nullptr);
}

// The handles the update stores: a failed creation's answer (-1) over whatever negative word was
// there, and -1 for every entry whose definition lost its effect, whichever slot its emitter had.
QT_TEST(ParticleSet, TheHandlesTheUpdateStores) {
  Scene s = Make();
  ParticleSet* set = NewSet();
  Definition* first = NewDefinition(4);
  Definition* second = NewDefinition(8, 0, false);
  AddParticleEmitter(set, Address(first));
  AddParticleEmitter(set, Address(second));
  AddParticleEmitter(set, Address(NewDefinition(0x7000)));  // never made
  set->handles[2] = -5;
  UpdateParticleSet(set, s.node, nullptr);
  QT_EXPECT_EQ(set->handles[2], -1);
  QT_ASSERT_TRUE(set->handles[0] >= 0 && set->handles[1] >= 0);
  QT_EXPECT_NE(set->handles[0], set->handles[1]);  // one of them above 0
  const s16 none = -1;
  memcpy(first->bytes + 12, &none, 2);
  memcpy(second->bytes + 12, &none, 2);
  UpdateParticleSet(set, s.node, nullptr);
  QT_EXPECT_EQ(set->handles[0], -1);
  QT_EXPECT_EQ(set->handles[1], -1);
  QT_EXPECT_EQ(qr::guest::ParticleEmitterSlotsUsed(), 0);
  DestroyParticleSet(set, 1);
}

// The joint-following emitter in either slot: one made in emitter slot 0 is placed on its key point
// (turned here, with flag bit 18) in the call that makes it, attached or loose, with its system's
// own cycles; one above slot 0 is let go by a descriptor without a kind.
QT_TEST(ParticleSet, JointFollowingEmitterInEitherSlot) {
  const s16* free_slots = qr::guest::ParticleEmitterFreeSlots();
  for (u32 loose = 0; loose < 2; ++loose) {
    Scene s = Make();
    Matrix4x4& m = s.context->place->matrix;
    m.m[0] = 0.0f, m.m[2] = -1.0f, m.m[8] = 1.0f, m.m[10] = 0.0f;
    while (free_slots[qr::guest::ParticleEmitterSlotsUsed()] != 0) {
      QT_ASSERT_TRUE(FUN_0023f088(NewDefinition(8), s.node, -1) >= 0);
    }
    Definition* d = NewDefinition(4, 0, loose == 0);
    const u32 low = 1u << 18;
    memcpy(d->bytes + 0, &low, 4);
    const s32 h = FUN_0023f088(d, s.node, -1);
    QT_ASSERT_EQ(h, 0);
    const EmitterRuntime* e = EmitterAt(h);
    const Matrix4x4& frame = loose != 0 ? e->orientation : e->frame;
    QT_EXPECT_NEAR(frame.m[2], -1.0f, 1e-6f);  // row 0 the key point's, turned
    QT_EXPECT_NEAR(frame.m[0], 0.0f, 1e-6f);
    QT_EXPECT_EQ(e->cycles_left, 0);
  }
  Scene s = Make();
  while (free_slots[qr::guest::ParticleEmitterSlotsUsed()] == 0) {
    QT_ASSERT_TRUE(FUN_0023f088(NewDefinition(8), s.node, -1) >= 0);
  }
  const s32 h = FUN_0023f088(NewDefinition(4), s.node, -1);
  QT_ASSERT_TRUE(h > 0);
  const s32 used = qr::guest::ParticleEmitterSlotsUsed();
  QT_EXPECT_EQ(FUN_0023f088(NewDefinition(-1), s.node, h), -1);
  QT_EXPECT_EQ(qr::guest::ParticleEmitterSlotsUsed(), used - 1);
}
