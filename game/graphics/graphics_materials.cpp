// Material items read into drawable materials, empty and made materials, and their destruction.
#include "game/animation/material_animation.h"
#include "game/core/checked_alloc.h"
#include "game/graphics/graphics_kind_readers.h"
#include "game/graphics/graphics_release.h"
#include "game/graphics/graphics_table.h"
#include "game/graphics/materials.h"
#include "game/graphics/resource_readers.h"
#include "game/libc/string.h"
#include "game/loading/stream.h"
#include "game/particles/particles.h"
#include "game/platform/float.h"
#include "game/platform/imports.h"

namespace {

constexpr u32 kMaterialZeroFrom = 8;
constexpr u32 kMaterialZeroTo = 96;
constexpr u32 kShaderZeroFrom = 8;
constexpr u32 kMadeShaderZeroFrom = 16;
constexpr u32 kReadBucketRow = 2;
constexpr u32 kWhite = 0x80808080u;  // R, G, B, A of 1.0
constexpr u32 kMadeShaderType = 14;
constexpr u64 kAnimatedPass = 1ull << 61;
constexpr u32 kSettingBytes = 30;
// The least a pass record takes: kind, setting bytes, mip constants, pass block, colour scales,
// pass values, texture id and type.
constexpr u32 kLeastPassBytes = 4 + kSettingBytes + 4 + 16 + 16 + 16 + 4 + 4;

enum MaterialOrigin : u32 {
  kReadOrigin = 0,
  kFlatOrigin = 1,
  kParticleOrigin = 2,
  kSkidOrigin = 4
};

// Where each of the 30 setting bytes goes in the settings word, and its width (bit 31 stays 0).
struct SettingField {
  u8 bit;
  u8 width;
};
constexpr SettingField kSettingFields[kSettingBytes] = {
    {0, 1},  {1, 4},  {5, 1},  {6, 3},  {9, 8},  {17, 2}, {19, 1}, {20, 1}, {21, 2}, {23, 3},
    {26, 1}, {27, 1}, {28, 1}, {29, 1}, {30, 1}, {32, 3}, {35, 3}, {38, 1}, {39, 2}, {41, 2},
    {43, 2}, {45, 2}, {47, 8}, {55, 1}, {56, 1}, {57, 1}, {58, 1}, {59, 1}, {60, 1}, {61, 1},
};

// The made materials' settings words.
constexpr u64 kFlatSettings = 0x0800000004200001ull;
constexpr u64 kParticleSettings = 0x080000001C200003ull;
constexpr u64 kSkidSettings = 0x0800000004400003ull;
constexpr u64 kSkidSettingsAlternate = 0x0800000004400005ull;
constexpr u32 kFlatBucketRow = 24;
constexpr u32 kParticleBucketRow = 24;
constexpr u32 kSkidBucketRow = 2;
constexpr u8 kFlatMaterialWord[8] = {0x00, 0x40, 0, 0, 0, 0, 0, 0};  // 0x4000

// The shared flat material and its shader: static records of the module.
alignas(16) Material flat_material;
alignas(16) Shader flat_shader;

void SayMaterialCut() {
  CountGraphicsRecordCut();
  static bool said = false;
  SayOnce("[qr.gfx] a material record is damaged or too big: it keeps the passes it could hold\n",
          &said);
}

void Zero(void* record, u32 from, u32 to) { memset(static_cast<u8*>(record) + from, 0, to - from); }

// Bytes 8..95 zeroed, owning its shaders, the tag and origin, no shaders.
void EmptyMaterial(Material* m, u32 origin, u32 bucket_row) {
  Zero(m, kMaterialZeroFrom, kMaterialZeroTo);
  m->owns_shaders = 1;
  m->bucket_row = bucket_row;
  m->tag = kMaterialTag;
  m->kind = origin;
}

void WhiteShader(Shader* s, u32 zero_from, u32 type) {
  Zero(s, zero_from, sizeof(Shader));
  s->f52 = s->f56 = s->f60 = s->f64 = 1.0f;
  s->colour = kWhite;
  s->tag = kShaderTag;
  s->type = type;
}

u64 AssembleSettings(const u8* bytes) {
  u64 settings = 0;
  for (u32 k = 0; k < kSettingBytes; ++k) {
    const u64 mask = (u64{1} << kSettingFields[k].width) - 1;
    settings |= (bytes[k] & mask) << kSettingFields[k].bit;
  }
  return settings;
}

void ColourFromScales(Shader* s) {
  const u8 bytes[4] = {ColourScaleByte(s->f52), ColourScaleByte(s->f56), ColourScaleByte(s->f60),
                       ColourScaleByte(s->f64)};
  memcpy(&s->colour, bytes, 4);
}

void ReadFloats(Stream* stream, f32* to, u32 n) {
  for (u32 i = 0; i < n; ++i) StreamReadFloat(stream, &to[i]);
}

void ReadKindParameters(Shader* s, u32 kind, Stream* stream) {
  switch (kind) {
    case 16:
    case 17:
    case 24: ReadFloats(stream, s->params, 1); break;
    case 28: ReadFloats(stream, s->params, 2); break;
    case 23:
      StreamReadUInt(stream, &s->param_word);
      ReadFloats(stream, s->params, 2);
      break;
    case 26:
      StreamReadUInt(stream, &s->param_word);
      ReadFloats(stream, s->params, 4);
      break;
    default: break;
  }
}

void FreeAnimation(Shader* s) {
  if (s->animation == 0) return;
  // With its keyframe node: the material owns the animation's block.
  DestroyMaterialAnimation(GuestPointer<MaterialAnimation>(s->animation), 1);
  s->animation = 0;
}

// A shader's texture released and animation freed, its tag cleared; freed when `free` is set.
void DropShader(Shader* s, bool free) {
  orve_gfx2_resources_changed();
  ReleaseTexture(GuestPointer<GameTexture>(s->texture));
  s->texture = 0;
  FreeAnimation(s);
  s->tag = 0;
  if (free) MemoryDeallocate_(s);
}

// The pass's animation record, read from the stream; false when the heap refuses it (the
// animation's data then cannot be stepped over, so the item ends).
bool ReadAnimation(Shader* s, Stream* stream) {
  auto* animation = static_cast<MaterialAnimation*>(
      QR_ALLOCATE(sizeof(MaterialAnimation), "Platform::Graphics::ReadMaterial"));
  if (animation == nullptr) return false;
  ClearMaterialAnimation(animation);
  s->animation = GuestAddress(animation);
  ReadMaterialAnimation(animation, stream);
  return true;
}

// Reads one pass record; kept when the material has a free slot, else dropped. False when the item
// can be read no further.
bool ReadPass(Material* m, Stream* stream) {
  u32 kind = 0;
  StreamReadUInt(stream, &kind);
  auto* s = static_cast<Shader*>(QR_ALLOCATE(sizeof(Shader), "Platform::Graphics::ReadMaterial"));
  if (s == nullptr) return false;
  orve_gfx2_resources_changed();
  WhiteShader(s, kShaderZeroFrom, kind);
  ReadKindParameters(s, kind, stream);
  u8 settings[kSettingBytes];
  StreamReadBytes(stream, settings, kSettingBytes, 0);
  s->settings = AssembleSettings(settings);
  StreamReadShort(stream, &s->half32);
  StreamReadShort(stream, &s->half34);
  StreamReadBytes(stream, &s->u_offset, 16, 0);
  s->u_offset = 0.0f;
  s->v_offset = 0.0f;
  StreamReadBytes(stream, &s->f52, 16, 0);
  ReadFloats(stream, &s->u_phase, 4);
  StreamReadUInt(stream, &s->texture_id);
  StreamReadUInt(stream, &s->type);
  const bool go_on = (s->settings & kAnimatedPass) == 0 || ReadAnimation(s, stream);
  if (s->texture_id != 0) {
    s->texture = GuestAddress(GraphicsTable<TextureKind>::Acquire(GraphicsTableOf(kTextureKind),
                                                                  &s->texture_id, nullptr));
  }
  ColourFromScales(s);
  if (m->shader_count < kMaterialShaders) {
    m->shaders[m->shader_count] = GuestAddress(s);
    m->shader_count += 1;
  } else {
    DropShader(s, true);
  }
  return go_on;
}

// The material's one made shader.
void AttachMadeShader(Material* m, Shader* s, u64 settings) {
  WhiteShader(s, kMadeShaderZeroFrom, kMadeShaderType);
  s->settings = settings;
  m->shader_count = 1;
  m->shaders[0] = GuestAddress(s);
}

// The particle material's texture: that of the first particle page's material's first shader.
void TextureFromParticlePage(Shader* s) {
  const Material* page = GetParticlePageMaterial(0);
  if (page == nullptr || page->tag != kMaterialTag || page->shader_count == 0) return;
  const Shader* first = GuestPointer<Shader>(page->shaders[0]);
  if (first == nullptr || first->texture == 0) return;
  s->texture_id = GuestPointer<GameTexture>(first->texture)->header.id;
  s->texture = GuestAddress(
      GraphicsTable<TextureKind>::Acquire(GraphicsTableOf(kTextureKind), &s->texture_id, nullptr));
  s->half32 = first->half32;
  s->half34 = first->half34;
}

}  // namespace

