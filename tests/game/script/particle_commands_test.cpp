// The particle, trail and wobble commands on a kit agent: DoParticle's attached and free emitters
// (plain, at a designated instance or point, at a key-path point, at a ground contact with its
// decal), AddTrail and ClearTrail through the agent's slots, SetWobble, ClearWobble and
// AlterWobblePhase on its trajectory; the parsers of the particle, trail, wobble and phase words.
#include "game/agents/motion_block.h"
#include "game/agents/trajectory.h"
#include "game/agents/wobble.h"
#include "game/core/clock.h"
#include "game/core/heap.h"
#include "game/core/math/matrix.h"
#include "game/core/object_place.h"
#include "game/libc/string.h"
#include "game/loading/chunk_data.h"
#include "game/script/behaviour_runner.h"
#include "game/script/commands/command_frame.h"
#include "game/script/commands/effect_commands.h"
#include "game/script/key_path.h"
#include "game/script/tagged_value.h"
#include "game/testkit/builders.h"
#include "game/testkit/instances/agent_kit.h"
#include "game/testkit/instances/instances_kit.h"
#include "game/testkit/particles/decal_kit.h"
#include "game/testkit/particles/particle_kit.h"
#include "game/testkit/qtest.h"
#include "game/testkit/script/behaviour_kit.h"
#include "game/testkit/script/token_kit.h"
#include "game/world/collision_surface.h"

namespace {

constexpr u16 kKey = kTokenDesignatorKey;
constexpr u8 kWord = 4;

u32 Bits(f32 v) { return __builtin_bit_cast(u32, v); }

struct Scene {
  Agent* agent;
  InstanceContext* context;
  BehaviourRunner* runner;
};

// The particle systems the commands below name: particle 4 (system 5), 8, 0x22 and 0xF.
void FreshParticles() {
  if (qr::guest::ParticleSystemsReady() == 0) {
    qt::StartParticles(2, 0);
    const s32 systems[] = {5, 9, 0x23, 0x10};
    for (s32 k : systems) qt::AddParticleSystem(k);
  }
  KillParticles();
}

// The one emitter a command made, null when none.
EmitterRuntime* Made() {
  EmitterRuntime* found = nullptr;
  u32 n = 0;
  for (s32 k = 0; k < kParticleEmitters; ++k) {
    if (EmitterAt(k)->system == 0) continue;
    found = EmitterAt(k);
    ++n;
  }
  return n == 1 ? found : nullptr;
}

bool At(const EmitterRuntime* e, f32 x, f32 y, f32 z) {
  return e != nullptr && e->position[0] == x && e->position[1] == y && e->position[2] == z;
}

// An agent placed at (1, 2, 3) in a chunk, with a key path of three keys at (10 k, 0, 0); no
// emitter made yet.
Scene Make() {
  Scene s{};
  qt::ClearCalls();
  FreshParticles();
  s.agent = qt::NewBehaviourAgent();
  s.context = AgentContext(s.agent);
  s.context->chunk = qt::NewRecord<ChunkData>();
  // An empty decal pool with type 0 loaded; the agent's chunk is the current render view.
  qt::StartDecals();
  qt::UseDecalView(s.context->chunk);
  InitIdentityMatrix(&s.context->place->matrix);
  s.context->place->matrix.m[12] = 1.0f;
  s.context->place->matrix.m[13] = 2.0f;
  s.context->place->matrix.m[14] = 3.0f;
  s.agent->key_path = static_cast<KeyPath*>(MemoryAllocate(sizeof(KeyPath)));
  InitKeyPath(s.agent->key_path);
  for (u32 k = 0; k < 3; ++k) {
    auto* point = static_cast<Vector4*>(MemoryAllocate(sizeof(Vector4)));
    *point = Vector4{10.0f * static_cast<f32>(k), 0.0f, 0.0f, 7.0f};
    AddKey(s.agent->key_path, GuestAddress(point));
  }
  s.runner = qt::AgentRunner(s.agent, 0);
  return s;
}

// A DoParticle parsed from the tokens and run for the agent; the record is kept for reading.
ScriptCommand* Particle(Scene& s, const ScriptToken* t, u32 n) {
  ScriptCommand* c = qt::ParsedFactoryCommand(10, &Cmd10_DoParticle_ParseTokens, t, n);
  qt::ExecuteCommand(c, s.runner);
  return c;
}

// The pool's one decal lies at (x, y + 0.09, z) (y raised by the module's own float add).
bool OneDecalAt(f32 x, f32 y, f32 z) {
  const DecalData* pool = LevelDecals();
  const DecalPlace& p = pool->blocks[0].places[0];
  volatile f32 raised = y;
  return pool->live_count == 1 && p.x == x && p.y == raised + 0.09f && p.z == z;
}

}  // namespace

