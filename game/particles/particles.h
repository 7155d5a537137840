// The particle code's operations between its parts: level particle systems and sections, the pools,
// the emitter table, emitter blocks and render tables, block events, generators and the per-frame
// step. The services other subsystems call are declared in particle_emitters.h, particle_library.h
// and level_effects.h. Game fiber only.
#pragma once

#include "game/particles/level_effects.h"
#include "game/particles/particle_emitters.h"
#include "game/particles/particle_records.h"

struct Stream;
struct ParticlePage;
struct Material;
struct DecalData;

// ---- level particle systems and sections ----
// Reads a main particle section from the particle reader: mode 0 the start-up section (slot 0),
// 1 a chunk's (a free slot of 2..15, with its placed emitters). Answers the level slot, or -1 when
// no slot is free, the version is refused or a count claims more than the section holds.
s32 ReadMainParticleSection(u32 mode, ChunkData* chunk);
// Index 1..299 of the system called `name`, preferring `slot`, then the start-up slot; -1 none.
s32 GetLoadedParticleIndexByName(const char* name, s32 slot);
// Fills the distortion Material record and gives it a new shader.
namespace Platform::Graphics {
void MakeDistortionMaterial(u8* material);
void LoadParticlePage(ParticlePage* page, const char* path, bool flag);
void ReadParticlePage(ParticlePage* page, Stream* stream, bool flag);
s32 LoadParticleView(const Matrix4x4* view, s32 slot);
}  // namespace Platform::Graphics
namespace Platform::Math {
f32 ViewDistance(s32 slot, const f32* point);
f32 Max(f32 a, f32 b);
}  // namespace Platform::Math

// ---- pools and set-up ----
void InitParticleStatics();
void InitParticlePools(s32 block_count);
void LoadLevelParticlePages(const char* name, s32 block_count);
void ReadParticlePageByIndex(u32 k, Stream* stream);
// The material of particle page k (the word at +12 of its 28-byte entry); null past the three
// pages or where the page has none. Also known as `ParticleMaterialAt`.
Material* GetParticlePageMaterial(u32 k);
void CloseParticleDataReader();
ParticlePage* ParticlePageAt(u32 k);

// ---- decal pool operations of the loaders ----
void ReadDecalPage(u8* pool, Stream* stream);
// The start-up data (the decal pool, the host's particle graphics, the null system), made once
// before the first particle section or level is read (no module code runs the retail static
// initialisers).
void EnsureParticleStatics();
void LoadDecalPage(u8* pool, const char* path);
void ResetDecalBlock(u8* block);
// Removes every decal of the pool (retail 0x001AE810).
void ClearDecals(u8* pool);
u32 GetCurrentRenderView();

// ---- the emitter table ----
s32 AllocParticleEmitterSlot();
void CreateLoadedParticleEmitters(s32 level_slot);
void ReleaseParticleEmitter(s32* slot_word);
void DiscardParticleEmitterBlocks(s32* slot_word);
void FreeDetachedParticleRecords(ParticleSystem* system);
void SetParticleEmitterOwner(s32 slot, ChunkData* chunk);
EmitterRuntime** FindParticleEmitterWheelBucket(EmitterRuntime* emitter);
void UnlinkParticleEmitter(EmitterRuntime* emitter, EmitterRuntime** bucket);
void AppendParticleEvent(ParticleEventNode* event, ParticleEventNode** list_head);
void UnloadParticleSection(s32 level_slot);
void UnloadAllParticleSections();
void ComputeParticleMaxCount(ParticleSystem* system);
// True when `slot` is among the free entries of the emitter stack.
bool ParticleEmitterSlotFree(s32 slot);
// The wanted block and particle counts of a system's maximum (capped at 32 blocks).
void WantedParticleBlocks(const ParticleSystem* system, s16* blocks, s16* particles);

// ---- emitter blocks and render tables ----
void AllocParticleEmitterBlocks(EmitterRuntime* emitter);
void BuildParticleRenderTable(ParticleSystem* system);
// The first free draw record, null when none.
ParticleDrawRecord* FreeDrawRecord();
ParticleDrawRecord* DrawRecordOfBlock(const u8* first_block);
void InsertDrawRecord(ParticleDrawRecord* record, s32 list);
void UnlinkDrawRecord(ParticleDrawRecord* record, s32 list);

// ---- block events ----
void ProcessParticleBlockEvents();
// A node from the free stack, null when the stack is exhausted.
ParticleEventNode* TakeParticleEventNode();
void ReleaseParticleEventNode(ParticleEventNode* node);
// Frees every queued node of the block (all 32 wheel slots).
void CancelBlockEvents(const u8* block);

// ---- generators and the per-frame step ----
struct ParticleDrawContext {
  s32 view_count;
  s32 frame;
  ChunkData* chunks[18];
};
static_assert(sizeof(ParticleDrawContext) == 80);
inline constexpr s32 kMostParticleViews = 18;

s32 GenerateParticles(ParticleDrawContext* context);
s32 DrawParticleList(s32 pass, ParticleDrawContext* context);
void SetParticleEmitterTiming(s32 slot, s32 phase);
void UpdateParticleEmitterTiming();
void RescheduleParticleEmitters();
void UpdateParticleCollisionSpheres();
s32 TestParticleCollisionSpheres(const f32* point, f32 radius, f32 vertical_scale);
s32 TestParticleCollisionSpheresUnscaled(const f32* point, f32 radius);
// The chunk's particle view of this frame, loaded on first use (-1: none can be loaded).
s32 ChunkParticleView(ParticleDrawContext* context, ChunkData* chunk);

// ---- the generators and gen codes (reached through the retail tables) ----
void RadialStart(EmitterRuntime* e, ParticleSystem* s, ParticleRecord* p, f32 radius, s32 angle_z,
                 s32 angle_y);
void GenParticle_Box(EmitterRuntime* e, ParticleSystem* s);
void GenParticle_Box2(EmitterRuntime* e, ParticleSystem* s);
void GenParticle_Radial(EmitterRuntime* e, ParticleSystem* s);
void GenParticle_RadialRotor(EmitterRuntime* e, ParticleSystem* s);
void GenParticle_Star(EmitterRuntime* e, ParticleSystem* s);
void GenParticle_Spheroid(EmitterRuntime* e, ParticleSystem* s);
void GenParticle_Sphere(EmitterRuntime* e, ParticleSystem* s);
void GenParticle_Bounce(EmitterRuntime* e, ParticleSystem* s);
void GenParticle_BounceXZ(EmitterRuntime* e, ParticleSystem* s);
void GenParticle_Ranges(EmitterRuntime* e, ParticleSystem* s);
void GenParticle_RangesRandomLife(EmitterRuntime* e, ParticleSystem* s);
void GenParticle_Line(EmitterRuntime* e, ParticleSystem* s);
void GenParticle_Reuse(EmitterRuntime* e, ParticleSystem* s);
void GenCode1_VelocityXZ2xStart(EmitterRuntime* e, ParticleSystem* s, ParticleRecord* p);
void GenCode2_VelocityXZMinusStart(EmitterRuntime* e, ParticleSystem* s, ParticleRecord* p);
void GenCode3_VelocityXZ4xStart(EmitterRuntime* e, ParticleSystem* s, ParticleRecord* p);
void GenCode4_VelocityXZ16xStart(EmitterRuntime* e, ParticleSystem* s, ParticleRecord* p);
void GenCode5_PullInRandomLife(EmitterRuntime* e, ParticleSystem* s, ParticleRecord* p);
void GenCode6_Velocity5_4xStart(EmitterRuntime* e, ParticleSystem* s, ParticleRecord* p);
