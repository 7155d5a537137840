// The particle code's guest records: particle systems (read from disc), placed emitters, the
// emitter table's runtimes, particle blocks and their records, draw records and block events, with
// the fixed tables that hold them (guest_map_particles.h). Offsets and sizes are the guest formats
// the host renderer shares. Game fiber only.
#pragma once

#include <stddef.h>

#include "game/core/math/vector.h"
#include "game/guest_map.h"
#include "game/libc/string.h"

struct ChunkData;
struct EmitterRuntime;

inline constexpr s32 kParticleSystemSlots = 300;
inline constexpr s32 kParticleEmitters = 384;
inline constexpr s32 kParticleInstanceRecords = 768;
inline constexpr s32 kParticleLevelSlots = 16;
inline constexpr s32 kParticleWheelSlots = 32;
inline constexpr s32 kParticleRenderTables = 300;
inline constexpr u32 kParticleRenderTableBytes = 2176;
inline constexpr u32 kParticleRenderTableStride = 2192;
inline constexpr u32 kParticleBlock32Bytes = 1072;
inline constexpr u32 kParticleBlock12Bytes = 432;
inline constexpr s32 kMostEmitterBlocks = 32;
inline constexpr u8 kDistortionKind = 7;  // render kind of the 12-particle distortion blocks
inline constexpr s32 kInstanceNotMade = 99999;    // a placed emitter read but without its emitter
inline constexpr s16 kLevelOwnedEmitter = 101;    // EmitterRuntime state of a level slot's emitter

// Limits a system read from disc must keep to be used (Bad input: the reader marks the rest).
inline constexpr u8 kMostCollisionSpheres = 8;
inline constexpr u8 kMostDrawList = 3;
inline constexpr s32 kMostParticlePage = 2;

struct ParticleSystem {
  char name[16];
  u8 source;               // 0 start-up data, 1 a chunk's section
  u8 level_slot;
  s16 emit_rate;           // > 0 calls a frame; < 0 one call every -n frames
  s16 max_particles;       // replaced by the computed maximum
  s16 start_frame;
  s16 on_frames;
  s16 on_frames_random;
  s16 off_frames;
  s16 off_frames_random;
  u8 generator;            // index into ParticleGeneratorTable
  s8 gen_code;             // index into ParticleGenCodeTable
  u8 render_kind;          // 7: 12-particle distortion blocks
  u8 gen_flags;
  f32 shape_a;
  f32 near_distance;
  f32 far_distance;        // 0: no far limit
  f32 draw_distance;
  f32 shape_c;
  f32 shape_d;
  f32 speed;
  f32 velocity[3];
  f32 size[3];
  f32 position_scale[3];
  f32 position_base[3];
  f32 velocity_scale[3];
  f32 velocity_base[3];
  f32 gravity;
  f32 lifetime;            // seconds
  s16 pack_step;
  s8 pack_count;
  s8 pack_divisor;
  u32 packed_word;
  f32 wobble[4];           // x frequency, x amplitude, y frequency, y amplitude
  f32 colour_keys[8][4];   // {time, red, green, blue}
  f32 alpha_keys[8][2];
  f32 distortion_a;
  f32 distortion_b;
  f32 spare_value;
  f32 reach;
  f32 width_keys[8][2];
  f32 height_keys[8][2];
  f32 keys_scale_a;
  f32 keys_scale_b;
  f32 rotation_keys[8][2];
  f32 spare_keys[16][2];
  f32 tex_rect[4];
  u32 render_table;        // guest address of the render table, 0 none
  f32 sphere_radii[8][2];  // {age / lifetime, radius}
  u8 sphere_count;
  u8 draw_list;
  s16 shared_emitters[4];
  s16 copies;
  s16 points;
  u8 pad_802[2];
  f32 copy_step;
  f32 grow_time;
  f32 inner_ratio;
  s32 page;
  f32 draw_scale;
  u8 unusable;             // 1: the record broke a limit of the data; its emitters make nothing
  u8 pad_825[7];
  f32 extent[4];
};
static_assert(offsetof(ParticleSystem, emit_rate) == 18);
static_assert(offsetof(ParticleSystem, generator) == 32);
static_assert(offsetof(ParticleSystem, shape_a) == 36);
static_assert(offsetof(ParticleSystem, velocity) == 64);
static_assert(offsetof(ParticleSystem, gravity) == 136);
static_assert(offsetof(ParticleSystem, pack_step) == 144);
static_assert(offsetof(ParticleSystem, packed_word) == 148);
static_assert(offsetof(ParticleSystem, colour_keys) == 168);
static_assert(offsetof(ParticleSystem, alpha_keys) == 296);
static_assert(offsetof(ParticleSystem, distortion_a) == 360);
static_assert(offsetof(ParticleSystem, width_keys) == 376);
static_assert(offsetof(ParticleSystem, keys_scale_a) == 504);
static_assert(offsetof(ParticleSystem, rotation_keys) == 512);
static_assert(offsetof(ParticleSystem, tex_rect) == 704);
static_assert(offsetof(ParticleSystem, render_table) == 720);
static_assert(offsetof(ParticleSystem, sphere_radii) == 724);
static_assert(offsetof(ParticleSystem, sphere_count) == 788);
static_assert(offsetof(ParticleSystem, shared_emitters) == 790);
static_assert(offsetof(ParticleSystem, copies) == 798);
static_assert(offsetof(ParticleSystem, copy_step) == 804);
static_assert(offsetof(ParticleSystem, page) == 816);
static_assert(offsetof(ParticleSystem, draw_scale) == 820);
static_assert(offsetof(ParticleSystem, unusable) == 824);
static_assert(offsetof(ParticleSystem, extent) == 832);
static_assert(sizeof(ParticleSystem) == 848);

