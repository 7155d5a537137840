// Material items over test bytes (the passes kept and dropped, the kinds' parameters, the settings
// word, the pass block and colours, texture references and animated passes), empty and made
// materials, and their destruction, on the product's gfx2 host functions and the kit's fakes of
// the material animations and the particle material table.
#include "game/graphics/materials.h"

#include "game/animation/material_animation.h"
#include "game/graphics/graphics_release.h"
#include "game/graphics/particle_pages.h"
#include "game/graphics/resource_readers.h"
#include "game/particles/particles.h"
#include "game/testkit/graphics/graphics_kit.h"
#include "game/testkit/heap_census.h"
#include "game/testkit/loading/loading_kit.h"
#include "game/testkit/qtest.h"
#include "tests/fixtures/graphics_section_writer.h"

namespace {

using Pass = qr::fixtures::MaterialItemWriter::Pass;

u32 Position(Stream* s) { return StreamGetReadAmount(s); }

// The size is taken at this call, so passes have to be added before the stream is made.
Stream* StreamOver(qr::fixtures::MaterialItemWriter& w) { return AsStream(qt::ReaderOver(w.data(), w.size())); }

// A new material resource read from the writer's bytes.
MaterialResource* ReadFrom(qr::fixtures::MaterialItemWriter& w) {
  MaterialResource* r = Platform::Graphics::NewMaterial(1);
  Platform::Graphics::ReadMaterial(r, StreamOver(w));
  return r;
}

// The resource must already hold a material; its slots store guest addresses, and an empty slot is
// 0.
Shader* ShaderAt(const MaterialResource* r, u32 slot) { return GuestPointer<Shader>(r->material->shaders[slot]); }

// Indexes the colour in memory order, so byte 0 is the channel that the first colour scale sets.
u8 ColourByteAt(const Shader* s, u32 i) { return reinterpret_cast<const u8*>(&s->colour)[i]; }

}  // namespace

QT_TEST(MaterialReader, TheHeaderIsReadAndSkippedBytesAreDropped) {
  qt::EmptyGraphicsTables();
  qr::fixtures::MaterialItemWriter w;
  // The arguments are the eight carried bytes, the bucket row, the number of bytes to skip and the
  // number of passes.
  w.Header(0x1122334455667788ull, 7, 5, 0);
  Stream* s = StreamOver(w);
  MaterialResource* r = Platform::Graphics::NewMaterial(1);
  qt::ClearCalls();
  Platform::Graphics::ReadMaterial(r, s);
  const Material* m = TaggedMaterialData(GuestAddress(r->material));
  QT_ASSERT_TRUE(m != nullptr);
  QT_EXPECT_EQ(m->kind, 0u);
  QT_EXPECT_EQ(m->bucket_row, 7u);
  QT_EXPECT_EQ(m->owns_shaders, 1u);
  QT_EXPECT_EQ(m->shader_count, 0u);
  // The carried bytes keep the stream's order, low byte first: 0x1122334455667788 starts with 0x88
  // and ends with 0x11.
  QT_EXPECT_EQ(m->carried[0], 0x88u);
  QT_EXPECT_EQ(m->carried[7], 0x11u);
  // All bytes are used up, the five skipped ones included; a reader that left them would start the
  // next item in the wrong place.
  QT_EXPECT_EQ(Position(s), w.size());
  // Both come from constructing the material, since the resource was made before the calls were
  // cleared.
  QT_EXPECT_EQ(qt::Calls("orve_gfx2_resources_changed"), 2u);
}

