// The material data and shader records the host draws from ("QRMT" and "QRSH" blocks in guest
// memory), as far as the module's readers touch them. A MaterialResource points to its material
// data at offset 8. Game fiber only.
#pragma once

#include <stddef.h>

#include "game/platform/module.h"

inline constexpr u32 kMaterialTag = 0x544D5251u;  // the bytes "QRMT"
inline constexpr u32 kShaderTag = 0x48535251u;    // the bytes "QRSH"
inline constexpr u32 kMaterialShaders = 4;        // shader slots a material data block has

struct Material {
  u32 tag;  // kMaterialTag
  u32 word4;
  u32 word8;
  u32 shader_count;
  u32 shaders[kMaterialShaders];  // Shader addresses, the first shader_count in use
  u8 carried[8];                  // copied into a particle page's variants
  u32 word40;
};
static_assert(offsetof(Material, shader_count) == 12);
static_assert(offsetof(Material, shaders) == 16);
static_assert(offsetof(Material, carried) == 32);
static_assert(offsetof(Material, word40) == 40);

struct Shader {
  u32 tag;  // kShaderTag
  u32 type;
  u64 settings;
  u32 texture_id;
  u32 texture;  // GameTexture address, 0 none
  u32 colour;
  u32 word28;
  u16 half32;
  u16 half34;
  u8 data36[16];
  f32 f52;
  f32 f56;
  f32 f60;
  f32 f64;
};
static_assert(offsetof(Shader, settings) == 8);
static_assert(offsetof(Shader, texture_id) == 16);
static_assert(offsetof(Shader, texture) == 20);
static_assert(offsetof(Shader, colour) == 24);
static_assert(offsetof(Shader, half32) == 32);
static_assert(offsetof(Shader, f52) == 52);
static_assert(offsetof(Shader, f64) == 64);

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