QT_TEST(ParticleCommands, AttachedAndFreeEmitters) {
  // Particle 4 (system 5), count 1, attached at the agent's placement: made for one cycle, frozen,
  // then following the placement.
  Scene s = Make();
  const ScriptToken particle[] = {{21, 0, 0, 4}};
  ScriptCommand* c = Particle(s, particle, 1);
  EmitterRuntime* e = Made();
  QT_ASSERT_TRUE(e != nullptr);
  QT_EXPECT_EQ(e->system, 5);
  QT_EXPECT_EQ(e->cycles_left, 1);
  QT_EXPECT_EQ(e->frozen, 1u);
  QT_EXPECT_TRUE(At(e, 1.0f, 2.0f, 3.0f));
  qt::DestroyFactoryCommand(c);
  // No tokens: particle 0xFFFF, system 0x10000, past the system table: none made, nothing follows.
  Scene r = Make();
  qt::DestroyFactoryCommand(Particle(r, nullptr, 0));
  QT_EXPECT_EQ(qr::guest::ParticleEmitterSlotsUsed(), 0);
  // Keyword 14 frees it: started at the offset, never made to follow.
  struct Case {
    const char* label;
    ScriptToken tokens[3];
    u32 n;
    bool follows;
    f32 x;
  } cases[] = {
      {"keyword 14", {{kKey, kWord, 0, 14}, {0, 0, 0, Bits(4.0f)}, {21, 0, 0, 4}}, 3, false, 4.0f},
      {"a key point keeps it attached", {{kKey, kWord, 0, 14}, {18, 0, 0, 2}, {21, 0, 0, 4}}, 3, true, 0.0f},
      {"a designator frees it", {{260, kWord, 0, 117}, {21, 0, 0, 4}}, 2, false, 0.0f},
      {"key point 63 is none", {{kKey, kWord, 0, 14}, {18, 0, 0, 63}, {21, 0, 0, 4}}, 3, false, 0.0f},
  };
  for (const Case& k : cases) {
    Scene f = Make();
    qt::DestroyFactoryCommand(Particle(f, k.tokens, k.n));
    const EmitterRuntime* made = Made();
    if (made == nullptr) QT_FAIL(k.label);
    if (k.follows && !At(made, 1.0f, 2.0f, 3.0f)) QT_FAIL(k.label);
    if (!k.follows && made != nullptr && made->position[0] != k.x) QT_FAIL(k.label);
  }
}