QT_TEST(MaterialReader, SixPassesKeepFourAndTheLastTwoGiveBackTheirTextures) {
  qt::EmptyGraphicsTables();
  qr::fixtures::MaterialItemWriter w;
  w.Header(0, 2, 0, 6);
  for (u32 i = 0; i < 6; ++i) {
    Pass p;
    // Each pass names a texture of its own, 100 to 105, so every kept texture ends with exactly
    // one reference and the dropped ones fall to none.
    p.texture = 100 + i;
    w.Add(p);
  }
  Stream* s = StreamOver(w);
  // Counted after the stream is made, so anything the stream allocates stays out of the sum at the
  // end.
  const u32 items = qt::HeapItemsInUse();
  qt::ClearCalls();
  MaterialResource* r = Platform::Graphics::NewMaterial(1);
  Platform::Graphics::ReadMaterial(r, s);
  QT_ASSERT_EQ(r->material->shader_count, 4u);
  const GraphicsTableRecord* textures = GraphicsTableOf(kTextureKind);
  QT_EXPECT_EQ(textures->count, 4u);
  for (u32 i = 0; i < 4; ++i) {
    const Shader* shader = ShaderAt(r, i);
    QT_EXPECT_EQ(shader->texture_id, 100 + i);
    QT_EXPECT_EQ(shader->texture, FindGraphicsEntry(textures, 100 + i)->resource);
    QT_EXPECT_EQ(qt::GraphicsCount(shader->texture), 1u);
  }
  // The fifth and sixth textures were acquired (made empty) and released again (deleted).
  QT_EXPECT_EQ(qt::Calls("orve_gfx2_texture_released"), 2u);
  // The material resource, its material, four shaders and four textures (with their table's
  // entry block) are left.
  QT_EXPECT_EQ(qt::HeapItemsInUse(), items + 1 + 1 + 4 + 4 + 1);
}

QT_TEST(MaterialReader, EachKindReadsItsParametersAndTheLastWordIsTheType) {
  struct Case {
    const char* label;
    u32 kind;
    u32 param_word;
    u32 floats;  // parameters read
  };
  // Kinds 23 and 26 have a word ahead of their floats; the other rows expect param_word to stay 0.
  const Case cases[] = {{"kind 5 none", 5, 0, 0},        {"kind 16 one", 16, 0, 1},
                        {"kind 24 one", 24, 0, 1},       {"kind 28 two", 28, 0, 2},
                        {"kind 23 word and two", 23, 9, 2}, {"kind 26 word and four", 26, 11, 4}};
  for (const Case& c : cases) {
    qt::EmptyGraphicsTables();
    qr::fixtures::MaterialItemWriter w;
    w.Header(0, 2, 0, 1);
    Pass p;
    p.kind = c.kind;
    p.param_word = c.param_word;
    // All four parameters are set whatever the kind, so one that was read by mistake would show up
    // as a value other than 0. Kind 28 should end with 1.5, 2.5, 0 and 0.
    for (u32 i = 0; i < 4; ++i) p.params[i] = 1.5f + static_cast<f32>(i);
    // The type follows the parameters in the stream, so reading too few or too many of them would
    // give a type other than 33.
    p.type = 33;
    p.mip_k = 0xFFF0;
    w.Add(p);
    MaterialResource* r = ReadFrom(w);
    const Shader* s = ShaderAt(r, 0);
    if (s == nullptr || s->tag != kShaderTag || s->type != 33) QT_FAIL(c.label);
    // mip_k arrives in half32 with its 16 bits unchanged: 0xFFF0 is not turned into a negative
    // number.
    if (s->param_word != c.param_word || s->half32 != 0xFFF0) QT_FAIL(c.label);
    for (u32 i = 0; i < 4; ++i) {
      const f32 expected = i < c.floats ? 1.5f + static_cast<f32>(i) : 0.0f;
      if (s->params[i] != expected) QT_FAIL(c.label);
    }
  }
}

