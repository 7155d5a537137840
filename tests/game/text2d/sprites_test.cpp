// 2D drawables and render lists: entries queued by the renderer's colour, sprites placed by their
// matrix (straight and turned), strips drawn with modulated and placed points, colour modulation.
#include "game/core/math/matrix.h"
#include "game/guest_map.h"
#include "game/core/virtual_call.h"
#include "game/libc/string.h"
#include "game/render/renderer.h"
#include "game/testkit/heap_census.h"
#include "game/testkit/qtest.h"
#include "game/testkit/render/render_kit.h"
#include "game/text2d/colours.h"
#include "game/text2d/sprites.h"
#include "game/text2d/text_queue.h"

namespace {

// Elements 0, 5, 10 and 15 are the diagonal; the tests below put a translation in x and y into
// elements 12 and 13.
Matrix4x4 Identity() {
  Matrix4x4 m{};
  m.m[0] = m.m[5] = m.m[10] = m.m[15] = 1.0f;
  return m;
}

// The floats the last call of `name` passed at argument `arg` (read straight after the call).
const f32* Floats(const char* name, u32 arg) {
  // The recorded argument is a guest address, not a copy of the floats, so a later draw may change
  // what it points to. At least one call must be recorded, or the index wraps below zero.
  return GuestPointer<f32>(static_cast<u32>(qt::CallArg(name, qt::Calls(name) - 1, arg)));
}

}  // namespace

QT_TEST(RenderList, TheDefaultColourQueuesEntriesWithoutAColour) {
  // Entry 15 is set before the renderer is made, because the assertion below expects a new
  // renderer to start with that word as its colour.
  qr::guest::Colors()[15] = 0x80C0C0C0u;
  Renderer* r = qt::NewRenderer(qt::NewRendererController(), 0, 0, 640, 448, true);
  QT_ASSERT_EQ(r->colour, 0x80C0C0C0u);
  u32 drawable = 0;
  const Matrix4x4 m = Identity();
  RenderListEntry* a = QueueShape(r, &drawable, 3);
  RenderListEntry* b = QueuePlacedShape(r, &m, &drawable, 3);
  QT_ASSERT_TRUE(a != nullptr && b != nullptr);
  QT_EXPECT_EQ(a->kind, 3u);
  QT_EXPECT_EQ(b->kind, 2u);
  // Entries join a chain at its tail, so a, queued first, stays the head and links to b.
  QT_EXPECT_TRUE(r->heads[3] == a && a->next == b && r->tails[3] == b && b->next == nullptr);
  QT_EXPECT_EQ(memcmp(b->matrix, &m, 64), 0);
  // With another colour set, the same two calls give kinds 1 and 0 instead of 3 and 2, and the
  // plain shape's entry records the colour.
  r->colour = 0x10203040u;
  RenderListEntry* c = QueueShape(r, &drawable, 0);
  RenderListEntry* d = QueuePlacedShape(r, &m, &drawable, 0);
  QT_EXPECT_EQ(c->kind, 1u);
  QT_EXPECT_EQ(c->colour, 0x10203040u);
  QT_EXPECT_EQ(d->kind, 0u);
  QT_EXPECT_TRUE(QueueShape(r, &drawable, 6) == nullptr);  // chains 0 to 5
  // Only a and b are on chain 3; c and d sit on chain 0 and stay allocated. A drop of exactly two
  // means that an entry and its matrix are a single heap item.
  const u32 items = qt::HeapItemsInUse();
  DeleteRenderListChain(a, 3);
  QT_EXPECT_EQ(qt::HeapItemsInUse(), items - 2);
}

QT_TEST(Sprites, TheIdentityMatrixGivesTheWholeScreen) {
  Sprite2D s;
  Sprite_Construct(&s);
  s.uv = TextureRect{0.25f, 0.5f, 0.5f, 0.25f};
  const Matrix4x4 m = Identity();
  SpriteDrawMatrixColour(&s, &m, 0x80808080u);
  const f32* area = Floats("orve_graphics_draw_sprite", 2);
  const f32 expected[4] = {0.0f, 1.0f, 1.0f, -1.0f};
  for (u32 i = 0; i < 4; ++i) QT_EXPECT_EQ(area[i], expected[i]);
  QT_EXPECT_EQ(static_cast<u32>(qt::CallArg("orve_graphics_draw_sprite", 0, 1)), 0x80808080u);
  QT_EXPECT_EQ(Floats("orve_graphics_draw_sprite", 3)[0], 0.25f);
  // Drawing without a matrix must send the same area as the identity matrix did.
  SpriteDrawColour(&s, 1);
  for (u32 i = 0; i < 4; ++i) QT_EXPECT_EQ(Floats("orve_graphics_draw_sprite", 2)[i], expected[i]);
}