QT_TEST(ParticleCommands, DesignatedTargetsAndKeyPathPoints) {
  // A designated instance gives its position; a designator naming none, the designated point.
  Scene s = Make();
  InstanceContext* target = qt::NewContext(nullptr);
  target->place->position = Vector4{5.0f, 6.0f, 7.0f, 1.0f};
  qt::SetReturn("AgentDesignatedInstance", GuestAddress(target));
  const ScriptToken designator[] = {{260, kWord, 0, 117}, {21, 0, 0, 8}, {10, 0, 0, 0}};
  qt::DestroyFactoryCommand(Particle(s, designator, 3));
  QT_EXPECT_EQ(qt::CallArg("AgentDesignatedInstance", 0, 1), 247u);
  EmitterRuntime* e = Made();
  QT_ASSERT_TRUE(e != nullptr);
  QT_EXPECT_EQ(e->system, 9);
  QT_EXPECT_EQ(e->cycles_left, 0);  // count 0: a plain emitter
  QT_EXPECT_TRUE(At(e, 5.0f, 6.0f, 7.0f));
  Scene p = Make();
  qt::SetReturn("AgentDesignatedInstance", 0);
  const Vector4 point = {8.0f, 0.5f, -1.0f, 1.0f};
  qt::AnswerWith("AgentDesignatedPoint", 1, 2, &point, sizeof point);
  qt::DestroyFactoryCommand(Particle(p, designator, 3));
  QT_EXPECT_TRUE(At(Made(), 8.0f, 0.5f, -1.0f));
  // Key-path point 2 (token 3) becomes the offset, written back; point 5 is past the three keys
  // and copies nothing.
  Scene k = Make();
  const ScriptToken path[] = {{7, 0, 0, 3}, {kKey, kWord, 0, 14}, {21, 0, 0, 4}};
  ScriptCommand* c = Particle(k, path, 3);
  QT_EXPECT_TRUE(At(Made(), 20.0f, 0.0f, 0.0f));
  QT_EXPECT_BITS(Payload<f32>(c, 44), 1.0f);
  QT_EXPECT_EQ(Payload<u32>(c, 16) & (1u << 5), 1u << 5);
  qt::DestroyFactoryCommand(c);
  Scene far = Make();
  const ScriptToken past[] = {{7, 0, 0, 6}, {kKey, kWord, 0, 14}};
  c = Particle(far, past, 2);
  QT_EXPECT_EQ(Payload<u32>(c, 16) & (1u << 5), 0u);
  QT_EXPECT_BITS(Payload<f32>(c, 32), 0.0f);
  qt::DestroyFactoryCommand(c);
}

QT_TEST(ParticleCommands, GroundContact) {
  // Surface mode (keyword 213, kind 0): the surface's particle; a current contact adds a decal at
  // the stored point, where the emitter goes; a last contact only gives the particle; an index
  // outside the table is no contact.
  CollisionSurface* surface = CollisionSurfaceAt(4);
  surface->particles[0] = 0x22;
  struct Case {
    const char* label;
    s32 last, current;
    bool attached;
    s16 system;
    u32 decals;
  } cases[] = {
      {"current, attached", -1, 4, true, 0x23, 1},
      {"current, free", -1, 4, false, 0x23, 1},
      {"last only", 4, -1, true, 0x23, 0},
      {"outside the table", 200, 300, true, 0x10, 0},
  };
  for (const Case& k : cases) {
    Scene s = Make();
    s.agent->surface_id = k.last;
    s.agent->water_state = k.current;
    s.agent->water_point = Vector4{9.0f, 8.0f, 7.0f, 1.0f};
    const ScriptToken tokens[] = {
        {kKey, kWord, 0, 213}, {21, 0, 0, 0xF}, {kKey, kWord, 0, k.attached ? 0u : 14u}};
    qt::DestroyFactoryCommand(Particle(s, tokens, 3));
    const EmitterRuntime* e = Made();
    if (e == nullptr || e->system != k.system) QT_FAIL(k.label);
    if (LevelDecals()->live_count != k.decals) QT_FAIL(k.label);
    if (k.decals == 0) continue;
    if (!OneDecalAt(9.0f, 8.0f, 7.0f)) QT_FAIL(k.label);
    if (!At(e, 9.0f, 8.0f, 7.0f)) QT_FAIL(k.label);
  }
  // The agent check off: the command's own particle.
  Scene n = Make();
  n.agent->water_state = 4;
  qt::SetReturn("AgentMayAct", 0);
  const ScriptToken tokens[] = {{kKey, kWord, 0, 213}, {21, 0, 0, 0xF}};
  qt::DestroyFactoryCommand(Particle(n, tokens, 2));
  QT_ASSERT_TRUE(Made() != nullptr);
  QT_EXPECT_EQ(Made()->system, 0x10);
}