QT_TEST(MaterialReader, SettingBytesAreMaskedIntoTheirFields) {
  struct Case {
    const char* label;
    u8 index;  // of the setting byte, 0-based
    u8 value;
    u64 settings;
  };
  // Each byte is cut to the width of its field and then shifted into place. For the blend preset
  // 0xFF keeps four bits, and 0xF shifted by 1 is 0x1E; the z test's 3 shifted by 21 is 0x600000;
  // the animation byte 0xFE has its lowest bit clear and so gives 0.
  const Case cases[] = {{"blending", 0, 0xFF, 0x1},
                        {"blend preset", 1, 0xFF, 0x1E},
                        {"alpha reference", 4, 0xAB, 0xABull << 9},
                        {"z test", 8, 0x3, 0x600000},
                        {"U mode, after the unused bit 31", 15, 0x7, 0x7ull << 32},
                        {"blend FIX", 22, 0x81, 0x81ull << 47},
                        {"the animation bit", 29, 0xFE, 0}};
  for (const Case& c : cases) {
    qt::EmptyGraphicsTables();
    qr::fixtures::MaterialItemWriter w;
    w.Header(0, 2, 0, 1);
    Pass p;
    // Only this byte of the pass is set, so the whole settings word can be compared with the one
    // field.
    p.settings[c.index] = c.value;
    w.Add(p);
    if (ShaderAt(ReadFrom(w), 0)->settings != c.settings) QT_FAIL(c.label);
  }
  qr::fixtures::MaterialItemWriter w;
  w.Header(0, 2, 0, 1);
  Pass p;
  for (u8& b : p.settings) b = 0xFF;
  // A set animation byte would turn on bit 61 and make the reader look for an animation record
  // after the pass.
  p.settings[29] = 0;  // no animation
  w.Add(p);
  QT_EXPECT_EQ(ShaderAt(ReadFrom(w), 0)->settings, 0x1FFFFFFF7FFFFFFFull);  // bits 31, 61-63 clear
}

QT_TEST(MaterialReader, ColourScalesGiveTheColourAndThePassBlockKeepsItsSecondHalf) {
  qt::EmptyGraphicsTables();
  qr::fixtures::MaterialItemWriter w;
  w.Header(0, 2, 0, 1);
  Pass p;
  // A scale of 1 stands for 128 and the result is clamped to a byte: 0.5 gives 64, 3.0 would be
  // 384 and becomes 255, and -1.0 becomes 0.
  const f32 scales[4] = {0.5f, 3.0f, -1.0f, 1.0f};
  for (u32 i = 0; i < 4; ++i) p.scales[i] = scales[i];
  for (u32 i = 0; i < 16; ++i) p.block[i] = static_cast<u8>(0xA0 + i);
  p.values[0] = 0.25f;
  p.values[3] = -2.0f;
  w.Add(p);
  const Shader* s = ShaderAt(ReadFrom(w), 0);
  const u8 colour[4] = {64, 255, 0, 128};
  for (u32 i = 0; i < 4; ++i) QT_EXPECT_EQ(ColourByteAt(s, i), colour[i]);
  // Compared as bits, so a negative zero would fail too. The offsets start at 0 although the pass
  // block holds other bytes.
  QT_EXPECT_BITS(s->u_offset, 0u);
  QT_EXPECT_BITS(s->v_offset, 0u);
  // The block runs from 0xA0 to 0xAF, and its bytes 8 to 15 are the ones kept, so data44 starts
  // with 0xA8.
  QT_EXPECT_EQ(s->data44[0], 0xA8u);
  QT_EXPECT_EQ(s->data44[7], 0xAFu);
  QT_EXPECT_EQ(s->u_phase, 0.25f);
  QT_EXPECT_EQ(s->v_speed, -2.0f);
  QT_EXPECT_EQ(s->animation, 0u);
}