namespace Platform::Graphics {

void ReadMaterial(MaterialResource* resource, Stream* stream) {
  orve_gfx2_resources_changed();
  auto* m =
      static_cast<Material*>(QR_ALLOCATE(sizeof(Material), "Platform::Graphics::ReadMaterial"));
  if (m == nullptr) return;
  orve_gfx2_resources_changed();
  EmptyMaterial(m, kReadOrigin, kReadBucketRow);
  resource->material = m;
  StreamReadBytes(stream, m->carried, sizeof m->carried, 0);
  StreamReadUInt(stream, &m->bucket_row);
  u32 skipped = 0;
  StreamReadUInt(stream, &skipped);
  if (skipped > StreamBytesLeft(stream)) {
    SayMaterialCut();
    return;
  }
  StreamMovePositionBy(stream, static_cast<s32>(skipped));
  u32 passes = 0;
  StreamReadUInt(stream, &passes);
  m->shader_count = 0;
  // A count negative as a signed number reads no passes; one the bytes cannot hold is cut.
  s32 n = static_cast<s32>(passes);
  const u32 fit = StreamBytesLeft(stream) / kLeastPassBytes;
  if (n > 0 && static_cast<u32>(n) > fit) {
    SayMaterialCut();
    n = static_cast<s32>(fit);
  }
  for (s32 i = 0; i < n; ++i) {
    if (!ReadPass(m, stream)) {
      SayMaterialCut();
      return;
    }
  }
}

void ConstructMaterial(Material* material) {
  orve_gfx2_resources_changed();
  orve_gfx2_resources_changed();
  EmptyMaterial(material, kReadOrigin, kReadBucketRow);
}

void DestroyMaterial(Material* material) {
  orve_gfx2_resources_changed();
  if (material->tag != kMaterialTag) return;
  for (u32 i = 0; i < material->shader_count && i < kMaterialShaders; ++i) {
    if (Shader* s = TaggedShader(material->shaders[i])) {
      DropShader(s, s != &flat_shader && material->owns_shaders != 0);
    }
    material->shaders[i] = 0;
  }
  material->tag = 0;
  material->shader_count = 0;
}

Material* MakeFlatMaterial() {
  EmptyMaterial(&flat_material, kFlatOrigin, kFlatBucketRow);
  memcpy(flat_material.carried, kFlatMaterialWord, sizeof kFlatMaterialWord);
  AttachMadeShader(&flat_material, &flat_shader, kFlatSettings);
  flat_material.owns_shaders = 0;
  return &flat_material;
}

Material* FlatMaterial() { return &flat_material; }

Shader* MakeParticleMaterial(Material* material) {
  EmptyMaterial(material, kParticleOrigin, kParticleBucketRow);
  auto* s =
      static_cast<Shader*>(QR_ALLOCATE(sizeof(Shader), "Platform::Graphics::MakeParticleMaterial"));
  if (s == nullptr) return nullptr;
  AttachMadeShader(material, s, kParticleSettings);
  TextureFromParticlePage(s);
  return s;
}

Material* MakeSkidMaterial(u32 flag) {
  void* const blocks[] = {QR_ALLOCATE(sizeof(Material), "Platform::Graphics::MakeSkidMaterial"),
                          QR_ALLOCATE(sizeof(Shader), "Platform::Graphics::MakeSkidMaterial")};
  if (!KeepAllOrFree(blocks, 2)) return nullptr;
  auto* m = static_cast<Material*>(blocks[0]);
  EmptyMaterial(m, kSkidOrigin, kSkidBucketRow);
  AttachMadeShader(m, static_cast<Shader*>(blocks[1]),
                   flag != 0 ? kSkidSettingsAlternate : kSkidSettings);
  return m;
}

MaterialResource* FirstMaterial(const RigidModel* model) {
  if (model->materials == 0 || model->material_count == 0) return nullptr;
  return GuestPointer<MaterialResource>(GuestPointer<u32>(model->materials)[0]);
}

}  // namespace Platform::Graphics