QT_TEST(ParticleCommands, ParticleWord) {
  struct Case {
    const char* label;
    ScriptToken tokens[3];
    u32 n;
    u32 particle, placement;
  } cases[] = {
      {"no tokens", {}, 0, 0xFFFFu | 1u << 16 | 1u << 23 | 0x7E000000u, 0x3FFFFFC0u},
      {"key point 5, count 200",
       {{18, 0, 0, 5}, {10, 0, 0, 200}, {21, 0, 0, 0x12345}},
       3,
       0x2345u | 72u << 16 | 1u << 23 | 5u << 25 | 1u << 24,
       0x3FFFFFC0u},
      {"orientation, own axes, surface kind",
       {{kKey, kWord, 0, 39}, {kKey, kWord, 0, 23}, {kKey, kWord, 0, 215}},
       3,
       0xFFFFu | 1u << 16 | 1u << 23 | 0x7E000000u,
       0x3FC00000u | 0x3FC0u | 4u << 14 | 3u << 1 | 1u},
      {"an offset",
       {{1, 0, 0, Bits(2.0f)}},
       1,
       0xFFFFu | 1u << 16 | 1u << 23 | 0x7E000000u,
       0x3FFFFFE0u},
  };
  for (const Case& k : cases) {
    ScriptCommand* c = qt::NewFactoryCommand(10);
    Payload<u32>(c, 12) = 1u << 31;
    Payload<u32>(c, 16) = 0xC000003Fu;
    Cmd10_DoParticle_ParseTokens(c, qt::NewTokenList(k.tokens, k.n));
    if (Payload<u32>(c, 12) != (k.particle | 1u << 31)) QT_FAIL(k.label);
    if (Payload<u32>(c, 16) != (k.placement | 0xC0000000u)) QT_FAIL(k.label);
    qt::DestroyFactoryCommand(c);
  }
}

QT_TEST(ParticleCommands, TrailsThroughTheAgent) {
  Scene s = Make();
  ScriptCommand* trail = qt::NewFactoryCommand(1);
  qt::ExecuteCommand(trail, s.runner);
  QT_ASSERT_EQ(qt::Calls("AgentAddEffectTrigger"), 1u);
  QT_EXPECT_EQ(qt::CallArg("AgentAddEffectTrigger", 0, 1), GuestAddress(trail) + 16);
  qt::ExecuteCommandOn(trail, &s.agent->prototype.base);
  QT_EXPECT_EQ(qt::Calls("AgentAddEffectTrigger"), 2u);
  ScriptCommand* clear = qt::NewFactoryCommand(2);
  qt::ExecuteCommand(clear, s.runner);
  QT_EXPECT_EQ(qt::Calls("AgentRemoveEffectTriggers"), 1u);
  qt::DestroyFactoryCommand(trail);
  qt::DestroyFactoryCommand(clear);
}

QT_TEST(ParticleCommands, TrailParser) {
  const ScriptToken slots[] = {{22, 0, 0, 7}, {22, 0, 0, 9}};
  ScriptCommand* c = qt::ParsedFactoryCommand(1, &Cmd1_AddTrail_ParseTokens, slots, 2);
  QT_EXPECT_EQ(Payload<u64>(c, 16), u64{2} << 46);
  QT_EXPECT_EQ(Payload<u16>(c, 30), 7u);
  QT_EXPECT_EQ(Payload<u16>(c, 32), 9u);
  qt::DestroyFactoryCommand(c);
  ScriptToken nine[9];
  for (u32 i = 0; i < 9; ++i) nine[i] = {22, 0, 0, 100 + i};
  c = qt::ParsedFactoryCommand(1, &Cmd1_AddTrail_ParseTokens, nine, 9);
  QT_EXPECT_EQ(Payload<u64>(c, 16), u64{8} << 46);  // eight slots: the ninth has no place
  QT_EXPECT_EQ(Payload<u16>(c, 44), 107u);
  QT_EXPECT_EQ(Payload<u16>(c, 46), 0u);
  qt::DestroyFactoryCommand(c);
  const ScriptToken sound_mode[] = {{146, kWord, 0, 105}};
  c = qt::ParsedFactoryCommand(1, &Cmd1_AddTrail_ParseTokens, sound_mode, 1);
  QT_EXPECT_EQ(Payload<u64>(c, 16), u64{3} << 23);
  qt::DestroyFactoryCommand(c);
  const ScriptToken period[] = {{26, 0, 0, Bits(2.0f)},
                                {278, 0, 0, Bits(0.5f)},
                                {0, 0, 0, Bits(1.0f)},
                                {18, 0, 0, 5},
                                {11, 0, 0, Bits(0.7f)}};
  c = qt::ParsedFactoryCommand(1, &Cmd1_AddTrail_ParseTokens, period, 5);
  QT_EXPECT_BITS(Payload<f32>(c, 56), 2.5f);
  QT_EXPECT_BITS(Payload<f32>(c, 60), 1.0f);
  QT_EXPECT_EQ(Payload<u64>(c, 16), 1u | u64{1} << 34 | u64{1} << 37);
  QT_EXPECT_EQ(Payload<u8>(c, 50), 5u);
  QT_EXPECT_BITS(Payload<f32>(c, 112), 1.0f);
  QT_EXPECT_BITS(Payload<f32>(c, 124), 1.0f);
  QT_EXPECT_BITS(Payload<f32>(c, 88), 0.7f);
  qt::DestroyFactoryCommand(c);
  const ScriptToken threshold[] = {{25, 0, 0, Bits(-2.0f)}, {18, 0, 0, 63}};
  c = qt::ParsedFactoryCommand(1, &Cmd1_AddTrail_ParseTokens, threshold, 2);
  QT_EXPECT_BITS(Payload<f32>(c, 52), -4.0f);
  QT_EXPECT_EQ(Payload<u64>(c, 16), 3u);
  QT_EXPECT_EQ(Payload<u8>(c, 50), 0u);  // key point 63 is not written
  qt::DestroyFactoryCommand(c);
}