QT_TEST(MaterialReader, AnAnimatedPassGetsItsRecordReadFromTheStream) {
  qt::EmptyGraphicsTables();
  qr::fixtures::MaterialItemWriter w;
  w.Header(0, 2, 0, 1);
  Pass p;
  p.settings[29] = 1;  // bit 61
  w.Add(p);
  qt::ClearCalls();
  const Shader* s = ShaderAt(ReadFrom(w), 0);
  QT_ASSERT_NE(s->animation, 0u);
  // The pass's bytes end there: the record is read as no keyframes, its cursor on its own keys.
  const auto* a = GuestPointer<const MaterialAnimation>(s->animation);
  QT_ASSERT_NE(a->data, 0u);
  // The information lies inside the animation record itself, 4 bytes in, so its address is only
  // right while the record stays where it is.
  QT_EXPECT_EQ(GuestPointer<const AnimationData>(a->data)->information, s->animation + 4);
  QT_EXPECT_EQ(a->keys.node, -1);
}

QT_TEST(MaterialReader, PassCountsTheBytesCannotHoldReadWhatIsThere) {
  struct Case {
    const char* label;
    u32 count;
    u32 kept;
  };
  // Counts that are negative when signed read no pass at all, while 1000 is tried and ends after
  // the two passes that are there.
  const Case cases[] = {{"negative as a signed number", 0x80000000u, 0},
                        {"minus one", 0xFFFFFFFFu, 0},
                        {"a count beyond the bytes", 1000, 2},
                        {"a skipped length beyond the bytes", 0, 0}};
  u32 lines = 0;
  for (const Case& c : cases) {
    qt::EmptyGraphicsTables();
    qr::fixtures::MaterialItemWriter w;
    w.Header(0, 2, 0, c.count);
    // A count of 0 marks the row that tests the skipped length instead of the pass count.
    if (c.count == 0) {
      // The length is stored low byte first in bytes 12 to 15. With the two middle bytes left at 0
      // it becomes 0x7F0000FF, far more than the stream holds.
      w.data()[12] = 0xFF;  // the skipped length's low byte
      w.data()[15] = 0x7F;
    }
    // Every row gets the same two passes, so the difference in what is kept comes from the header
    // alone.
    w.Add(Pass{}).Add(Pass{});
    qt::ClearCalls();
    MaterialResource* r = ReadFrom(w);
    lines += qt::GfxLines();
    // A bad count still leaves a material behind, just with fewer shaders; the pointer is null
    // only when the heap is full, as the next test shows.
    if (r->material == nullptr || r->material->shader_count != c.kept) QT_FAIL(c.label);
  }
  QT_EXPECT_EQ(lines, 1u);  // said once, not once a material
}

QT_TEST(MaterialReader, AFullHeapReadsNoMaterial) {
  qt::EmptyGraphicsTables();
  qr::fixtures::MaterialItemWriter w;
  w.Header(0, 2, 0, 1).Add(Pass{});
  MaterialResource* r = Platform::Graphics::NewMaterial(1);
  Stream* s = StreamOver(w);
  // The resource and the stream have to exist before this, because nothing can be allocated
  // afterwards; the reader then fails on the material itself and leaves the pointer null.
  qt::FillHeap();
  Platform::Graphics::ReadMaterial(r, s);
  QT_EXPECT_TRUE(r->material == nullptr);
}