QT_TEST(Sprites, MaterialsSetTheTextureRectangle) {
  Sprite2D s;
  Sprite_Construct(&s);
  u32 material = 0;
  const Vector2 p0{0.25f, 0.5f}, p1{0.75f, 0.625f};
  // The two points are opposite corners: the width is 0.75 - 0.25 = 0.5 and the height 0.625 - 0.5
  // = 0.125. These fractions are exact in binary, so the test can compare with ==.
  Sprite_SetMaterial(&s, GuestPointer<Material>(GuestAddress(&material)), &p0, &p1);
  QT_EXPECT_TRUE(s.uv.u == 0.25f && s.uv.v == 0.5f && s.uv.width == 0.5f && s.uv.height == 0.125f);
  QT_EXPECT_EQ(GuestAddress(s.base.material), GuestAddress(&material));
  // Setting the material through the class table passes no corners, and the rectangle goes back to
  // the whole texture.
  CallClassTableAt(&s, Drawable2D::kTableWord, drawable_slot::kSetMaterial,
                   GuestPointer<Material>(GuestAddress(&material)));
  QT_EXPECT_TRUE(s.uv.u == 0.0f && s.uv.v == 0.0f && s.uv.width == 1.0f && s.uv.height == 1.0f);
}

QT_TEST(Sprites, ATurnedSpriteTurnsAboutItsCentre) {
  Sprite2D s;
  Sprite_Construct(&s);
  // The flag selects the turned draw call, which takes four corner points instead of an area.
  s.base.flag = 1;
  Matrix4x4 m = Identity();
  m.m[12] = 0.5f;
  m.m[13] = 0.25f;
  SpriteDrawMatrixColour(&s, &m, 0);
  const f32* c = Floats("orve_graphics_draw_turned_sprite", 2);
  // The centre is (0.5, 0.25) and the corners lie 0.5 away on each axis: x is 0 or 1, y is 0.75 or
  // -0.25.
  const f32 expected[8] = {0.0f, 0.75f, 0.0f, -0.25f, 1.0f, 0.75f, 1.0f, -0.25f};
  for (u32 i = 0; i < 8; ++i) QT_EXPECT_EQ(c[i], expected[i]);
}

QT_TEST(Colours, GetColorCopiesTheTablesWord) {
  qr::guest::Colors()[15] = 0x7F102030u;
  u32 a = 1, b = 2;
  GetColor(&a, 15);
  GetColor(&b, 15);
  QT_EXPECT_EQ(a, 0x7F102030u);
  QT_EXPECT_EQ(b, a);
  // The variable still holds the earlier colour, so reading 0 shows that an index out of range
  // writes zero.
  GetColor(&a, 24);  // past the table
  QT_EXPECT_EQ(a, 0u);
}

QT_TEST(Colours, ModulationOnTheConsolesScales) {
  struct Case {
    u32 a, c, out;
  };
  // The top byte is a product over 128, the others over 192: 0x40 * 0x40 / 128 = 0x20 and 0x60 *
  // 0x60 / 192 = 0x30. Results are not clamped: 255 * 255 / 192 is 338, which leaves 0x52.
  const Case cases[] = {{0x80C0C0C0u, 0x80C0C0C0u, 0x80C0C0C0u},  // full by full
                        {0x80C0C0C0u, 0x40306090u, 0x40306090u},  // full leaves a colour
                        {0x40606060u, 0x80C0C0C0u, 0x40606060u},
                        {0x40606060u, 0x40606060u, 0x20303030u},
                        {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFC525252u}};  // 510 and 338: low 8 bits
  for (const Case& k : cases) QT_EXPECT_EQ(ModulateColour(k.a, k.c), k.out);
}

QT_TEST(Strips, ColoursAreModulatedAndPointsPlaced) {
  Strip2D s;
  StripConstruct(&s);
  Vector2 points[3] = {{1, 2}, {3, 4}, {5, 6}};
  u32 colours[3] = {0x80C0C0C0u, 0x40606060u, 0};
  SetStrip(&s, 3, points, colours);
  // Each point's own colour is modulated by the one passed in: the full first point yields it
  // unchanged, the second drops to half.
  StripDrawColour(&s, 0x40606060u);
  QT_EXPECT_EQ(qt::CallArg("orve_graphics_draw_strip", 0, 1), u64{3});
  const u32* sent = GuestPointer<u32>(static_cast<u32>(qt::CallArg("orve_graphics_draw_strip", 0, 3)));
  QT_EXPECT_EQ(sent[0], 0x40606060u);
  QT_EXPECT_EQ(sent[1], 0x20303030u);
  Matrix4x4 m = Identity();
  m.m[0] = 2.0f;
  m.m[12] = 10.0f;
  // Points are x, y pairs, so index 4 is the third point's x: 5 * 2 + 10 = 20. This draw sends the
  // caller's colour array itself, without modulation.
  StripDrawMatrix(&s, &m);
  const f32* placed = Floats("orve_graphics_draw_strip", 2);
  QT_EXPECT_EQ(placed[0], 12.0f);
  QT_EXPECT_EQ(placed[1], 2.0f);
  QT_EXPECT_EQ(placed[4], 20.0f);
  QT_EXPECT_EQ(qt::CallArg("orve_graphics_draw_strip", 1, 3), u64{GuestAddress(colours)});
  StripDestroy(&s, 0);
  QT_EXPECT_TRUE(s.points == nullptr && s.count == 0);
}
