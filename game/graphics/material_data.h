// The material data and shader records the host draws from ("QRMT" and "QRSH" blocks in guest
// memory), as far as the module's readers touch them. A MaterialResource points to its material
// data at offset 8. Game fiber only.
#pragma once

#include <stddef.h>

#include "game/platform/float.h"
#include "game/platform/module.h"

inline constexpr u32 kMaterialTag = 0x544D5251u;  // the bytes "QRMT"
inline constexpr u32 kShaderTag = 0x48535251u;    // the bytes "QRSH"
inline constexpr u32 kMaterialShaders = 4;        // shader slots a material data block has

struct Material {
  u32 tag;          // kMaterialTag
  u32 kind;         // 0 read or constructed, 1 flat, 2 particle, 4 skid
  u32 bucket_row;   // draw bucket row
  u32 shader_count;
  u32 shaders[kMaterialShaders];  // Shader addresses, the first shader_count in use
  u8 carried[8];                  // the material word; copied into a particle page's variants
  u32 owns_shaders;               // 1: the material frees its shaders when destroyed
  u8 zero44[52];
  u8 tail96[16];  // not initialised
};
static_assert(offsetof(Material, shader_count) == 12);
static_assert(offsetof(Material, shaders) == 16);
static_assert(offsetof(Material, carried) == 32);
static_assert(offsetof(Material, owns_shaders) == 40);
static_assert(sizeof(Material) == 112);

struct Shader {
  u32 tag;  // kShaderTag
  u32 type;
  u64 settings;
  u32 texture_id;
  u32 texture;  // GameTexture address, 0 none
  u32 colour;   // bytes R, G, B, A (128 = 1.0)
  u32 reserved28;
  u16 half32;  // mip constants K and L
  u16 half34;
  f32 u_offset;  // the pass block: the texture offsets, then 8 bytes as read
  f32 v_offset;
  u8 data44[8];
  f32 f52;  // colour scales R, G, B, A
  f32 f56;
  f32 f60;
  f32 f64;
  f32 u_phase;  // the pass values: scroll phases and speeds
  f32 v_phase;
  f32 u_speed;
  f32 v_speed;
  u32 animation;     // 64-byte texture animation record, 0 none
  f32 params[4];     // the kind's parameters
  u8 data104[8];
  u32 param_word;    // the kind's parameter word (kinds 23 and 26)
  u32 reserved116;
};
static_assert(offsetof(Shader, settings) == 8);
static_assert(offsetof(Shader, texture_id) == 16);
static_assert(offsetof(Shader, texture) == 20);
static_assert(offsetof(Shader, colour) == 24);
static_assert(offsetof(Shader, half32) == 32);
static_assert(offsetof(Shader, u_offset) == 36);
static_assert(offsetof(Shader, f52) == 52);
static_assert(offsetof(Shader, f64) == 64);
static_assert(offsetof(Shader, u_phase) == 68);
static_assert(offsetof(Shader, animation) == 84);
static_assert(offsetof(Shader, params) == 88);
static_assert(offsetof(Shader, param_word) == 112);
static_assert(sizeof(Shader) == 120);

// The material data of a resource when it carries the "QRMT" tag, else null.
inline Material* TaggedMaterialData(u32 material_data) {
  if (material_data == 0) return nullptr;
  Material* m = GuestPointer<Material>(material_data);
  return m->tag == kMaterialTag ? m : nullptr;
}
// The shader at `address` when it carries the "QRSH" tag, else null.
inline Shader* TaggedShader(u32 address) {
  if (address == 0) return nullptr;
  Shader* s = GuestPointer<Shader>(address);
  return s->tag == kShaderTag ? s : nullptr;
}
// A colour scale as its colour byte: scale x 128 truncated, clamped to 0..255 (0 for a value that
// is no 32-bit integer).
inline u8 ColourScaleByte(f32 scale) {
  const s32 c = FloatToInt(scale * 128.0f);
  if (c < 1) return 0;
  return c >= 255 ? 255 : static_cast<u8>(c);
}
