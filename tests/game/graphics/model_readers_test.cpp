// The model and rigid-model readers over streams of test bytes: parts into disk-data nodes and the
// host's notices (on the product's gfx2 host functions), trailers consumed, materials and models
// acquired by id, the two shader flags, and records cut short or too big for the heap.
#include "game/graphics/model_readers.h"

#include "game/core/disk_pool.h"
#include "game/graphics/material_data.h"
#include "game/testkit/graphics/graphics_kit.h"
#include "game/testkit/heap_census.h"
#include "game/testkit/loading/loading_kit.h"
#include "game/testkit/qtest.h"

namespace {

u32 Position(Stream* s) { return StreamGetReadAmount(s); }

// Part data ends up in nodes of the disk manager, so the manager is asked for before the model is
// made.
RigidModelData* NewModel() {
  GetDiskManager_();
  return Platform::Graphics::NewModel(7);
}
u32 Word(u32 array, u32 i) { return GuestPointer<u32>(array)[i]; }
s32 Node(const RigidModelData* m, u32 i) { return GuestPointer<s32>(m->node_ids)[i]; }
// The entry count sits kArrayHeaderBytes before the first element. The array must exist, because
// with node_ids at 0 this would read in front of address 0.
u32 NodeHeader(const RigidModelData* m) { return Word(m->node_ids - kArrayHeaderBytes, 0); }
// The arguments by position, as the part test checks them: 0 the model, 1 the part's index, 2 the
// part count, 3 the address of its data, 4 its size in bytes, 5 its part word.
u64 Notice(u32 call, u32 arg) { return qt::CallArg("orve_gfx2_model_loaded", call, arg); }

}  // namespace

QT_TEST(ModelRead, NoPartsGiveAHeaderOnlyNodeArrayAndNoPartNotice) {
  RigidModelData* model = NewModel();
  const u32 words[] = {0};
  // Cleared after the model is made, so the counts below cover the read alone.
  qt::ClearCalls();
  ModelRead(model, qt::StreamOverWords(words));
  QT_EXPECT_EQ(model->part_count, 0u);
  // An assertion rather than an expectation: the header read on the next line needs a real array.
  QT_ASSERT_NE(model->node_ids, 0u);
  QT_EXPECT_EQ(NodeHeader(model), 0u);
  QT_EXPECT_EQ(qt::Calls("orve_gfx2_resources_changed"), 1u);
  QT_EXPECT_EQ(qt::Calls("orve_gfx2_model_loaded"), 0u);
  QT_EXPECT_EQ(qt::GfxLines(), 0u);
}

QT_TEST(ModelRead, PartsGoToNodesAndTheHostHearsOfEachBeforeItsTrailer) {
  RigidModelData* model = NewModel();
  // The first part: 8 bytes and a 4-byte trailer; the second: no bytes, no trailer; the third: 4
  // bytes.
  const u32 words[] = {3,          0xA0, 8, 0x11111111, 0x22222222, 4, 0xDEADBEEF,
                       0xB0,       0,    0, 0xC0,       4,          0x33333333,
                       0};
  // After the count, a part is its word, its size, its bytes, a trailer size and the trailer. That
  // makes 7 words up to the end of the first part, 3 for the second and 4 for the third, 14 words
  // or 56 bytes in all.
  Stream* s = qt::StreamOverWords(words);
  qt::ClearCalls();
  ModelRead(model, s);
  QT_ASSERT_EQ(model->part_count, 3u);
  QT_EXPECT_EQ(NodeHeader(model), 3u);
  // The position reaches the end only if the trailer 0xDEADBEEF was consumed as well. Had it been
  // left, it would have been taken for the second part's word.
  QT_EXPECT_EQ(Position(s), static_cast<u32>(sizeof words));
  QT_ASSERT_EQ(qt::Calls("orve_gfx2_model_loaded"), 3u);
  const u32 sizes[] = {8, 0, 4};
  const u32 part_words[] = {0xA0, 0xB0, 0xC0};
  for (u32 i = 0; i < 3; ++i) {
    QT_ASSERT_GE(Node(model, i), 0);  // a part of size 0 gets a node too
    // The lookup takes the address of an id, so it gets a local copy and not the model's own array
    // entry.
    s32 id = Node(model, i);
    const u32 data = GuestAddress(GetReadDiskDataPosition_(GetDiskManager_(), &id));
    QT_EXPECT_EQ(Notice(i, 0), GuestAddress(model));
    QT_EXPECT_EQ(Notice(i, 1), i);
    QT_EXPECT_EQ(Notice(i, 2), 3u);
    QT_EXPECT_EQ(Notice(i, 3), data);
    QT_EXPECT_EQ(Notice(i, 4), sizes[i]);
    QT_EXPECT_EQ(Notice(i, 5), part_words[i]);
    QT_EXPECT_EQ(Word(model->part_words, i), part_words[i]);
    QT_EXPECT_EQ(Word(model->part_sizes, i), sizes[i]);
  }
  QT_EXPECT_EQ(Word(static_cast<u32>(Notice(0, 3)), 1), 0x22222222u);
  // This word is right only if the second part used up exactly its three words, with nothing read
  // for its two zero sizes.
  QT_EXPECT_EQ(Word(static_cast<u32>(Notice(2, 3)), 0), 0x33333333u);
  QT_EXPECT_EQ(Word(model->trailer_sizes, 0), 4u);
  QT_EXPECT_EQ(Word(model->trailer_sizes, 1), 0u);
}

