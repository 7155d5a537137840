/*
 * Builds a particle page from a stream: two ids, the texture and material they name, then three
 * material data blocks derived from the material's first shader. ReadParticlePageData picks the
 * source: embedded records go through TextureFromStream and MaterialFromStream, which read only
 * what the tables lack, so the stream position afterwards depends on what was already held;
 * otherwise the material is acquired by id. BuildVariants then rewrites the material's own first
 * shader and makes each variant with NewVariant, Attach and Finish, in that order. The material is
 * shared through its table, so the rewrite also reaches other pages that use it.
 */
#include "game/graphics/particle_pages.h"

#include "game/core/checked_alloc.h"
#include "game/graphics/graphics_kinds.h"
#include "game/graphics/graphics_table.h"
#include "game/graphics/material_data.h"
#include "game/graphics/resource_readers.h"
#include "game/libc/string.h"
#include "game/loading/stream.h"
#include "game/platform/imports.h"

namespace {

constexpr u32 kVariantBlockBytes = 112;
constexpr u32 kVariantShaderBytes = 120;
constexpr u32 kVariantZeroTo = 96;     // a variant block's bytes 8 to 95 start zero
constexpr u32 kParticleMaterial = 22;  // material data word 8 of particle materials
constexpr u32 kVariantColour = 0x80404040u;
constexpr u32 kAlternateType = 19;
constexpr u32 kPlainType = 18;
constexpr u64 kAlternateSettings = 0x10000000u;
constexpr u64 kVariantShaderBit = 0x08000000u;

struct VariantRule {
  u64 keep;  // settings bits kept when the shader is attached
  u64 set;
};
// One rule per variant slot. The alternate bit 0x10000000 lies inside each keep mask, so it
// survives Attach: variant1 becomes 0x0800000010400BA3, and Finish makes that 0x0800000018400BA3.
// A plain variant3 starts at 0 and ends as 0x08000BA0.
constexpr VariantRule kVariantRules[3] = {
    {0xF5FFFF8098100000ull, 0x0800000000400BA3ull},
    {0xF5FFFF8098100000ull, 0x0800000000400BA5ull},
    {0xF5FFFFC09870001Eull, 0x0000000000000BA0ull},
};

// An entry whose resource is 0 counts as not held.
GraphicsEntry* HeldEntry(GraphicsKind kind, u32 id) {
  GraphicsEntry* e = FindGraphicsEntry(GraphicsTableOf(kind), id);
  return e != nullptr && e->resource != 0 ? e : nullptr;
}

// A texture record (its u32 size, then that many bytes) that the texture reader does not read
// because the table holds the texture already.
void StepOverTexture(Stream* stream) {
  u32 size = 0;
  StreamReadUInt(stream, &size);
  const u32 left = StreamBytesLeft(stream);
  // A size beyond the end is cut to what is left: size 500 with 300 bytes left moves 300.
  StreamMovePositionBy(stream, static_cast<s32>(size < left ? size : left));
}

void SayVariantsCut() {
  static bool said = false;
  SayOnce("[qr.gfx] a particle page's variants were cut short: the heap is full\n", &said);
}

// The variant's 112-byte material data block and its 120-byte shader, not yet attached; null when
// either cannot be had (nothing kept).
Material* NewVariant(const Material* own, bool alternate, Shader** made) {
  auto* block = static_cast<Material*>(QR_ALLOCATE(kVariantBlockBytes, "ReadParticlePageData"));
  auto* shader = static_cast<Shader*>(QR_ALLOCATE(kVariantShaderBytes, "ReadParticlePageData"));
  void* const blocks[] = {block, shader};
  if (!KeepAllOrFree(blocks, 2)) return nullptr;
  memset(reinterpret_cast<u8*>(block) + 8, 0, kVariantZeroTo - 8);
  // Lets DestroyMaterial free the shader too; the block itself stays for its owner to free.
  block->owns_shaders = 1;
  block->bucket_row = kParticleMaterial;
  block->tag = kMaterialTag;
  block->kind = 2;
  memcpy(block->carried, own->carried, sizeof block->carried);
  memset(reinterpret_cast<u8*>(shader) + 16, 0, kVariantShaderBytes - 16);
  shader->settings = alternate ? kAlternateSettings : 0;
  shader->type = alternate ? kAlternateType : kPlainType;
  shader->tag = kShaderTag;
  shader->f60 = 0.5f;
  shader->f64 = 1.0f;
  shader->f52 = 0.5f;
  shader->f56 = 0.5f;
  shader->colour = kVariantColour;
  *made = shader;
  return block;
}

// Makes no check of its own: shaders[0] must already be set.
Shader* FirstShader(const Material* block) { return GuestPointer<Shader>(block->shaders[0]); }

void Attach(Material* block, Shader* shader, const VariantRule& rule) {
  block->shader_count = 1;
  block->shaders[0] = GuestAddress(shader);
  shader->settings = (shader->settings & rule.keep) | rule.set;
}

// The variant's texture (one reference each) and the first shader's two halves.
void Finish(Shader* shader, const Shader* first) {
  if (first->texture != 0) {
    // The id comes from the texture the first shader really holds, not from the page's texture_id.
    shader->texture_id = GuestPointer<GameTexture>(first->texture)->header.id;
    shader->texture = GuestAddress(GraphicsTable<TextureKind>::Acquire(
        GraphicsTableOf(kTextureKind), &shader->texture_id, nullptr));
  }
  shader->half32 = first->half32;
  shader->half34 = first->half34;
  shader->settings |= kVariantShaderBit;
}

void BuildVariants(ParticlePage* page, Material* own, bool alternate) {
  Shader* first = FirstShader(own);
  own->bucket_row = kParticleMaterial;
  // Applying this mask and set again gives the same value, so reading another page with the same
  // material does not change the settings further.
  first->settings = (first->settings & 0xF7FFFFFFFF98001Eull) | 0x0800000000400BA1ull;
  // The slots are not adjacent in ParticlePage (material_data lies between variant2 and variant3),
  // hence the pointers. All are cleared first so that an early return leaves 0 in those not built.
  u32* const slots[3] = {&page->variant1, &page->variant2, &page->variant3};
  for (u32 n = 0; n < 3; ++n) *slots[n] = 0;
  for (u32 n = 0; n < 3; ++n) {
    Shader* shader = nullptr;
    Material* block = NewVariant(own, alternate, &shader);
    if (block == nullptr) {
      SayVariantsCut();
      return;
    }
    *slots[n] = GuestAddress(block);
    Attach(block, shader, kVariantRules[n]);
    if (n == 2) {
      // variant2 is set by now: a failed allocation in an earlier pass would have returned.
      Shader* second = FirstShader(GuestPointer<Material>(page->variant2));
      second->settings = (second->settings & ~u64{0x600000}) | 0x400000;
    }
    Finish(shader, first);
  }
}

}  // namespace