QT_TEST(ParticleCommands, WobbleParser) {
  const ScriptToken base[] = {{35, 0, 0, Bits(0.5f)}, {38, 0, 0, Bits(90.0f)},
                              {12, 0, 0, Bits(2.0f)}, {32, 0, 0, Bits(0.3f)},
                              {33, 0, 0, Bits(0.2f)}, {34, 0, 0, Bits(0.1f)}};
  ScriptCommand* c = qt::ParsedFactoryCommand(12, &Cmd12_SetWobble_ParseTokens, base, 6);
  auto* block = GuestPointer<WobbleBlock>(GuestAddress(c) + 12);
  QT_EXPECT_BITS(block->rate[0], 12.566371f);
  QT_EXPECT_EQ(Bits(block->phase[0]), 0x3FC90FDBu);    // 90 degrees, rounded toward zero
  QT_EXPECT_EQ(Bits(block->decay_rate), 0x3E147AE1u);  // (0.3 - 0.01) / 2, about 0.145
  QT_EXPECT_BITS(block->duration, 2.0f);
  QT_EXPECT_EQ(block->wobble, 1u << 3 | 1u << 6 | 1u << 9 | kWobbleDecays);
  QT_EXPECT_EQ(block->flags, 7u << 3 | 1u << 14);
  qt::DestroyFactoryCommand(c);
  // Keyword 22: the small margin; a steady turn on X takes amplitude 1.0 into the maximum.
  const ScriptToken angular[] = {
      {12, 0, 0, Bits(2.0f)}, {32, 0, 0, Bits(0.3f)}, {kKey, kWord, 0, 22}};
  c = qt::ParsedFactoryCommand(12, &Cmd12_SetWobble_ParseTokens, angular, 3);
  block = GuestPointer<WobbleBlock>(GuestAddress(c) + 12);
  QT_EXPECT_NEAR(block->decay_rate, 0.14912733f, 1e-7f);
  qt::DestroyFactoryCommand(c);
  const ScriptToken turn[] = {{29, 0, 0, 34}, {12, 0, 0, Bits(2.0f)}, {32, 0, 0, Bits(0.3f)},
                              {84, 0, 0, 30}, {85, 0, 0, 1},          {153, 0, 0, 6},
                              {79, 0, 0, 9},  {149, 0, 0, 61},        {kKey, kWord, 0, 124}};
  c = qt::ParsedFactoryCommand(12, &Cmd12_SetWobble_ParseTokens, turn, 9);
  block = GuestPointer<WobbleBlock>(GuestAddress(c) + 12);
  QT_EXPECT_BITS(block->amplitude[0], 1.0f);
  QT_EXPECT_NEAR(block->decay_rate, 0.495f, 1e-6f);
  QT_EXPECT_EQ(block->wobble, 4u | 5u << 3 | kWobbleDecays | 2u << 20 | 1u << 22 | 3u << 26);
  QT_EXPECT_EQ(block->mode_value, 6);
  QT_EXPECT_EQ(Payload<u8>(c, 60), 9u);
  QT_EXPECT_EQ(block->flags, 2u | 1u << 3 | 1u << 14);
  qt::DestroyFactoryCommand(c);
  // No duration: no decay. A start displacement equal to the sine's amplitude: a quarter turn.
  const ScriptToken start[] = {{32, 0, 0, Bits(0.5f)}, {41, 0, 0, Bits(0.5f)}};
  c = qt::ParsedFactoryCommand(12, &Cmd12_SetWobble_ParseTokens, start, 2);
  block = GuestPointer<WobbleBlock>(GuestAddress(c) + 12);
  QT_EXPECT_BITS(block->decay_rate, 0.0f);
  QT_EXPECT_EQ(block->wobble & kWobbleDecays, 0u);
  QT_EXPECT_NEAR(block->phase[0], 1.5707964f, 2e-4f);
  qt::DestroyFactoryCommand(c);
}