QT_TEST(ModelRead, DamagedRecordsKeepThePartsThatWereRead) {
  struct Case {
    const char* label;
    u32 words[9];
    u32 bytes;
    u32 parts;    // the count left
    u32 notices;  // parts the host heard of
  };
  // Five words make the 20-byte cases: the count and one whole part with a zero trailer size, so
  // one part stays whatever the count claims. With a bad trailer size the part before it still
  // counts and the host has heard of it, since the notice does not wait for the trailer. In the
  // last case the part wants 8 bytes and 4 are left, so nothing is kept.
  const Case cases[] = {
      {"count beyond the bytes", {1000, 0xA0, 4, 0x11, 0}, 20, 1, 1},
      {"count near 2^32", {0xFFFFFFFF, 0xA0, 4, 0x11, 0}, 20, 1, 1},
      {"size beyond the bytes", {2, 0xA0, 4, 0x11, 0, 0xB0, 0x7FFFFFFF, 0, 0}, 36, 1, 1},
      {"trailer beyond the bytes", {2, 0xA0, 4, 0x11, 0x7FFFFFFF, 0xB0, 0, 0, 0}, 36, 1, 1},
      {"cut inside the first part", {1, 0xA0, 8, 0x11}, 16, 0, 0},
  };
  u32 lines = 0;
  for (const Case& c : cases) {
    RigidModelData* model = NewModel();
    qt::ClearCalls();
    // The length is given apart from the array, so a case can end before its nine zero-padded
    // words do.
    ModelRead(model, AsStream(qt::ReaderOver(c.words, c.bytes)));
    // Summed over the cases: the total of 1 below holds only if the later damaged models add no
    // line of their own.
    lines += qt::GfxLines();
    if (model->part_count != c.parts) QT_FAIL(c.label);
    if (qt::Calls("orve_gfx2_model_loaded") != c.notices) QT_FAIL(c.label);
    // The node-id array holds no more entries than its header says, and unread parts name none.
    if (NodeHeader(model) < c.parts || NodeHeader(model) > 2) QT_FAIL(c.label);
    // Entries past the parts that were read must hold the no-node value, or a walk by the header's
    // count would take leftover memory for node ids. A part needs at least three words, so even a
    // 36-byte case has room for just 32 / 12 = 2 entries.
    for (u32 i = c.parts; i < NodeHeader(model); ++i) {
      if (Node(model, i) != kNoDiskNode) QT_FAIL(c.label);
    }
    // Deleting each damaged model also runs the deletion over arrays that are partly unfilled.
    Platform::Graphics::DeleteModel(model);
  }
  QT_EXPECT_EQ(lines, 1u);  // said once, not once a model
}

QT_TEST(ModelRead, AFullHeapLeavesAModelWithoutParts) {
  RigidModelData* model = NewModel();
  const u32 words[] = {1, 0xA0, 4, 0x11, 0};
  Stream* s = qt::StreamOverWords(words);
  // The model and the stream come first, since no memory can be had for them once the heap is
  // full.
  qt::FillHeap();
  qt::ClearCalls();
  ModelRead(model, s);
  QT_EXPECT_EQ(model->part_count, 0u);
  // The arrays must be 0 along with the count, so that nobody follows an address that was never
  // allocated.
  QT_EXPECT_EQ(model->node_ids, 0u);
  QT_EXPECT_EQ(model->part_words, 0u);
  QT_EXPECT_EQ(qt::Calls("orve_gfx2_model_loaded"), 0u);
  QT_EXPECT_EQ(qt::GfxLines(), 1u);
}

namespace {

// A material in the table under `id` whose data holds shaders of the given types (0: no shader)
// and says it has `count` of them.
u32 MaterialWithShaders(u32 id, const u32* types, u32 n, u32 count) {
  const u32 resource = qt::GraphicsRecordIn(kMaterialKind, id, 1);
  auto* data = static_cast<Material*>(MemoryAllocate(sizeof(Material)));
  memset(data, 0, sizeof(Material));
  data->tag = kMaterialTag;
  // The count is set apart from the slots filled, so a test can claim fewer or more shaders than
  // there are.
  data->shader_count = count;
  for (u32 k = 0; k < n && k < kMaterialShaders; ++k) {
    // A skipped slot keeps the 0 that memset gave it, which stands for no shader.
    if (types[k] == 0) continue;
    auto* shader = static_cast<Shader*>(MemoryAllocate(sizeof(Shader)));
    memset(shader, 0, sizeof(Shader));
    shader->tag = kShaderTag;
    shader->type = types[k];
    data->shaders[k] = GuestAddress(shader);
  }
  GuestPointer<MaterialResource>(resource)->material = data;
  return resource;
}

RigidModel* NewRigid() { return Platform::Graphics::NewRigidModel(9); }
u32 MaterialAt(const RigidModel* r, u32 i) { return Word(r->materials, i); }

}  // namespace