QT_TEST(Materials, DestroyingReleasesTexturesFreesOwnedShadersAndSparesTheFlatShader) {
  qt::EmptyGraphicsTables();
  qr::fixtures::MaterialItemWriter w;
  w.Header(0, 2, 0, 2);
  Pass animated;
  // Both passes use texture 40, so it holds two references, and destroying the material has to
  // drop both before the host hears of one release.
  animated.texture = 40;
  animated.settings[29] = 1;
  Pass plain;
  plain.texture = 40;
  w.Add(animated).Add(plain);
  Stream* s = StreamOver(w);
  const u32 items = qt::HeapItemsInUse();
  MaterialResource* r = Platform::Graphics::NewMaterial(1);
  Platform::Graphics::ReadMaterial(r, s);
  // Destroying a material does not free its record, so the checks below can still read the tag,
  // count and slots through this pointer.
  Material* m = r->material;
  const u32 texture = ShaderAt(r, 0)->texture;
  QT_EXPECT_EQ(qt::GraphicsCount(texture), 2u);
  qt::ClearCalls();
  Platform::Graphics::DestroyMaterial(m);
  QT_EXPECT_EQ(m->tag, 0u);
  QT_EXPECT_EQ(m->shader_count, 0u);
  // The two addresses are joined with OR, so the result is 0 only if both slots were cleared.
  QT_EXPECT_EQ(m->shaders[0] | m->shaders[1], 0u);
  QT_EXPECT_EQ(qt::Calls("orve_gfx2_texture_released"), 1u);  // the last reference went
  // What stays: the resource, the material record and the texture table's entry block.
  QT_EXPECT_EQ(qt::HeapItemsInUse(), items + 3);
  // A second destroy and a record that is no material do nothing.
  Platform::Graphics::DestroyMaterial(m);
  Material* flat = Platform::Graphics::MakeFlatMaterial();
  // Kept here because destroying the material clears its slots.
  const u32 flat_shader = flat->shaders[0];
  // Counted after the flat material is made, so the equal count at the end shows that destroying
  // it freed nothing.
  const u32 before = qt::HeapItemsInUse();
  flat->owns_shaders = 1;  // even an owning material keeps the static shader
  Platform::Graphics::DestroyMaterial(flat);
  // The shared shader is destroyed in place: its tag is cleared but its memory stays.
  QT_EXPECT_EQ(GuestPointer<Shader>(flat_shader)->tag, 0u);
  QT_EXPECT_EQ(flat->tag, 0u);
  QT_EXPECT_EQ(qt::HeapItemsInUse(), before);
}

QT_TEST(Materials, MadeMaterialsHaveTheirOriginRowAndSettings) {
  qt::EmptyGraphicsTables();
  // The particle material is built in a record the caller supplies, whereas the flat and skid
  // makers return a record themselves.
  Material* given = static_cast<Material*>(qt::ZeroedBlock(sizeof(Material)));
  struct Case {
    const char* label;
    Material* m;
    u32 origin;
    u32 row;
    u32 owns;
    u8 word1;  // the material word's second byte
    u64 settings;
  };
  Platform::Graphics::MakeParticleMaterial(given);
  // The two skid settings differ in the blend preset, bits 1 to 4: the low byte 0x03 is blending
  // on with preset 1, and 0x05 is blending on with preset 2. Both materials are made before either
  // is checked, so the second call must not overwrite the first one's.
  const Case cases[] = {
      {"flat", Platform::Graphics::MakeFlatMaterial(), 1, 24, 0, 0x40, 0x0800000004200001ull},
      {"particle", given, 2, 24, 1, 0, 0x080000001C200003ull},
      {"skid", Platform::Graphics::MakeSkidMaterial(0), 4, 2, 1, 0, 0x0800000004400003ull},
      {"skid, other flag", Platform::Graphics::MakeSkidMaterial(1), 4, 2, 1, 0, 0x0800000004400005ull},
  };
  for (const Case& c : cases) {
    if (c.m == nullptr || c.m->tag != kMaterialTag || c.m->shader_count != 1) QT_FAIL(c.label);
    // For made materials the kind tells where they came from, while a material read from a stream
    // has kind 0. The flat one alone does not own its shader.
    if (c.m->kind != c.origin || c.m->bucket_row != c.row || c.m->owns_shaders != c.owns)
      QT_FAIL(c.label);
    if (c.m->carried[1] != c.word1) QT_FAIL(c.label);
    const Shader* s = GuestPointer<Shader>(c.m->shaders[0]);
    if (s->tag != kShaderTag || s->type != 14 || s->settings != c.settings) QT_FAIL(c.label);
    // 0x80808080 is 128 in every channel, the same as a colour scale of 1 in a pass that was read.
    if (s->colour != 0x80808080u || s->f64 != 1.0f || s->texture != 0) QT_FAIL(c.label);
  }
  QT_EXPECT_EQ(GuestAddress(Platform::Graphics::FlatMaterial()), GuestAddress(cases[0].m));
}