// One emitter placed by a chunk's section.
struct ParticleInstance {
  f32 position[3];
  s32 system_index;        // -1: no loaded system of that name
  s32 emitter_index;       // -1 free record; kInstanceNotMade; else the emitter slot
  s16 first_turn_z;
  s16 first_turn_y;
  s16 second_turn_z;
  s16 second_turn_y;
  s16 second_turn_x;
  u8 pad_30[2];
  s32 start_frame;
  char system_name[16];
  u32 instance_a;
  u32 instance_b;
  f32 instance_c;
  s16 instance_d;
  s16 instance_e;          // plane angle of the plane-bounce generator
  f32 instance_f;          // floor height or plane distance
  f32 instance_g;          // restitution
  s16 instance_h;
  u8 level_slot;
  u8 pad_79;
};
static_assert(offsetof(ParticleInstance, start_frame) == 32);
static_assert(offsetof(ParticleInstance, system_name) == 36);
static_assert(offsetof(ParticleInstance, instance_d) == 64);
static_assert(offsetof(ParticleInstance, instance_h) == 76);
static_assert(offsetof(ParticleInstance, level_slot) == 78);
static_assert(sizeof(ParticleInstance) == 80);

struct EmitterRuntime {
  u8* blocks[32];
  Matrix4x4 frame;          // the particles' frame (rotation only)
  Matrix4x4 orientation;    // the emission orientation; row 3 the frozen position
  s16 block_count;
  s16 system;               // system index, 0 free
  s16 active;
  s16 capacity;
  s16 block_tally;
  s16 next_particle;
  s16 blocks_wanted;
  s16 particles_wanted;
  f32 position[3];
  f32 spawn_offset[3];
  f32 spawn_velocity[3];
  u32 generator_fn;         // function-table index
  u32 gen_code_fn;          // function-table index, 0 none
  EmitterRuntime* wheel_next;
  EmitterRuntime* wheel_prev;
  s16 gen_value_a;
  s16 gen_value_b;
  s32 cycles_left;          // on-phases left, 0 unlimited
  s16 on_counter;
  s16 wheel_delay;          // wheel steps until due
  f32 spheres[8][4];        // {velocity x, y, z, age}; age -1 free
  s16 next_sphere;
  s16 sphere_countdown;
  s16 placed_a;
  s16 wall_angle;
  f32 placed_b;             // floor height or wall distance
  f32 placed_c;             // restitution
  s16 state;                // -1 ordinary, 101 owned by a level slot
  u8 mode;                  // 0 paused, 1 by distance, 2 always
  u8 listed;
  u8 frozen;
  u8 pad_485[3];
  ChunkData* owner_chunk;
  f32 view_distance;
  f32 birth_time;
  u8 reserved[12];
};
static_assert(offsetof(EmitterRuntime, frame) == 128);
static_assert(offsetof(EmitterRuntime, block_count) == 256);
static_assert(offsetof(EmitterRuntime, particles_wanted) == 270);
static_assert(offsetof(EmitterRuntime, position) == 272);
static_assert(offsetof(EmitterRuntime, generator_fn) == 308);
static_assert(offsetof(EmitterRuntime, wheel_next) == 316);
static_assert(offsetof(EmitterRuntime, gen_value_a) == 324);
static_assert(offsetof(EmitterRuntime, cycles_left) == 328);
static_assert(offsetof(EmitterRuntime, wheel_delay) == 334);
static_assert(offsetof(EmitterRuntime, spheres) == 336);
static_assert(offsetof(EmitterRuntime, next_sphere) == 464);
static_assert(offsetof(EmitterRuntime, placed_a) == 468);
static_assert(offsetof(EmitterRuntime, state) == 480);
static_assert(offsetof(EmitterRuntime, frozen) == 484);
static_assert(offsetof(EmitterRuntime, owner_chunk) == 488);
static_assert(offsetof(EmitterRuntime, birth_time) == 496);
static_assert(sizeof(EmitterRuntime) == 512);

