// Particle pages over streams of test bytes: the material of an id from the table or read, the
// page's texture and material found or read (a held texture's record stepped over), and the three
// variant material data blocks built from the material's first shader, with the settings words,
// types, texture references and the rewrite of the material's own first shader.
#include "game/graphics/particle_pages.h"

#include "game/core/disk_pool.h"
#include "game/graphics/material_data.h"
#include "game/testkit/graphics/graphics_kit.h"
#include "game/testkit/heap_census.h"
#include "game/testkit/loading/loading_kit.h"
#include "game/testkit/qtest.h"

namespace {

u32 Position(Stream* s) { return StreamGetReadAmount(s); }

// With all bits set, each bit that the rewrite clears shows up in the result.
constexpr u64 kOwnSettings = 0xFFFFFFFFFFFFFFFFull;
// Eight different bytes, so a copy that is short or out of order is noticed.
constexpr u8 kCarried[8] = {1, 2, 3, 4, 5, 6, 7, 8};

// The blocks come from the game's heap, so a test that fills the heap must make them beforehand.
template <typename T>
T* Zeroed() {
  auto* block = static_cast<T*>(MemoryAllocate(sizeof(T)));
  memset(block, 0, sizeof(T));
  return block;
}

// A material under `id` in the table whose data has `count` shaders, the first one as given.
MaterialResource* MaterialIn(u32 id, u32 count, Shader* first) {
  // The record starts with a count of 1; a page that takes a reference brings it to 2.
  auto* m = GuestPointer<MaterialResource>(qt::GraphicsRecordIn(kMaterialKind, id, 1));
  Material* data = Zeroed<Material>();
  data->tag = kMaterialTag;
  data->shader_count = count;
  data->shaders[0] = GuestAddress(first);
  memcpy(data->carried, kCarried, 8);
  m->material = data;
  return m;
}

// The texture address is stored without adding a reference, so the texture's count changes only
// through the code under test. The two halves differ, so a swapped copy would show.
Shader* OwnShader(u32 texture) {
  Shader* s = Zeroed<Shader>();
  s->tag = kShaderTag;
  s->type = 5;
  s->settings = kOwnSettings;
  s->texture = texture;
  s->half32 = 0x1234;
  s->half34 = 0x5678;
  return s;
}

Material* Variant(u32 address) { return GuestPointer<Material>(address); }
Shader* ShaderOf(u32 variant) { return GuestPointer<Shader>(Variant(variant)->shaders[0]); }

}  // namespace

QT_TEST(MaterialFromStream, AHeldIdIsReturnedAsItIsAndANewOneIsRead) {
  qt::EmptyGraphicsTables();
  const u32 held = qt::GraphicsRecordIn(kMaterialKind, 4, 2);
  const u32 words[] = {1, 2, 3};
  Stream* s = qt::StreamOverWords(words);
  // Starts the read at the second word, so a position of 4 afterwards proves that the held id read
  // nothing.
  StreamMovePositionBy(s, 4);
  qt::ClearCalls();
  QT_EXPECT_EQ(GuestAddress(MaterialFromStream(4, s)), held);
  // The lookup takes no reference for the caller: the count stays at the 2 it was made with.
  QT_EXPECT_EQ(qt::GraphicsCount(held), 2u);
  QT_EXPECT_EQ(Position(s), 4u);
  QT_EXPECT_EQ(qt::Calls("orve_gfx2_resources_changed"), 0u);
  MaterialResource* made = MaterialFromStream(9, s);
  QT_ASSERT_TRUE(made != nullptr);
  QT_EXPECT_EQ(qt::GraphicsCount(GuestAddress(made)), 1u);
  QT_EXPECT_EQ(FindGraphicsEntry(GraphicsTableOf(kMaterialKind), 9)->resource, GuestAddress(made));
  // Read from the stream: its material word.
  QT_ASSERT_TRUE(TaggedMaterialData(GuestAddress(made->material)) != nullptr);
  // Eight bytes were left, the words 2 and 3, and they form the material word. Its low byte comes
  // first, hence 2; the stream then ends, and the material is still returned.
  QT_EXPECT_EQ(made->material->carried[0], 2u);
}

QT_TEST(ParticlePage, AnUnknownMaterialGivesAnEmptyOneAndNoVariants) {
  qt::EmptyGraphicsTables();
  ParticlePage* page = Zeroed<ParticlePage>();
  // Values other than 0, so the zeros checked below must have been written by the reader.
  page->variant1 = page->variant2 = page->variant3 = 0x1111;
  const u32 words[] = {70, 71};
  qt::ClearCalls();
  // The first flag says whether texture and material records follow the ids; here the stream holds
  // the two ids and no more. The second picks the alternate variants.
  ReadParticlePageData(page, qt::StreamOverWords(words), false, false);
  QT_EXPECT_EQ(page->texture_id, 70u);
  QT_EXPECT_EQ(page->material_id, 71u);
  QT_ASSERT_NE(page->material, 0u);
  QT_EXPECT_EQ(qt::GraphicsCount(page->material), 1u);
  QT_EXPECT_EQ(page->material_data, 0u);
  // The three are or-ed together, so one comparison proves that all are 0.
  QT_EXPECT_EQ(page->variant1 | page->variant2 | page->variant3, 0u);
  QT_EXPECT_EQ(qt::Calls("orve_gfx2_texture_loaded"), 0u);
  QT_EXPECT_EQ(qt::Calls("orve_gfx2_resources_changed"), 2u);  // the page and the new material
}