QT_TEST(ParticleCommands, WobbleOnTheTrajectory) {
  Scene s = Make();
  ScriptCommand* wobble = qt::NewFactoryCommand(12);
  TimeClock clock{0, 90, 0};
  qt::ExecuteCommand(wobble, s.runner, &clock);
  clock.time = 120;
  qt::ExecuteCommand(wobble, s.runner, &clock);
  // The same record both times: started once, at the clock's time.
  QT_ASSERT_TRUE(s.agent->trajectory != nullptr);
  QT_EXPECT_EQ(GuestAddress(CurrentBlock(s.agent->trajectory)), GuestAddress(wobble) + 12);
  QT_EXPECT_EQ(s.agent->trajectory->start_time, 90u);
  ScriptCommand* clear = qt::NewFactoryCommand(13);
  Trajectory* kept = s.agent->trajectory;
  auto* trajectory = static_cast<Trajectory*>(MemoryAllocate(272));
  memset(trajectory, 0, 272);
  s.agent->trajectory = trajectory;
  qt::ExecuteCommand(clear, s.runner);
  QT_EXPECT_EQ(s.agent->trajectory, nullptr);  // stopped and freed
  s.agent->trajectory = kept;
  // AlterWobblePhase: 90 degrees on X and Z; Y untouched.
  const ScriptToken phases[] = {{38, 0, 0, Bits(90.0f)}, {40, 0, 0, Bits(-45.0f)}};
  ScriptCommand* alter =
      qt::ParsedFactoryCommand(87, &Cmd87_AlterWobblePhase_ParseTokens, phases, 2);
  QT_EXPECT_EQ(Payload<u32>(alter, 24), 5u);
  s32* words = GuestPointer<s32>(GuestAddress(s.agent->trajectory) + 240);
  words[1] = 77;
  qt::ExecuteCommand(alter, s.runner);
  QT_EXPECT_EQ(words[0], 16384);
  QT_EXPECT_EQ(words[1], 77);
  QT_EXPECT_EQ(words[2], -8192);
  // The agent check off, or no trajectory: nothing.
  words[0] = 1;
  qt::SetReturn("AgentMayAct", 0);
  qt::ExecuteCommand(alter, s.runner);
  QT_EXPECT_EQ(words[0], 1);
  qt::SetReturn("AgentMayAct", 1);
  s.agent->trajectory = nullptr;
  qt::ExecuteCommand(alter, s.runner);
  QT_EXPECT_EQ(words[0], 1);
  qt::DestroyFactoryCommand(wobble);
  qt::DestroyFactoryCommand(clear);
  qt::DestroyFactoryCommand(alter);
}

QT_TEST(ParticleCommands, DummyParser) {
  const ScriptToken tokens[] = {{137, 0, 0, 0x12345}, {18, 0, 0, 70}, {131, 0, 0, Bits(3.0f)}};
  ScriptCommand* c = qt::ParsedFactoryCommand(197, &Cmd197_DUMMY_197_ParseTokens, tokens, 3);
  QT_EXPECT_EQ(Payload<u32>(c, 12), 0x2345u | 1u << 20 | 6u << 21 | 1u << 27);
  QT_EXPECT_BITS(Payload<f32>(c, 36), 3.0f);
  QT_EXPECT_BITS(Payload<f32>(c, 44), 1.0f);
  Scene s = Make();
  qt::ExecuteCommand(c, s.runner);  // does nothing
  QT_EXPECT_EQ(qr::guest::ParticleEmitterSlotsUsed(), 0);
  qt::DestroyFactoryCommand(c);
}