struct ParticleRecord {
  f32 x, y, z;
  f32 birth;                // on ParticleTime, seconds
  f32 vx, vy, vz;
  f32 age_scale;            // 64 / lifetime
};
static_assert(sizeof(ParticleRecord) == 32);

struct ParticleDrawRecord {
  u8* first_block;          // 0: free record
  ParticleSystem* system;
  EmitterRuntime* owner;    // 0 once detached
  u32 reserved;             // not written or read
  Matrix4x4 frame;
  f32 position[3];
  ParticleDrawRecord* list_prev;
  ParticleDrawRecord* list_next;
  ChunkData* owner_chunk;
  s16 page;
  u8 frozen;
  u8 pad_107[5];
};
static_assert(offsetof(ParticleDrawRecord, frame) == 16);
static_assert(offsetof(ParticleDrawRecord, position) == 80);
static_assert(offsetof(ParticleDrawRecord, list_prev) == 92);
static_assert(offsetof(ParticleDrawRecord, owner_chunk) == 100);
static_assert(offsetof(ParticleDrawRecord, page) == 104);
static_assert(offsetof(ParticleDrawRecord, frozen) == 106);
static_assert(sizeof(ParticleDrawRecord) == 112);

// Event kinds of the block wheel.
inline constexpr s32 kRetireBlock32 = 0, kRetireBlock12 = 7, kEndBlock32 = 2, kEndBlock12 = 9,
                     kReturnBlock32 = 3, kReturnBlock12 = 8, kBounceHeight = 5, kBouncePlane = 6;

struct ParticleEventNode {
  u8* block;                // 0 while free
  s32 delay;                // frames still to wait
  s32 kind;
  u32 emitter;
  ParticleEventNode* next;
  s32 particle;
  f32 contact_time;
  s16 system_index;
  s16 pad_30;
  s16 plane_turn;
  s16 pad_34;
  f32 contact_height;
  f32 bounce;
};
static_assert(offsetof(ParticleEventNode, next) == 16);
static_assert(offsetof(ParticleEventNode, system_index) == 28);
static_assert(offsetof(ParticleEventNode, plane_turn) == 32);
static_assert(sizeof(ParticleEventNode) == 44);

// The fixed tables.
inline ParticleSystem* ParticleSystemSlot(s32 k) {
  return reinterpret_cast<ParticleSystem*>(qr::guest::ParticleSystemStore()) + k;
}
// The system of table index k (0..299), null when the entry is empty or k is outside the table.
inline ParticleSystem* ParticleSystemAt(s32 k) {
  if (k < 0 || k >= kParticleSystemSlots) return nullptr;
  return GuestPointer<ParticleSystem>(qr::guest::ParticleSystemTable()[k]);
}
inline EmitterRuntime* EmitterAt(s32 slot) {
  return reinterpret_cast<EmitterRuntime*>(qr::guest::ParticleEmitterRuntimes()) + slot;
}
inline s32 EmitterSlotOf(const EmitterRuntime* e) {
  return static_cast<s32>(e -
                          reinterpret_cast<EmitterRuntime*>(qr::guest::ParticleEmitterRuntimes()));
}
inline ParticleInstance* ParticleInstanceAt(s32 k) {
  return reinterpret_cast<ParticleInstance*>(qr::guest::ParticleInstances()) + k;
}
inline EmitterRuntime** EmitterWheelBucket(s32 b) {
  return reinterpret_cast<EmitterRuntime**>(qr::guest::ParticleEmitterWheel()) + b;
}
inline ParticleEventNode** EventWheelSlot(s32 w) {
  return reinterpret_cast<ParticleEventNode**>(qr::guest::ParticleEventWheel()) + w;
}
inline ParticleDrawRecord** DrawListHead(s32 list) {
  return reinterpret_cast<ParticleDrawRecord**>(qr::guest::ParticleDrawLists()) + list;
}
inline s32 ParticleBlockRecordCount() {
  return qr::guest::ParticleBlock32Count() + qr::guest::ParticleBlock12Count();
}
inline ParticleDrawRecord* DrawRecordAt(s32 k) {
  return GuestPointer<ParticleDrawRecord>(qr::guest::ParticleBlockEntries()) + k;
}
inline ParticleRecord* ParticleInBlock(u8* block, s32 q) {
  return reinterpret_cast<ParticleRecord*>(block + 32 + 32 * q);
}