QT_TEST(ParticlePage, VariantsTakeTheirSettingsTypeAndTextureFromTheFirstShader) {
  struct Case {
    const char* label;
    bool alternate;
    u32 type;
    u64 e;
  };
  // The alternate set differs in two ways: shader type 19 in place of 18, and the bit 0x10000000
  // added to each variant's settings.
  const Case cases[] = {{"plain", false, 18, 0}, {"alternate", true, 19, 0x10000000}};
  for (const Case& c : cases) {
    qt::EmptyGraphicsTables();
    const u32 texture = qt::GraphicsRecordIn(kTextureKind, 77, 1);
    Shader* own = OwnShader(texture);
    MaterialResource* m = MaterialIn(5, 1, own);
    ParticlePage* page = Zeroed<ParticlePage>();
    const u32 words[] = {77, 5};
    ReadParticlePageData(page, qt::StreamOverWords(words), false, c.alternate);
    if (page->material != GuestAddress(m)) QT_FAIL(c.label);
    if (qt::GraphicsCount(page->material) != 2) QT_FAIL(c.label);
    if (page->material_data != GuestAddress(m->material)) QT_FAIL(c.label);
    // The first number keeps bits and the second sets them. From all ones the result is
    // 0xFFFFFFFFFFD80BBF.
    if (own->settings != ((kOwnSettings & 0xF7FFFFFFFF98001Eull) | 0x0800000000400BA1ull)) {
      QT_FAIL(c.label);
    }
    if (m->material->bucket_row != 22) QT_FAIL(c.label);
    const u32 variants[3] = {page->variant1, page->variant2, page->variant3};
    // In the order of the page's fields, before the case's extra bit. For the alternate case the
    // first becomes 0x0800000018400BA3.
    const u64 settings[3] = {0x0800000008400BA3ull, 0x0800000008400BA5ull, 0x08000BA0ull};
    for (u32 n = 0; n < 3; ++n) {
      const Material* v = Variant(variants[n]);
      if (v->tag != kMaterialTag || v->kind != 2 || v->bucket_row != 22 || v->shader_count != 1) {
        QT_FAIL(c.label);
      }
      if (memcmp(v->carried, kCarried, 8) != 0 || v->owns_shaders != 1) QT_FAIL(c.label);
      const u8* bytes = reinterpret_cast<const u8*>(v);
      // Looks at the raw bytes 44 to 95, which must be 0: a variant's block may not keep what its
      // heap memory held before.
      for (u32 b = 44; b < 96; ++b) {
        if (bytes[b] != 0) QT_FAIL(c.label);
      }
      const Shader* s = ShaderOf(variants[n]);
      if (s->tag != kShaderTag || s->type != c.type) QT_FAIL(c.label);
      if (s->settings != (c.e | settings[n])) QT_FAIL(c.label);
      if (s->texture_id != 77 || s->texture != texture || s->colour != 0x80404040u) {
        QT_FAIL(c.label);
      }
      if (s->half32 != 0x1234 || s->half34 != 0x5678) QT_FAIL(c.label);
      // Compared bit by bit, so a value that is merely close does not pass.
      QT_EXPECT_BITS(s->f52, 0.5f);
      QT_EXPECT_BITS(s->f56, 0.5f);
      QT_EXPECT_BITS(s->f60, 0.5f);
      QT_EXPECT_BITS(s->f64, 1.0f);
    }
    // The texture began at 1 and three variants make 4, so the page takes no reference of its own
    // here.
    if (qt::GraphicsCount(texture) != 4) QT_FAIL(c.label);  // one reference per variant
  }
}

QT_TEST(ParticlePage, ReadingAgainRewritesTheOwnShaderAndBuildsNewVariants) {
  qt::EmptyGraphicsTables();
  Shader* own = OwnShader(0);
  MaterialIn(5, 1, own);
  ParticlePage* page = Zeroed<ParticlePage>();
  const u32 words[] = {0, 5};
  ReadParticlePageData(page, qt::StreamOverWords(words), false, false);
  // Kept now, because the second read overwrites the page's fields.
  const u32 first[3] = {page->variant1, page->variant2, page->variant3};
  const u64 settings = own->settings;
  // After the first read this byte of the settings is 0xD8, and these bits make it 0xF8. The
  // second rewrite masks it to 0x98 and sets 0x40 again, which gives 0xD8. Rewriting twice must
  // therefore equal rewriting once.
  own->settings |= 0x00600000;  // bits the rewrite clears
  ReadParticlePageData(page, qt::StreamOverWords(words), false, false);
  QT_EXPECT_EQ(own->settings, settings);
  QT_EXPECT_NE(page->variant1, first[0]);
  QT_EXPECT_NE(page->variant2, first[1]);
  QT_EXPECT_NE(page->variant3, first[2]);
  // A first shader without a texture gives variants without one.
  QT_EXPECT_EQ(ShaderOf(page->variant1)->texture_id, 0u);
  QT_EXPECT_EQ(ShaderOf(page->variant3)->texture, 0u);
}