QT_TEST(Materials, TheParticleMaterialTakesTheFirstPagesTexture) {
  qt::EmptyGraphicsTables();
  Shader* first = nullptr;
  MaterialResource* page = qt::MaterialWithShader(0, &first);
  // The record starts with one reference, the page's own. The particle shader has to take a
  // second, or destroying either material would delete the texture under the other.
  first->texture = qt::GraphicsRecordIn(kTextureKind, 61, 1);
  first->half32 = 0x1234;
  first->half34 = 0x5678;
  // The first particle page's material, where the page reader puts it; the other pages' are not read.
  ParticlePageAt(0)->variant1 = GuestAddress(page->material);
  // With no material on the second page, the result can only come from the first.
  ParticlePageAt(1)->variant1 = 0;
  Material* m = static_cast<Material*>(qt::ZeroedBlock(sizeof(Material)));
  Shader* s = Platform::Graphics::MakeParticleMaterial(m);
  QT_ASSERT_TRUE(s != nullptr);
  // The id 61 was given to the texture's record; the test sets just the address in the page's
  // shader.
  QT_EXPECT_EQ(s->texture_id, 61u);
  QT_EXPECT_EQ(s->texture, first->texture);
  QT_EXPECT_EQ(qt::GraphicsCount(first->texture), 2u);
  QT_EXPECT_EQ(s->half32, 0x1234u);
  QT_EXPECT_EQ(s->half34, 0x5678u);
  // An untextured first shader, or a first page without a material, leaves it untextured.
  first->texture = 0;
  Shader* bare = Platform::Graphics::MakeParticleMaterial(m);
  QT_EXPECT_EQ(bare->texture_id | bare->texture, 0u);
  // The first shader is textured again, so the missing page material is the only reason for the
  // next result to have no texture.
  first->texture = qt::GraphicsRecordIn(kTextureKind, 62, 1);
  ParticlePageAt(0)->variant1 = 0;
  Shader* no_page = Platform::Graphics::MakeParticleMaterial(m);
  QT_EXPECT_EQ(no_page->texture_id | no_page->texture, 0u);
}

QT_TEST(Materials, AConstructedMaterialIsEmptyAndTheFirstMaterialIsTheArraysFirst) {
  Material* m = static_cast<Material*>(MemoryAllocate(sizeof(Material)));
  // Filled with a value other than 0, so fields the constructor clears can be told from those it
  // leaves alone.
  memset(m, 0xEE, sizeof(Material));
  qt::ClearCalls();
  Platform::Graphics::ConstructMaterial(m);
  QT_EXPECT_EQ(qt::Calls("orve_gfx2_resources_changed"), 2u);
  // An empty material starts in bucket row 2 and owns its shaders, so shaders added later are
  // freed with it unless the flag is changed.
  QT_EXPECT_TRUE(m->tag == kMaterialTag && m->kind == 0 && m->bucket_row == 2 &&
                 m->owns_shaders == 1);
  QT_EXPECT_EQ(m->shader_count, 0u);
  QT_EXPECT_EQ(m->zero44[51], 0u);
  QT_EXPECT_EQ(m->tail96[0], 0xEEu);  // not initialised
  RigidModel* r = Platform::Graphics::NewRigidModel(3);
  QT_EXPECT_TRUE(Platform::Graphics::FirstMaterial(r) == nullptr);
  // 0x4440 is just a number to recognise; no material lies there, so the lookup must return the
  // entry without reading through it.
  r->materials = qt::MaterialArray(0x4440);
  QT_EXPECT_TRUE(Platform::Graphics::FirstMaterial(r) == nullptr);  // no count
  // The count only has to be other than 0 here: the first entry alone is looked at.
  r->material_count = 2;
  QT_EXPECT_EQ(GuestAddress(Platform::Graphics::FirstMaterial(r)), 0x4440u);
}