QT_TEST(ReadRigidModelData, MaterialsAndTheModelAreAcquiredInFileOrder) {
  qt::EmptyGraphicsTables();
  // The record starts with a count of 1. Id 5 appears twice in the list below, so the count ends
  // at 1 + 2 = 3.
  const u32 known = qt::GraphicsRecordIn(kMaterialKind, 5, 1);
  RigidModel* r = NewRigid();
  // The material count, that many material ids, then the model's id.
  const u32 words[] = {3, 5, 6, 5, 40};
  Stream* s = qt::StreamOverWords(words);
  ReadRigidModelData(r, s);
  QT_ASSERT_EQ(r->material_count, 3u);
  QT_EXPECT_EQ(MaterialAt(r, 0), known);
  QT_EXPECT_EQ(MaterialAt(r, 2), known);
  QT_EXPECT_EQ(qt::GraphicsCount(known), 3u);  // a material named twice takes two references
  const u32 made = MaterialAt(r, 1);           // an unknown id makes an empty material
  QT_ASSERT_NE(made, 0u);
  QT_EXPECT_EQ(qt::GraphicsCount(made), 1u);
  QT_EXPECT_EQ(FindGraphicsEntry(GraphicsTableOf(kMaterialKind), 6)->resource, made);
  QT_EXPECT_EQ(r->model_id, 40u);
  // Id 40 was not in the emptied tables, so the read itself must have made this entry.
  QT_EXPECT_EQ(r->model, FindGraphicsEntry(GraphicsTableOf(kModelKind), 40)->resource);
  QT_EXPECT_EQ(r->reserved, 0u);
  QT_EXPECT_EQ(Position(s), static_cast<u32>(sizeof words));
}

QT_TEST(ReadRigidModelData, ShaderFlagsComeFromTheFirstFourShaders) {
  struct Case {
    const char* label;
    u32 types[4];
    u32 count;
    u8 special;
    u8 type27;
  };
  // Types 11, 22 and 27 set the special flag, and 27 sets the second flag too. In the case with
  // type 11 an empty slot comes before it, so a gap must not end the search. With a count of 1,
  // the type 27 in the second slot must be ignored.
  const Case cases[] = {
      {"type 22", {22}, 1, 1, 0},
      {"type 27", {27}, 1, 1, 1},
      {"type 13", {13}, 1, 0, 0},
      {"type 28", {28}, 1, 0, 0},
      {"type 11 in slot 4", {13, 0, 14, 11}, 4, 1, 0},
      {"slot beyond the count", {13, 27}, 1, 0, 0},
      {"a fifth shader is never read", {13, 13, 13, 13}, 5, 0, 0},
  };
  for (const Case& c : cases) {
    qt::EmptyGraphicsTables();
    // All four slots are passed every time; types a case leaves out are 0 and get no shader.
    MaterialWithShaders(3, c.types, 4, c.count);
    RigidModel* r = NewRigid();
    const u32 words[] = {1, 3, 40};
    ReadRigidModelData(r, qt::StreamOverWords(words));
    if (r->special_shader != c.special || r->type27 != c.type27) QT_FAIL(c.label);
  }
}

QT_TEST(ReadRigidModelData, FlagsOfAllMaterialsAddUp) {
  qt::EmptyGraphicsTables();
  const u32 special[] = {22};
  const u32 two_pass[] = {27};
  MaterialWithShaders(1, special, 1, 1);
  MaterialWithShaders(2, two_pass, 1, 1);
  RigidModel* r = NewRigid();
  // The material without data stands between the two others, so it must be skipped and not end the
  // loop: the type 27 flag can come from material 2 alone.
  const u32 words[] = {3, 1, 9, 2, 40};  // material 9 has no data
  ReadRigidModelData(r, qt::StreamOverWords(words));
  QT_EXPECT_EQ(r->special_shader, 1u);
  QT_EXPECT_EQ(r->type27, 1u);
}

QT_TEST(ReadRigidModelData, ACountBeyondTheBytesReadsNothingMore) {
  qt::EmptyGraphicsTables();
  RigidModel* r = NewRigid();
  // Four bytes an id times 0x40000001 is 0x100000004, which wraps to 4 in 32 bits. A check on the
  // wrapped product would let this count pass, as 8 bytes are left.
  const u32 words[] = {0x40000001, 1, 2};
  qt::ClearCalls();
  ReadRigidModelData(r, qt::StreamOverWords(words));
  QT_EXPECT_EQ(r->material_count, 0u);
  QT_EXPECT_EQ(r->materials, 0u);
  QT_EXPECT_EQ(r->model, 0u);
  // Ids 1 and 2 are in the stream, but neither may be acquired once the count is refused.
  QT_EXPECT_EQ(GraphicsTableOf(kMaterialKind)->count, 0u);
  QT_EXPECT_EQ(qt::GfxLines(), 1u);
  // The deletion has to cope with a rigid model that has neither materials nor a model.
  Platform::Graphics::DeleteRigidModel(r);
}