QT_TEST(ParticlePage, MaterialsWithoutAFirstShaderGiveNoVariants) {
  struct Case {
    const char* label;
    u32 tag;
    u32 count;
    bool shader;
  };
  // Variants need three things at once: the right tag, a count above 0 and a shader in the first
  // slot. Each case takes one away and leaves the other two.
  const Case cases[] = {{"no shaders", kMaterialTag, 0, true},
                        {"counted but no first shader", kMaterialTag, 1, false},
                        {"untagged data", 0x12345678, 1, true}};
  for (const Case& c : cases) {
    qt::EmptyGraphicsTables();
    MaterialResource* m = MaterialIn(5, c.count, c.shader ? OwnShader(0) : nullptr);
    // The helper always writes the right tag, so the case's own tag goes in afterwards.
    m->material->tag = c.tag;
    ParticlePage* page = Zeroed<ParticlePage>();
    const u32 words[] = {0, 5};
    ReadParticlePageData(page, qt::StreamOverWords(words), false, false);
    if (page->variant1 != 0 || page->variant2 != 0 || page->variant3 != 0) QT_FAIL(c.label);
    // The page still points at the material's data, even where the tag is wrong; just the variants
    // are missing.
    if (page->material_data != GuestAddress(m->material)) QT_FAIL(c.label);
  }
}

QT_TEST(ParticlePage, EmbeddedRecordsAreReadOrSteppedOver) {
  // The ids, a texture record (its size word, the 96-byte header, 32 dropped bytes and 4 texel
  // bytes) and a material record without passes.
  constexpr u32 kTextureWords = 1 + 33;
  // The 132 is the texture's size word: 96 + 32 + 4 bytes, or 33 words after it. With two ids
  // before and five material words behind, the stream is 2 + 34 + 5 = 41 words, 164 bytes.
  u32 words[2 + kTextureWords + 5] = {30, 31, 132};
  words[2 + kTextureWords + 1] = 0x7;  // the material word's high half
  constexpr u32 kAfterIds = 8, kAfterTexture = kAfterIds + 4 * kTextureWords, kEnd = sizeof words;
  struct Case {
    const char* label;
    bool texture_held;
    bool material_held;
    u32 end;  // where the page's reading leaves the stream
  };
  // A held texture's record is stepped over only to reach a material that must be read, so with
  // both held the position stays at 8. With the material alone held, reading stops at 8 + 4 * 34 =
  // 144 and the material's record is left in the stream.
  const Case cases[] = {{"both new", false, false, kEnd},
                        {"texture held", true, false, kEnd},
                        {"both held", true, true, kAfterIds},
                        {"material held", false, true, kAfterTexture}};
  for (const Case& c : cases) {
    qt::EmptyGraphicsTables();
    GetDiskManager_();
    if (c.texture_held) qt::GraphicsRecordIn(kTextureKind, 30, 1);
    if (c.material_held) qt::GraphicsRecordIn(kMaterialKind, 31, 1);
    ParticlePage* page = Zeroed<ParticlePage>();
    Stream* s = qt::StreamOverWords(words);
    qt::ClearCalls();
    ReadParticlePageData(page, s, true, false);
    if (qt::Calls("orve_gfx2_texture_loaded") != (c.texture_held ? 0u : 1u)) QT_FAIL(c.label);
    const Material* data = TaggedMaterialData(page->material_data);
    // A held record has no data in this test, so tagged data must be there exactly when the
    // material came from the stream. The check fails when the two sides agree.
    if ((data != nullptr) == c.material_held) QT_FAIL(c.label);
    // Byte 4 is the lowest byte of the material word's high half, where the 7 was put.
    if (data != nullptr && data->carried[4] != 0x7) QT_FAIL(c.label);
    if (Position(s) != c.end) QT_FAIL(c.label);
    if (page->material == 0) QT_FAIL(c.label);
  }
}

QT_TEST(ParticlePage, AFullHeapLeavesThePageWithoutVariants) {
  qt::EmptyGraphicsTables();
  MaterialIn(5, 1, OwnShader(0));
  ParticlePage* page = Zeroed<ParticlePage>();
  const u32 words[] = {0, 5};
  Stream* s = qt::StreamOverWords(words);
  // Filled last: the material, its shader, the page and the stream all need memory first.
  qt::FillHeap();
  qt::ClearCalls();
  ReadParticlePageData(page, s, false, false);
  QT_EXPECT_EQ(page->variant1 | page->variant2 | page->variant3, 0u);
  // One line for the page, not one for each of its three variants.
  QT_EXPECT_EQ(qt::GfxLines(), 1u);
}