MaterialResource* MaterialFromStream(u32 id, Stream* stream) {
  if (GraphicsEntry* e = HeldEntry(kMaterialKind, id)) {
    return GuestPointer<MaterialResource>(e->resource);
  }
  MaterialResource* material = Platform::Graphics::NewMaterial(id);
  if (material == nullptr) return nullptr;
  TakeGraphicsReference(&material->header);
  // Inserted before the read, so a lookup of this id during ReadMaterial already finds the
  // material.
  InsertGraphics(GraphicsTableOf(kMaterialKind), GuestAddress(material), id);
  Platform::Graphics::ReadMaterial(material, stream);
  return material;
}

void ReadParticlePageData(ParticlePage* page, Stream* stream, bool embedded, bool alternate) {
  orve_gfx2_resources_changed();
  StreamReadUInt(stream, &page->texture_id);
  StreamReadUInt(stream, &page->material_id);
  MaterialResource* material = nullptr;
  if (embedded) {
    // Must be asked before TextureFromStream, which inserts a missing texture and would make the
    // answer true even when the record had just been read.
    const bool texture_held = HeldEntry(kTextureKind, page->texture_id) != nullptr;
    TextureFromStream(page->texture_id, stream);
    // The material record follows the texture record the texture reader left unread.
    if (texture_held && HeldEntry(kMaterialKind, page->material_id) == nullptr) {
      StepOverTexture(stream);
    }
    material = MaterialFromStream(page->material_id, stream);
  } else {
    // Acquire takes a reference on each call, while the embedded path takes one only when it makes
    // the material.
    material = GraphicsTable<MaterialKind>::Acquire(GraphicsTableOf(kMaterialKind),
                                                    &page->material_id, nullptr);
  }
  page->material = GuestAddress(material);
  page->material_data = material != nullptr ? GuestAddress(material->material) : 0;
  Material* own = material != nullptr ? TaggedMaterialData(page->material_data) : nullptr;
  // Without a first shader there is nothing to derive the variants from.
  if (own != nullptr && own->shader_count != 0 && own->shaders[0] != 0) {
    BuildVariants(page, own, alternate);
    return;
  }
  page->variant1 = page->variant2 = page->variant3 = 0;
}
